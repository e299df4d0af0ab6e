ps_2_x
defi i0, 5, 0, 0, 0
def c0, 0.1, 0, 0, 0
def c1, 0.35, 0, 0, 0
def c2, 0, 0, 0, 1
mov r0, c2
rep i0
  add r0.x, r0.x, c0.x
  if_gt r0.x, c1.x
    break
  endif
endrep
mov oC0, r0
