ps_3_0
dcl_texcoord2 v0
mov oC0, v0
