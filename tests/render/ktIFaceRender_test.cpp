// The facade's start-up, drawing and shutdown over a recording device and a scripted sound
// driver: what each operation asks of the device, what it logs, and the order of the shutdown.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ktIFace.h"
#include "core/ktMsgMgr.h"
#include "render/ktFontFile.h"
#include "render/ktRDevice.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/FakeGraph.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PackBuilder.h"
#include "tests/support/PlaybackFiles.h"

namespace {

const char kFace[] = "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9";

// What happened, in order, across the fakes of one test.
std::vector<std::string> g_events;

std::string Joined() {
  std::string s;
  for (auto& e : g_events) s += e + "; ";
  return s;
}

// A recording device whose Init answers as told, which makes empty file fonts, and which notes
// the facade's state when it is released and deleted.
class FacadeDevice : public RecordingDevice {
 public:
  bool initResult = true;
  bool Init(HWND w) override {
    // The base records the call first, so a scripted failure still leaves "Init" in the list.
    RecordingDevice::Init(w);
    return initResult;
  }
  std::vector<int> fontWeights;  // of every CreateFont, in order
  ktFontBase* CreateFont(int size, const char* face, int weight) override {
    // The base call is made for its record, which holds size and face but not the weight; the
    // weights are therefore kept in a list of their own. The returned font is empty and passes to
    // the caller.
    RecordingDevice::CreateFont(size, face, weight);
    fontWeights.push_back(weight);
    return new ktFontFile;
  }
  void Release() override {
    // The counts are read at the moment of release, so the event proves what the facade had
    // already taken down before it reached the device.
    g_events.push_back("device released: packs " + std::to_string(g_IFace.packs.count) +
                       ", videos " + std::to_string(g_IFace.videos.count) + ", sound driver " +
                       (g_IFace.sound.driver ? "set" : "gone") + ", hooks " +
                       std::to_string(g_MsgMgr.hooks.count));
    RecordingDevice::Release();
  }
  ~FacadeDevice() override { g_events.push_back("device deleted"); }
};

// Answers Init as told and notes its own deletion, which lets a test tell a driver that was kept
// from one that was thrown away. It makes no sounds: the three creating methods return null.
class ScriptedDriver : public ktSoundMgr {
 public:
  bool initResult = true;
  std::string initArgs;
  ~ScriptedDriver() override { g_events.push_back("sound driver deleted"); }
  bool Init(HWND w, int level, int channels, int rate, int bits) override {
    char b[96];
    // The window is recorded as a word because its value is not fixed; the text then compares the
    // same on each run.
    snprintf(b, sizeof b, "%s %d %d %d %d", w == g_IFace.app.window ? "main" : "other", level,
             channels, rate, bits);
    initArgs = b;
    return initResult;
  }
  ktSoundBase* CreateFromWav(const void*, int, int) override { return nullptr; }
  ktSoundBase* Duplicate(ktSoundBase*) override { return nullptr; }
  ktSoundBase* CreateBuffer(const WAVEFORMATEX*, int, int) override { return nullptr; }
  void SetListener(const DS3DLISTENER*) override {}
  void SetListenerPosition(const float*, const float*, const float*) override {}
};

// A ".fon" of one glyph, 'A', 2 x 2 fully covered, in cells of 16 x 16, advances of 6.
std::string OneGlyphFont() {
  std::string f;
  // Writes the low byte first, so put32(1) gives 01 00 00 00. The finished file is 1044 bytes: 4
  // for the count, 8 for the record, 8 for the cell size and 1024 for the 256 advances.
  auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) f += char(v >> (8 * i) & 0xFF); };
  put32(1);
  f += 'A', f += '\0', f += char(2), f += char(2), f += std::string(4, char(0xFF));
  put32(16), put32(16);
  for (int i = 0; i < 256; ++i) put32(6);
  return f;
}

// The facade and the event list are globals shared by the tests. SetUp therefore empties the list
// and sets the client size, and TearDown shuts the facade down even after a failed assertion, so
// that a device or driver does not reach the next test.
class Facade : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    dir = playback::TempDir("facade-render");
    g_IFace.app.width = 640, g_IFace.app.height = 480;
  }
  void TearDown() override {
    g_IFace.Shutdown();
    // Cleared after Shutdown, which is what calls the hook.
    g_ClearParticlesHook = nullptr;
  }
  // A device installed the facade's way (its Init succeeds); the facade owns it.
  FacadeDevice* Install() {
    FacadeDevice* d = new FacadeDevice;
    g_IFace.InitRender(d);
    // Drops the Init and CreateFont records of the start-up, so a test sees just the calls it
    // causes itself.
    d->calls.clear();
    return d;
  }
  std::string WriteFile(const char* leaf, const std::string& bytes) {
    std::string path = dir + "/" + leaf;
    FILE* f = fopen(path.c_str(), "wb");
    if (f) fwrite(bytes.data(), 1, bytes.size(), f), fclose(f);
    return path;
  }
  LogCapture log;
  std::string dir;
};

