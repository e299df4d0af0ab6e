ps_1_1
texcoord t3
mov r0, t3
