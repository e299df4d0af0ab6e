// Pixel shaders behind the fixed-function vertex stage, world-space clip planes (clip-space ones
// under a vertex shader), fog after pixel programs, row-vector matrices, constants as registers,
// feedback, draws outside a scene.
#include <algorithm>

#include "tests/platform/d3d9/fixture.h"

using d3dtest::Diff;
using d3dtest::Gl;
using d3dtest::Hex;

namespace {

// The three weights add up to 1, so a grey texel comes out with its own value and the drawn colour
// tells which texel was read. The offset is added to the coordinate before sampling.
const char* kLumn =
    "layout(binding = 0) uniform sampler2D tex0;\n"
    "uniform vec4 offset;\n"
    "vec4 rgb2lumn(vec2 t) {\n"
    "  vec3 c = texture(tex0, t + offset.xy).rgb;\n"
    "  float l = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;\n"
    "  return vec4(l, l, l, 1.0);\n"
    "}\n";

// Lists the "x,y " of each pixel whose colour is not black, row by row. Alpha is masked off, so a
// cleared pixel counts as unlit whatever its alpha. w must be the width of the surface px was read
// from, or the coordinates come out wrong.
std::string Lit(const std::vector<uint32_t>& px, int w) {
  std::string s;
  for (size_t i = 0; i < px.size(); ++i)
    if ((px[i] & 0xFFFFFF) != 0) s += std::to_string(i % w) + "," + std::to_string(i / w) + " ";
  return s;
}

// Compiles `entry` of `src` for `profile` into a code buffer (NULL on failure, with the log).
ID3DXBuffer* Compile(const char* src, const char* entry, const char* profile) {
  // The caller owns the returned buffer and releases it. The log is released here on either
  // outcome, after the check has read its text.
  ID3DXBuffer *code = nullptr, *err = nullptr;
  HRESULT hr = D3DXCompileShader(src, (UINT)std::strlen(src), nullptr, nullptr, entry, profile, 0, &code, &err, nullptr);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns one. Callers check the result for null themselves.
  EXPECT_EQ(hr, D3D_OK) << (err ? static_cast<const char*>(err->GetBufferPointer()) : "");
  if (err) err->Release();
  return code;
}

// XYZ vertices through `vs`, no culling or depth, the stage passing the shader's diffuse colour.
void DrawWithVertexShader(IDirect3DDevice9* dev, IDirect3DVertexShader9* vs) {
  // Only sets state; the caller issues the draw. The vertex shader stays bound until the caller
  // sets it back to null.
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetRenderState(D3DRS_ZENABLE, FALSE);
  // SELECTARG2 passes the second argument through alone, so no texture or first argument can tint
  // the colour the shader wrote.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  dev->SetFVF(D3DFVF_XYZ);
  dev->SetVertexShader(vs);
}

// SetRenderState takes a DWORD, and float states expect the float's bits in it. A plain conversion
// would turn 1.0f into 1 instead of 0x3F800000.
DWORD F2D(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

}  // namespace

// 11. A pixel shader runs behind the fixed-function vertex stage; the W-1 projection repeats a
// texel, as specified.
TEST_F(Gl, PixelShaderBehindTheFixedFunctionVertexStage) {
  uint8_t texels[9 * 5 * 4];
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) {
      // The row adds at most 16, less than the column step of 20, so all 45 texels have different
      // greys and a pixel's value identifies its texel. The largest is 8 * 20 + 4 * 4 = 176, which
      // fits a byte.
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
  // The target is 9 by 5 but the projection gets 8 by 4, one less each way, which stretches the
  // rectangle by 9/8 across and 5/4 down. That stretch is what makes a texel repeat.
  Setup2D(8, 4);
  dev->SetTexture(0, tex);
  // Without filtering a pixel shows one texel's grey and not a blend of neighbours, which the
  // exact column and row checks below depend on.
  for (DWORD k : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER}) dev->SetSamplerState(0, (D3DSAMPLERSTATETYPE)k, D3DTEXF_NONE);
  dev->SetPixelShader(ps);
  // Half a texel in each direction, moving the sample from a texel's corner to its centre, so that
  // rounding cannot tip it into the neighbour.
  D3DXVECTOR4 offset = {0.5f / 9, 0.5f / 5, 0, 0};
  ASSERT_EQ(table->SetVector(dev, "offset", &offset), D3D_OK);
  Rect(0, 0, 9, 5, 0xFFFFFFFF);
  std::vector<uint32_t> px = ktd3d9::ReadSurface(s);
  // The columns follow floor(x * 8/9 + 0.5): pixel 4 gives 4.06 and pixel 5 gives 4.94, so both
  // read texel 4. The rows follow floor(y * 4/5 + 0.5), where pixels 2 and 3 give 2.1 and 2.9 and
  // share row 2.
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
  // A plane (a, b, c, d) keeps the points where ax + by + cz + d >= 0. These four bound x and y
  // between 2 and 5; the expected pixels start on the edge at 2 and end at 4.
  const float planes[4][4] = {{1, 0, 0, -2}, {-1, 0, 0, 5}, {0, 1, 0, -2}, {0, -1, 0, 5}};
  std::string square;
  // Built row by row with the same separators as Lit writes, because the two strings are compared
  // whole.
  for (int y = 2; y <= 4; ++y)
    for (int x = 2; x <= 4; ++x) square += std::to_string(x) + "," + std::to_string(y) + " ";
  struct Case {
    const char* why;
    bool shader;
    // Bit i enables plane i, so 0xF turns on all four and 0 turns them all off.
    DWORD enable;
    float worldX;  // a world translation, to show the planes move with world space
    std::string lit;
  } cases[] = {
      {"fixed function: x, y in {2,3,4}", false, 0xF, 0, square},
      {"behind a pixel shader", true, 0xF, 0, square},
      {"planes off: everything", false, 0, 0, ""},
  };
  dev->SetRenderTarget(0, s);
  // Set once for the whole test: the cases change only the enable mask and the pixel shader, and
  // the planes stay on the device.
  for (int i = 0; i < 4; ++i) dev->SetClipPlane(i, planes[i]);
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    Setup2D(8, 8);
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, c.enable);
    dev->SetPixelShader(c.shader ? ps : nullptr);
    Rect(0, 0, 8, 8, 0xFFFFFFFF);
    std::vector<uint32_t> px = ktd3d9::ReadSurface(s);
    // An empty list stands for the whole target being lit, not for nothing lit: all 8 * 8 = 64
    // pixels must then be opaque white.
    if (c.lit.empty()) EXPECT_EQ(std::count(px.begin(), px.end(), 0xFFFFFFFFu), 64) << c.why;
    else EXPECT_EQ(Lit(px, 8), c.lit) << c.why;
  }
  // The planes are tested in world space: a world translation of the rect does not move them.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  dev->SetPixelShader(nullptr);
  dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 0xF);
  D3DMATRIX w = {};
  w._11 = w._22 = w._33 = w._44 = 1;
  // Moves the rectangle to x 1..9, which still covers the square, so the lit pixels must not
  // change. If the planes moved along with it, the lit columns would be 3 to 5 instead of 2 to 4.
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
    // Both ends are included. In the second case the edges go to (0 + 3) * 2 = 6 and (1 + 3) * 2 =
    // 8, lighting columns 6 and 7. Applying the view first would give 0 * 2 + 3 = 3 and 1 * 2 + 3
    // = 5, lighting 3 and 4.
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
    // Scans only the first 16 pixels of the top row, which is enough for the expected columns. A
    // rectangle that landed further right would leave the string empty and fail the comparison.
    for (int x = 0; x < 16; ++x)
      if (px[x] == 0xFFFFFFFF) lit += std::to_string(x) + " ";
    for (int x = c.litFrom; x <= c.litTo; ++x) want += std::to_string(x) + " ";
    EXPECT_EQ(lit, want) << c.why;
  }
}

