// Materials on the real device: texture kinds from shader and effect scripts reaching the right
// loader (with their mip chains), lights and fog records in the device, and the device's stand-in
// effect slots.
#include <cmath>
#include <cstring>

#include "render/ktEffect.h"
#include "render/ktFog.h"
#include "render/ktShader.h"
#include "render/ktShaderMgr.h"
#include "render/ktShaderPass.h"
#include "render/ktVLight.h"
#include "tests/render/DeviceFixture.h"
#include "tests/render/RenderLog.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/MemoryFiles.h"

namespace {

// Big5 messages: the device's cube failure and the cache's "file failed to load".
const std::string kFailedCube = "D3D \xAB\xD8\xA5\xDF" "Cube\xA7\xF7\xBD\xE8\xA5\xA2\xB1\xD1";
const std::string kLoadFailed = " \xB9\xCF\xA4\xF9\xC0\xC9\xB8\xFC\xA4\x4A\xA5\xA2\xB1\xD1";

// An RGB PNG of w x h texels, each from colour(x, y) as 0xRRGGBB.
template <typename F>
std::string Png(int w, int h, F colour) {
  testimg::PngSpec picture;
  picture.w = w, picture.h = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = colour(x, y);
      // Appends R, G and B as one byte each, rows from the top down without padding. The char
      // casts keep the low 8 bits, so 0x00FF00 becomes the bytes 00 FF 00.
      picture.rows += char(c >> 16), picture.rows += char(c >> 8), picture.rows += char(c);
    }
  return testimg::Png(picture);
}

class Materials : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // A grey ramp across the columns: 0, 50, 100, 150 and 200. Since 200 still fits in a byte, the
    // multiplication never carries from one channel into the next.
    files.files["wide.png"] = Png(5, 3, [](int x, int) { return x * 50 * 0x010101u; });
    // The same bytes under other names, because the texture cache goes by name: a test that wants
    // a separate load with other flags needs a separate name.
    files.files["wide2.png"] = files.files["wide3.png"] = files.files["wide.png"];
    files.files["square.png"] = Png(4, 4, [](int, int) { return 0x00FF00u; });
    // Black and white texels in turn: every level below the first averages to grey.
    files.files["checker.png"] = Png(4, 4, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; });
  }
  void TearDown() override {
    mgr.Clear();  // through the device, before it goes
    DeviceTest::TearDown();
  }
  // Loads the textures of the last material in the script and returns it; any earlier material
  // needs its own LoadResources call. The script must make at least one material, as the index is
  // count - 1.
  ktShader* Load(const std::string& script) {
    files.files["t.shd"] = script;
    EXPECT_TRUE(ktShaderMgr::LoadScript("t.shd", &mgr, 0, nullptr));
    ktShader* s = mgr.shaders[mgr.shaders.count - 1];
    mgr.LoadResources(s);
    return s;
  }
  // Goes from a layer's handle to the device's own texture record, so a test can ask the Direct3D
  // object for its type and levels.
  DXTexture* Record(uint32_t handle) { return dev->textures.Get(int(handle)); }
  MemoryFiles files;
  ktShaderMgr mgr;
};

// Mipmap switches act on the maps that follow them, so one pass can hold both a chained and a
// single-level 2D map. The cube that must fail sits in a second pass under a name not used before,
// so the cache cannot answer with an earlier texture.
TEST_F(Materials, TextureKindsReachTheirLoaders) {
  RenderLog log;
  ktShader* s = Load(
      "Shader m\n{\n{\nMap wide.png\nMipmap false\nMap wide2.png\nMipmap true\nCubeMap square.png\n"
      "VolumeMap wide.png\n}\n{\nCubeMap wide3.png\n}\n}\n");
  ktShaderPass* p = s->passes[0];
  ASSERT_EQ(p->layers.count, 4);

  DXTexture* mipped = Record(p->layers[0]->handle);
  ASSERT_NE(mipped, nullptr);
  ASSERT_EQ(mipped->texture->GetType(), D3DRTYPE_TEXTURE);
  // Each level halves the sides, rounding down but not below 1: 5x3 gives 2x1, then 1x1.
  EXPECT_EQ(mipped->texture->GetLevelCount(), 3u) << "Map asks for the chain: 5x3, 2x1, 1x1";
  EXPECT_EQ(p->currentTexture, p->layers[0]->handle);
  DXTexture* single = Record(p->layers[1]->handle);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->texture->GetLevelCount(), 1u) << "after Mipmap false";

  DXTexture* cube = Record(p->layers[2]->handle);
  ASSERT_NE(cube, nullptr);
  ASSERT_EQ(cube->texture->GetType(), D3DRTYPE_CUBETEXTURE);
  // 4x4, 2x2 and 1x1 make the three levels.
  EXPECT_EQ(cube->texture->GetLevelCount(), 3u) << "a square picture: six faces with their chain";

  EXPECT_EQ(p->layers[3]->handle, p->layers[0]->handle)
      << "the cache keys by name only: VolumeMap of a file Map loaded gets that texture";

  // Cube faces must have equal sides. The failed load leaves handle 0 on its layer.
  EXPECT_EQ(s->passes[1]->layers[0]->handle, 0u) << "a 5x3 picture makes no cube";
  auto lines = log.Texts();
  // One failure gives two lines: first the device's, with the name at the end, then the cache's,
  // with the name in front. Comparing the whole list also shows that the first pass logged
  // nothing.
  EXPECT_EQ(lines, (std::vector<std::string>{kFailedCube + " wide3.png", "wide3.png" + kLoadFailed}));
}

