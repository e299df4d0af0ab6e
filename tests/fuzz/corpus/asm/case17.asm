ps_2_0
dcl t0.xy
dcl v0
dcl_2d s0
texld r0, t0, s0
mul r1, r0.zyxw, v0
mov oC0, r1
