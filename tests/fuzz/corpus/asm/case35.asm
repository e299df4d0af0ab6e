ps_3_0
dcl vPos.xy
def c0, 0.5, 0.5, 0.5, 0.5
def c1, 0.25, 0.25, 0.25, 0.25
def c2, 0, 0, 0, 1
dsx r0, vPos.xyxx
dsy r1, vPos.xyxx
mul r0, r0, c0
mad r0, r1, c1, r0
mov r0.zw, c2
mov oC0, r0
