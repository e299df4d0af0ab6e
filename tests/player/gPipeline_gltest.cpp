// The pipelines on the real device: every pass of every chain, read back after it has drawn, is
// checked pixel by pixel against the CPU model run on the pass's own inputs (also read back).
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "core/ktApp.h"
#include "core/ktIFace.h"
#include "platform/d3d9/testhooks.h"
#include "platform/d3dx9/d3dx9.h"
#include "player/gPipeline.h"
#include "render/DXRDev.h"
#include "render/DXTexture.h"
#include "render/ktHWShader.h"
#include "render/ktRDevice.h"
#include "tests/support/PackBuilder.h"
#include "tests/support/PipelineCheck.h"

namespace {

const int W = 16, H = 12;  // neither square nor a power of two

// --- pictures ---

struct Picture {
  const char* name;
  ModelPicture rgb;
  float bilateralWeight = 12.0f;
};

void Put(ModelPicture& p, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  p.At(x, y)[0] = r;
  p.At(x, y)[1] = g;
  p.At(x, y)[2] = b;
}

ModelPicture Noise(uint32_t seed, int w = W, int h = H) {
  ModelPicture p(w, h);
  for (uint8_t& c : p.rgb) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<uint8_t>(seed >> 24);
  }
  return p;
}

ModelPicture Fill(uint8_t r, uint8_t g, uint8_t b) {
  ModelPicture p(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) Put(p, x, y, r, g, b);
  return p;
}

ModelPicture Step(uint8_t left, uint8_t right) {
  ModelPicture p = Fill(left, left, left);
  for (int y = 0; y < H; ++y)
    for (int x = W / 2; x < W; ++x) Put(p, x, y, right, right, right);
  return p;
}

std::vector<Picture> Pictures() {
  std::vector<Picture> out;
  out.push_back({"noise", Noise(12345)});
  ModelPicture bright = Fill(0, 0, 0);
  Put(bright, 7, 5, 255, 200, 100);
  out.push_back({"bright pixel at (7,5)", bright});
  out.push_back({"step 100/110", Step(100, 110)});
  out.push_back({"step 0/255", Step(0, 255)});
  out.push_back({"step 0/255, BilateralWeight 1", Step(0, 255), 1.0f});
  ModelPicture cross = Fill(10, 20, 30);
  for (int y = 0; y < H; ++y) Put(cross, 0, y, 250, 240, 230);
  for (int x = 0; x < W; ++x) Put(cross, x, 0, 250, 240, 230);
  out.push_back({"bright column x=0 and row y=0", cross});
  ModelPicture marker = Fill(0, 0, 0);
  Put(marker, 0, 0, 255, 0, 0);
  out.push_back({"marker at (0,0)", marker});
  out.push_back({"constant colour", Fill(200, 100, 50)});
  return out;
}

// --- device ---

ktApp* g_app = nullptr;
DXRDev* g_dev = nullptr;

// Pixels as the movie keeps them: B, G, R, A, top row first.
std::vector<uint8_t> Bgra(const ModelPicture& p, uint8_t alpha) {
  std::vector<uint8_t> out(size_t(p.w) * p.h * 4);
  for (size_t i = 0; i < size_t(p.w) * p.h; ++i) {
    out[i * 4 + 0] = p.rgb[i * 3 + 2];
    out[i * 4 + 1] = p.rgb[i * 3 + 1];
    out[i * 4 + 2] = p.rgb[i * 3 + 0];
    out[i * 4 + 3] = alpha;
  }
  return out;
}

// A movie texture made and filled the way the movie object does it.
int UploadMovie(const ModelPicture& p) {
  std::vector<uint8_t> px = Bgra(p, 0x5A);  // the decoder's alpha must not matter
  defTextureDesc desc;
  InitTextureDesc(&desc, uint32_t(p.w), uint32_t(p.h), 4, px.data(), kTex2D, 1, 22, 0, 1, 1, 0, 0);
  int tex = g_dev->CreateTexture(&desc);
  g_dev->UpdateTexture(tex, px.data(), 4, 0, 0, 0);
  return tex;
}

