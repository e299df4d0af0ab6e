// The facade brought up the way the program does it (window, Direct3D 9 device over GL,
// DirectSound on SDL's dummy audio driver, the embedded pack, the search path, the pack's font),
// drawing formatted text read back from the card, and shut down; then each start-up step failing
// on its own while the rest goes on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ktIFace.h"
#include "core/ktMsgMgr.h"
#include "media/DirectSoundMgr.h"
#include "platform/d3d9/testhooks.h"
#include "render/DXRDev.h"
#include "render/ktFontBase.h"
#include "render/ktRDevice.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PlaybackFiles.h"

namespace {

const int kW = 640, kH = 480;

std::string Hex(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "%08X", v);
  return b;
}

class FacadeStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The search path is the working folder's tree: make it a small one.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    dir = playback::TempDir("facade-startup");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    g_RDevice.depthBits = 24, g_RDevice.stencilBits = 8, g_RDevice.flags = 0;
  }
  void TearDown() override {
    g_IFace.Shutdown();
    ktd3d9::FailCreateDeviceAttempts(0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    g_RDevice.depthBits = 24, g_RDevice.stencilBits = 8, g_RDevice.flags = 0;
    ASSERT_EQ(chdir(cwd), 0);
  }
  // The program's start-up, steps 1 to 10: window, device, sound, pack, path, the pack's font.
  void StartUp() {
    g_IFace.app.SetStyle(0x80040000);
    ASSERT_TRUE(g_IFace.Create("FacadeStartup", kW, kH, 32, false, 24, 8));
    g_IFace.app.AcceptFiles(true);
    g_RDevice.flags |= kRDevPresentVSync;
    renderOk = g_IFace.InitRender(CreateRenderDevice(&g_RDevice));
    soundOk = g_IFace.InitSound(new DirectSoundMgr);
    EXPECT_TRUE(g_IFace.LoadPack(129, nullptr)) << "the test program carries the player's pack";
    g_IFace.InitPath();
    ASSERT_NE(g_RDevice.device, nullptr);
    g_RDevice.device->ClearFonts();
    fontIndex = g_IFace.InitFont("font01.fon", nullptr);
  }
  DXRDev* Device() { return static_cast<DXRDev*>(g_RDevice.device); }
  // One frame: black, then the text at pos in white through the facade.
  void DrawFrame(const float pos[2], const char* text) {
    DXRDev* d = Device();
    ASSERT_TRUE(d->BeginScene());
    d->SetClearColor(0xFF000000);
    d->Clear(0x1);
    g_IFace.Begin2D();
    d->SetTexFilter(D3DTEXF_POINT, 0);  // glyph texels as they are
    d->SetTexture(0, 0);
    d->SetQuadColor(0xFFFFFFFF);
    d->ResetQuadUV(0);
    g_IFace.DrawTextf(pos, "%s", text);
    d->EndScene();
  }
  // Log lines of the start-up failures and of files not found.
  std::string Failures() {
    std::string out;
    for (const char* text : {"Init Render Driver failed!", "Init Sound Driver failed!",
                             "Init Font font01.fon failed!", "File not Found:font01.fon"})
      if (log.Count(text)) out += std::string(text) + "\n";
    return out;
  }
  std::vector<uint32_t> BackBuffer() { return ktd3d9::ReadSurface(Device()->defaultTarget); }

  LogCapture log;
  char cwd[4096];
  std::string dir;
  bool renderOk = false, soundOk = false;
  int fontIndex = -2;
};

