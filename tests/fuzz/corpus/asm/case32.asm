ps_2_x
def c0, 0.25, 0.75, 0, 0
def c1, 0, 0, 0, 0
dcl_2d s0
texldd r0, c0, s0, c1, c1
mov oC0, r0
