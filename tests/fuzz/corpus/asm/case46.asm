vs_2_0
dcl_position v0
def c4, 0.5, 0, 0, 0
def c7, 0.5, 0.5, 0.5, 0.5
def c8, 1, 1, 1, 1
def c9, 0, 0, 0, 0
m4x4 oPos, v0, c0
sincos r0.xy, c4.x, c5, c6
lrp r0.zw, c7, c8, c9
mov oD0, r0
