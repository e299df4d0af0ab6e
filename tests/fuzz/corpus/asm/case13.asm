ps_1_2
texcoord t0
texdp3 t1, t0
mov r0, t1