ModelPicture ReadTarget(int handle) {
  DXTexture* t = g_dev->textures.Get(handle);
  if (!t || t->surfaces.count < 1) return ModelPicture();
  std::vector<uint32_t> px = ktd3d9::ReadSurface(t->surfaces.data[0]);
  ModelPicture p(t->width, t->height);
  if (px.size() != size_t(t->width) * t->height) return ModelPicture();
  for (size_t i = 0; i < px.size(); ++i) {
    p.rgb[i * 3 + 0] = uint8_t(px[i] >> 16);
    p.rgb[i * 3 + 1] = uint8_t(px[i] >> 8);
    p.rgb[i * 3 + 2] = uint8_t(px[i]);
  }
  return p;
}

std::string Content(const char* file) {
  ktFile f;
  if (!f.Open((std::string(KT_SOURCE_DIR) + "/content/" + file).c_str())) return "";
  return std::string(reinterpret_cast<const char*>(f.base), f.size);
}

// The pack's shader files from the source tree; `broken` replaces one file's text.
std::map<std::string, std::string> g_replace;
ktFile* OpenContent(const char* name, const char*) {
  std::string text;
  auto it = g_replace.find(name);
  if (it != g_replace.end()) {
    if (it->second.empty()) {
      Log(kLogRed, "File not Found:%s", name);
      return nullptr;
    }
    text = it->second;
  } else {
    ktFile disk;
    if (!disk.Open((std::string(KT_SOURCE_DIR) + "/content/" + name).c_str())) return nullptr;
    text.assign(reinterpret_cast<const char*>(disk.base), disk.size);
  }
  uint8_t* block = ktFile::AllocBlock(int64_t(text.size()));
  memcpy(block, text.data(), text.size());
  ktFile* f = new ktFile;
  f->SetMemory(name, block, int(text.size()));
  return f;
}

class PipelineGL : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_app = new ktApp;
    ASSERT_TRUE(g_app->Create("PipelineGL", 64, 48, 32, false, 24, 8));
    g_dev = new DXRDev(&g_RDevice);
    ASSERT_TRUE(g_dev->Init(g_app->window));
    g_RDevice.device = g_dev;
  }
  static void TearDownTestSuite() {
    g_RDevice.device = nullptr;
    if (g_dev) g_dev->Release();
    delete g_dev;
    g_dev = nullptr;
    if (g_app && g_app->window) DestroyWindow(g_app->window);
    delete g_app;
    g_app = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(g_dev, nullptr);
    g_replace.clear();
    saved_ = g_FileOpenHook;
    g_FileOpenHook = OpenContent;
  }
  void TearDown() override {
    pipe.ReleaseTargets();
    pipe.ReleaseShaders();
    if (movie) g_dev->ReleaseTexture(movie);
    g_FileOpenHook = saved_;
  }
  // What opening a file does: targets, the device reset to the client size, the kernels.
  void Open(int w, int h, int shift, int clientW = 64, int clientH = 48) {
    pipe.CreateTargets(w, h, shift);
    g_dev->Resize(clientW, clientH);
    pipe.ComputeKernels();
  }
  void Load(const ModelPicture& p) {
    if (movie) g_dev->ReleaseTexture(movie);
    movie = UploadMovie(p);
  }

  // Runs the chain twice and checks every pass of the second run; returns the failures, one line
  // each. A program drawn a second time with the same constants draws with them compiled in, so
  // the check sees the programs every later frame uses.
  std::string RunAndCheck(const ModelPicture& picture, const std::string& what) {
    if (!pipe.Run(movie)) return what + ": the chain did not run\n";
    checker.Clear();
    if (!pipe.Run(movie)) return what + ": the chain did not run again\n";
    return checker.Check(picture, 1, what);
  }

  gPipeline pipe;
  PipelineChecker checker{&pipe, ReadTarget};
  int movie = 0;
  ktFileOpenHook saved_ = nullptr;
};

