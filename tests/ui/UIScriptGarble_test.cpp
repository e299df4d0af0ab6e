// Every script reader of the UI (window blocks, the top level, track groups and track files,
// event and rectangle blocks) fed scripts cut short at every byte and garbled at random: each
// loads what it can, then the tree is animated, clicked, saved and cleared, without a crash, a
// hang or a read out of bounds (this label also runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "render/ktRDevice.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/MemoryFiles.h"
#include "tests/support/ScriptGarble.h"
#include "tests/ui/UITestWin.h"
#include "ui/ktUIMgr.h"

namespace {

const char kScript[] =
    "// a skin\nDefaultBorderWidth 0\nDefaultTextSpace 1 2\nPackImageSize 256\n"
    "LoadImage a.png\nLoadPackImage list.txt\nShader s.shd x\nLoadTrack t.trk\n"
    "Object T\n{\nName Menu\nRectWH 1 2 3 4\n}\n"
    "Object T\n{\nName Bar\nHeight 20\nAlign Top\nHint a b\nPopup Menu\nNotify 0\n"
    "Focus 1\nDrag 1\nAutosize 1\nResize 1\nVisible 1\nFlipW\nFlipH\nAlpha 0.5\nRotate 9\n"
    "Anchor 0 1\nScale 2 2\nParticle 1 2 p.prt\nSoundEnter e.wav\nSoundLeave l.wav\n"
    "Shader s.shd\nObject T\n{\nName Kid\nRect 1 2 3 4\nBorderWidth 2\nTop 1\nLeft 2\n"
    "Width 3\nHeight 4\n}\nClone Kid\n{\nName Kid2\n}\nParam Kid\n{\nLeft 5\n}\n"
    "Object[2] T\n{\nName B\n+X 5\n+Y 1\n}\n}\n"
    "Clone Bar\n{\nName Bar2\n}\nParam Kid2\n{\nTop 3\n}\nObject[3] T\n{\nName C\n+Left 1\n"
    "+Top 2\n}\n"
    "TrackGroup\n{\nName G\nTrack Bar\n{\nSetPos 0 1 2 3\nSetRect 1 1 2 3 4\nSetWidth 2 5\n"
    "SetHeight 2 6\nMove 0 9 1 2 3\nMoveLerp 0 9 1 2 1\nSetScale 0 1 1 1\nScale 0 9 2 2 2\n"
    "ScaleLerp 0 9 1 1 2\nImage 3 a.png\nSetAlpha 0 1\nAlpha 0 9 0\nAlphaLerp 0 9 1 2\n"
    "Hide 4\nShow 5\nFlipW 0\nFlipH 0\nSetRotate 0 1 2 3\nRotate 0 9 4 5 6\nRotateLerp 0 9 1 2\n"
    "SetColor 0 RGB(1,2,3)\nColor 0 9 RGBA(4,5,6,7)\nColorLerp 0 9 RGB(8,9,10) 2\n}\n"
    "Track Nobody\n{\nName N\nObject Kid\nHide 1\n}\n}\n"
    "PlayTrack G -1\nPlayTrack H 2\nPlayMusic m.mp3 1 50\nLoadFont\nCreateFont\n"
    "CropImage\n{\nAnything\n}\n"
    "OnClick Bar\n{\nPlayTrack G 1\nStopTrack G\nPlaySound e.wav\nPlayMusic m.mp3 5\n"
    "StopMusic m.mp3\n}\nOnMouseEnter Menu\n{\nPlayTrack H 1\n}\n"
    "EventRect R\n{\nName R\nRectWH 0 0 50 50\n}\nOnDBClick R\n{\nPlayTrack G 3\n}\n";

const char kTrackFile[] =
    "TrackGroup\n{\nName H\nTrack Menu\n{\nMove 0 3 9 9 9\nImage 1 b.png\n}\n}\nJunk\n"
    "TrackGroup\n{\nTrack C[1]\n{\nAlpha 0 2 0\n}\n}\n";

class UIGarbled : public UIScriptTest {
 protected:
  void SetUp() override {
    UIScriptTest::SetUp();
    g_RDevice.device = &dev;
    files.files["a.png"] = "IMG";
    files.files["list.txt"] = "Image a.png\nSubImage one 0 0 1 1\n";
    files.files["s.shd"] = "Shader a.png\n{\n{\nMap a.png\n}\n}\n";
  }
  void TearDown() override { g_RDevice.device = nullptr; }

