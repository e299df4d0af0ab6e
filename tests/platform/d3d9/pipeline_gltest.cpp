// Pixel shaders behind the fixed-function vertex stage, world-space clip planes, row-vector
// matrices, constants as registers, feedback, draws outside a scene.
#include <algorithm>

#include "tests/platform/d3d9/fixture.h"

using d3dtest::Diff;
using d3dtest::Gl;
using d3dtest::Hex;

namespace {

const char* kLumn =
    "layout(binding = 0) uniform sampler2D tex0;\n"
    "uniform vec4 offset;\n"
    "vec4 rgb2lumn(vec2 t) {\n"
    "  vec3 c = texture(tex0, t + offset.xy).rgb;\n"
    "  float l = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;\n"
    "  return vec4(l, l, l, 1.0);\n"
    "}\n";

std::string Lit(const std::vector<uint32_t>& px, int w) {
  std::string s;
  for (size_t i = 0; i < px.size(); ++i)
    if ((px[i] & 0xFFFFFF) != 0) s += std::to_string(i % w) + "," + std::to_string(i / w) + " ";
  return s;
}

}  // namespace

// 11. A pixel shader runs behind the fixed-function vertex stage; the W-1 projection repeats a
// texel, as specified.
TEST_F(Gl, PixelShaderBehindTheFixedFunctionVertexStage) {
  uint8_t texels[9 * 5 * 4];
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) {
      uint8_t g = (uint8_t)(x * 20 + y * 4);
      uint8_t* p = &texels[(y * 9 + x) * 4];
      p[0] = p[1] = p[2] = g;
      p[3] = 255;
    }
  IDirect3DTexture9* tex = MakeTexture(9, 5, D3DFMT_A8R8G8B8, texels, 4);
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* t = MakeTarget(9, 5, D3DFMT_X8R8G8B8, &s);
  ID3DXConstantTable* table = nullptr;
  IDirect3DPixelShader9* ps = Pixel(kLumn, "rgb2lumn", &table);
  ASSERT_TRUE(ps && table);
  dev->SetRenderTarget(0, s);
  Setup2D(8, 4);
  dev->SetTexture(0, tex);
  for (DWORD k : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER}) dev->SetSamplerState(0, (D3DSAMPLERSTATETYPE)k, D3DTEXF_NONE);
  dev->SetPixelShader(ps);
  D3DXVECTOR4 offset = {0.5f / 9, 0.5f / 5, 0, 0};
  ASSERT_EQ(table->SetVector(dev, "offset", &offset), D3D_OK);
  Rect(0, 0, 9, 5, 0xFFFFFFFF);
  std::vector<uint32_t> px = ktd3d9::ReadSurface(s);
  const int cols[9] = {0, 1, 2, 3, 4, 4, 5, 6, 7}, rows[5] = {0, 1, 2, 2, 3};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) {
      uint32_t g = (uint32_t)(cols[x] * 20 + rows[y] * 4);
      EXPECT_LE(Diff(px[y * 9 + x], 0xFF000000 | g << 16 | g << 8 | g), 1)
          << "pixel " << x << "," << y << " should read texel " << cols[x] << "," << rows[y] << ", read "
          << Hex(px[y * 9 + x]);
    }
  dev->SetPixelShader(nullptr);
  dev->SetTexture(0, nullptr);
  ps->Release();
  table->Release();
  tex->Release();
  s->Release();
  t->Release();
}

