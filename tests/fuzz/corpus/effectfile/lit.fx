uniform mat4 wvp : WorldViewProjection;
layout(binding = 1) uniform sampler2D base : Diffuse;
uniform vec4 lights[2] : LightColour;
void vsMain() { gl_Position = wvp * vec4(0.0); }
void psMain() { }
technique Lit {
  pass P0 { VertexShader = vsMain; PixelShader = psMain; ZEnable = TRUE; ZFunc = LESSEQUAL;
            AlphaBlendEnable = TRUE; SrcBlend = SRCALPHA; DestBlend = INVSRCALPHA; }
  pass { CullMode = NONE; PixelShader = NULL; }
}
technique { pass { ZWriteEnable = FALSE; } }
