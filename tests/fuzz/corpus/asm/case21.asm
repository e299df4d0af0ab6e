ps_2_0
def c0, 3, 0, 4, 0
def c1, 1, 0, 0, 0
def c2, 0, 1, 0, 0
nrm r0, c0
crs r1.xyz, c1, c2
mov r0.w, r1.z
mov oC0, r0
