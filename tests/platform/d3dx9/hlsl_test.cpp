// HLSL programs turned into the layer's GLSL: the constant table D3DX would give (registers with
// and without register(...), arrays, matrices, samplers, start values), which sources count as
// GLSL, and compile errors in the file's own lines. No GL here: the translation is pure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3dx9/hlsl.h"

using ktd3d9::HlslConstant;
using ktd3d9::HlslProgram;
using ktd3d9::IsGlslSource;
using ktd3d9::TranslateHlsl;

namespace {

const HlslConstant* Find(const HlslProgram& p, const std::string& name) {
  for (const HlslConstant& c : p.constants)
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace

TEST(Hlsl, ConstantTableRegisters) {
  // offset has no register: it takes the first run free after the explicit ones are placed.
  // Offsetw sits where register(c4) puts it; w follows; M (4 registers) after that; unused is
  // not read and so not in the table; the samplers take s2 and then the first free stage.
  const char* src =
      "sampler grad : register(s2);\n"
      "sampler tex0;\n"
      "float4 offset;\n"
      "float4 Offsetw[7] : register(c4);\n"
      "float w = 2.5;\n"
      "float4 unused;\n"
      "float4x4 M;\n"
      "row_major float4x4 R : register(c20);\n"
      "float2 pair[2] = { 1, 2, 3, 4 };\n"
      "float4 main(float2 t : TEXCOORD0) : COLOR0 {\n"
      "  float4 c = tex2D(tex0, t + offset.xy) * w;\n"
      "  for (int i = 0; i < 7; ++i) c += Offsetw[i] * tex2D(grad, t).r;\n"
      "  c = mul(c, M) + mul(c, R);\n"
      "  return c + float4(pair[0], pair[1]);\n"
      "}\n";
  HlslProgram p;
  std::string err;
  ASSERT_TRUE(TranslateHlsl(src, "main", true, &p, &err)) << err;
  struct Row {
    const char* name;
    D3DXREGISTER_SET set;
    UINT index, count;
    D3DXPARAMETER_CLASS cls;
    UINT rows, columns, elements;
  } rows[] = {
      {"offset", D3DXRS_FLOAT4, 0, 1, D3DXPC_VECTOR, 1, 4, 1},
      {"Offsetw", D3DXRS_FLOAT4, 4, 7, D3DXPC_VECTOR, 1, 4, 7},
      {"w", D3DXRS_FLOAT4, 1, 1, D3DXPC_SCALAR, 1, 1, 1},
      {"M", D3DXRS_FLOAT4, 11, 4, D3DXPC_MATRIX_COLUMNS, 4, 4, 1},
      {"R", D3DXRS_FLOAT4, 20, 4, D3DXPC_MATRIX_ROWS, 4, 4, 1},
      {"pair", D3DXRS_FLOAT4, 2, 2, D3DXPC_VECTOR, 1, 2, 2},
      {"grad", D3DXRS_SAMPLER, 2, 1, D3DXPC_OBJECT, 1, 1, 1},
      {"tex0", D3DXRS_SAMPLER, 0, 1, D3DXPC_OBJECT, 1, 1, 1},
  };
  for (const Row& r : rows) {
    const HlslConstant* c = Find(p, r.name);
    ASSERT_NE(c, nullptr) << r.name;
    EXPECT_EQ(c->set, r.set) << r.name;
    EXPECT_EQ(c->index, r.index) << r.name;
    EXPECT_EQ(c->count, r.count) << r.name;
    EXPECT_EQ(c->cls, r.cls) << r.name;
    EXPECT_EQ(c->rows, r.rows) << r.name;
    EXPECT_EQ(c->columns, r.columns) << r.name;
    EXPECT_EQ(c->elements, r.elements) << r.name;
  }
  EXPECT_EQ(Find(p, "unused"), nullptr);
  EXPECT_EQ(p.constants.size(), sizeof rows / sizeof rows[0]);
  // Start values land in the registers: w in x, the float2 array one element a register.
  const HlslConstant* w = Find(p, "w");
  ASSERT_EQ(w->defaults.size(), 4u);
  EXPECT_EQ(w->defaults[0], 2.5f);
  const HlslConstant* pair = Find(p, "pair");
  ASSERT_EQ(pair->defaults.size(), 8u);
  EXPECT_EQ(pair->defaults[0], 1.0f);
  EXPECT_EQ(pair->defaults[1], 2.0f);
  EXPECT_EQ(pair->defaults[4], 3.0f);
  EXPECT_EQ(pair->defaults[5], 4.0f);
  EXPECT_TRUE(Find(p, "offset")->defaults.empty());
}

TEST(Hlsl, MatrixStartValuesFollowThePacking) {
  // HLSL lists a matrix's values row by row; packed by columns (the default) register k holds
  // column k, packed by rows register k holds row k.
  const char* src =
      "float2x2 C = { 1, 2, 3, 4 };\n"
      "row_major float2x2 R = { 1, 2, 3, 4 };\n"
      "float4 main(float2 t : TEXCOORD0) : COLOR0 { return float4(mul(t, C) + mul(t, R), 0, 1); }\n";
  HlslProgram p;
  std::string err;
  ASSERT_TRUE(TranslateHlsl(src, "main", true, &p, &err)) << err;
  const HlslConstant* c = Find(p, "C");
  const HlslConstant* r = Find(p, "R");
  ASSERT_TRUE(c && r);
  ASSERT_EQ(c->count, 2u);
  ASSERT_EQ(r->count, 2u);
  EXPECT_EQ(c->defaults, (std::vector<float>{1, 3, 0, 0, 2, 4, 0, 0}));
  EXPECT_EQ(r->defaults, (std::vector<float>{1, 2, 0, 0, 3, 4, 0, 0}));
}

TEST(Hlsl, VertexProgramsTakeTheirInputsAndOutputsBySemantic) {
  const char* src =
      "float4x4 wvp : register(c0);\n"
      "struct Out { float4 pos : POSITION; float2 uv : TEXCOORD1; float4 col : COLOR0; };\n"
      "Out vs(float4 p : POSITION, float2 uv : TEXCOORD0, float4 c : COLOR0) {\n"
      "  Out o; o.pos = mul(p, wvp); o.uv = uv; o.col = c; return o;\n"
      "}\n";
  HlslProgram p;
  std::string err;
  ASSERT_TRUE(TranslateHlsl(src, "vs", false, &p, &err)) << err;
  for (const char* use : {"kt_Position", "kt_Tex0", "kt_Color0", "gl_Position", "kt_TexCoord[1]", "kt_Diffuse"})
    EXPECT_NE(p.body.find(use), std::string::npos) << use << " in\n" << p.body;
  ASSERT_NE(Find(p, "wvp"), nullptr);
  EXPECT_EQ(Find(p, "wvp")->index, 0u);
  EXPECT_EQ(Find(p, "wvp")->count, 4u);
}

TEST(Hlsl, ErrorsCarryTheFilesOwnLines) {
  struct Case {
    const char* why;
    const char* src;
    const char* entry;
    const char* inText;
  } cases[] = {
      {"an undeclared name on line 3", "float4 a;\n\nfloat4 main() : COLOR0 { return b; }\n", "main", ":3:"},
      {"a missing semicolon on line 2", "float4 a;\nfloat4 main() : COLOR0 { return a }\n", "main", ":2:"},
      {"no such entry", "float4 main() : COLOR0 { return 1; }\n", "other", "other"},
      {"registers overlapping", "float4 a : register(c1);\nfloat4 b : register(c1);\n"
                                "float4 main() : COLOR0 { return a + b; }\n", "main", "overlaps"},
      {"a constant past the register file", "float4 a : register(c255);\nfloat4x4 m : register(c254);\n"
                                            "float4 main() : COLOR0 { return a + m[0]; }\n", "main", "range"},
  };
  for (const Case& c : cases) {
    HlslProgram p;
    std::string err;
    EXPECT_FALSE(TranslateHlsl(c.src, c.entry, true, &p, &err)) << c.why;
    EXPECT_NE(err.find(c.inText), std::string::npos) << c.why << ": " << err;
  }
}

TEST(Hlsl, StartValuesTheLayerReadsItself) {
  struct Case {
    const char* init;
    bool plain;
    std::vector<float> values;
  } cases[] = {
      {"{1, -2.5, .5e1, 3.0f}", true, {1, -2.5f, 5, 3}},
      {"float4(0.5, 1, 0, 1)", true, {0.5f, 1, 0, 1}},
      {"float2x2(1, 2, 3, 4)", true, {1, 2, 3, 4}},
      {"true", true, {1}},
      {"-4", true, {-4}},
      {"0.5 * 2", false, {}},
      {"1 - 2", false, {}},
      {"other", false, {}},
      {"sin(1)", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<float> v;
    EXPECT_EQ(ktd3d9::HlslNumbers(c.init, &v), c.plain) << c.init;
    if (c.plain) {
      EXPECT_EQ(v, c.values) << c.init;
    }
  }
}

TEST(Hlsl, WhichSourcesAreGlsl) {
  struct Case {
    const char* src;
    bool glsl;
  } cases[] = {
      {"vec4 f(vec2 t) { return vec4(t, 0.0, 1.0); }", true},
      {"layout(binding = 0) uniform sampler2D s;", true},
      {"uniform mat4 m;", true},
      {"void move() { gl_Position = kt_Position; }", true},
      {"void f() { kt_Diffuse = kt_Color0; }", true},
      {"float4 main(float2 t : TEXCOORD0) : COLOR0 { return float4(t, 0, 1); }", false},
      // Words in comments do not count.
      {"// unlike vec4 in GLSL\nfloat4 main() : COLOR0 { return 1; }", false},
      {"sampler2D s; float4 main(float2 t : TEXCOORD0) : COLOR0 { return tex2D(s, t); }", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsGlslSource(c.src), c.glsl) << c.src;
}
