ps_3_0
def c0, 0.5, 0.5, 0.5, 1
mov r0, c0
callnz l1, b1
mov oC0, r0
ret
label l1
mul r0, r0, c0
ret
