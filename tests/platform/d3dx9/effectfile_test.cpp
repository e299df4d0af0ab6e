// The effect-file reader alone: snippets to parameters, passes and assignments, or the line of
// the error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3d9types.h"
#include "platform/d3dx9/effectfile.h"

using namespace ktd3dx9;

namespace {

// For texts that must parse. A failure is recorded with the reader's message but does not stop the
// caller, which gets the description as the reader left it; callers therefore assert the sizes
// they rely on before they index.
EffectDesc Parse(const std::string& text) {
  EffectDesc d;
  std::string error;
  EXPECT_TRUE(ParseEffect(text.c_str(), text.size(), &d, &error)) << error;
  return d;
}

// GLSL effects: the uniforms become parameters, and what is left for the compiler keeps its line
// numbers but loses what GLSL would not understand.
TEST(EffectFile, ParametersAndTheGlslPart) {
  EffectDesc d = Parse(
      "uniform mat4 wvp : WorldViewProjection;  // matrix\n"
      "layout(binding = 3) uniform samplerCube env : EnvCube;\n"
      "uniform vec3 lights[4] : lightPos = vec3[4](vec3(0.0), vec3(0.0), vec3(0.0), vec3(0.0));\n"
      "uniform float plain;\n"
      "void f() { uniform_like(); }\n"
      "technique T { pass P { ZEnable = FALSE; } }\n");
  // Four, not five: `uniform_like()` in the function body starts with the keyword but is another
  // word, so it must not count. The indexing below depends on this assertion.
  ASSERT_EQ(d.params.size(), 4u);
  EXPECT_EQ(d.params[0].name, "wvp");
  EXPECT_EQ(d.params[0].semantic, "WorldViewProjection");
  // A matrix counts its cells, 4 x 4. For an array the count is per element, so `lights[4]` below
  // has 3 components and 4 elements, not 12.
  EXPECT_EQ(d.params[0].components, 16);
  EXPECT_EQ(d.params[1].kind, kFxSamplerCube);
  EXPECT_EQ(d.params[1].binding, 3);
  EXPECT_EQ(d.params[2].elements, 4);
  EXPECT_EQ(d.params[2].components, 3);
  EXPECT_EQ(d.params[2].line, 3);
  // A missing semantic is allowed and reads as an empty string. A colon with nothing behind it is
  // an error, tested further down.
  EXPECT_EQ(d.params[3].semantic, "");
  // Semantics are cut, lines kept, the techniques left out.
  EXPECT_EQ(d.glsl.find(": WorldViewProjection"), std::string::npos);
  // The declaration stays up to the colon.
  EXPECT_NE(d.glsl.find("uniform mat4 wvp "), std::string::npos);
  // Five of the six newlines remain: the lines before the technique keep theirs, so a compiler
  // error still points at the right line of the effect, and the technique's line goes with its
  // newline.
  EXPECT_EQ(std::count(d.glsl.begin(), d.glsl.end(), '\n'), 5);
  EXPECT_EQ(d.glsl.find("technique"), std::string::npos);
}

// Assignments come out in the order of the text, so the indexes below follow the nine statements
// of pass P0. The empty pass still counts as a pass, and techniques and passes may go without a
// name.
TEST(EffectFile, TechniquesPassesAndAssignments) {
  EffectDesc d = Parse(
      "technique Ambient {\n"
      "  pass P0 { VertexShader = vsMain; PixelShader = NULL; zwriteenable = FALSE;\n"
      "            MagFilter[2] = LINEAR; SrcBlend = SRCALPHA; CullMode = NONE; DepthBias = -0.5;\n"
      "            ColorOp[1] = MODULATE; TextureFactor = 0xFF102030; }\n"
      "  // a comment between passes\n"
      "  pass { }\n"
      "}\n"
      "technique { pass { ZFunc = LESSEQUAL; } }\n");
  ASSERT_EQ(d.techniques.size(), 2u);
  EXPECT_EQ(d.techniques[0].name, "Ambient");
  ASSERT_EQ(d.techniques[0].passes.size(), 2u);
  // A reference into `d`, valid as long as `d` is neither changed nor destroyed.
  const auto& a = d.techniques[0].passes[0].assigns;
  ASSERT_EQ(a.size(), 9u);
  EXPECT_EQ(a[0].kind, kFxVertexShader);
  EXPECT_EQ(a[0].entry, "vsMain");
  EXPECT_EQ(a[1].kind, kFxPixelShader);
  // NULL is an assignment of its own with an empty entry name. It is not the same as leaving the
  // shader out, which would give no assignment at all.
  EXPECT_EQ(a[1].entry, "");
  // The text writes this state in lower case, so state names are matched without regard to case.
  EXPECT_EQ(a[2].state, (uint32_t)D3DRS_ZWRITEENABLE);
  EXPECT_EQ(a[2].value, 0u);
  EXPECT_EQ(a[3].kind, kFxSamplerState);
  // The number in brackets becomes the index, here the sampler; for ColorOp[1] below it is the
  // texture stage.
  EXPECT_EQ(a[3].index, 2);
  EXPECT_EQ(a[3].value, (uint32_t)D3DTEXF_LINEAR);
  EXPECT_EQ(a[4].value, (uint32_t)D3DBLEND_SRCALPHA);
  EXPECT_EQ(a[5].value, (uint32_t)D3DCULL_NONE);  // NONE is 1 for culling
  float bias;
  // State values are 32-bit words, and a float state holds the float's bits, as SetRenderState
  // expects. Copying the bytes reads them back without a numeric conversion; -0.5 has an exact
  // binary form, so the comparison can be exact.
  std::memcpy(&bias, &a[6].value, 4);
  EXPECT_EQ(bias, -0.5f);
  EXPECT_EQ(a[7].kind, kFxStageState);
  EXPECT_EQ(a[7].index, 1);
  EXPECT_EQ(a[8].value, 0xFF102030u);
  EXPECT_EQ(d.techniques[1].passes[0].assigns[0].value, (uint32_t)D3DCMP_LESSEQUAL);
}

TEST(EffectFile, ErrorsNameTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"uniform vec4 a;\ntechnique { pass { Nonsense = 1; } }\n", "line 2: unknown state"},
      {"technique {\n pass {\n  ZEnable = MAYBE;\n }\n}\n", "line 3: bad value"},
      {"technique { pass { ZEnable = TRUE } }\n", "line 1: expected ';'"},
      {"technique { pass { MagFilter[9] = POINT; } }\n", "line 1: an index must be 0 to 7"},
      {"technique { pass { ZEnable = TRUE;\n", "line 2: the pass is not closed"},
      {"technique T\n{ pass {} }\nstray\n", "line 3: expected 'technique'"},
      {"technique T pass {}\n", "line 1: expected '{' after technique"},
      {"technique T {\n pass P < string s = \"x\"; > ZEnable = TRUE; }\n}\n", "line 2: expected '{' after pass"},
      {"\nuniform vec4 a < string s = \"x\"; >;\n", "line 2: annotations"},
      {"uniform sampler2D s;\n", "line 1: sampler s needs layout(binding = 0 to 7)"},
      {"layout(binding = 8) uniform sampler2D s;\n", "line 1: sampler s needs"},
      {"uniform ivec2 n;\n", "line 1: parameter n has a type"},
      {"uniform vec4 a[0];\n", "line 1: parameter a has a bad array size"},
      {"uniform vec4 a;\nuniform float a;\n", "line 2: parameter a is declared twice"},
      {"uniform vec4 a : ;\n", "line 1: a semantic must follow"},
      {"technique { pass { VertexShader = 3; } }\n", "line 1: a shader is"},
      // HLSL effect files.
      {"float4 a;\nfloat4 b < string s = \"x\";\n", "line 2: the annotations are not closed"},
      {"float4 a < float f = g(); >;\n", "line 1: annotation f needs a constant value"},
      {"float4 a;\nsampler s = sampler_state {\n  MinFilter = Sideways;\n};\n", "line 3: bad value"},
      {"sampler s = sampler_state { ZEnable = TRUE; };\n", "line 1: only sampler states"},
      {"float4 a;\nfloat4 a;\n", "line 2: parameter a is declared twice"},
      {"float4 f() : COLOR0 { return 0; }\ntechnique T {\n pass { PixelShader = compile ps_2_0 f(1); }\n}\n",
       "line 3: arguments to an entry"},
      {"float4 f() : COLOR0 { return 0; }\ntechnique T {\n pass { PixelShader = compile ps_2_0; }\n}\n",
       "line 3: compile needs"},
      {"float4 a;\ntechnique T < string s = \"x\" > { pass { } }\n", "line 2: expected ';' after annotation"},
      {"float4 a;\ntechnique T { pass { Texture[0] = <3>; } }\n", "line 2: a texture is"},
      {"float4 a[n];\n", "line 1: parameter a needs a number"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so an error left by an earlier text cannot pass for this one's.
    EffectDesc d;
    std::string error;
    EXPECT_FALSE(ParseEffect(c.text, std::strlen(c.text), &d, &error)) << c.text;
    // Compares as many characters as the expected prefix has. A message shorter than the prefix,
    // an empty one included, does not match.
    EXPECT_EQ(error.compare(0, std::strlen(c.error), c.error), 0) << c.text << " gave: " << error;
  }
}