TEST_F(FacadeStartup, TheProgramsOrderDrawsThePacksGlyphsAtTheTruncatedPosition) {
  StartUp();
  EXPECT_TRUE(renderOk);
  EXPECT_TRUE(soundOk);
  EXPECT_EQ(g_RDevice.depthBits, 24);
  EXPECT_EQ(g_RDevice.stencilBits, 8);
  ASSERT_EQ(fontIndex, 0) << log.Texts();
  EXPECT_EQ(g_RDevice.device->fonts.count, 1) << "the start-up font was dropped for the pack's";
  EXPECT_EQ(Failures(), "");

  // The glyph of 'A' as the pack's font file holds it: 12 x 12 coverage bytes of record 0x40.
  ktFile* fon = OpenFile("font01.fon");
  ASSERT_NE(fon, nullptr);
  ASSERT_GT(fon->size, 4 + 0x41 * 148);
  const uint8_t* a = fon->base + 4 + 0x40 * 148;
  ASSERT_EQ(a[0], 'A');
  std::vector<uint8_t> coverage(a + 4, a + 4 + 144);
  delete fon;

  const float pos[2] = {10.9f, 20.2f};
  DrawFrame(pos, "A");
  std::vector<uint32_t> p = BackBuffer();
  ASSERT_EQ(p.size(), size_t(kW) * kH);
  // The text sits at (10, 20) in Begin2D's units, which span the client area less one pixel:
  // pixel (x, y) samples unit (x (w - 1) / w, y (h - 1) / h), and each glyph texel covers one
  // unit of its 16 x 16 cell.
  std::string wrong;
  int ink = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const double ux = x * (kW - 1.0) / kW - 10, uy = y * (kH - 1.0) / kH - 20;
      const int tx = int(std::floor(ux)), ty = int(std::floor(uy));
      const int c = tx >= 0 && tx < 12 && ty >= 0 && ty < 12 ? coverage[size_t(ty) * 12 + size_t(tx)] : 0;
      const uint32_t level = uint32_t(c >> 4) * 0x11;  // alpha-blended white over black
      const uint32_t want = level << 16 | level << 8 | level;
      const uint32_t got = p[size_t(y) * kW + size_t(x)] & 0xFFFFFF;
      ink += got != 0;
      if (got != want)
        wrong += " (" + std::to_string(x) + "," + std::to_string(y) + ")=" + Hex(got) + " not " + Hex(want);
    }
  EXPECT_GT(ink, 10);
  EXPECT_EQ(wrong, "") << "'A' of the pack's font at (10, 20)";

  // A device with no font draws no text and does not fail.
  g_RDevice.device->ClearFonts();
  DrawFrame(pos, "A");
  p = BackBuffer();
  int lit = 0;
  for (uint32_t c : p) lit += (c & 0xFFFFFF) != 0;
  EXPECT_EQ(lit, 0) << "no font 0: nothing drawn";

  g_IFace.Shutdown();
  EXPECT_EQ(g_RDevice.device, nullptr);
  EXPECT_EQ(g_IFace.app.window, nullptr);
  EXPECT_EQ(g_IFace.sound.driver, nullptr);
  EXPECT_EQ(g_IFace.packs.count, 0);
  EXPECT_EQ(g_IFace.path.directories.count, 0);
  g_IFace.Shutdown();  // nothing left: harmless
  EXPECT_EQ(Failures(), "");
}

TEST_F(FacadeStartup, CreateWritesOnlyA16BitDepthAndAlwaysTheStencil) {
  struct Case {
    int depth, stencil, wantDepth;
  } cases[] = {{24, 8, 24}, {32, 0, 24}, {16, 4, 16}};
  for (const Case& c : cases) {
    g_RDevice.depthBits = 24;
    ASSERT_TRUE(g_IFace.Create("FacadeStartup", 64, 48, 32, false, c.depth, c.stencil));
    EXPECT_EQ(g_RDevice.depthBits, c.wantDepth) << "asked for " << c.depth;
    EXPECT_EQ(g_RDevice.stencilBits, c.stencil);
    EXPECT_EQ(g_IFace.app.depthBits, c.depth) << "the window keeps what it was given";
    g_IFace.Shutdown();
  }
}

TEST_F(FacadeStartup, AFailingDeviceIsLoggedAndStartUpGoesOn) {
  ktd3d9::FailCreateDeviceAttempts(0xFFFFFFFFu);
  StartUp();
  EXPECT_FALSE(renderOk);
  EXPECT_EQ(log.Count("Init Render Driver failed!"), 1) << log.Texts();
  EXPECT_TRUE(soundOk) << "the later steps still run";
  EXPECT_EQ(g_IFace.packs.count, 1);
  EXPECT_EQ(fontIndex, 0) << "the file font loads without a device underneath";
  EXPECT_FALSE(g_RDevice.device->BeginScene());
  const float pos[2] = {1, 1};
  g_IFace.Begin2D();
  g_IFace.DrawTextf(pos, "%d", 42);  // glyph textures cannot be made: nothing drawn
  g_IFace.Shutdown();
  EXPECT_EQ(g_RDevice.device, nullptr);
}

TEST_F(FacadeStartup, NoAudioDriverIsLoggedAndTheDriverIsGone) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  StartUp();
  EXPECT_TRUE(renderOk);
  EXPECT_FALSE(soundOk);
  EXPECT_EQ(log.Count("Init Sound Driver failed!"), 1) << log.Texts();
  EXPECT_EQ(g_IFace.sound.driver, nullptr);
  WAVEFORMATEX format{1, 2, 44100, 176400, 4, 16, 0};
  EXPECT_EQ(g_IFace.sound.CreateStream(&format, 176400, 0), -1);
  EXPECT_EQ(fontIndex, 0);
}

TEST_F(FacadeStartup, AFontThatCannotBeLoadedLeavesTheFontsAsTheyWere) {
  StartUp();
  ASSERT_EQ(fontIndex, 0);
  ktFontBase* font0 = g_RDevice.device->GetFont(0);
  ASSERT_TRUE(playback::WriteText(dir + "/broken.fon", "\x05\x01\x01\x01 garbage"));
  for (const char* name : {"absent.fon", "broken.fon"}) {
    log.Clear();
    EXPECT_EQ(g_IFace.InitFont(name, nullptr), -1) << name;
    EXPECT_EQ(log.Count(std::string("Init Font ") + name + " failed!"), 1) << log.Texts();
    EXPECT_EQ(g_RDevice.device->fonts.count, 1) << name;
    EXPECT_EQ(g_RDevice.device->GetFont(0), font0) << name;
  }
  EXPECT_EQ(g_IFace.InitFont("font01.fon", "no-such-pack"), -1) << "a pack name that is not mounted";
}

}  // namespace
