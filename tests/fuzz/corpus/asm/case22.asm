ps_2_0
def c0, 0.5, 0, 0, 1
def c3, 0.5, 0.25, 0, 0
def c4, 0.4, 0.4, 0, 0
def c5, 0.1, 0, 0, 0
mov r0, c0
sincos r0.xy, c0.x, c1, c2
dp2add r0.z, c3, c4, c5.x
mov oC0, r0