TEST_F(PipelineGL, EveryPassOfEveryPipelineMatchesTheModel) {
  pipe.CompileShaders();
  for (const Picture& pic : Pictures()) {
    bool everything = std::string(pic.name) == "noise";
    for (int s : {0, 1, 2}) {
      if (!everything && s == 2) continue;
      Open(W, H, s);
      pipe.kernels.BilateralWeight = pic.bilateralWeight;
      pipe.ComputeKernels();
      Load(pic.rgb);
      for (int pipeline : {0, 1, 2}) {
        for (int view : {0, 1}) {
          pipe.pipeline = pipeline;
          pipe.view = view;
          std::string what = std::string(pic.name) + " s=" + std::to_string(s) +
                             " pipeline " + std::to_string(pipeline) + " view " + std::to_string(view);
          std::string failures = RunAndCheck(pic.rgb, what);
          EXPECT_EQ(failures, "");
          const char* expect = pipeline == 0 ? "L G S1 " : pipeline == 1 ? "L G H V " : "L G H V E Q ";
          EXPECT_EQ(checker.Passes(), expect) << what;
        }
      }
    }
  }
}

// The same programs written in HLSL, entry for entry (files, entries, profiles, samplers and
// constants as the pack's), compiled by the layer through its HLSL path: every pass of every
// chain draws what the model computes, as the pack's GLSL programs do. The row programs are not
// in these files, so the full-size gradient reads the luminance itself.
TEST_F(PipelineGL, HlslProgramsDrawWhatThePacksProgramsDraw) {
  for (const char* file : {"yuv2rgb.ps", "gradient.ps", "gauss.ps", "cartoon.ps"}) {
    ktFile f;
    ASSERT_TRUE(f.Open((std::string(KT_SOURCE_DIR) + "/tests/player/hlsl/" + file).c_str())) << file;
    g_replace[file] = std::string(reinterpret_cast<const char*>(f.base), f.size);
  }
  struct {
    const char* file;
    const char* entry;
    const char* profile;
  } entries[] = {{"yuv2rgb.ps", "rgb2lumn", "ps_2_0"},     {"gradient.ps", "gradient", "ps_3_0"},
                 {"gauss.ps", "gauss", "ps_3_0"},           {"gauss.ps", "bilateral", "ps_3_0"},
                 {"gradient.ps", "gradient2pass", "ps_2_0"}, {"gauss.ps", "gauss2pass", "ps_2_0"},
                 {"gauss.ps", "bilateral2pass", "ps_2_0"},  {"cartoon.ps", "edge", "ps_2_0"},
                 {"cartoon.ps", "quant", "ps_2_0"}};
  for (auto& e : entries) {
    bool compiled = false;
    ktHWShader* sh = CompileShaderFile(e.file, e.entry, e.profile, &compiled);
    EXPECT_TRUE(compiled) << e.file << " " << e.entry;
    delete sh;
  }
  pipe.CompileShaders();
  ModelPicture noise = Noise(31337);
  for (int s : {0, 1}) {
    Open(W, H, s);
    Load(noise);
    for (int pipeline : {0, 1, 2}) {
      for (int view : {0, 1}) {
        pipe.pipeline = pipeline;
        pipe.view = view;
        std::string what = "HLSL s=" + std::to_string(s) + " pipeline " + std::to_string(pipeline) + " view " +
                           std::to_string(view);
        EXPECT_EQ(RunAndCheck(noise, what), "");
        const char* expect = pipeline == 0 ? "L G S1 " : pipeline == 1 ? "L G H V " : "L G H V E Q ";
        EXPECT_EQ(checker.Passes(), expect) << what;
      }
    }
  }
}