// 15. Constants are device registers: they persist across binds, names are case-sensitive,
// unknown names are refused, arrays write what fits, defaults come from the initialisers.
TEST_F(Gl, ConstantsAreDeviceRegistersSetByExactName) {
  // offset and Offset differ only in case, so a lookup that ignored case could write the wrong
  // one. The output sums both, gain relies on its initialiser alone, and taps is read at its last
  // element.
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
  // Comes before the named writes, so that nothing it stores can replace the values the test sets
  // afterwards.
  ASSERT_EQ(table->SetDefaults(dev), D3D_OK);
  D3DXVECTOR4 off = {0.25f, 0, 0, 0};
  EXPECT_EQ(table->SetVector(dev, "offset", &off), D3D_OK);
  EXPECT_EQ(table->SetVector(dev, "nope", &off), D3DERR_INVALIDCALL) << "a name the program does not use";
  EXPECT_EQ(table->SetVector(dev, "OFFSET", &off), D3DERR_INVALIDCALL) << "names compare exactly";
  // Two elements more than the program declares. The 9s mark the surplus: none of them may turn up
  // in the register just after the array, which is read back below.
  D3DXVECTOR4 taps[5] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0.75f, 0}, {9, 9, 9, 9}, {9, 9, 9, 9}};
  EXPECT_EQ(table->SetVectorArray(dev, "taps", taps, 5), D3D_OK);
  UINT first = 0, count = 0;
  ASSERT_EQ(table->GetRegisters("taps", &first, &count), D3D_OK);
  EXPECT_EQ(count, 3u);
  float after[4] = {1, 1, 1, 1};
  dev->GetPixelShaderConstantF(first + count, after, 1);
  EXPECT_NE(after[0], 9.0f) << "an array writes at most its declared size";
  // As bytes, 0.25 is 0x40, 0.5 rounds to 0x80 and 0.75 is 0xBF; the tolerance of 1 covers the
  // rounding of halves.
  Rect(0, 0, 64, 32, 0xFFFFFFFF);
  // offset.x + Offset.x = 0.25 + 0; gain = 0.5 from its initialiser; taps[2].z = 0.75.
  EXPECT_LE(Diff(At(5, 5), 0xFF408000 | 0xBF), 1) << "read " << Hex(At(5, 5));

  // Registers persist across binds: another program reads what the first one set.
  UINT offReg = 0;
  table->GetRegisters("offset", &offReg, nullptr);
  ID3DXConstantTable* t2 = nullptr;
  IDirect3DPixelShader9* other = Pixel("uniform vec4 first;\nvec4 g(vec2 t) { return vec4(first.x, 0.0, 0.0, 1.0); }\n",
                                       "g", &t2);
  // Starts at a value the lookup is not expected to give, so a call that wrote nothing could not
  // pass the comparison with offReg.
  UINT firstReg = 99;
  t2->GetRegisters("first", &firstReg, nullptr);
  ASSERT_EQ(firstReg, offReg) << "both programs start their registers at 0";
  // Nothing is written through t2, so the red of 0.25 this program draws can only come from the
  // register that was set through the first table.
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
  // With a single texel, whatever coordinate the shader samples gives the same green, so the check
  // does not depend on how the rectangle is mapped.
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
  // Now the target is the texture the fixed-function stage would sample. The pixels have no
  // defined value, so only the GL error result is checked.
  dev->SetTexture(0, t);
  Rect(0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_EQ(ktd3d9::TakeGLErrors(dev), 0);
  // Both stages are cleared before the releases, so the device no longer has either texture bound
  // for later draws.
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
  // No BeginScene has been called in this test yet, so the red pixel shows that the draw ran
  // without one.
  Rect(0, 0, 4, 4, 0xFFFF0000);
  EXPECT_EQ(Hex(At(1, 1)), Hex(0xFFFF0000));
  EXPECT_EQ(dev->BeginScene(), D3D_OK);
  // The refused call must not open a second level: one EndScene closes the scene and the next is
  // refused.
  EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->EndScene(), D3D_OK);
  EXPECT_EQ(dev->EndScene(), D3DERR_INVALIDCALL);
}

