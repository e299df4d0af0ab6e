ps_1_4
def c0, 0.1, 0.05, 0.025, 0.125
def c1, 0.5, 0.5, 0.5, 0.5
texcrd r1.rgb, t1
phase
mul_x8 r0, c0, c1