// Odd sizes: a reduced size that is not the full one halved exactly, and pictures narrower than
// the 7-tap windows, which then wrap more than once. There the reduced gradient's taps and the
// cartoon's edge taps drift across the other size's grid and some land on a texel edge, where the
// device may read either texel: 9x2 (the edge pass at shift 1), 17x4 (the gradient at shift 2)
// and 8x19 (the bilateral's gradient taps at shift 2) each have such a tap.
TEST_F(PipelineGL, WindowsReadTheRightTexelsAtOddSizes) {
  pipe.CompileShaders();
  for (auto size : {std::pair<int, int>{13, 7}, {37, 23}, {5, 3}, {9, 2}, {17, 4}, {8, 19}}) {
    ModelPicture noise = Noise(4242, size.first, size.second);
    for (int s : {0, 1, 2}) {
      Open(size.first, size.second, s);
      Load(noise);
      for (int pipeline : {0, 1, 2}) {
        for (int view : {0, 1}) {
          pipe.pipeline = pipeline;
          pipe.view = view;
          std::string what = std::to_string(size.first) + "x" + std::to_string(size.second) + " s=" +
                             std::to_string(s) + " pipeline " + std::to_string(pipeline) + " view " +
                             std::to_string(view);
          EXPECT_EQ(RunAndCheck(noise, what), "");
        }
      }
    }
  }
}

// The bilateral programs take their centre sample from the middle tap's texel only when the
// chain's constants put it there; with an offset of one and a half texels each reads the centre
// where the offset says, as the model does. (At shift 1: the row programs assume half a texel.)
TEST_F(PipelineGL, TheCentreSampleFollowsAnOffsetAwayFromTheMiddleTap) {
  pipe.CompileShaders();
  ModelPicture noise = Noise(2024);
  Open(W, H, 1);
  pipe.kernels.offset[0] = 1.5f / W;
  pipe.kernels.offset[1] = 1.5f / H;
  Load(noise);
  pipe.view = kViewBilateral;
  for (int pipeline : {0, 1, 2}) {
    pipe.pipeline = pipeline;
    std::string what = "offset 1.5 texels, pipeline " + std::to_string(pipeline);
    EXPECT_EQ(RunAndCheck(noise, what), "");
  }
}

TEST_F(PipelineGL, ConstantColourPassesThroughUnchanged) {
  pipe.CompileShaders();
  ModelPicture c = Fill(200, 100, 50);
  Open(W, H, 0);
  Load(c);
  for (int pipeline : {0, 1}) {
    for (int view : {0, 1}) {
      pipe.pipeline = pipeline;
      pipe.view = view;
      checker.Clear();
      ASSERT_TRUE(pipe.Run(movie));
      EXPECT_EQ(ReadTarget(pipe.luminanceTarget).rgb, Fill(124, 124, 124).rgb) << "L exact";
      EXPECT_EQ(ReadTarget(pipe.gradientTarget).rgb, Fill(0, 0, 0).rgb) << "G = 0";
      ModelPicture r = ReadTarget(pipe.resultTarget);
      for (size_t i = 0; i < r.rgb.size(); ++i)
        ASSERT_NEAR(r.rgb[i], c.rgb[i], 1) << "pipeline " << pipeline << " view " << view << " byte " << i;
    }
  }
}

// The row target holds, for each pixel, its luminance and that of the next two pixels of its row,
// the row wrapping, exactly as the luminance target has them; odd sizes narrower than the three
// wrap more than once.
TEST_F(PipelineGL, RowTargetHoldsEachPixelsLuminanceAndItsTwoRightNeighbours) {
  pipe.CompileShaders();
  for (auto size : {std::pair<int, int>{W, H}, {13, 7}, {2, 3}, {1, 1}}) {
    ModelPicture noise = Noise(99, size.first, size.second);
    Open(size.first, size.second, 0);
    Load(noise);
    ASSERT_NE(pipe.rowTarget, 0);
    ASSERT_TRUE(pipe.Run(movie));
    ASSERT_TRUE(pipe.Run(movie));  // and with the programs specialised on their constants
    ModelPicture L = ReadTarget(pipe.luminanceTarget), rows = ReadTarget(pipe.rowTarget);
    ASSERT_EQ(rows.w, L.w);
    for (int y = 0; y < L.h; ++y)
      for (int x = 0; x < L.w; ++x)
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(rows.At(x, y)[k], L.At((x + k) % L.w, y)[0])
              << size.first << "x" << size.second << " pixel (" << x << "," << y << ") channel " << k;
  }
}