TEST_F(Facade, InitRenderMakesTheDeviceCurrentWithTheBig5FaceAsFont0) {
  FacadeDevice* d = new FacadeDevice;
  EXPECT_TRUE(g_IFace.InitRender(d));
  EXPECT_EQ(g_RDevice.device, d);
  ASSERT_EQ(d->calls.size(), 2u);
  EXPECT_EQ(d->calls[0], "Init");
  EXPECT_EQ(d->calls[1], std::string("CreateFont 12 ") + kFace) << "size 12, the face in Big5";
  EXPECT_EQ(d->fontWeights, std::vector<int>{0}) << "flags 0";
  EXPECT_NE(d->GetFont(0), nullptr);
  EXPECT_EQ(d->fonts.count, 1);
  EXPECT_EQ(log.Texts(), "");
}

// A failed Init does not undo the installation: the device stays current and owned, but gets no
// start-up font. Shutdown must still release and delete it, which the events at the end confirm.
TEST_F(Facade, AFailedInitLeavesTheDeviceCurrentWithoutAFont) {
  FacadeDevice* d = new FacadeDevice;
  d->initResult = false;
  EXPECT_FALSE(g_IFace.InitRender(d));
  EXPECT_EQ(g_RDevice.device, d) << "drawing calls still go to it";
  EXPECT_TRUE(d->Calls("CreateFont").empty());
  EXPECT_EQ(d->fonts.count, 0);
  EXPECT_EQ(log.Count("Init Render Driver failed!"), 1) << log.Texts();

  // Text with no font 0 draws nothing; the device is still released at shutdown.
  float pos[2] = {1, 2};
  g_IFace.DrawTextf(pos, "x");
  EXPECT_TRUE(d->Calls("Draw").empty());
  g_IFace.Shutdown();
  EXPECT_EQ(g_RDevice.device, nullptr);
  EXPECT_EQ(Joined(), "device released: packs 0, videos 0, sound driver gone, hooks 0; device deleted; ");
}

TEST_F(Facade, NoDeviceAtAllIsAFailureAndEveryDrawingCallIsHarmless) {
  EXPECT_FALSE(g_IFace.InitRender(nullptr));
  EXPECT_EQ(log.Count("Init Render Driver failed!"), 1);
  // The font file is a good one, so the -1 comes from the absence of a device and not from the
  // file.
  EXPECT_EQ(g_IFace.InitFont(WriteFile("one.fon", OneGlyphFont()).c_str(), nullptr), -1);
  EXPECT_EQ(g_IFace.CreateFont(kFace, 12, 0), -1);
  // From here on nothing is asserted; the calls pass by returning without a device to draw on.
  g_IFace.Begin2D();
  float pos[2] = {1, 2};
  g_IFace.DrawTextf(pos, "%d", 5);
  g_IFace.DrawTextXY(1, 2, "%s", "text");
  g_IFace.Shutdown();
}

TEST_F(Facade, ASecondDeviceReplacesTheFirstWhichIsReleasedAndDeleted) {
  Install();
  FacadeDevice* second = new FacadeDevice;
  // Emptied after both devices exist, so what follows is the work of the second InitRender alone.
  g_events.clear();
  g_IFace.InitRender(second);
  EXPECT_EQ(g_RDevice.device, second);
  EXPECT_EQ(Joined(), "device released: packs 0, videos 0, sound driver gone, hooks 0; device deleted; ");
}

TEST_F(Facade, InitSoundKeepsAWorkingDriverAndDeletesAFailingOne) {
  ScriptedDriver* good = new ScriptedDriver;
  EXPECT_TRUE(g_IFace.InitSound(good));
  // In the order of Init's parameters: level 1, 2 channels, 44100 samples a second, 16 bits.
  EXPECT_EQ(good->initArgs, "main 1 2 44100 16");
  EXPECT_EQ(g_IFace.sound.driver, good);
  EXPECT_EQ(log.Texts(), "");
  // Deletes the good driver now; the events are emptied further down, so its deletion is not
  // mistaken for that of the failing one.
  g_IFace.sound.Clear();

  ScriptedDriver* bad = new ScriptedDriver;
  bad->initResult = false;
  g_events.clear();
  EXPECT_FALSE(g_IFace.InitSound(bad));
  EXPECT_EQ(Joined(), "sound driver deleted; ") << "not kept means deleted";
  EXPECT_EQ(g_IFace.sound.driver, nullptr);
  EXPECT_EQ(log.Count("Init Sound Driver failed!"), 1) << log.Texts();
  // A consistent format, so it cannot be the cause of the refusal: 2 channels of 2 bytes make a
  // block of 4, and 44100 x 4 = 176400 bytes a second.
  WAVEFORMATEX format{1, 2, 44100, 176400, 4, 16, 0};
  EXPECT_EQ(g_IFace.sound.CreateStream(&format, 176400, 0), -1) << "no sound without a driver";

  EXPECT_FALSE(g_IFace.InitSound(nullptr));
  EXPECT_EQ(log.Count("Init Sound Driver failed!"), 2);
}

