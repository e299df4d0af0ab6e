// Pixel programs specialised on their constants: a value set drawn a second time is compiled into
// the program, and what the program computes stays bit for bit what it computed with uniforms.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "tests/platform/d3d9/fixture.h"

using d3dtest::Gl;

namespace {

// Every kind of constant that is written in: a float, arrays of vec2 and vec4, a vec3, a
// declaration in a comment that must not count, and a constant the entry never reads.
const char* kProgram =
    "uniform float a;\n"
    "uniform vec2 b[3];\n"
    "/* uniform vec3 c; spelled in a comment */\n"
    "uniform vec3 c;  // uniform vec4 d[2]; again\n"
    "uniform vec4 d[2];\n"
    "uniform vec4 unused;\n"
    "vec4 f(vec2 t) { return vec4(a, b[2].y, c.z, d[1].w); }\n";

class Specialise : public Gl {
 protected:
  void SetUp() override {
    Gl::SetUp();
    ktd3d9::SetSpecialisation(true);
    target = MakeTarget(4, 4, D3DFMT_A32B32G32R32F, &surface);
    ASSERT_NE(surface, nullptr);
    dev->SetRenderTarget(0, surface);
    Setup2D(4, 4);
  }
  void TearDown() override {
    ktd3d9::SetSpecialisation(true);
    dev->SetPixelShader(nullptr);
    if (ps) ps->Release();
    if (table) table->Release();
    if (surface) surface->Release();
    if (target) target->Release();
    Gl::TearDown();
  }
  // Sets a, b[2].y, c.z and d[1].w (the other components fixed), draws and returns pixel (1, 1).
  std::vector<float> DrawWith(const float v[4]) {
    const float b[6] = {5, 6, 7, 8, 9, v[1]};
    const D3DXVECTOR4 c = {0.5f, 0.25f, v[2], 0};
    const D3DXVECTOR4 d[2] = {{1, 2, 3, 4}, {0.125f, 0.375f, 0.625f, v[3]}};
    EXPECT_EQ(table->SetFloat(dev, "a", v[0]), D3D_OK);
    EXPECT_EQ(table->SetFloatArray(dev, "b", b, 6), D3D_OK);
    EXPECT_EQ(table->SetVector(dev, "c", &c), D3D_OK);
    EXPECT_EQ(table->SetVectorArray(dev, "d", d, 2), D3D_OK);
    Rect(0, 0, 4, 4, 0xFFFFFFFF);
    std::vector<float> px = ktd3d9::ReadSurfaceFloat(surface);
    return std::vector<float>(px.begin() + 4 * 5, px.begin() + 4 * 6);
  }
  void Use(const char* src) {
    ps = Pixel(src, "f", &table);
    ASSERT_TRUE(ps && table);
    dev->SetPixelShader(ps);
  }
  // Bitwise: -0 is not 0, and a value must come back exactly.
  static bool Same(const std::vector<float>& got, const float want[4]) {
    return got.size() == 4 && std::memcmp(got.data(), want, 16) == 0;
  }
  static std::string Show(const std::vector<float>& v) {
    std::string s;
    for (float f : v) s += std::to_string(f) + (std::signbit(f) ? "(-) " : " ");
    return s;
  }

  IDirect3DTexture9* target = nullptr;
  IDirect3DSurface9* surface = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  ID3DXConstantTable* table = nullptr;
};

}  // namespace

TEST_F(Specialise, ValuesComeBackExactlyWithUniformsAndWrittenIn) {
  Use(kProgram);
  // Values a short decimal would not carry: 0.1, a third, negative zero, near the float range's
  // end, the smallest normal float.
  const float sets[][4] = {
      {0.1f, 1.0f / 3.0f, -0.0f, 3.0e38f},
      {-2.5e-7f, 16777217.0f, std::numeric_limits<float>::min(), -1.0e-30f},
  };
  for (const auto& v : sets) {
    const int before = ktd3d9::ProgramsBuilt(dev);
    std::vector<float> first = DrawWith(v);
    EXPECT_TRUE(Same(first, v)) << "with uniforms: " << Show(first);
    EXPECT_EQ(ktd3d9::ProgramsBuilt(dev), before) << "one draw compiles nothing";
    std::vector<float> second = DrawWith(v);
    EXPECT_TRUE(Same(second, v)) << "written in: " << Show(second);
    EXPECT_EQ(ktd3d9::ProgramsBuilt(dev), before + 1) << "the second draw links the specialised stage";
    std::vector<float> third = DrawWith(v);
    EXPECT_TRUE(Same(third, v)) << "again: " << Show(third);
    EXPECT_EQ(ktd3d9::ProgramsBuilt(dev), before + 1) << "and later draws use it";
  }
}