TEST_F(Gl, ConstantTableSettersOfEveryKind) {
  // Each output channel depends on a different setter, and alpha on two of them, so a wrong
  // channel points to the call that failed.
  const char* src =
      "uniform int count;\n"
      "uniform float weights[3];\n"
      "uniform mat4 m;\n"
      "uniform int flags[2];\n"
      "uniform vec2 pair;\n"
      "vec4 f(vec2 t) {\n"
      "  vec4 p = m * vec4(1.0, 0.0, 0.0, 1.0);\n"
      "  return vec4(float(count) / 4.0, weights[2], p.x / 8.0, float(flags[1]) / 4.0 + pair.y);\n"
      "}\n";
  ID3DXConstantTable* table = nullptr;
  IDirect3DPixelShader9* ps = Pixel(src, "f", &table);
  ASSERT_TRUE(ps && table);
  IDirect3DSurface9* s = nullptr;
  // The target needs an alpha channel because the fourth output, fed by flags and pair, is checked
  // too.
  IDirect3DTexture9* t = MakeTarget(2, 2, D3DFMT_A8R8G8B8, &s);
  dev->SetRenderTarget(0, s);
  Setup2D(2, 2);
  dev->SetPixelShader(ps);
  // The value has to arrive as the number 2 for red to be 2 / 4. The int array works the same way:
  // its second element, 1, gives 0.25 of alpha.
  EXPECT_EQ(table->SetInt(dev, "count", 2), D3D_OK);
  const float w[4] = {0.1f, 0.2f, 0.25f, 0.9f};
  EXPECT_EQ(table->SetFloatArray(dev, "weights", w, 4), D3D_OK) << "four floats into three: the fourth is dropped";
  D3DXMATRIX m = {};
  m._11 = m._22 = m._33 = m._44 = 1;
  m._41 = 3;  // row-vector translation: (1,0,0,1) x M = (4, 0, 0, 1)
  // The program multiplies matrix by column vector, yet must get the row-vector result, x = 1 + 3
  // = 4, so blue is 4 / 8. With the translation on the wrong side x would stay 1 and blue would be
  // about 0x20.
  EXPECT_EQ(table->SetMatrix(dev, "m", &m), D3D_OK);
  const INT flags[2] = {0, 1};
  EXPECT_EQ(table->SetIntArray(dev, "flags", flags, 2), D3D_OK);
  const float pair[2] = {0.0f, 0.25f};
  // The size is in bytes, here 8 for the two floats of the vec2, not a count of elements.
  EXPECT_EQ(table->SetValue(dev, "pair", pair, sizeof pair), D3D_OK);
  Rect(0, 0, 2, 2, 0xFFFFFFFF);
  // r = 2/4, g = 0.25, b = 4/8, a = 1/4 + 0.25.
  uint32_t p = ktd3d9::ReadSurface(s)[0];
  // Read as alpha, red, green, blue: the three halves become 0x80 and the weight of 0.25 becomes
  // 0x40. The dropped 0.9 would show up in green if it had landed on the last weight.
  EXPECT_LE(Diff(p, 0x80804080), 1) << "read " << Hex(p);
  // The matrix itself is valid, so the refusal comes from the name alone.
  EXPECT_EQ(table->SetMatrixArray(dev, "nothere", &m, 1), D3DERR_INVALIDCALL);
  dev->SetPixelShader(nullptr);
  ps->Release();
  table->Release();
  s->Release();
  t->Release();
}

