ps_2_x
def c0, 1, -1, 1, -1
def c1, 0.25, 0.25, 0.25, 0.25
mov r0, c1
setp_gt p0, c0, c1
(p0) add r0, r0, c1
(!p0) mul r0, r0, c1
mov oC0, r0
