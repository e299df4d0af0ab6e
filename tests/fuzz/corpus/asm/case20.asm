ps_2_0
def c0, 0.25, 2.0, 2.75, -0.4
pow r0.x, c0.x, c0.y
frc r0.y, c0.z
max r0.z, c0.w, -c0.w
abs r1, c0.w
min r0.w, r1.w, c0.x
mov oC0, r0
