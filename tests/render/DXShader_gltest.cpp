// Hardware shaders on the real device: compiling from GLSL written to the pack's conventions,
// failures with the compiler's text, constants by name, and what the pictures show.
#include "core/ktFile.h"
#include "render/DXShader.h"
#include "tests/render/DeviceFixture.h"
#include "tests/render/RenderLog.h"

namespace {

const uint32_t kBlack = 0xFF000000;

// The luminance entry of the pipelines and helpers of this test, in the pack's conventions.
const std::string kProgramFile = std::string(KT_SOURCE_DIR) + "/tests/render/shaders/probes.ps";

// The file's text, for the cases that compile it directly.
std::string ProgramText() {
  ktFile f;
  return f.Open(kProgramFile.c_str()) ? std::string(reinterpret_cast<const char*>(f.base), f.size) : "";
}

class Shader : public DeviceTest {
 protected:
  DXShader* Make(const char* entry, const char* profile = "ps_2_0") {
    auto* s = new DXShader(dev);
    EXPECT_TRUE(s->Load(kProgramFile.c_str(), entry, profile)) << entry;
    shaders.push_back(s);
    return s;
  }
  void TearDown() override {
    for (DXShader* s : shaders) delete s;
    DeviceTest::TearDown();
  }
  // Draws a full quad with the shader into target t (Ortho over the given size).
  // Stage 0 holds texture tex0 for the pass (0 = none).
  void Pass(int t, ktHWShader* s, float orthoW, float orthoH, float rectW, float rectH,
            int tex0 = 0) {
    dev->SetRenderTarget(t, 0, 0);
    Start2D(orthoW, orthoH);
    dev->SetTexture(tex0, 0);
    s->Bind();
    const float r[4] = {0, 0, rectW, rectH};
    dev->DrawRect(r);
    s->Unbind();
    dev->SetTexture(0, 0);
    dev->SetRenderTarget(0, 0, 0);
  }
  std::vector<DXShader*> shaders;
};

TEST_F(Shader, CompileFailuresLogTheCompilerTextAndKeepThePreviousShader) {
  DXShader* s = Make("solid");
  IDirect3DPixelShader9* before = s->pixelShader;
  const std::string program = ProgramText();
  ASSERT_FALSE(program.empty());
  ASSERT_NE(before, nullptr);
  ASSERT_NE(s->constants, nullptr);
  struct Case {
    const char* name;
    const char* source;
    const char* entry;
    const char* profile;
  } cases[] = {
      {"unknown entry", program.c_str(), "nowhere", "ps_2_0"},
      {"syntax error", "vec4 broken(vec2 t) { return vec4(1.0) }", "broken", "ps_2_0"},
      {"link error: an undefined function", "vec4 helper(vec2 t);\nvec4 linkless(vec2 t) { return helper(t); }",
       "linkless", "ps_2_0"},
      {"neither vs nor ps", program.c_str(), "solid", "tx_1_0"},
  };
  for (const Case& c : cases) {
    RenderLog log;
    EXPECT_FALSE(s->Compile(c.source, c.entry, c.profile)) << c.name;
    EXPECT_EQ(s->pixelShader, before) << c.name << ": the previous shader stays";
    EXPECT_EQ(s->constants, nullptr) << c.name << ": no table after a failure";
    auto records = log.Take();
    ASSERT_FALSE(records.empty()) << c.name << ": nothing logged";
    const std::string& text = records.back().second;
    EXPECT_EQ(records.back().first, kLogRed) << c.name;
    // "<compiler text> Shader錯誤 <entry>" in Big5.
    const std::string tail = std::string(" Shader\xBF\xF9\xBB~ ") + c.entry;
    ASSERT_GE(text.size(), tail.size() + 1) << c.name << ": " << text;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << c.name << ": " << text;
    EXPECT_GT(text.size(), tail.size() + 2) << c.name << ": the compiler's text is missing";
  }
  // The setters of a shader without a table do nothing.
  const float v[4] = {1, 2, 3, 4};
  s->SetVector("offset", v);
  s->SetFloat("offset", 1);
  s->SetVectorArray("offset", v, 1);
  s->SetMatrix("offset", &dev->world);
  EXPECT_TRUE(s->Compile(program.c_str(), "solid", "PS_3_0")) << "the profile's case does not matter";
  EXPECT_EQ(s->pixelShader != nullptr, true);
}

TEST_F(Shader, LoadOfAMissingFileIsFalse) {
  DXShader s(dev);
  EXPECT_FALSE(s.Load("no-such-shader.ps", "solid", "ps_2_0"));
  EXPECT_EQ(s.pixelShader, nullptr);
}

TEST_F(Shader, DefaultsAndCaseSensitiveConstantsReachThePicture) {
  int t = MakeTarget(4, 4);
  DXShader* solid = Make("solid");
  Pass(t, solid, 4, 4, 4, 4);
  EXPECT_EQ(Target(t).At(1, 1), 0xFF00FF00u) << "the GLSL initialiser is the default";
  const float blue[4] = {0, 0, 1, 1};
  solid->SetVector("colour", blue);
  solid->SetVector("Colour", blue);  // not a constant of the program: ignored
  Pass(t, solid, 4, 4, 4, 4);
  EXPECT_EQ(Target(t).At(1, 1), 0xFF0000FFu);

  DXShader* caseful = Make("caseful");
  const float half[4] = {0.5f, 0, 0, 0}, one[4] = {1, 0, 0, 0};
  caseful->SetVector("offset", half);
  caseful->SetVector("Offset", one);
  caseful->SetVector("nope", one);
  Pass(t, caseful, 4, 4, 4, 4);
  Picture p = Target(t);
  EXPECT_NEAR(p.R(1, 1), 128, 1) << Hex(p.At(1, 1));
  EXPECT_EQ(p.G(1, 1), 255) << Hex(p.At(1, 1));
  dev->ReleaseTexture(t);
}

// A pixel and then a vertex program in one object: Bind sets both, and the constants set
// afterwards go through the later (vertex) program's table.
TEST_F(Shader, PixelThenVertexProgramInOneObject) {
  const char kMove[] =
      "uniform vec4 shift;\n"
      "void move() {\n"
      "  gl_Position = vec4(kt_Position.xy + shift.xy, 0.0, 1.0);\n"
      "  kt_Diffuse = vec4(1.0);\n"
      "}\n";
  int t = MakeTarget(4, 4);
  DXShader* s = Make("solid");
  ASSERT_TRUE(s->Compile(kMove, "move", "vs_2_0"));
  ASSERT_NE(s->pixelShader, nullptr);
  ASSERT_NE(s->vertexShader, nullptr);
  const float right[4] = {1, 0, 0, 0}, blue[4] = {0, 0, 1, 1};
  s->SetVector("shift", right);
  s->SetVector("colour", blue);  // a constant of the pixel program: not in this table
  dev->SetRenderTarget(t, 0, 0);
  ClearTo(kBlack);
  s->Bind();
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  dev->device->GetVertexShader(&vs);
  dev->device->GetPixelShader(&ps);
  EXPECT_EQ(vs, s->vertexShader);
  EXPECT_EQ(ps, s->pixelShader);
  if (vs) vs->Release();
  if (ps) ps->Release();
  const float left[4] = {-1, -1, 0, 1};  // clip space: the left half, moved right by shift
  dev->DrawRect(left);
  s->Unbind();
  dev->SetRenderTarget(0, 0, 0);
  Picture p = Target(t);
  EXPECT_EQ(p.At(3, 1), 0xFF00FF00u) << "moved by the vertex constant, green by the pixel default: " << Hex(p.At(3, 1));
  EXPECT_EQ(p.At(0, 1), kBlack) << Hex(p.At(0, 1));
  dev->device->GetVertexShader(&vs);
  dev->device->GetPixelShader(&ps);
  EXPECT_EQ(vs, nullptr) << "Unbind clears the vertex shader";
  EXPECT_EQ(ps, nullptr) << "Unbind clears the pixel shader";
  dev->ReleaseTexture(t);
}

TEST_F(Shader, AMissingTextureReadsBlackInAPixelShader) {
  int t = MakeTarget(4, 4);
  dev->SetRenderTarget(t, 0, 0);
  ClearTo(0xFFFFFFFF);
  dev->SetTexture(0, 1);
  Pass(t, Make("stage1"), 4, 4, 4, 4);
  EXPECT_EQ(Target(t).At(1, 1), 0xFF000000u);
  dev->ReleaseTexture(t);
}

// The luminance pass reading a 9 x 5 picture into a 9 x 5 target under Ortho(8, 4): pixel i reads
// texel floor(8i/9 + 1/2), rows floor(4j/5 + 1/2).
TEST_F(Shader, Rgb2lumnBehindTheFixedFunctionVertexStage) {
  const int W = 9, H = 5;
  std::vector<uint32_t> texels;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint32_t v = uint32_t(5 * (x + W * y));  // grey: luminance = v
      texels.push_back(0xFF000000u | v << 16 | v << 8 | v);
    }
  int src = MakeTexture(W, H, texels);
  int dst = MakeTarget(W, H);
  DXShader* lumn = Make("rgb2lumn", "ps_2_0");
  const float offset[4] = {0.5f / W, 0.5f / H, 0, 0};
  lumn->SetVector("offset", offset);
  for (int s = 0; s < 3; ++s) dev->SetTexFilter(D3DTEXF_NONE, s);
  Pass(dst, lumn, float(W - 1), float(H - 1), float(W), float(H), src);
  Picture p = Target(dst);
  ASSERT_EQ(p.width, W);
  const int columns[W] = {0, 1, 2, 3, 4, 4, 5, 6, 7};
  const int rows[H] = {0, 1, 2, 2, 3};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int expect = 5 * (columns[x] + W * rows[y]);
      EXPECT_NEAR(p.R(x, y), expect, 1) << "pixel (" << x << "," << y << ") should read texel ("
                                         << columns[x] << "," << rows[y] << ")";
    }
}