TEST_F(PipelineGL, TargetsDoNotDependOnTheWindowSize) {
  pipe.CompileShaders();
  ModelPicture noise = Noise(777);
  std::vector<std::vector<uint8_t>> first;
  for (auto client : {std::pair<int, int>{64, 48}, {10, 8}}) {
    Open(W, H, 1, client.first, client.second);
    Load(noise);
    pipe.pipeline = 2;
    ASSERT_TRUE(pipe.Run(movie));
    std::vector<std::vector<uint8_t>> now;
    for (const PassShot& s : checker.shots) now.push_back(s.out.rgb);
    checker.Clear();
    if (first.empty()) {
      first = now;
    } else {
      ASSERT_EQ(now.size(), first.size());
      for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i], first[i]) << "pass " << i << " at client 10x8";
    }
  }
}

TEST_F(PipelineGL, ABrokenLuminanceProgramLogsAndDrawsFixedFunction) {
  static std::vector<std::string> logged;
  logged.clear();
  g_LogHook = [](const void* record) { logged.push_back(static_cast<const char*>(record) + 4); };
  g_replace["yuv2rgb.ps"] = "vec4 rgb2lumn(vec2 t) { return undeclared; }\n";
  pipe.CompileShaders();
  g_LogHook = nullptr;
  std::string found;
  for (const std::string& r : logged)
    if (r.find("undeclared") != std::string::npos && r.find(" Shader") != std::string::npos &&
        r.size() > 9 && r.compare(r.size() - 9, 9, " rgb2lumn") == 0)
      found = r;
  EXPECT_NE(found, "") << "the GL log, then the entry; " << logged.size() << " records";
  ModelPicture noise = Noise(99);
  Open(W, H, 0);
  Load(noise);
  pipe.pipeline = 1;
  ASSERT_TRUE(pipe.Run(movie));
  EXPECT_EQ(ReadTarget(pipe.luminanceTarget).rgb, noise.rgb) << "texture x white diffuse";
  EXPECT_EQ(checker.Passes(), "L G H V ");
}

// The programs come from a real pack, as in the player; the cartoon's file is not in it.
TEST_F(PipelineGL, APackWithoutTheCartoonFileStillRunsEveryChain) {
  std::list<PackEntry> entries;
  for (const char* f : {"yuv2rgb.ps", "gradient.ps", "gauss.ps", "interp.ps"})
    entries.push_back({f, Content(f)});
  RegisterPack(233, BuildPack(entries));
  ASSERT_TRUE(g_IFace.LoadPack(233, nullptr));
  static std::vector<std::string> logged;
  logged.clear();
  g_LogHook = [](const void* record) { logged.push_back(static_cast<const char*>(record) + 4); };
  pipe.CompileShaders();
  g_LogHook = nullptr;
  g_IFace.ReleaseFiles();
  EXPECT_NE(std::find(logged.begin(), logged.end(), "File not Found:cartoon.ps"), logged.end());
  ASSERT_EQ(pipe.shaders.count, 11) << "a missing file still gives an (empty) shader";

  ModelPicture noise = Noise(5);
  Open(W, H, 0);
  Load(noise);
  pipe.pipeline = 2;
  checker.Clear();
  ASSERT_TRUE(pipe.Run(movie));
  EXPECT_EQ(checker.Passes(), "L G H V E Q ");
  // The packed programs draw as they should up to the cartoon passes, which draw fixed function.
  checker.shots.resize(4);
  EXPECT_EQ(checker.Check(noise, 1, "packed programs"), "");
}

