// HLSL programs on the device: constants reached by register through SetPixelShaderConstantF and
// SetVertexShaderConstantF, by name and by handle through the table, matrices in both packings,
// start values, samplers at the stage their register names, a vertex program's semantics.
#include "tests/platform/d3d9/fixture.h"

using d3dtest::Diff;
using d3dtest::Gl;
using d3dtest::Hex;

namespace {

// The colour a pixel program returning c draws into an X8R8G8B8 target.
uint32_t Rgb(float r, float g, float b) {
  auto q = [](float v) { return (uint32_t)(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f); };
  return 0xFF000000u | q(r) << 16 | q(g) << 8 | q(b);
}

}  // namespace

TEST_F(Gl, HlslConstantsAreReachedByRegister) {
  const char* src =
      "float4 tint : register(c3);\n"
      "float4 scale;\n"  // no register: the first free one, c0
      "float4 main(float2 t : TEXCOORD0) : COLOR0 { return tint * scale; }\n";
  ID3DXConstantTable* table = nullptr;
  IDirect3DPixelShader9* ps = Pixel(src, "main", &table);
  ASSERT_TRUE(ps && table);
  UINT first = 9, count = 9;
  ASSERT_EQ(table->GetRegisters("tint", &first, &count), D3D_OK);
  EXPECT_EQ(first, 3u);
  ASSERT_EQ(table->GetRegisters("scale", &first, &count), D3D_OK);
  EXPECT_EQ(first, 0u);
  Setup2D(64, 32);
  dev->SetPixelShader(ps);
  const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f}, scale[4] = {1, 1, 1, 1};
  ASSERT_EQ(dev->SetPixelShaderConstantF(3, tint, 1), D3D_OK);
  ASSERT_EQ(dev->SetPixelShaderConstantF(0, scale, 1), D3D_OK);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  Rect(0, 0, 64, 32, 0xFFFFFFFF);
  EXPECT_LE(Diff(At(10, 10), Rgb(0.25f, 0.5f, 0.75f)), 1) << Hex(At(10, 10));
  // The table writes the same registers: the device sees them at the next draw.
  D3DXHANDLE h = table->GetConstantByName(nullptr, "scale");
  ASSERT_NE(h, nullptr);
  const D3DXVECTOR4 half = {0.5f, 0.5f, 0.5f, 1.0f};
  ASSERT_EQ(table->SetVector(dev, h, &half), D3D_OK);
  float regs[4] = {};
  dev->GetPixelShaderConstantF(0, regs, 1);
  EXPECT_EQ(regs[0], 0.5f);
  Rect(0, 0, 64, 32, 0xFFFFFFFF);
  EXPECT_LE(Diff(At(10, 10), Rgb(0.125f, 0.25f, 0.375f)), 1) << Hex(At(10, 10));
  D3DXCONSTANT_DESC d = {};
  UINT n = 0;
  ASSERT_EQ(table->GetConstantDesc(h, &d, &n), D3D_OK);
  EXPECT_STREQ(d.Name, "scale");
  EXPECT_EQ(d.RegisterSet, D3DXRS_FLOAT4);
  EXPECT_EQ(d.Class, D3DXPC_VECTOR);
  EXPECT_EQ(d.Columns, 4u);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(table->GetConstantByName(nullptr, "nothing"), nullptr);
  EXPECT_EQ(table->SetVector(dev, "nothing", &half), D3DERR_INVALIDCALL);
  dev->SetPixelShader(nullptr);
  ps->Release();
  table->Release();
}

TEST_F(Gl, HlslMatricesMultiplyAsOnDirect3D) {
  // mul(v, M) with v = (0.25, 0.5, 0, 1) and M's rows 0 and 1 the unit rows, row 3 (0.1, 0.2,
  // 0.3, 1): (0.35, 0.7, 0.3). The transpose would give something else, in either packing.
  const char* src =
      "float4x4 C;\n"
      "row_major float4x4 R;\n"
      "float4 which;\n"
      "float4 main(float2 t : TEXCOORD0) : COLOR0 {\n"
      "  float4 v = float4(0.25, 0.5, 0, 1);\n"
      "  return which.x > 0.5 ? mul(v, R) : mul(v, C);\n"
      "}\n";
  ID3DXConstantTable* table = nullptr;
  IDirect3DPixelShader9* ps = Pixel(src, "main", &table);
  ASSERT_TRUE(ps && table);
  D3DXMATRIX m = {};
  m._11 = m._22 = m._33 = 1.0f;
  m._41 = 0.1f;
  m._42 = 0.2f;
  m._43 = 0.3f;
  m._44 = 1.0f;
  ASSERT_EQ(table->SetMatrix(dev, "C", &m), D3D_OK);
  ASSERT_EQ(table->SetMatrix(dev, "R", &m), D3D_OK);
  // Packed by columns, register k holds column k.
  UINT first = 0;
  ASSERT_EQ(table->GetRegisters("C", &first, nullptr), D3D_OK);
  float col0[4] = {};
  dev->GetPixelShaderConstantF(first, col0, 1);
  EXPECT_EQ(col0[3], 0.1f);
  Setup2D(64, 32);
  dev->SetPixelShader(ps);
  for (float which : {0.0f, 1.0f}) {
    const D3DXVECTOR4 w = {which, 0, 0, 0};
    table->SetVector(dev, "which", &w);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    Rect(0, 0, 64, 32, 0xFFFFFFFF);
    EXPECT_LE(Diff(At(5, 5), Rgb(0.35f, 0.7f, 0.3f)), 1) << (which > 0 ? "row_major " : "column_major ") << Hex(At(5, 5));
  }
  dev->SetPixelShader(nullptr);
  ps->Release();
  table->Release();
}