TEST_F(Gl, VertexShaderWithTheFixedFunctionPixelStage) {
  // The shader writes the clip-space position itself, with w = 1, so no world, view or projection
  // transform takes part in where the quad lands.
  const char* src =
      "uniform vec4 shift;\n"
      "void move() {\n"
      "  gl_Position = vec4(kt_Position.xy + shift.xy, 0.0, 1.0);\n"
      "  kt_Diffuse = vec4(0.0, 1.0, 0.0, 1.0);\n"
      "}\n";
  ID3DXBuffer *code = nullptr, *err = nullptr;
  ID3DXConstantTable* table = nullptr;
  // Calls the compiler directly because Compile passes no constant table, and this test needs one
  // to set shift.
  ASSERT_EQ(D3DXCompileShader(src, (UINT)std::strlen(src), nullptr, nullptr, "move", "vs_3_0", 0, &code, &err, &table),
            D3D_OK)
      << (err ? static_cast<const char*>(err->GetBufferPointer()) : "");
  IDirect3DVertexShader9* vs = nullptr;
  ASSERT_EQ(dev->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &vs), D3D_OK);
  IDirect3DPixelShader9* wrong = nullptr;
  // The same buffer was just accepted as a vertex shader, so the refusal is about the kind of
  // program and not about damaged code. The buffer must stay alive until after this call.
  EXPECT_EQ(dev->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &wrong), D3DERR_INVALIDCALL)
      << "vertex code is no pixel shader";
  code->Release();
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  DrawWithVertexShader(dev, vs);
  D3DXVECTOR4 shift = {1.0f, 0, 0, 0};  // the left half of clip space moves to the right half
  table->SetVector(dev, "shift", &shift);
  // Spans x from -1 to 0 in clip space; adding 1 moves it to 0..1, which is pixels 32 to 63 of the
  // 64. So (48, 16) turns green and (16, 16) keeps the clear colour.
  float quad[4][3] = {{-1, 1, 0}, {0, 1, 0}, {0, -1, 0}, {-1, -1, 0}};
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 12), D3D_OK);
  EXPECT_EQ(Hex(At(48, 16)), Hex(0xFF00FF00)) << "the shader's colour and position";
  EXPECT_EQ(Hex(At(16, 16)), Hex(0xFF000000));
  dev->SetVertexShader(nullptr);
  vs->Release();
  table->Release();
}