// The fixture is new for each test, so wide.png is not in the cache yet and the volume loader is
// really reached, unlike the VolumeMap layer in the test above.
TEST_F(Materials, VolumeMapIsOneSliceDeep) {
  ktShader* s = Load("Shader m\n{\n{\nVolumeMap wide.png\n}\n}\n");
  DXTexture* t = Record(s->passes[0]->layers[0]->handle);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->texture->GetType(), D3DRTYPE_VOLUMETEXTURE);
  D3DVOLUME_DESC d;
  // The cast to the volume interface holds only because the type was asserted just before.
  ASSERT_TRUE(SUCCEEDED(static_cast<IDirect3DVolumeTexture9*>(t->texture)->GetLevelDesc(0, &d)));
  EXPECT_EQ(d.Width, 5u);
  EXPECT_EQ(d.Height, 3u);
  EXPECT_EQ(d.Depth, 1u);
  EXPECT_EQ(t->texture->GetLevelCount(), 1u);
}

TEST_F(Materials, AMippedMapIsSampledFromItsLowerLevel) {
  // A 4x4 checker drawn into 2x2 pixels reads level 1 (every texel grey) when the pass's map has
  // its chain, and black and white texels of level 0 when it has none.
  files.files["checker2.png"] = files.files["checker.png"];
  // Both materials need their own file name, or the cache would give flat the texture that already
  // has a chain. Mipmap no must stand before Map to affect it.
  Load("Shader m\n{\n{\nMap checker.png\n}\n}\nShader flat\n{\n{\nMipmap no\nMap checker2.png\n}\n}\n");
  ktShader* s = mgr.Find("m");
  ktShader* flat = mgr.Find("flat");
  // Load has fetched textures only for flat, the last material, so those of m are loaded here.
  mgr.LoadResources(s);
  ASSERT_NE(s->passes[0]->currentTexture, 0u);
  ASSERT_NE(flat->passes[0]->currentTexture, 0u);
  for (ktShader* m : {s, flat}) {
    bool chain = m == s;
    int target = MakeTarget(2, 2);
    ASSERT_NE(target, 0);
    dev->SetRenderTarget(target, 0, 0);
    ClearTo(0xFFFF0000);
    Start2D(2, 2);
    // Linear filtering would spoil the test: each pixel centre falls where two black and two white
    // texels meet, so level 0 would also come out grey and look like level 1.
    dev->SetTexFilter(D3DTEXF_POINT, 0);  // point texels, nearest level
    dev->SetTexture(int(m->passes[0]->currentTexture), 0);
    const float all[4] = {0, 0, 2, 2};
    dev->DrawRect(all);
    dev->SetTexture(0, 0);
    Picture p = Target(target);
    // Drawing leaves the target before ReleaseTexture below, so the texture is not released while
    // still bound as the render target.
    dev->SetRenderTarget(0, 0, 0);
    ASSERT_EQ(p.width, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        int r = p.R(x, y);
        // Half black and half white averages to 127.5; the tolerance of 2 leaves room for
        // rounding.
        if (chain)
          EXPECT_NEAR(r, 128, 2) << "pixel " << x << "," << y << " reads level 1: " << Hex(p.At(x, y));
        else
          EXPECT_TRUE(r == 0 || r == 255) << "pixel " << x << "," << y << " reads level 0: " << Hex(p.At(x, y));
      }
    dev->ReleaseTexture(target);
  }
}