TEST_F(PipelineGL, NoPictureOrNoTargetsLeaveTheResultAlone) {
  pipe.CompileShaders();
  Open(W, H, 0);
  Load(Noise(3));
  ASSERT_TRUE(pipe.Run(movie));
  ModelPicture before = ReadTarget(pipe.resultTarget);
  checker.Clear();
  EXPECT_FALSE(pipe.Run(0)) << "texture 0: a picture after Stop";
  EXPECT_TRUE(checker.shots.empty());
  EXPECT_EQ(ReadTarget(pipe.resultTarget).rgb, before.rgb);
  Open(0, 0, 0);  // a sound-only movie: no target can be made
  EXPECT_EQ(pipe.resultTarget, 0);
  EXPECT_FALSE(pipe.Run(movie));
  EXPECT_TRUE(checker.shots.empty());
}

}  // namespace

namespace {

// Each entry through the layer's compiler, in both profiles and any letter case, with the
// constants its table knows and those it must not know.
TEST_F(PipelineGL, EveryEntryCompilesThroughTheDeviceWithItsConstants) {
  struct {
    const char* file;
    const char* entry;
    std::vector<const char*> has, hasNot;
  } cases[] = {
      {"yuv2rgb.ps", "rgb2lumn", {"offset"}, {}},
      {"yuv2rgb.ps", "rgb2yuv", {"offset"}, {}},
      {"gradient.ps", "gradient", {"offsetw", "offseth", "offset", "w"}, {}},
      {"gradient.ps", "gradient2pass", {"offsetw", "offset", "w"}, {"offseth"}},
      {"gauss.ps", "gauss", {"Offsetw", "Offseth"}, {"offset"}},
      {"gauss.ps", "bilateral", {"Offsetw", "Offseth", "offset"}, {}},
      {"gauss.ps", "gauss2pass", {"Offsetw"}, {"Offseth", "offset"}},
      {"gauss.ps", "bilateral2pass", {"Offsetw", "offset"}, {"Offseth"}},
      {"cartoon.ps", "edge", {"uv", "offset", "edgeWeight"}, {"quantd", "colormul"}},
      {"cartoon.ps", "quant", {"offset", "quantd", "quantd2", "colormul", "colorpow"}, {"uv"}},
      {"yuv2rgb.ps", "rgb2lumnRow", {"offset"}, {}},
      {"gradient.ps", "gradientRow", {"offsetw", "offseth", "w"}, {"offset"}},
      {"interp.ps", "Interpolate", {"f"}, {}},
  };
  for (auto& c : cases) {
    std::string src = Content(c.file);
    ASSERT_FALSE(src.empty()) << c.file;
    for (const char* profile : {"ps_2_0", "PS_3_0"}) {
      ktHWShader* sh = g_dev->CreateShader();
      ASSERT_NE(sh, nullptr);
      EXPECT_TRUE(sh->Compile(src.c_str(), c.entry, profile)) << c.file << " " << c.entry << " " << profile;
      delete sh;
    }
    LPD3DXBUFFER code = nullptr, errors = nullptr;
    LPD3DXCONSTANTTABLE table = nullptr;
    ASSERT_EQ(D3DXCompileShader(src.c_str(), UINT(src.size()), nullptr, nullptr, c.entry, "ps_3_0", 0,
                                &code, &errors, &table),
              D3D_OK)
        << c.entry << ": " << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    UINT first = 0, count = 0;
    for (const char* name : c.has)
      EXPECT_EQ(table->GetRegisters(name, &first, &count), D3D_OK) << c.entry << " should use " << name;
    for (const char* name : c.hasNot)
      EXPECT_NE(table->GetRegisters(name, &first, &count), D3D_OK) << c.entry << " should not use " << name;
    if (table->GetRegisters("Offsetw", &first, &count) == D3D_OK) {
      EXPECT_EQ(count, 7u) << c.entry << ": one register per tap";
    }
    table->Release();
    code->Release();
    if (errors) errors->Release();
  }
}

}  // namespace