// Direct3D 9's fog blender follows pixel programs below version 3; version 3 programs fog
// themselves. Fog blue, start 0, end 1, density 1, over a red program at depth 0.25.
TEST_F(Gl, FogFollowsPixelProgramsBelowVersionThree) {
  const char* src = "vec4 red(vec2 t) { return vec4(1.0, 0.0, 0.0, 1.0); }\n";
  IDirect3DPixelShader9 *ps2 = nullptr, *ps3 = nullptr;
  // Pairs each profile with the pointer that receives its shader. Both come from the same source,
  // so any difference in fog is due to the profile; the second is in upper case and has to be
  // accepted as well.
  for (auto [profile, out] : {std::make_pair("ps_2_0", &ps2), std::make_pair("PS_3_0", &ps3)}) {
    ID3DXBuffer* code = Compile(src, "red", profile);
    ASSERT_NE(code, nullptr);
    ASSERT_EQ(dev->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), out), D3D_OK);
    code->Release();
  }
  D3DMATRIX identity = {}, eye = {};
  identity._11 = identity._22 = identity._33 = identity._44 = 1;
  // With row vectors, w' = z * _34 + _44 = z, because _44 stays 0. Then z'/w' is 0.3 at every
  // depth, which separates fog over eye distance from fog over projected depth.
  eye._11 = eye._22 = 1;  // w = camera z: eye-distance (W) fog; z' = 0.3 z
  eye._33 = 0.3f;
  eye._34 = 1;
  struct Case {
    const char* why;
    IDirect3DPixelShader9* ps;
    DWORD enable, table, vertex;
    float z;
    const D3DMATRIX* proj;
    // Red scaled by f plus blue scaled by 1 - f. For f = 0.75 that is 191 (0xBF) and 64 (0x40);
    // for exp(-0.25) = 0.779 it is 199 (0xC7) and 56 (0x38). In the eye case f = 1 - 0.5; fogging
    // over z/w would give 0.7 and a red near 0xB3.
    uint32_t want;
  } cases[] = {
      {"fog off", ps2, FALSE, D3DFOG_LINEAR, D3DFOG_NONE, 0.25f, &identity, 0xFFFF0000},
      {"table LINEAR: f = 0.75", ps2, TRUE, D3DFOG_LINEAR, D3DFOG_NONE, 0.25f, &identity, 0xFFBF0040},
      {"table EXP: f = exp(-0.25)", ps2, TRUE, D3DFOG_EXP, D3DFOG_NONE, 0.25f, &identity, 0xFFC70038},
      {"vertex LINEAR from the fixed-function stage", ps2, TRUE, D3DFOG_NONE, D3DFOG_LINEAR, 0.25f, &identity,
       0xFFBF0040},
      {"table LINEAR over eye distance 0.5 (not z/w 0.3)", ps2, TRUE, D3DFOG_LINEAR, D3DFOG_NONE, 0.5f, &eye,
       0xFF80007F},
      {"a version 3 program is not fogged", ps3, TRUE, D3DFOG_LINEAR, D3DFOG_NONE, 0.25f, &identity, 0xFFFF0000},
  };
  dev->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetRenderState(D3DRS_ZENABLE, FALSE);
  dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
  dev->SetRenderState(D3DRS_FOGSTART, F2D(0.0f));
  dev->SetRenderState(D3DRS_FOGEND, F2D(1.0f));
  dev->SetRenderState(D3DRS_FOGDENSITY, F2D(1.0f));
  dev->SetFVF(D3DFVF_XYZ);
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    // All three fog states are set in each case, since render states persist and a mode left from
    // the case before would change the result.
    dev->SetRenderState(D3DRS_FOGENABLE, c.enable);
    dev->SetRenderState(D3DRS_FOGTABLEMODE, c.table);
    dev->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertex);
    dev->SetTransform(D3DTS_PROJECTION, c.proj);
    dev->SetPixelShader(c.ps);
    // Under the identity the edge is at 1/z, at least 2 here; under eye it is divided by w = z as
    // well, giving 2 / 0.5 = 4. Both lie beyond the clip edge at 1.
    const float e = 1.0f / c.z;  // wide enough to cover the screen under either projection
    float quad[4][3] = {{-e, e, c.z}, {e, e, c.z}, {e, -e, c.z}, {-e, -e, c.z}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 12), D3D_OK);
    uint32_t p = At(32, 16);
    EXPECT_LE(Diff(p, c.want), 1) << c.why << ": read " << Hex(p) << ", want " << Hex(c.want);
  }
  dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
  dev->SetPixelShader(nullptr);
  ps2->Release();
  ps3->Release();
}