TEST_F(Materials, EffectScriptsMakeDeviceEffects) {
  files.files["e.fxs"] = "FX e.fx\nTexture base wide.png 1D\nSet a 1\n";
  files.files["e.fx"] =
      "uniform float a;\nlayout(binding = 0) uniform sampler2D base;\n"
      "#ifdef KT_PIXEL\nvec4 ps(vec2 t) { return texture(base, t) * a; }\n#endif\n"
      "technique { pass { PixelShader = ps; } }\n";
  RenderLog log;
  ktShader* s = Load("Shader m\n{\n{\nFXScript e.fxs\n}\n}\n");
  ktShaderPass* p = s->passes[0];
  // Effect ids start at 0; a pass without an effect has -1.
  EXPECT_GE(p->effectId, 0) << "the device made the effect";
  ASSERT_NE(p->effect, nullptr) << "the script is kept";
  EXPECT_EQ(p->effect->id, p->effectId);
  ASSERT_EQ(p->effect->textures.count, 1);
  EXPECT_EQ(p->effect->textures[0]->flags, 0x7u);
  DXTexture* t = Record(p->effect->textures[0]->handle);
  ASSERT_NE(t, nullptr) << "a 1D texture is loaded as 2D";
  ASSERT_NE(t->texture, nullptr);
  EXPECT_EQ(t->texture->GetType(), D3DRTYPE_TEXTURE);
  EXPECT_EQ(t->texture->GetLevelCount(), 3u);
  EXPECT_TRUE(log.Texts().empty());

  // A load with no kind at all fails like a 2D load instead of handing out an empty handle.
  const std::string& bytes = files.files["wide.png"];
  EXPECT_EQ(dev->LoadTexture("nokind.png", int(bytes.size()), kTexMipChain, bytes.data()), 0);
  // With kTexResource the name pointer carries a number instead of text: here 129, which the log
  // line shows as digits.
  EXPECT_EQ(dev->LoadTexture(reinterpret_cast<const char*>(intptr_t(129)), 0, kTexResource, nullptr), 0);
  const std::string failed2D = "D3D \xAB\xD8\xA5\xDF" "2D\xA7\xF7\xBD\xE8\xA5\xA2\xB1\xD1";
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{failed2D + " nokind.png", failed2D + " 129"}));
  EXPECT_EQ(dev->textures.Count(), 1) << "only the effect's texture holds a handle";
}

TEST_F(Materials, AnFXFilePassDrawsThroughItsEffect) {
  // A raw effect file has no script: the pass draws with the effect and no script values.
  files.files["blue.fx"] =
      "uniform vec4 colour = vec4(0.0, 0.0, 1.0, 1.0);\n"
      "#ifdef KT_PIXEL\nvec4 ps(vec2 t) { return colour; }\n#endif\n"
      "technique { pass { PixelShader = ps; } }\n";
  RenderLog log;
  ktShader* s = Load("Shader m\n{\n{\nFXFile blue.fx\n}\n}\n");
  ktShaderPass* p = s->passes[0];
  // Only the id is set for a raw effect file; the effect pointer belongs to passes that use a
  // script, so it stays NULL here.
  ASSERT_GE(p->effectId, 0);
  EXPECT_EQ(p->effect, nullptr);
  // A pass culls clockwise faces by default, and the rectangle is clockwise on screen.
  s->flags |= kShaderNoCull;
  Start2D(kW, kH);
  ClearTo(0xFF000000);
  const float rect[4] = {4, 4, 12, 12};
  dev->DrawRectShader(rect, s);
  Picture pic = BackBuffer();
  EXPECT_EQ(Hex(pic.At(6, 6)), Hex(0xFF0000FF)) << pic.Map();
  // The right edge is exclusive: a rectangle from 4 to 12 covers pixels 4 to 11, so pixel 12 keeps
  // the clear colour.
  EXPECT_EQ(Hex(pic.At(12, 6)), Hex(0xFF000000));
  // The manager's first look-up of a new file logs "blue.fx not found"; the device adds nothing.
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"blue.fx not found"});
}