// 12. User clip planes are in world space and inclusive, with or without a pixel shader.
TEST_F(Gl, ClipPlanesAreWorldSpaceAndInclusive) {
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* t = MakeTarget(8, 8, D3DFMT_A8R8G8B8, &s);
  IDirect3DPixelShader9* ps = Pixel("vec4 red(vec2 t) { return vec4(1.0, 0.0, 0.0, 1.0); }\n", "red");
  const float planes[4][4] = {{1, 0, 0, -2}, {-1, 0, 0, 5}, {0, 1, 0, -2}, {0, -1, 0, 5}};
  std::string square;
  for (int y = 2; y <= 4; ++y)
    for (int x = 2; x <= 4; ++x) square += std::to_string(x) + "," + std::to_string(y) + " ";
  struct Case {
    const char* why;
    bool shader;
    DWORD enable;
    float worldX;  // a world translation, to show the planes move with world space
    std::string lit;
  } cases[] = {
      {"fixed function: x, y in {2,3,4}", false, 0xF, 0, square},
      {"behind a pixel shader", true, 0xF, 0, square},
      {"planes off: everything", false, 0, 0, ""},
  };
  dev->SetRenderTarget(0, s);
  for (int i = 0; i < 4; ++i) dev->SetClipPlane(i, planes[i]);
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    Setup2D(8, 8);
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, c.enable);
    dev->SetPixelShader(c.shader ? ps : nullptr);
    Rect(0, 0, 8, 8, 0xFFFFFFFF);
    std::vector<uint32_t> px = ktd3d9::ReadSurface(s);
    if (c.lit.empty()) EXPECT_EQ(std::count(px.begin(), px.end(), 0xFFFFFFFFu), 64) << c.why;
    else EXPECT_EQ(Lit(px, 8), c.lit) << c.why;
  }
  // The planes are tested in world space: a world translation of the rect does not move them.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  dev->SetPixelShader(nullptr);
  dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 0xF);
  D3DMATRIX w = {};
  w._11 = w._22 = w._33 = w._44 = 1;
  w._41 = 1;
  dev->SetTransform(D3DTS_WORLD, &w);
  Rect(0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_EQ(Lit(ktd3d9::ReadSurface(s), 8), square) << "world-translated rect";
  dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  ps->Release();
  s->Release();
  t->Release();
}

// 13. Matrices are row-vector: a point is p x World x View x Proj, translation in _41.._43.
TEST_F(Gl, MatricesAreRowVector) {
  struct Case {
    const char* why;
    float tx, scale;
    int litFrom, litTo;  // the lit columns of row 0 for the rect x 0..1
  } cases[] = {
      {"translation in elements 12-14 moves the rect by 3", 3, 1, 3, 3},
      {"world applies before view: (x + 3) * 2", 3, 2, 6, 7},
  };
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    Setup2D(64, 32);
    D3DMATRIX w = {}, v = {};
    w._11 = w._22 = w._33 = w._44 = 1;
    w._41 = c.tx;
    v._11 = v._22 = c.scale;
    v._33 = v._44 = 1;
    dev->SetTransform(D3DTS_WORLD, &w);
    dev->SetTransform(D3DTS_VIEW, &v);
    Rect(0, 0, 1, 1, 0xFFFFFFFF);
    std::vector<uint32_t> px = Target();
    std::string lit, want;
    for (int x = 0; x < 16; ++x)
      if (px[x] == 0xFFFFFFFF) lit += std::to_string(x) + " ";
    for (int x = c.litFrom; x <= c.litTo; ++x) want += std::to_string(x) + " ";
    EXPECT_EQ(lit, want) << c.why;
  }
}

