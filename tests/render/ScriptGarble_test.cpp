// Every script reader of the materials fed scripts cut short at every byte and garbled at random
// (a fixed seed): each must load what it can, then animate and clear, without a crash, a hang or
// a read out of bounds (this label also runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "render/ktEffectMgr.h"
#include "render/ktRDevice.h"
#include "render/ktShader.h"
#include "render/ktShaderMgr.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryFiles.h"
#include "tests/support/ScriptGarble.h"

namespace {

const char kShaderScript[] =
    "// every keyword\nShader Water\n{\n NoCollide\n NoBlock\n Mask\n Flat\n NoLight\n NoFog\n"
    " Ambient 0.1 0.2 0.3 1\n Shininess 4\n {\n  Map a.png 1\n  CubeMap c.png\n  VolumeMap v.png\n"
    "  LightMap l.png\n  BumpMap b.png\n  SpecularMap s.png\n  Animap 4 a.png b.png\n"
    "  RGBGen Wave Sin 0.5 0.5 0.25 2\n  tcMod Rotate 1\n  tcMod Scale 2 2\n  tcMod Stretch 1 1 1 1 1\n"
    "  tcMod Transform 1 1 1 1\n  tcMod Turb 1 1 1 1 1\n  tcMod Grow 1 2 3\n  tcGen Reflect\n  tcID 1\n"
    "  Alpha Greater 0.5\n  Blend SrcAlpha InvSrcAlpha\n  Depth Less\n  DepthWrite false\n"
    "  DepthTest true\n  Cull Front\n  Diffuse 1 0 0 1\n  Nearest yes\n  Repeat no\n  Mipmap off\n"
    "  Compress on\n  PolyMode Line\n  PointSize 2\n  LineWidth 3\n  FX 1\n  FXScript e.fxs\n"
    "  DepthBias 0.1\n  TexFilter Linear\n  TexAddress Border\n  BorderColor RGBA(1,2,3,4)\n"
    "  TexBind\n }\n {\n  FXFile x.fx\n  RGBGen Wave Program 1 2 1 0\n  RGBGen RGB RGB(1,2,3)\n }\n}\n"
    "/*\n Shader Hidden\n*/\nShader Sky\n{\n{\nAnimap 1e30 a.png\nRGBGen Wave Noise 0 1 0 1\n}\n}\n";

const char kEffectScript[] =
    "Name Water\nVertex Pos Normal UV Tangent\nFX water.fx\nGLSL water.glsl\nSet a 1 2\n"
    "SetVec4 b 1 2 3 4\nSetMat4 c 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\nAlias d eyePos\n"
    "Texture e e.png Cube NoMip\nTextureID f waves\n";

const char kImageList[] = "Image a.png\nSubImage one 0 0 0.5 0.5\nSubImage two 0.5 0 1 0.5\n";

class Garbled : public ::testing::Test {
 protected:
  void SetUp() override {
    g_RDevice.device = &dev;
    dev.effectResults.assign(100000, 0);  // a real effect for every script, so Apply runs
    for (const char* f : {"a.png", "b.png", "c.png", "v.png", "l.png", "s.png", "e.png"})
      files.files[f] = "IMG";
  }
  void TearDown() override { g_RDevice.device = nullptr; }

  // One shader script (and the effect script it names) loaded, used, animated and cleared.
  void RunShader(const std::string& script, const std::string& effect) {
    files.files["t.shd"] = script;
    files.files["e.fxs"] = effect;
    ktShaderMgr m;
    ktShaderMgr::LoadScript("t.shd", &m, 0, nullptr);
    for (int i = 0; i < m.shaders.count; ++i) m.LoadResources(m.shaders[i]);
    for (int k = 0; k < 4; ++k) m.Update(0.3f);
    m.effects.ReloadAll(&m);
    m.texture.LoadPackImage("t.shd");
    m.Clear();
    dev.calls.clear();
  }
  void RunImageList(const std::string& list) {
    files.files["list.txt"] = list;
    ktTexture cache;
    cache.LoadPackImage("list.txt");
    cache.Clear();
    dev.calls.clear();
  }
  RecordingDevice dev;
  MemoryFiles files;
  LogCapture log;  // the error lines go here instead of a log window
};

TEST_F(Garbled, ScriptsCutShortAtEveryByte) {
  const std::string shader = kShaderScript, effect = kEffectScript, list = kImageList;
  for (size_t n = 0; n <= shader.size(); ++n) RunShader(shader.substr(0, n), effect);
  for (size_t n = 0; n <= effect.size(); ++n) RunShader(shader, effect.substr(0, n));
  for (size_t n = 0; n <= list.size(); ++n) RunImageList(list.substr(0, n));
  log.Clear();
  RunShader(shader, effect);
  EXPECT_EQ(log.Texts(), "x.fx not found\nktEffect::Reload e.fxs\n") << "the whole script loads cleanly";
}

TEST_F(Garbled, ScriptsGarbledAtRandom) {
  Random r{0x12C0FFEEu};
  for (int i = 0; i < 1500; ++i) {
    uint32_t seed = r.state;
    SCOPED_TRACE("case seed " + std::to_string(seed));
    RunShader(Garble(kShaderScript, &r), Garble(kEffectScript, &r));
    RunImageList(Garble(kImageList, &r));
  }
  // Pure noise, and lines far longer than any real one.
  for (int i = 0; i < 200; ++i) {
    std::string noise(1 + r.Next() % 2000, '\0');
    for (char& c : noise) c = char(r.Next());
    RunShader(noise, noise);
  }
  RunShader(std::string(100000, '{') + std::string(100000, '}'), std::string(100000, 'x'));
  RunShader("Shader m\n{\n{\ntcMod Scroll" + std::string(20000, ' ') + "1\n}\n}\n", "Set a" + std::string(5000, '1'));
}

}  // namespace
