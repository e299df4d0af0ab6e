ps_2_0
def c0, 4, 1.5, 2.5, -1.75
rcp r0.x, c0.x
rsq r0.y, c0.x
exp r0.z, c0.w
log r0.w, c0.y
mov oC0, r0
