vs_1_1
dcl_position v0
def c5, 1, 0.5, 0.25, 9
def c6, 9, 0.5, 9, 0.75
def c7, 0.5, 0.5, 0, 2
def c8, 4, 0, 0, 0
m4x4 oPos, v0, c0
dst r0, c5, c6
lit r1, c7
mov r2.x, r1.z
rcp r2.y, c8.x
rsq r2.z, c8.x
max r2.w, r0.y, r0.w
mov oD0, r2
