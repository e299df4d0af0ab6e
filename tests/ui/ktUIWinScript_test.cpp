// The writer's bytes, the load-save round trip, and every keyword fed missing and oversized
// arguments (run under ASan and UBSan with the unit label).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/ktIFace.h"
#include "core/ktReader.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/UITestWin.h"
#include "ui/ktUIMgr.h"
#include "ui/ktUIScript.h"

namespace {

// Saves to a temporary file and returns its bytes unchanged. fread asks for one block of the full
// size, so anything but 1 means a short read; empty output skips the read, which could not return
// 1.
std::string Saved(ktUIMgr& mgr) {
  FILE* f = tmpfile();
  mgr.Save(f);
  std::string out;
  out.resize(static_cast<size_t>(ftell(f)));
  rewind(f);
  if (!out.empty() && fread(&out[0], out.size(), 1, f) != 1) out = "<read failed>";
  fclose(f);
  return out;
}

using UIScriptIO = UIScriptTest;

TEST_F(UIScriptIO, WriterBytes) {
  struct Row {
    const char* why;
    std::function<void(ktUIMgr&)> build;
    const char* bytes;
  };
  // Calls Init itself, so the Shader row, which does not use it, saves a manager without a Root.
  // The popup row calls it twice, and the expected bytes show that the first window survives the
  // second Init.
  auto add = [](ktUIMgr& m) {
    m.Init();
    ktUIWin* w = new ktUIWin(&m);
    m.AddWindow(w);
    return w;
  };
  const Row rows[] = {
      {"a plain window is four lines; the hint window is left out",
       [&](ktUIMgr& m) { add(m); }, "Object Win\r\n{\r\n\tRectWH 0 0 0 0\r\n}\r\n"},
      {"Shader lines first, in order", [&](ktUIMgr& m) {
         m.shaderFiles.Add(KTSTR("a.shd"));
         m.shaderFiles.Add(KTSTR("b.shd"));
       },
       "Shader a.shd\r\nShader b.shd\r\n"},
      {"an align is written by its first name", [&](ktUIMgr& m) { add(m)->align = 4; },
       "Object Win\r\n{\r\n\tRectWH 0 0 0 0\r\n\tAlign Bottom\r\n}\r\n"},
      {"an align code without a name", [&](ktUIMgr& m) { add(m)->align = 9; },
       "Object Win\r\n{\r\n\tRectWH 0 0 0 0\r\n\tAlign (null)\r\n}\r\n"},
      {"numbers beyond int saturate", [&](ktUIMgr& m) { add(m)->SetRectWH(1e10f, -1e10f, 5, 5); },
       "Object Win\r\n{\r\n\tRectWH 2147483647 -2147483648 5 5\r\n}\r\n"},
      {"name, hint and popup; children inside the braces, not indented",
       [&](ktUIMgr& m) {
         ktUIWin* p = add(m);
         p->name = "Menu";
         ktUIWin* w = add(m);
         w->name = "Top Panel";
         // Two spaces, to show that the text after the keyword is written as it stands.
         w->hint = "say  hi";
         w->popup = p;
         // The child's block comes out before the parent's closing brace, so the expected text
         // ends in two braces.
         w->AddChild(new ktUIWin(&m));
       },
       "Object Win\r\n{\r\n\tRectWH 0 0 0 0\r\n\tName Menu\r\n}\r\n"
       "Object Win\r\n{\r\n\tRectWH 0 0 0 0\r\n\tName Top Panel\r\n\tHint say  hi\r\n"
       "\tPopup Menu\r\n"
       "Object Win\r\n{\r\n\tRectWH 0 0 0 0\r\n}\r\n}\r\n"},
  };
  for (const Row& row : rows) {
    ktUIMgr mgr;
    row.build(mgr);
    EXPECT_EQ(Saved(mgr), row.bytes) << row.why;
  }
  {
    ktUIMgr mgr;
    // Fractions are cut towards zero: 10.7 becomes 10 and -0.5 becomes 0, not -1.
    Load(mgr, "Object T\n{\nBorderWidth 0\nRectWH 10.7 -0.5 20.9 3\n}\n");
    EXPECT_EQ(Saved(mgr),
              "Object T\r\n{\r\n\tBorderWidth 0\r\n\tRectWH 10 0 20 3\r\n}\r\n");
  }
  // Numbers beyond the float range read as infinities and are written saturated; the width,
  // (w + x) - x, is then not a number and is written 0.
  ktUIMgr huge;
  Load(huge, "Object T\n{\nRectWH 1e300 -1e300 1e39 0\n}\n");
  EXPECT_EQ(Saved(huge), "Object T\r\n{\r\n\tRectWH 2147483647 -2147483648 0 0\r\n}\r\n");
  ktUIMgr bare;
  bare.shaderFiles.Add(KTSTR("only.shd"));
  EXPECT_EQ(Saved(bare), "Shader only.shd\r\n") << "without Root only the Shader lines";
}

TEST_F(UIScriptIO, SavingAndLoadingAgainGivesTheSameBytes) {
  // Object[2] makes two windows from one block, one of which is saved as Btn[1]. Menu is defined
  // before Bar names it as its popup.
  const char* script =
      "Object T\n{\nName Menu\nRectWH 300 10 50 60\n}\n"
      "Object T\n{\nName Bar\nHeight 30\nAlign Top\nBorderWidth 3\nHint a hint\nPopup Menu\n"
      "Object T\n{\nName Kid\nRectWH 1 2 3 4\nAlign Right\n}\n"
      "Object T\n{\nName Fill\nAlign Client\n}\n}\n"
      "Object[2] T\n{\nName Btn\nRectWH 5 100 10 10\n+Y 12\n}\n";
  ktUIMgr first;
  EXPECT_EQ(Load(first, script), "");
  std::string once = Saved(first);
  ktUIMgr second;
  EXPECT_EQ(Load(second, once), "");
  // Compared with the first save and not with the script, since the writer has its own line ends,
  // order and RectWH form.
  EXPECT_EQ(Saved(second), once);
  // Equal bytes would also result if both saves dropped the same line, so two lines that could get
  // lost are checked by themselves.
  EXPECT_NE(once.find("\tPopup Menu\r\n"), std::string::npos) << once;
  EXPECT_NE(once.find("\tName Btn[1]\r\n"), std::string::npos) << once;
}

// Each keyword alone, then with one 300-byte argument: no crash, no overrun, an error line
// exactly where a number or a name is missing, and the script goes on after it.
TEST_F(UIScriptIO, EveryKeywordWithMissingAndOversizedArguments) {
  struct Keyword {
    const char* line;     // what precedes the argument
    // False for flags such as Visible and for block openers such as TrackGroup, which are complete
    // when bare.
    bool aloneIsAnError;  // something it needs is missing
  };
  const Keyword window[] = {
      {"Rect", true},        {"RectWH", true},      {"BorderWidth", true},  {"Top", true},
      {"Left", true},        {"Width", true},       {"Height", true},       {"Align", true},
      {"Name", true},        {"Notify", false},     {"Focus", false},       {"Drag", false},
      {"Autosize", false},   {"Resize", false},     {"Hint", true},         {"Visible", false},
      {"Popup", true},       {"FlipW", false},      {"FlipH", false},       {"Alpha", true},
      {"Rotate", true},      {"Anchor", true},      {"Scale", true},        {"Particle", true},
      {"SoundEnter", true},  {"SoundLeave", true},  {"+Left", true},        {"+Top", true},
      {"+X", true},          {"+Y", true},          {"Object", true},       {"Object[2]", true},
      {"Clone", true},       {"Shader", true},      {"Param", true},
  };
  const Keyword top[] = {
      {"Object", true},         {"Param", true},          {"Object[2]", true},
      {"Clone", true},          {"Shader", true},         {"LoadImage", true},
      {"PackImageSize", true},  {"LoadPackImage", true},  {"DefaultBorderWidth", true},
      {"DefaultTextSpace", true}, {"LoadTrack", true},    {"PlayTrack", true},
      {"PlayMusic", true},
  };
  const Keyword blocks[] = {
      {"OnClick", true},  {"OnDBClick", true}, {"OnMouseEnter", true}, {"OnMouseLeave", true},
      {"EventRect", true}, {"TrackGroup", false}, {"CropImage", false},
  };
  const Keyword track[] = {
      {"SetPos", true},   {"SetRect", true},   {"SetWidth", true},   {"SetHeight", true},
      {"Move", true},     {"MoveLerp", true},  {"SetScale", true},   {"Scale", true},
      {"ScaleLerp", true}, {"Image", true},    {"SetAlpha", true},   {"Alpha", true},
      {"AlphaLerp", true}, {"Hide", true},     {"Show", true},       {"FlipW", true},
      {"FlipH", true},    {"SetRotate", true}, {"Rotate", true},     {"RotateLerp", true},
      {"SetColor", true}, {"Color", true},     {"ColorLerp", true},  {"Name", true},
      {"Object", true},
  };
  const Keyword action[] = {
      {"PlayTrack", true}, {"StopTrack", true}, {"PlaySound", true}, {"PlayMusic", true},
      {"StopMusic", true},
  };
  // Longer than the 259 bytes a name keeps, so a copy without a length check would overrun its
  // buffer and trip ASan.
  const std::string big(300, 'x');
  struct Shape {
    const Keyword* keywords;
    size_t count;
    std::string before, after;
    int line;  // of the keyword, or of the brace where a block reports it
  };
  const Shape shapes[] = {
      {window, sizeof window / sizeof *window, "Object T\n{\nName W\n", "\n}\n", 4},
      {top, sizeof top / sizeof *top, "", "\n", 1},
      {blocks, sizeof blocks / sizeof *blocks, "", "\n{\n}\n", 3},
      {track, sizeof track / sizeof *track, "TrackGroup\n{\nTrack W\n{\n", "\n}\n}\n", 5},
      {action, sizeof action / sizeof *action, "OnClick W\n{\n", "\n}\n", 3},
  };
  struct Music {
    int calls = 0;
    void On(ktUIWin*) { ++calls; }
  } music;
  for (const Shape& s : shapes) {
    for (size_t k = 0; k < s.count; ++k) {
      for (bool oversized : {false, true}) {
        const Keyword& kw = s.keywords[k];
        // Each script gets a new manager, so a name or track left by one keyword cannot hide the
        // failure of the next.
        ktUIMgr mgr;
        mgr.MusicCall.Bind<Music, &Music::On>(&music);
        // The trailing window Last is found only if the parser recovered from the bad line and
        // kept its braces in step.
        std::string script = s.before + kw.line + (oversized ? " " + big : "") + s.after +
                             "Object T\n{\nName Last\n}\n";
        std::string got = Load(mgr, script);
        const std::string where = std::string(kw.line) + (oversized ? " <300 bytes>" : "");
        // Actions report at the block's closing brace, the line after the keyword.
        const int line = s.keywords == action ? s.line + 1 : s.line;
        const std::string error = "t.ui Line " + std::to_string(line) + " Error!";
        // With an argument, whether 300 letters are an error depends on the keyword, so that pass
        // checks just that parsing goes on.
        if (!oversized) {
          EXPECT_EQ(got.find(error) != std::string::npos, kw.aloneIsAnError)
              << where << " logged:\n" << got;
        }
        EXPECT_NE(mgr.FindByName("Last"), nullptr) << where << ": the script went on";
      }
    }
  }
}

TEST_F(UIScriptIO, CopiedNamesAndNamedFieldsStopAt259Bytes) {
  const std::string big(300, 'n');
  ktUIMgr mgr;
  Load(mgr, "Object[2] T\n{\nName " + big + "\n}\nOnClick W\n{\nPlaySound " + big + "\n}\n");
  // Index 0 is the hint window, so the copies are at 1 and 2.
  ASSERT_EQ(mgr.GetRoot()->children.count, 3);
  EXPECT_EQ(std::string(mgr.GetRoot()->children[1]->name.text), big.substr(0, 259));
  // The round trip above shows a [1] suffix on a copy's name; here such a suffix falls beyond the
  // cut, so both copies end up with the same 259 bytes.
  EXPECT_EQ(std::string(mgr.GetRoot()->children[2]->name.text), big.substr(0, 259));
  ASSERT_EQ(mgr.events.events.count, 1);
  EXPECT_EQ(std::string(mgr.events.events[0]->actions[0].name), big.substr(0, 259));
  // Converting NaN to int is undefined in C++, so it needs a defined answer; this is the 0 written
  // for the huge width above.
  EXPECT_EQ(SaturateToInt(NAN), 0);
}

TEST_F(UIScriptIO, CountsBeyondTheLimitAreRefused) {
  ktUIMgr mgr;
  // The count has to be rejected before windows are made from it: 2000000000 would exhaust memory
  // and -3 is no count at all. Each refusal logs one line and parsing moves to the next.
  EXPECT_EQ(Load(mgr, "Object[2000000000] T\nObject[-3] T\n"),
            "UI Create Object[2000000000]:Object[2000000000] Failed\n"
            "UI Create Object[-3]:Object[-3] Failed\n");
  EXPECT_EQ(mgr.GetRoot()->children.count, 1) << "only the hint window";
}

}  // namespace
