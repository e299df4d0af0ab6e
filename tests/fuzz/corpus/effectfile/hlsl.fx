// An HLSL effect file for the tools' tests and the effect-file fuzz seeds: parameters with
// semantics, annotations and start values, a texture behind a sampler_state, two techniques.
float4x4 wvp : WorldViewProjection < string UIName = "placement"; >;
float4 glow < string UIName = "Glow"; float UIMax = 4; > = {1, 0.5, 0.25, 1};
texture picture : Texture0;
sampler pictureSampler = sampler_state {
  Texture = <picture>;
  MinFilter = Linear; MagFilter = Linear;
  AddressU = Clamp; AddressV = Clamp;
};

struct VOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };

VOut vs(float4 p : POSITION, float2 uv : TEXCOORD0)
{
    VOut o;
    o.pos = mul(p, wvp);
    o.uv = uv;
    return o;
}

float4 ps(float2 uv : TEXCOORD0) : COLOR0
{
    return tex2D(pictureSampler, uv) * glow;
}

technique Glow < string Mode = "bright"; >
{
    pass P0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); ZEnable = FALSE; }
}

technique Plain
{
    pass P0 { VertexShader = compile vs_2_0 vs(); PixelShader = NULL; }
}
