ps_1_1
texkill t3
mov r0, v0