TEST_F(Specialise, ConstantsThatChangeEveryDrawCompileNothing) {
  Use(kProgram);
  const int before = ktd3d9::ProgramsBuilt(dev);
  for (int i = 0; i < 20; ++i) {
    const float v[4] = {i * 0.5f, 1.0f - i, i * 0.25f, 2.0f * i};
    EXPECT_TRUE(Same(DrawWith(v), v)) << "draw " << i;
  }
  EXPECT_EQ(ktd3d9::ProgramsBuilt(dev), before) << "a slider being dragged compiles nothing";
}

TEST_F(Specialise, RememberedValueSetsAreBounded) {
  Use(kProgram);
  const int live = ktd3d9::LivePrograms(dev);
  // Twelve settings, each held for two draws, twice round: the oldest go and come back.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 12; ++i) {
      const float v[4] = {float(i), 0.5f, 0.25f, 1.0f};
      EXPECT_TRUE(Same(DrawWith(v), v)) << "set " << i;
      EXPECT_TRUE(Same(DrawWith(v), v)) << "set " << i << " written in";
    }
  }
  EXPECT_LE(ktd3d9::LivePrograms(dev), live + 8) << "at most eight value sets per program";
  EXPECT_GE(ktd3d9::LivePrograms(dev), live + 1);
}

TEST_F(Specialise, ProgramsOrValuesThatCannotBeWrittenInKeepTheirUniforms) {
  struct Case {
    const char* why;
    const char* src;
  } cases[] = {
      {"an initialiser", "uniform float a = 2.0;\nvec4 f(vec2 t) { return vec4(a, 0.0, 0.0, 1.0); }\n"},
      {"two names in one declaration",
       "uniform float a, e;\nvec4 f(vec2 t) { return vec4(a, e, 0.0, 1.0); }\n"},
      {"an integer constant",
       "uniform int n;\nuniform float a;\nvec4 f(vec2 t) { return vec4(a, float(n), 0.0, 1.0); }\n"},
  };
  for (const Case& c : cases) {
    Use(c.src);
    const int before = ktd3d9::ProgramsBuilt(dev);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(table->SetFloat(dev, "a", 0.75f), D3D_OK) << c.why;
      Rect(0, 0, 4, 4, 0xFFFFFFFF);
      EXPECT_EQ(ktd3d9::ReadSurfaceFloat(surface)[0], 0.75f) << c.why;
    }
    EXPECT_EQ(ktd3d9::ProgramsBuilt(dev), before) << c.why;
    dev->SetPixelShader(nullptr);
    ps->Release();
    table->Release();
    ps = nullptr;
    table = nullptr;
  }

  // Values no literal carries stay uniforms; the program still draws them.
  Use(kProgram);
  const int before = ktd3d9::ProgramsBuilt(dev);
  const float inf = std::numeric_limits<float>::infinity();
  const float denormal = std::numeric_limits<float>::denorm_min();
  const float v[4] = {inf, 1.0f, 2.0f, 3.0f};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Same(DrawWith(v), v)) << "infinity, draw " << i;
  const float w[4] = {denormal, 1.0f, 2.0f, 3.0f};
  for (int i = 0; i < 3; ++i) DrawWith(w);
  EXPECT_EQ(ktd3d9::ProgramsBuilt(dev), before);
}

TEST_F(Specialise, TurnedOffEveryDrawUsesTheUniforms) {
  Use(kProgram);
  ktd3d9::SetSpecialisation(false);
  const int before = ktd3d9::ProgramsBuilt(dev);
  const float v[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Same(DrawWith(v), v));
  EXPECT_EQ(ktd3d9::ProgramsBuilt(dev), before);
}

