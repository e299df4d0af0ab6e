vs_3_0
dcl_position v0
dcl_position o0
dcl_texcoord2 o1
def c4, 0.25, 0.5, 0.75, 1
def c5, 0.5, 0.5, 0.5, 0.5
m4x4 o0, v0, c0
setp_lt p0, c4, c5
mov o1, c5
(p0) mov o1, c4
