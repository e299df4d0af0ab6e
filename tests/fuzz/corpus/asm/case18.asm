ps_2_0
def c0, 0.1, 0.2, 0.3, 0.4
def c1, -0.5, -0.6, -0.7, -0.8
mov r0, c0
mov r0.yw, -c1
mov oC0, r0
