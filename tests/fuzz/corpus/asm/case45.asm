vs_2_0
defi i0, 3, 0, 0, 0
def c8, 0.1, 0, 0, 0
def c9, 0, 0, 0, 1
def c10, 0.5, 0, 0, 0
dcl_position v0
m4x4 oPos, v0, c0
mov r0, c9
rep i0
  add r0.x, r0.x, c8.x
endrep
if b4
  mov r0.y, c10.x
endif
call l0
mov oD0, r0
ret
label l0
mov r0.z, c10.x
ret
