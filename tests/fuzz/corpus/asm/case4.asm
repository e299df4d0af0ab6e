ps_1_1
def c0, 0, 0, 0, 0.7
def c1, 1, 0, 0, 1
def c2, 0, 0, 1, 1
mov r0, c0
cnd r0, r0.a, c1, c2
