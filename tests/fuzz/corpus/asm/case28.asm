ps_2_0
mul r0, c2, c7
mov oC0, r0
