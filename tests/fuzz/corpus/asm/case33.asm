ps_3_0
dcl_texcoord1 v0.xy
dcl_color0 v1
mov r0.xy, v0
mov r0.zw, v1.yyxw
mov oC0, r0