TEST(EffectFile, LengthAndNulBoundTheText) {
  // The first line is 16 bytes long with its newline, which is the length passed in the first
  // call.
  const char text[] = "uniform vec4 a;\nuniform vec4 b;\n";
  EffectDesc d;
  std::string error;
  // The length alone cuts the text here, between the two declarations, with no NUL in sight.
  ASSERT_TRUE(ParseEffect(text, 16, &d, &error));
  EXPECT_EQ(d.params.size(), 1u);
  ASSERT_TRUE(ParseEffect(text, 1 << 20, &d, &error));  // the NUL ends it
  EXPECT_EQ(d.params.size(), 2u);
  // A null pointer counts as an empty effect, whatever the length says, and parsing it succeeds.
  ASSERT_TRUE(ParseEffect(nullptr, 10, &d, &error));
  // `d` held two parameters from the call before, so this also shows that a parse starts from an
  // empty description instead of adding to the old one.
  EXPECT_TRUE(d.params.empty());
}

}  // namespace

namespace {

// An HLSL effect file: what the reader takes out of it and what it leaves for the compiler.
const char kHlslEffect[] =
    "float4x4 wvp : WorldViewProjection < string UIName = \"placement\"; >;\n"
    "float4 tint < float UIMin = 0; float4 Default = {1, 2, 3, 4}; > = float4(0.5, 1, 0, 1);\n"
    "static float secret = 3;\n"
    "#define PAIR 2\n"
    "row_major float2x3 skew[PAIR];\n"
    "string label = \"shown\";\n"
    "texture picture : Texture0;\n"
    "sampler pictureSampler : register(s2) = sampler_state {\n"
    "  Texture = <picture>; MinFilter = Linear;\n"
    "  AddressU = Clamp; BorderColor = 0xFF102030;\n"
    "};\n"
    "float4 ps(float2 t : TEXCOORD0) : COLOR0 { return tex2D(pictureSampler, t) * tint < 1 ? 1 : 0; }\n"
    "technique Main < string Mode = \"day\"; > {\n"
    "  pass P0 < int Order = 2; > { VertexShader = NULL; PixelShader = compile ps_2_0 ps(); ZEnable = false;\n"
    "                            Texture[1] = <picture>; }\n"
    "}\n";

}  // namespace