// Drawn with its constants written in, a program takes the texture coordinates the program with
// uniforms took, bit for bit: over a 2D projection (every vertex at w = 1, where the device drops
// the perspective correction), and with the correction under a perspective projection and with
// pretransformed vertices whose 1/w varies across the quad.
TEST_F(Specialise, TextureCoordinatesStayThoseOfTheUniformsUnderEveryProjection) {
  Use("uniform vec4 k;\nvec4 f(vec2 t) { return vec4(t, k.x, 1.0); }\n");
  IDirect3DSurface9* big = nullptr;
  IDirect3DTexture9* bigTarget = MakeTarget(16, 16, D3DFMT_A32B32G32R32F, &big);
  ASSERT_NE(big, nullptr);
  dev->SetRenderTarget(0, big);
  struct XyzUv {
    float x, y, z, u, v;
  };
  struct RhwUv {
    float x, y, z, rhw, u, v;
  };
  auto draw2D = [&] {
    Setup2D(16, 16);
    Rect(0, 0, 16, 16, 0xFFFFFFFF);
  };
  // w = z: the left edge at 1, the right at 3; the quad still covers the target.
  auto drawPerspective = [&] {
    D3DMATRIX p = {}, i = {};
    p._11 = p._22 = 1.0f;
    p._33 = 0.5f;
    p._34 = 1.0f;
    i._11 = i._22 = i._33 = i._44 = 1.0f;
    dev->SetTransform(D3DTS_PROJECTION, &p);
    dev->SetTransform(D3DTS_WORLD, &i);
    dev->SetTransform(D3DTS_VIEW, &i);
    const XyzUv v[4] = {{-1, 1, 1, 0, 0}, {3, 3, 3, 1, 0}, {3, -3, 3, 1, 1}, {-1, -1, 1, 0, 1}};
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(XyzUv)), D3D_OK);
  };
  auto drawPretransformed = [&] {
    const RhwUv v[4] = {{0, 0, 0.5f, 1, 0, 0}, {16, 0, 0.5f, 1.0f / 3, 1, 0}, {16, 16, 0.5f, 1.0f / 3, 1, 1},
                        {0, 16, 0.5f, 1, 0, 1}};
    dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(RhwUv)), D3D_OK);
  };
  struct Case {
    const char* what;
    std::function<void()> draw;
  } cases[] = {{"2D", draw2D}, {"perspective", drawPerspective}, {"pretransformed", drawPretransformed}};
  std::vector<float> flat;
  float value = 0.0f;
  for (const Case& c : cases) {
    // A value set of its own, so that the first draw is the program's with uniforms.
    const D3DXVECTOR4 k = {value += 0.25f, 0, 0, 0};
    ASSERT_EQ(table->SetVector(dev, "k", &k), D3D_OK);
    c.draw();
    const std::vector<float> uniforms = ktd3d9::ReadSurfaceFloat(big);
    const int before = ktd3d9::ProgramsBuilt(dev);
    c.draw();
    c.draw();
    const std::vector<float> written = ktd3d9::ReadSurfaceFloat(big);
    EXPECT_EQ(ktd3d9::ProgramsBuilt(dev), before + 1) << c.what << ": the second draw links the specialised stage";
    ASSERT_EQ(uniforms.size(), 16u * 16u * 4u) << c.what;
    ASSERT_EQ(written.size(), uniforms.size()) << c.what;
    for (size_t p = 0; p < uniforms.size(); p += 4)
      ASSERT_EQ(std::memcmp(&uniforms[p], &written[p], 16), 0)
          << c.what << ": pixel (" << p / 4 % 16 << "," << p / 64 << ") was (" << uniforms[p] << ", "
          << uniforms[p + 1] << "), now (" << written[p] << ", " << written[p + 1] << ")";
    std::vector<float> uv;
    for (size_t p = 0; p < uniforms.size(); p += 4) uv.insert(uv.end(), {uniforms[p], uniforms[p + 1]});
    if (flat.empty()) flat = uv;
    else EXPECT_NE(uv, flat) << c.what << ": the quad's 1/w must vary for the case to tell anything";
  }
  dev->SetRenderTarget(0, surface);
  big->Release();
  bigTarget->Release();
}