TEST_F(Materials, ALightReachesTheDeviceFieldByField) {
  ktVLight l;
  l.SetSpot();
  // All twelve colour values differ, so a swapped channel or one colour copied into another's
  // field shows up.
  const float diffuse[4] = {0.1f, 0.2f, 0.3f, 0.4f}, specular[4] = {0.5f, 0.6f, 0.7f, 0.8f},
              ambient[4] = {0.9f, 0.15f, 0.25f, 0.35f}, position[4] = {1, 2, 3, 1}, direction[4] = {0, -1, 0, 0};
  memcpy(l.diffuse, diffuse, sizeof diffuse);
  memcpy(l.specular, specular, sizeof specular);
  memcpy(l.ambient, ambient, sizeof ambient);
  memcpy(l.position, position, sizeof position);
  memcpy(l.direction, direction, sizeof direction);
  l.range = 50, l.falloff = 2, l.attenuation0 = 0.5f, l.attenuation1 = 0.25f, l.attenuation2 = 0.125f;
  l.theta = 0.3f, l.phi = 0.6f;
  // Lighting starts off so that the D3DRS_LIGHTING check further down proves Apply turned it on.
  dev->EnableLighting(false);
  l.Apply(2);
  D3DLIGHT9 got;
  memset(&got, 0, sizeof got);
  ASSERT_TRUE(SUCCEEDED(dev->device->GetLight(2, &got)));
  EXPECT_EQ(got.Type, D3DLIGHT_SPOT);
  const float* want[] = {l.diffuse, l.specular, l.ambient};
  const D3DCOLORVALUE* have[] = {&got.Diffuse, &got.Specular, &got.Ambient};
  for (int i = 0; i < 3; ++i) {
    // Exact comparison is right here, since the values should be copied without arithmetic.
    EXPECT_EQ(have[i]->r, want[i][0]);
    EXPECT_EQ(have[i]->g, want[i][1]);
    EXPECT_EQ(have[i]->b, want[i][2]);
    EXPECT_EQ(have[i]->a, want[i][3]);
  }
  // Direct3D's light vectors have x, y and z, so the fourth value of position and direction has
  // nothing to be compared with.
  EXPECT_EQ(got.Position.x, 1.0f);
  EXPECT_EQ(got.Position.y, 2.0f);
  EXPECT_EQ(got.Position.z, 3.0f);
  EXPECT_EQ(got.Direction.x, 0.0f);
  EXPECT_EQ(got.Direction.y, -1.0f);
  EXPECT_EQ(got.Direction.z, 0.0f);
  EXPECT_EQ(got.Range, 50.0f);
  EXPECT_EQ(got.Falloff, 2.0f);
  EXPECT_EQ(got.Attenuation0, 0.5f);
  EXPECT_EQ(got.Attenuation1, 0.25f);
  EXPECT_EQ(got.Attenuation2, 0.125f);
  EXPECT_EQ(got.Theta, 0.3f);
  EXPECT_EQ(got.Phi, 0.6f);
  BOOL on = FALSE;
  dev->device->GetLightEnable(2, &on);
  EXPECT_TRUE(on);
  DWORD lighting = 0;
  dev->device->GetRenderState(D3DRS_LIGHTING, &lighting);
  EXPECT_EQ(lighting, DWORD(TRUE));
  l.Disable(2);
  dev->device->GetLightEnable(2, &on);
  EXPECT_FALSE(on);
}

TEST_F(Materials, AFogRecordTintsWhatIsDrawn) {
  ktFog fog;
  fog.SetDefaults();
  // Linear fog keeps (end - depth) / (end - start) of the drawn colour: (10 - 0) / 20 = 0.5.
  fog.start = -10, fog.end = 10;  // depth 0 is half way
  fog.colour = dev->MakeColor(255, 0, 0, 255);
  // Fog on comes first, so the second round also shows that applying a disabled record switches
  // off the fog left by the first.
  for (bool enabled : {true, false}) {
    fog.enable = enabled;
    fog.Apply();
    ClearTo(0xFF000000);
    Start2D(kW, kH);
    const float rect[4] = {0, 0, kW, kH};
    dev->DrawRect(rect);
    Picture p = BackBuffer();
    ASSERT_EQ(p.width, kW);
    int x = kW / 2, y = kH / 2;
    if (enabled) {
      // Half white and half red: red stays 255, while green and blue drop to 127.5.
      EXPECT_NEAR(p.R(x, y), 255, 2) << Hex(p.At(x, y));
      EXPECT_NEAR(p.G(x, y), 128, 2) << Hex(p.At(x, y));
      EXPECT_NEAR(p.B(x, y), 128, 2) << Hex(p.At(x, y));
    } else {
      // The mask drops alpha, which this check leaves open.
      EXPECT_EQ(p.At(x, y) & 0xFFFFFF, 0xFFFFFFu) << "fog off: " << Hex(p.At(x, y));
    }
  }
}

}  // namespace
