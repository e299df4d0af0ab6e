ps_3_0
dcl vPos.xy
def c0, 0.25, 0.25, 0.25, 0.25
def c1, 0, 0, 0, 1
mov r0, c1
mul r0.xy, vPos, c0
mov oC0, r0
