ps_3_0
defb b0, false
def c0, -0.25, -0.5, -0.75, -1
if b0
  mov oC0, c0
else
  mov oC0, c0_abs
endif
