ps_2_0
def c0, 0.5, 0.25, 1, 1
def c1, 0.5, 0, 0, 9
def c2, 0, 1, 0.5, 9
def c3, 0, 0, 0, 1
mov r0, c3
m3x2 r0.xy, c0, c1
mov oC0, r0
