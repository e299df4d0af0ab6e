ps_2_x
def c0, 0.1, 0, 0, 0
def c2, 0, 0, 0, 1
mov r0, c2
rep i3
  add r0.x, r0.x, c0.x
endrep
mov oC0, r0