// Under a vertex shader a user clip plane is in clip space (y up), as on Direct3D 9.
TEST_F(Gl, ClipPlanesUnderAVertexShaderAreInClipSpace) {
  const char* src =
      "void pass() {\n"
      "  gl_Position = vec4(kt_Position.xyz, 1.0);\n"
      "  kt_Diffuse = vec4(0.0, 1.0, 0.0, 1.0);\n"
      "}\n";
  ID3DXBuffer* code = Compile(src, "pass", "vs_2_0");
  ASSERT_NE(code, nullptr);
  IDirect3DVertexShader9* vs = nullptr;
  ASSERT_EQ(dev->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &vs), D3D_OK);
  code->Release();
  struct Case {
    const char* why;
    float plane[4];
    DWORD enable;
    // The left and right points lie well away from the middle column, and the top and bottom ones
    // well away from the middle row, so a plane through the centre cuts cleanly between each pair.
    uint32_t left, right, top, bottom;  // at (16,16), (48,16), (32,8), (32,24)
  } cases[] = {
      {"x >= 0 keeps the right half", {1, 0, 0, 0}, 1, 0xFF000000, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00},
      {"-y >= 0 keeps the bottom half", {0, -1, 0, 0}, 1, 0xFF00FF00, 0xFF00FF00, 0xFF000000, 0xFF00FF00},
      {"a plane set but not enabled clips nothing", {1, 0, 0, 0}, 0, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00,
       0xFF00FF00},
  };
  // One call serves all cases, as the loop changes only the plane and its enable bit.
  DrawWithVertexShader(dev, vs);
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    dev->SetClipPlane(0, c.plane);
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, c.enable);
    // Covers all of clip space, so a black sample can only be the work of the plane. With y up, -y
    // >= 0 keeps the lower half: row 8 goes black and row 24 stays green.
    float quad[4][3] = {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 12), D3D_OK);
    std::vector<uint32_t> px = Target();
    EXPECT_EQ(Hex(px[16 * 64 + 16]), Hex(c.left)) << c.why << ": left";
    EXPECT_EQ(Hex(px[16 * 64 + 48]), Hex(c.right)) << c.why << ": right";
    EXPECT_EQ(Hex(px[8 * 64 + 32]), Hex(c.top)) << c.why << ": top";
    EXPECT_EQ(Hex(px[24 * 64 + 32]), Hex(c.bottom)) << c.why << ": bottom";
  }
  // Turned off so that the plane still stored on the device does not cut later draws.
  dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  dev->SetVertexShader(nullptr);
  vs->Release();
}
