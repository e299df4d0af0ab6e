vs_2_0
dcl_position v0
def c10, 2.4, 0, 0, 0
def c7, 0.1, 0.2, 0.3, 0.4
m4x4 oPos, v0, c0
mova a0.x, c10.x
mov oD0, c[a0.x + 5]