TEST_F(Facade, InitFontAddsAFileFontOrLogsAndLeavesTheFontsAsTheyWere) {
  FacadeDevice* d = Install();
  ASSERT_EQ(d->fonts.count, 1) << "the start-up font";
  ktFontBase* startup = d->fonts[0];
  // Each file fails at a different point. The first four letters of the text file read as a count
  // of 0x6C6C6568, far more records than follow, and the cut one ends at byte 200 of 1044, inside
  // the table of advances.
  struct Case {
    const char* why;
    std::string name;
  } failing[] = {
      {"missing", dir + "/absent.fon"},
      {"not a font", WriteFile("text.fon", "hello, not a font")},
      {"truncated", WriteFile("cut.fon", OneGlyphFont().substr(0, 200))},
      {"empty", WriteFile("empty.fon", "")},
  };
  for (const Case& c : failing) {
    log.Clear();
    EXPECT_EQ(g_IFace.InitFont(c.name.c_str(), nullptr), -1) << c.why;
    EXPECT_EQ(log.Count("Init Font " + c.name + " failed!"), 1) << c.why << ":\n" << log.Texts();
    EXPECT_EQ(d->fonts.count, 1) << c.why;
    // Comparing the pointer as well as the count shows that the start-up font was not swapped for
    // another one.
    EXPECT_EQ(d->fonts[0], startup) << c.why;
  }

  log.Clear();
  d->ClearFonts();
  EXPECT_EQ(g_IFace.InitFont(WriteFile("one.fon", OneGlyphFont()).c_str(), nullptr), 0)
      << "after ClearFonts the file font is font 0";
  EXPECT_EQ(d->GetFont(0)->device, d);
  EXPECT_EQ(log.Texts(), "");
}

TEST_F(Facade, CreateFontPassesSizeFaceAndFlagsInTheDevicesOrder) {
  FacadeDevice* d = Install();
  // The facade takes the face first and the device takes the size first. The result is 1 because
  // the start-up font already holds index 0.
  EXPECT_EQ(g_IFace.CreateFont("Face", 16, 700), 1);
  EXPECT_EQ(d->calls, std::vector<std::string>{"CreateFont 16 Face"});
  EXPECT_EQ(d->fontWeights.back(), 700) << "the flags reach the device as its third argument";
  RecordingDevice* none = new RecordingDevice;  // makes no font
  // This deletes the first device, so d must not be used after this line.
  g_IFace.InitRender(none);
  EXPECT_EQ(g_IFace.CreateFont("Face", 16, 0), -1);
}

// The projection spans the client size less one, 639 x 479 for 640 x 480. A width of 1 would give
// 0 and a height of 0 would give -1; both are raised to 1. The size is read at the time of the
// call, so a changed window needs a new Begin2D.
TEST_F(Facade, Begin2DSetsScreenSpaceFromTheClientSize) {
  FacadeDevice* d = Install();
  struct Case {
    int w, h;
    const char* ortho;
  } cases[] = {
      {640, 480, "SetOrtho2D 639 479 0 1"},
      {1, 0, "SetOrtho2D 1 1 0 1"},  // never a projection over zero units
  };
  for (const Case& c : cases) {
    d->calls.clear();
    g_IFace.app.width = c.w, g_IFace.app.height = c.h;
    g_IFace.Begin2D();
    EXPECT_EQ(d->calls, (std::vector<std::string>{c.ortho, "SetDepthTest 0", "SetBlend 5 6",
                                                  "EnableLighting 0", "SetCull 1"}))
        << c.w << " x " << c.h;
  }
}

