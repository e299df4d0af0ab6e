vs_1_1
dcl_position v0
def c5, 0.5, 0.25, 1.5, 1.75
m4x4 oPos, v0, c0
sge r0.x, c5.x, c5.y
slt r0.y, c5.x, c5.y
frc r1.xy, c5.z
mov r0.z, r1.x
expp r2, c5.w
mov r0.w, r2.y
mov oD0, r0
