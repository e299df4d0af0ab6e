ps_3_0
defi i0, 10, 0, 1, 0
def c0, 0.125, 0, 0, 0
def c1, 0.5, 0, 0, 0
def c2, 0, 0, 0, 1
mov r0, c2
loop aL, i0
  add r0.x, r0.x, c0.x
  setp_ge p0.x, r0.x, c1.x
  breakp p0.x
endloop
mov oC0, r0