// Rounding down would put -0.7 at -1 and -3.5 at -4; truncation gives 0 and -3. Coordinates beyond
// an int are held at its limits, since a plain cast of 1e20 is undefined in C++. At that size the
// 16 pixels of the cell vanish in the printed digits, so both edges read alike.
TEST_F(Facade, TextPositionsAreTruncatedTowardZero) {
  FacadeDevice* d = Install();
  d->ClearFonts();
  ASSERT_EQ(g_IFace.InitFont(WriteFile("one.fon", OneGlyphFont()).c_str(), nullptr), 0);
  struct Case {
    float x, y;
    const char* rect;  // where the 16 x 16 cell of 'A' is drawn
  } cases[] = {
      {10.9f, 20.2f, "DrawRect 10 20 26 36"},
      {-0.7f, 5.99f, "DrawRect 0 5 16 21"},
      {-3.5f, 0.0f, "DrawRect -3 0 13 16"},
      {1e20f, -1e20f, "DrawRect 2.14748e+09 -2.14748e+09 2.14748e+09 -2.14748e+09"},
  };
  for (const Case& c : cases) {
    d->calls.clear();
    float pos[2] = {c.x, c.y};
    g_IFace.DrawTextf(pos, "%c", 'A');
    auto rects = d->Calls("DrawRect");
    ASSERT_EQ(rects.size(), 1u) << c.x << ", " << c.y;
    EXPECT_EQ(rects[0], c.rect) << "(" << c.x << ", " << c.y << ")";
  }
  d->calls.clear();
  g_IFace.DrawTextXY(-4, 7, "%s%d", "A", 1);
  EXPECT_EQ(std::string(g_TextBuffer), "A1");
  // The first rectangle belongs to 'A', with its right edge at -4 + 16 = 12. The digit after it
  // has no glyph in this font.
  EXPECT_EQ(d->Calls("DrawRect")[0], "DrawRect -4 7 12 23");
}

// Both the buffer and the drawing are checked: 5000 characters go in, 4095 remain before the
// terminating zero, and each of those draws one rectangle.
TEST_F(Facade, LongTextIsCutAt4095Characters) {
  FacadeDevice* d = Install();
  d->ClearFonts();
  ASSERT_EQ(g_IFace.InitFont(WriteFile("one.fon", OneGlyphFont()).c_str(), nullptr), 0);
  std::string many(5000, 'A');
  d->calls.clear();
  float pos[2] = {0, 0};
  g_IFace.DrawTextf(pos, "%s", many.c_str());
  EXPECT_EQ(strlen(g_TextBuffer), 4095u);
  EXPECT_EQ(d->Calls("DrawRect").size(), 4095u);
}

TEST_F(Facade, ShutdownGoesInOrderAndASecondOneFindsNothingToDo) {
  // Everything the facade holds: a pack, a video with its hook, a search path, a sound driver,
  // the device, a handler, and the particle layer's step.
  CoInitialize(nullptr);
  // With the fake factory in place the three bytes "ID3" are enough of a song, as nothing has to
  // decode them.
  ktdshow::SetGraphFactory(fakegraph::MakeFake);
  std::string song = dir + "/song.mp3";
  ASSERT_TRUE(playback::WriteText(song.c_str(), "ID3"));
  ASSERT_TRUE(g_IFace.PlayVideo(song.c_str(), false, 0));
  RegisterPack(4321, BuildPack({{"note.txt", "packed"}}));
  ASSERT_TRUE(g_IFace.LoadPack(4321, nullptr));
  ASSERT_EQ(g_IFace.packs.count, 1);
  Install();
  ASSERT_TRUE(g_IFace.InitSound(new ScriptedDriver));
  g_IFace.path.AddDirectory((dir + "/").c_str());
  g_MsgMgr.idle.AddUnique([] {});
  // Reads the globals when the particles are emptied. The expected text shows this to be the last
  // step: by then the device pointer is null and the idle handlers and search path are empty.
  g_ClearParticlesHook = [] {
    g_events.push_back(std::string("particles emptied: device ") +
                       (g_RDevice.device ? "set" : "gone") + ", idle handlers " +
                       std::to_string(g_MsgMgr.idle.count) + ", path " +
                       std::to_string(g_IFace.path.directories.count));
  };
  // Notes the hook count while the video's graph goes away; 0 means its message hook was removed
  // first, so no message can reach a video that is half gone.
  fakegraph::g_goneNote = [] {
    g_events.push_back("video gone: hooks " + std::to_string(g_MsgMgr.hooks.count));
    return std::string();
  };
  g_events.clear();
  g_IFace.Shutdown();
  fakegraph::g_goneNote = nullptr;
  // The order is the contract here. Videos go before the sound driver, and the driver, packs and
  // hooks before the device, as the counts inside the device's event show.
  EXPECT_EQ(Joined(),
            "video gone: hooks 0; "
            "sound driver deleted; "
            "device released: packs 0, videos 0, sound driver gone, hooks 0; "
            "device deleted; "
            "particles emptied: device gone, idle handlers 0, path 0; ");
  EXPECT_EQ(g_RDevice.device, nullptr);

  g_events.clear();
  // The particle hook is still installed, so the empty event list also shows that a repeated
  // shutdown does not call it again.
  g_IFace.Shutdown();
  EXPECT_EQ(Joined(), "") << "a second shutdown does nothing";
  ktdshow::SetGraphFactory(nullptr);
  CoUninitialize();
}

}  // namespace
