ps_1_4
texld r0, t0
texcrd r1.rgb, t1
mul r0.rgb, r0, r1
