ps_3_0
defi i0, 3, 1, 1, 0
def c0, 0, 0, 0, 0
def c1, 0.1, 0, 0, 0
def c2, 0, 0.2, 0, 0
def c3, 0, 0, 0.3, 0.5
mov r0, c0
loop aL, i0
  add r0, r0, c0[aL]
endloop
mov oC0, r0