TEST_F(Gl, HlslStartValuesAndSamplerStages) {
  // SetDefaults writes the initialiser; the sampler reads the texture of stage 3, as register(s3)
  // says, not stage 0.
  const char* src =
      "float4 gain = float4(0.5, 1.0, 0.25, 1.0);\n"
      "sampler picture : register(s3);\n"
      "float4 main(float2 t : TEXCOORD0) : COLOR0 { return tex2D(picture, t) * gain; }\n";
  ID3DXConstantTable* table = nullptr;
  IDirect3DPixelShader9* ps = Pixel(src, "main", &table);
  ASSERT_TRUE(ps && table);
  D3DXCONSTANT_DESC d = {};
  ASSERT_EQ(table->GetConstantDesc("picture", &d, nullptr), D3D_OK);
  EXPECT_EQ(d.RegisterSet, D3DXRS_SAMPLER);
  EXPECT_EQ(d.RegisterIndex, 3u);
  EXPECT_EQ(d.Type, D3DXPT_SAMPLER2D);
  ASSERT_EQ(table->GetConstantDesc("gain", &d, nullptr), D3D_OK);
  ASSERT_NE(d.DefaultValue, nullptr);
  EXPECT_EQ(static_cast<const float*>(d.DefaultValue)[2], 0.25f);
  ASSERT_EQ(table->SetDefaults(dev), D3D_OK);
  const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  const uint32_t black[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
  IDirect3DTexture9* w = MakeTexture(2, 2, D3DFMT_A8R8G8B8, white, 4);
  IDirect3DTexture9* b = MakeTexture(2, 2, D3DFMT_A8R8G8B8, black, 4);
  Setup2D(64, 32);
  dev->SetTexture(0, b);
  dev->SetTexture(3, w);
  dev->SetPixelShader(ps);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  Rect(0, 0, 64, 32, 0xFFFFFFFF);
  EXPECT_LE(Diff(At(20, 20), Rgb(0.5f, 1.0f, 0.25f)), 1) << Hex(At(20, 20));
  dev->SetPixelShader(nullptr);
  dev->SetTexture(0, nullptr);
  dev->SetTexture(3, nullptr);
  w->Release();
  b->Release();
  ps->Release();
  table->Release();
}

TEST_F(Gl, HlslVertexProgramTakesItsMatrixByRegister) {
  // The vertex program places the quad by wvp (c0..c3, packed by columns as HLSL's default) and
  // passes the vertex colour on; the fixed-function pixel stage draws it.
  const char* src =
      "float4x4 wvp : register(c0);\n"
      "struct Out { float4 pos : POSITION; float4 col : COLOR0; };\n"
      "Out vs(float4 p : POSITION, float4 c : COLOR0) { Out o; o.pos = mul(p, wvp); o.col = c; return o; }\n";
  ID3DXConstantTable* table = nullptr;
  IDirect3DVertexShader9* vs = Vertex(src, "vs", "vs_2_0", &table);
  ASSERT_TRUE(vs && table);
  Setup2D(64, 32);
  // The left half of the target: x 0..32 of 64 pixels; as registers, the columns of the
  // projection, written straight to c0..c3.
  D3DXMATRIX p = {};
  p._11 = 2.0f / 64;
  p._22 = -2.0f / 32;
  p._33 = 1.0f;
  p._41 = -1.0f;
  p._42 = 1.0f;
  p._44 = 1.0f;
  float cols[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) cols[c * 4 + r] = (&p._11)[r * 4 + c];
  ASSERT_EQ(dev->SetVertexShaderConstantF(0, cols, 4), D3D_OK);
  dev->SetVertexShader(vs);
  dev->SetTexture(0, nullptr);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  Rect(0, 0, 32, 32, 0xFF2040C0);
  EXPECT_EQ(At(10, 10) & 0xFFFFFF, 0x2040C0u) << Hex(At(10, 10));
  EXPECT_EQ(At(50, 10) & 0xFFFFFF, 0u) << Hex(At(50, 10));
  // The table's SetMatrix writes the same columns.
  float before[16], after[16];
  dev->GetVertexShaderConstantF(0, before, 4);
  ASSERT_EQ(table->SetMatrix(dev, "wvp", &p), D3D_OK);
  dev->GetVertexShaderConstantF(0, after, 4);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
  dev->SetVertexShader(nullptr);
  vs->Release();
  table->Release();
}

TEST_F(Gl, HlslCompileErrorsComeBackWithTheirLine) {
  const char* src = "float4 a;\n\nfloat4 main(float2 t : TEXCOORD0) : COLOR0 { return b; }\n";
  ID3DXBuffer *code = nullptr, *err = nullptr;
  ID3DXConstantTable* table = nullptr;
  EXPECT_EQ(D3DXCompileShader(src, (UINT)std::strlen(src), nullptr, nullptr, "main", "ps_2_0", 0, &code, &err, &table),
            E_FAIL);
  EXPECT_EQ(code, nullptr);
  EXPECT_EQ(table, nullptr);
  ASSERT_NE(err, nullptr);
  std::string text = static_cast<const char*>(err->GetBufferPointer());
  EXPECT_NE(text.find(":3:"), std::string::npos) << text;
  EXPECT_NE(text.find("'b'"), std::string::npos) << text;
  err->Release();
}