// 15. Constants are device registers: they persist across binds, names are case-sensitive,
// unknown names are refused, arrays write what fits, defaults come from the initialisers.
TEST_F(Gl, ConstantsAreDeviceRegistersSetByExactName) {
  const char* src =
      "uniform vec4 offset;\n"
      "uniform vec4 Offset;\n"
      "uniform float gain = 0.5;\n"
      "uniform vec4 taps[3];\n"
      "vec4 f(vec2 t) { return vec4(offset.x + Offset.x, gain, taps[2].z, 1.0); }\n";
  ID3DXConstantTable* table = nullptr;
  IDirect3DPixelShader9* ps = Pixel(src, "f", &table);
  ASSERT_TRUE(ps && table);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  Setup2D(64, 32);
  dev->SetPixelShader(ps);
  ASSERT_EQ(table->SetDefaults(dev), D3D_OK);
  D3DXVECTOR4 off = {0.25f, 0, 0, 0};
  EXPECT_EQ(table->SetVector(dev, "offset", &off), D3D_OK);
  EXPECT_EQ(table->SetVector(dev, "nope", &off), D3DERR_INVALIDCALL) << "a name the program does not use";
  EXPECT_EQ(table->SetVector(dev, "OFFSET", &off), D3DERR_INVALIDCALL) << "names compare exactly";
  D3DXVECTOR4 taps[5] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0.75f, 0}, {9, 9, 9, 9}, {9, 9, 9, 9}};
  EXPECT_EQ(table->SetVectorArray(dev, "taps", taps, 5), D3D_OK);
  UINT first = 0, count = 0;
  ASSERT_EQ(table->GetRegisters("taps", &first, &count), D3D_OK);
  EXPECT_EQ(count, 3u);
  float after[4] = {1, 1, 1, 1};
  dev->GetPixelShaderConstantF(first + count, after, 1);
  EXPECT_NE(after[0], 9.0f) << "an array writes at most its declared size";
  Rect(0, 0, 64, 32, 0xFFFFFFFF);
  // offset.x + Offset.x = 0.25 + 0; gain = 0.5 from its initialiser; taps[2].z = 0.75.
  EXPECT_LE(Diff(At(5, 5), 0xFF408000 | 0xBF), 1) << "read " << Hex(At(5, 5));

  // Registers persist across binds: another program reads what the first one set.
  UINT offReg = 0;
  table->GetRegisters("offset", &offReg, nullptr);
  ID3DXConstantTable* t2 = nullptr;
  IDirect3DPixelShader9* other = Pixel("uniform vec4 first;\nvec4 g(vec2 t) { return vec4(first.x, 0.0, 0.0, 1.0); }\n",
                                       "g", &t2);
  UINT firstReg = 99;
  t2->GetRegisters("first", &firstReg, nullptr);
  ASSERT_EQ(firstReg, offReg) << "both programs start their registers at 0";
  dev->SetPixelShader(other);
  Rect(0, 0, 64, 32, 0xFFFFFFFF);
  EXPECT_LE(Diff(At(5, 5), 0xFF400000), 1) << "the other program sees the register offset wrote; read " << Hex(At(5, 5));
  dev->SetPixelShader(nullptr);
  other->Release();
  t2->Release();
  ps->Release();
  table->Release();
}

// 16. Feedback: a texture that is also the current target is left unbound for the draw.
TEST_F(Gl, TargetAlsoBoundAsTextureIsLeftOutOfTheDraw) {
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* t = MakeTarget(8, 8, D3DFMT_X8R8G8B8, &s);
  uint32_t green = 0xFF00FF00;
  IDirect3DTexture9* src = MakeTexture(1, 1, D3DFMT_A8R8G8B8, &green, 4);
  IDirect3DPixelShader9* ps = Pixel(
      "layout(binding = 0) uniform sampler2D tex0;\n"
      "layout(binding = 1) uniform sampler2D tex1;\n"
      "vec4 f(vec2 t) { return texture(tex0, t); }\n",
      "f");
  dev->SetRenderTarget(0, s);
  Setup2D(8, 8);
  dev->SetTexture(0, src);
  dev->SetTexture(1, t);  // held, unread, while t is the target
  dev->SetPixelShader(ps);
  Rect(0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(s)[0]), Hex(0xFF00FF00));
  // Fixed function reading the target itself: undefined on Direct3D, an error-free draw here.
  dev->SetPixelShader(nullptr);
  dev->SetTexture(0, t);
  Rect(0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_EQ(ktd3d9::TakeGLErrors(dev), 0);
  dev->SetTexture(0, nullptr);
  dev->SetTexture(1, nullptr);
  ps->Release();
  src->Release();
  s->Release();
  t->Release();
}

// 17. Draws outside BeginScene/EndScene are executed; scenes do not nest.
TEST_F(Gl, DrawsOutsideAScenePaint) {
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  Setup2D(64, 32);
  Rect(0, 0, 4, 4, 0xFFFF0000);
  EXPECT_EQ(Hex(At(1, 1)), Hex(0xFFFF0000));
  EXPECT_EQ(dev->BeginScene(), D3D_OK);
  EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->EndScene(), D3D_OK);
  EXPECT_EQ(dev->EndScene(), D3DERR_INVALIDCALL);
}
