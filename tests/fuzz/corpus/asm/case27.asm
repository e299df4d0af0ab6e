ps_2_0
def c0, 0.5, 0.5, 0.5, -0.1
mov r0, c0
texkill r0
mov oC0, c0