  // One script (and the track file it names) loaded, then used every way the UI uses it.
  void Run(const std::string& script, const std::string& tracks) {
    files.files["skin.ui"] = script;
    files.files["t.trk"] = tracks;
    ktUIMgr m;
    struct Music {
      void On(ktUIWin*) {}
    } music;
    m.MusicCall.Bind<Music, &Music::On>(&music);
    LoadUI("skin.ui", &m);
    for (int i = 0; i < 8; ++i) m.Update(0.1f);
    m.OnMessage(nullptr, WM_MOUSEMOVE, 0, 10 | (10 << 16));
    m.OnMessage(nullptr, WM_LBUTTONDOWN, 0, 10 | (10 << 16));
    m.OnMessage(nullptr, WM_LBUTTONDBLCLK, 0, 10 | (10 << 16));
    m.OnMessage(nullptr, WM_MOUSEMOVE, 0, 600 | (400 << 16));
    for (const char* name : {"Bar", "Menu", "R"}) {
      if (ktUIWin* w = m.FindByName(name)) w->OnClick();
      m.events.Fire(name, 2);
    }
    FILE* f = tmpfile();
    m.Save(f);
    fclose(f);
    m.RebindAllTracks();
    m.DeleteTrack("G");
    m.Clear();
    dev.calls.clear();
  }
  RecordingDevice dev;
  MemoryFiles files;
};

TEST_F(UIGarbled, ScriptsCutShortAtEveryByte) {
  const std::string script = kScript, tracks = kTrackFile;
  for (size_t n = 0; n <= script.size(); ++n) Run(script.substr(0, n), tracks);
  for (size_t n = 0; n <= tracks.size(); ++n) Run(script, tracks.substr(0, n));
}

TEST_F(UIGarbled, ScriptsGarbledAtRandom) {
  Random r{0x51C0FFEEu};
  for (int i = 0; i < 400; ++i) Run(Garble(kScript, &r), Garble(kTrackFile, &r));
}

}  // namespace

namespace {

// The uncut script reaches every reader the cut and garbled ones are fed to.
TEST_F(UIGarbled, TheWholeScriptLoads) {
  files.files["skin.ui"] = kScript;
  files.files["t.trk"] = kTrackFile;
  ktUIMgr m;
  EXPECT_TRUE(LoadUI("skin.ui", &m));
  for (const char* name : {"Menu", "Bar", "Kid", "Kid2", "B[1]", "Bar2", "C[2]"})
    EXPECT_NE(m.FindByName(name), nullptr) << name;
  EXPECT_EQ(m.FindByName("Kid")->rect.left, 5) << "Param reached it";
  EXPECT_EQ(m.tracks.groups.count, 3);
  EXPECT_EQ(m.tracks.playing.count, 2);
  EXPECT_EQ(m.events.events.count, 3);
  EXPECT_EQ(m.events.rects.count, 1);
  EXPECT_EQ(m.shaderFiles.count, 1);
  EXPECT_NE(m.shaders.Find("a.png"), nullptr);
  EXPECT_EQ(log.Texts(), "LoadUI(skin.ui)\na.png:can't read image!\nUICrop Command unknown:Anything\n")
      << "the one bad file, and the crop block's one unknown word";
}

}  // namespace

namespace {

// Scripts that would build without end: blocks nested beyond any skin, copies of copies. Each
// stops at its limit with a log line, in bounded time and stack.
TEST_F(UIGarbled, RunawayScriptsStopAtTheirLimits) {
  struct Row {
    const char* why;
    std::string script;
    const char* line;  // logged once the limit is met
  };
  std::string nested, params = "Object T\n{\nName A\n";
  for (int i = 0; i < 300; ++i) nested += "Object T\n{\n";
  for (int i = 0; i < 20000; ++i) params += "Param A\n{\n";
  const Row rows[] = {
      {"blocks nested 300 deep", nested, "t.ui Line 401: UI blocks nested deeper than 200"},
      {"Param blocks nested 20000 deep, far beyond what the stack would take", params,
       "t.ui Line 404: UI blocks nested deeper than 200"},
      {"copies of copies: a hundred windows a hundred times over",
       "Object[100] T\n{\nObject[100] T\n}\n", "UI tree full: more than 4096 windows"},
      {"a count beyond any skin", "Object[5000] T\n", "UI Create Object[5000]:Object[5000] Failed"},
  };
  for (const Row& row : rows) {
    ktUIMgr m;
    std::string got = Load(m, row.script);
    EXPECT_NE(got.find(std::string(row.line) + "\n"), std::string::npos) << row.why;
    EXPECT_LE(m.GetRoot()->children.count, 4096) << row.why;
  }
}

}  // namespace