// The gradient target is asked for as R32F; every reset re-makes it in the back-buffer format.
TEST_F(Shader, FloatTargetBecomesEightBitAfterResize) {
  int grad = MakeTarget(8, 8, D3DFMT_R32F);
  int out = MakeTarget(8, 8);
  ASSERT_NE(grad, 0);
  DXShader* two = Make("two");
  DXShader* quarter = Make("quarter");
  auto writeAndRead = [&] {
    Pass(grad, two, 8, 8, 8, 8);
    dev->SetTexFilter(D3DTEXF_NONE, 0);
    Pass(out, quarter, 8, 8, 8, 8, grad);
    return Target(out).R(3, 3);
  };
  EXPECT_NEAR(writeAndRead(), 128, 1) << "2.0 / 4 from a float target";
  DXTexture* before = dev->textures.Get(grad);
  dev->Resize(kW, kH);
  EXPECT_EQ(dev->textures.Get(grad), before) << "same handle, same record";
  EXPECT_EQ(before->width, 8);
  EXPECT_NE(before->depthStencil, nullptr);
  EXPECT_NEAR(writeAndRead(), 64, 1) << "clamped to 1.0 / 4 in the back-buffer format";
}

}  // namespace

// Shader assembly through the object: a pixel and a vertex program assembled into one object
// draw together (their def-free constants set on the device by register); a program that does
// not assemble logs the assembler's line in red and leaves no shader of that kind, the other
// kind kept; a null source leaves none and logs nothing.
TEST_F(Shader, AssembledProgramsDrawAndFailuresLogTheirLine) {
  int t = MakeTarget(4, 4);
  DXShader s(dev);
  s.AssembleVertexShader("vs_1_1\ndcl_position v0\nmov oPos, v0\nmov oD0, c4\n");
  s.AssemblePixelShader("ps_2_0\ndcl v0\nmul oC0, v0, c3\n");
  ASSERT_NE(s.vertexShader, nullptr);
  ASSERT_NE(s.pixelShader, nullptr);
  const float yellow[4] = {1, 1, 0, 1}, halfGreen[4] = {1, 0.5f, 1, 1};
  dev->device->SetVertexShaderConstantF(4, yellow, 1);
  dev->device->SetPixelShaderConstantF(3, halfGreen, 1);
  dev->SetRenderTarget(t, 0, 0);
  ClearTo(kBlack);
  s.Bind();
  const float all[4] = {-1, -1, 1, 1};  // clip space: the vertex program passes positions on
  dev->DrawRect(all);
  s.Unbind();
  dev->SetRenderTarget(0, 0, 0);
  Picture p = Target(t);
  EXPECT_EQ(p.R(1, 1), 255) << Hex(p.At(1, 1));
  EXPECT_NEAR(p.G(1, 1), 128, 1) << Hex(p.At(1, 1));
  EXPECT_EQ(p.B(1, 1), 0) << Hex(p.At(1, 1));

  {
    RenderLog log;
    s.AssemblePixelShader("ps_2_0\nmov oC0, c0\nbogus r0\n");
    EXPECT_EQ(s.pixelShader, nullptr);
    EXPECT_NE(s.vertexShader, nullptr) << "the other kind stays";
    auto records = log.Take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, kLogRed);
    // "%s PixelShader錯誤" in Big5.
    EXPECT_EQ(records[0].second, "line 3: bogus: unknown instruction PixelShader\xBF\xF9\xBB~");
  }
  {
    RenderLog log;
    s.AssembleVertexShader("vs_2_0\ndcl_position v0\nmov oD0, v0\n");
    EXPECT_EQ(s.vertexShader, nullptr);
    auto records = log.Take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].second, "line 3: the program never writes the position VertexShader\xBF\xF9\xBB~");
  }
  {
    RenderLog log;
    s.AssemblePixelShader("ps_2_0\nmov oC0, c0\n");
    ASSERT_NE(s.pixelShader, nullptr);
    s.AssemblePixelShader(nullptr);
    EXPECT_EQ(s.pixelShader, nullptr) << "a null source leaves no pixel shader";
    EXPECT_TRUE(log.Take().empty());
  }
  dev->ReleaseTexture(t);
}
