ps_1_1
def c0, 0.25, 0.5, 0.75, 0.25
mov_x2 r0.rgb, c0
+mov r0.a, 1-c0