// Reads one HLSL effect that uses most of what the reader knows, first the parameters, then the
// technique, then the source left for the compiler. The indexes follow the order of declaration in
// the text.
TEST(EffectFile, HlslParametersAnnotationsAndSamplerStates) {
  EffectDesc d = Parse(kHlslEffect);
  ASSERT_TRUE(d.hlsl);
  // wvp, tint, skew, label, picture and pictureSampler. The macro and the pixel function are not
  // parameters either.
  ASSERT_EQ(d.params.size(), 6u) << "the static variable is the program's own";
  const EffectParam& wvp = d.params[0];
  EXPECT_EQ(wvp.semantic, "WorldViewProjection");
  EXPECT_EQ(wvp.rows, 4);
  EXPECT_EQ(wvp.columns, 4);
  ASSERT_EQ(wvp.annotations.size(), 1u);
  EXPECT_EQ(wvp.annotations[0].name, "UIName");
  EXPECT_EQ(wvp.annotations[0].text, "placement");
  const EffectParam& tint = d.params[1];
  // The initial value comes from the `float4(...)` behind the annotations and must not be mixed up
  // with the annotation named Default, whose braces hold 1, 2, 3, 4.
  EXPECT_EQ(tint.init, (std::vector<float>{0.5f, 1, 0, 1}));
  ASSERT_EQ(tint.annotations.size(), 2u);
  EXPECT_EQ(tint.annotations[1].values, (std::vector<float>{1, 2, 3, 4}));
  const EffectParam& skew = d.params[2];
  // `float2x3` means 2 rows of 3 columns, and `row_major` does not swap the two.
  EXPECT_EQ(skew.rows, 2);
  EXPECT_EQ(skew.columns, 3);
  // The array size is written as the macro PAIR, so the reader has to replace it by 2 before it
  // can know the size. A name without a value is an error, as the `a[n]` case above shows.
  EXPECT_EQ(skew.elements, 2);
  EXPECT_EQ(d.params[3].kind, kFxString);
  EXPECT_EQ(d.params[3].text, "shown");
  EXPECT_EQ(d.params[4].kind, kFxTexture);
  EXPECT_EQ(d.params[4].semantic, "Texture0");
  const EffectParam& sampler = d.params[5];
  // The plain `sampler` keyword, which does not say what shape it samples, is read as a 2D sampler
  // here.
  EXPECT_EQ(sampler.kind, kFxSampler2D);
  EXPECT_EQ(sampler.texture, "picture");
  // Three of the four entries in the block: Texture names a parameter and goes to the field
  // checked above, which leaves MinFilter, AddressU and BorderColor in that order.
  ASSERT_EQ(sampler.samplerStates.size(), 3u);
  EXPECT_EQ(sampler.samplerStates[0].state, (uint32_t)D3DSAMP_MINFILTER);
  // 2 is D3DTEXF_LINEAR; the text says `Linear`, so values are matched without regard to case too.
  EXPECT_EQ(sampler.samplerStates[0].value, 2u);
  EXPECT_EQ(sampler.samplerStates[2].value, 0xFF102030u);
  // Techniques and passes with their annotations, compile statements and texture stages.
  ASSERT_EQ(d.techniques.size(), 1u);
  // at() throws when the list is empty, which fails the test cleanly where [] would read out of
  // bounds.
  EXPECT_EQ(d.techniques[0].annotations.at(0).text, "day");
  const EffectPass& pass = d.techniques[0].passes.at(0);
  // The annotation is an int in the text but is kept among the float values.
  EXPECT_EQ(pass.annotations.at(0).values, (std::vector<float>{2}));
  ASSERT_EQ(pass.assigns.size(), 4u);
  EXPECT_EQ(pass.assigns[0].entry, "");
  EXPECT_EQ(pass.assigns[1].entry, "ps");
  // A compile statement is split in two: the function's name in `entry`, the target in `profile`.
  EXPECT_EQ(pass.assigns[1].profile, "ps_2_0");
  EXPECT_EQ(pass.assigns[2].value, 0u);
  EXPECT_EQ(pass.assigns[3].kind, kFxTextureStage);
  EXPECT_EQ(pass.assigns[3].index, 1);
  // A texture assignment uses the same `entry` field for the name of the texture parameter, so the
  // assignment's kind must be checked before `entry` is taken for a shader function.
  EXPECT_EQ(pass.assigns[3].entry, "picture");
  // What the compiler sees: the HLSL, less what only effects have, on the same lines; a '<'
  // inside a function is a comparison and stays.
  EXPECT_EQ(d.glsl.size(), std::string(kHlslEffect).size());
  EXPECT_EQ(d.params[0].line, 1);
  // The texture is declared on the seventh line of the text; the annotations and the macro before
  // it do not shift the count.
  EXPECT_EQ(d.params[4].line, 7);
  for (const char* gone : {"UIName", "sampler_state", "technique", "texture picture", "string label", "MinFilter"})
    EXPECT_EQ(d.glsl.find(gone), std::string::npos) << gone;
  // Unlike in GLSL, semantics and register bindings are part of the language and stay for the
  // compiler; just the sampler_state block behind the binding goes.
  for (const char* kept : {"float4x4 wvp : WorldViewProjection", "sampler pictureSampler : register(s2)",
                           "tint < 1 ? 1 : 0", "static float secret = 3;"})
    EXPECT_NE(d.glsl.find(kept), std::string::npos) << kept;
}
