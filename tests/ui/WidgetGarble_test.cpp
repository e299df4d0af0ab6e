// Scroll bars, edit boxes, consoles, memos, lists, forms and the crop block from scripts (and
// memo text files) cut short at every byte and garbled at random: each loads what it can, then
// is typed into, clicked, ticked, scrolled, cloned, saved and cleared without a crash, a hang or
// a read out of bounds (this label also runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/win32/clipboard.h"
#include "platform/win32/messages.h"
#include "tests/support/MemoryFiles.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ScriptGarble.h"
#include "tests/ui/UITestKit.h"
#include "tests/ui/WidgetFixture.h"
#include "ui/ktUIConsole.h"
#include "ui/ktUIEdit.h"
#include "ui/ktUIList.h"
#include "ui/ktUIMemo.h"

namespace {

// Drives the widgets through one path, Run, which stores the memo text as m.txt, loads the script
// into the fixture's manager, then looks widgets up by name and works them directly and by window
// messages. Run asserts nothing about what was loaded: the cut and garbled tests pass by getting
// through it. A widget lost to the damage is skipped, and the manager is cleared at the end
// because the next Run uses the same one. The last test loads the undamaged script and does check
// names and contents, so the damaged runs start from a script known to reach the widgets.
const char kScript[] =
    "Object ScrollW\n{\nName SW\nRectWH 0 0 120 16\nMax 50\nMin 60\nValue 7\nChangeValue 2\n"
    "Param Arrow1\n{\nStyle Flat\n}\nParam Bar\n{\nBevel Lower\n}\n}\n"
    "Object ScrollH\n{\nName SH\nRectWH 0 20 16 33\nMax -1e39\nValue 1e39\nParam Arrow2\n{\nWidth 3\n}\n}\n"
    "Object Edit\n{\nName E\nRectWH 0 60 200 20\nMaxLength 6\nPWChar *\nAutoHeight true\nIsTab 1\n"
    "Text \xA4\xA4" "ab\xA4\n}\n"
    "Object Console\n{\nName C\nRectWH 210 0 120 90\nMaxLine 3\nParam ScrollH\n{\nChangeValue 1\n}\n"
    "Param Command\n{\nMaxLength 4\n}\n}\n"
    "Object Memo\n{\nName M\nRectWH 0 100 120 60\nLine RGB(255,0,0) one two\nText 1 x\nFile m.txt\n"
    "LineColor 0 RGB(1,2,3)\nLineColor[4] 1 1 2 3 4\nAutoScroll 1\nReplaceIcon zz a.png 8 8\n"
    "Param ScrollH\n{\nMax 3\n}\n}\n"
    "Object List\n{\nName L\nRectWH 130 100 100 50\nParam ScrollH\n{\nValue 3\n}\nParam ScrollW\n{\nVisible 1\n}\n"
    "Object Panel\n{\nName LP\nRectWH 0 0 10 20\n}\n}\n"
    "Object Form\n{\nName F\nRectWH 240 100 100 60\nIcon a.png\nCaption \"A form\nParam Icon\n{\nWidth 4\n}\n"
    "Param Caption\n{\nHeight 20\n}\nParam Close\n{\nStyle Border\n}\nObject Edit\n{\nName FE\n}\n}\n"
    "Clone F\n{\nName F2\n}\nClone L\n{\nName L2\n}\nClone C\n{\nName C2\n}\nClone M\n{\nName M2\n}\n"
    "CropImage\n{\nAnchor 1\nSpeed x\nName\nImage a.png\nImage\nWhat\n}\n";

// Mixes CR LF and bare LF endings, a whole double-byte character, an empty line and a lone lead
// byte right before a line feed.
const char kMemoFile[] = "first\r\nsecond \xA4\xA4 zz\n\n\xA4\nlast";

// Refuses the text it is handed, so a copy or cut meets a clipboard that fails.
bool NoClipboard(const std::string&) { return false; }
// Offers UTF-8 text whose characters take three, one, two and one bytes; the two-byte one is the
// control character U+0080.
bool Board(std::string* utf8) {
  *utf8 = "\xE4\xB8\xAD" "x\xC2\x80y";
  return true;
}
// Replaces the system clipboard, so the result doesn't depend on what the machine running the test
// has on it.
const ktwin32::ClipboardBackend kBoard = {NoClipboard, Board};
bool Yes() { return true; }
void Point(int, int) {}
const ktwin32::ImeBackend kIme = {Yes, Yes, Point};

class WidgetGarble : public WidgetTest {
 protected:
  MemoryFiles files;
  ScratchDir scratch_;
  // The base SetUp must come first: it makes the manager whose cache receives a.png, the picture
  // the script's icon and crop lines name.
  void SetUp() override {
    WidgetTest::SetUp();
    ktwin32::SetClipboardBackend(&kBoard);
    ktwin32::SetImeBackend(&kIme);
    AddImage(mgr, "a.png", 1, 1, {0xFFFFFFFF});
    ASSERT_TRUE(scratch_.Ok());  // whatever a garbled crop block writes lands there
  }
  void TearDown() override {
    ktwin32::SetClipboardBackend(nullptr);
    ktwin32::SetImeBackend(nullptr);
    WidgetTest::TearDown();
  }
  // Each lookup below may give null, because damage can remove a name or put it on another type;
  // dynamic_cast turns both cases into a skipped block.
  void Run(const std::string& script, const std::string& memo) {
    files.files["m.txt"] = memo;
    std::string text = script;  // the reader splits it in place
    ktReader r(text.data());
    r.name = "w.ui";
    mgr->LoadScript(&r);
    if (auto* e = dynamic_cast<ktUIEdit*>(mgr->FindByName("E"))) {
      // Focus is set by flag, without a click, so the typing doesn't depend on where a damaged
      // script placed the box.
      e->flags |= kUIFocused;
      // Three lead bytes in a row make one whole character and leave a lone lead, with a control
      // code arriving where its trail byte belongs. The list also ends on a lone lead, so the keys
      // below arrive after half a character.
      for (WPARAM c : {WPARAM('a'), WPARAM(0xA4), WPARAM(0xA4), WPARAM(0xA4), WPARAM(1), WPARAM(22), WPARAM(3),
                       WPARAM(24), WPARAM(8), WPARAM(9), WPARAM(13), WPARAM(0xA4)})
        mgr->OnMessage(nullptr, WM_CHAR, c, 0);
      for (WPARAM k : {WPARAM(VK_LEFT), WPARAM(VK_RIGHT), WPARAM(VK_END), WPARAM(VK_DELETE), WPARAM(VK_HOME)})
        mgr->OnMessage(nullptr, WM_KEYDOWN, k, 0);
    }
    if (auto* c = dynamic_cast<ktUIConsole*>(mgr->FindByName("C"))) {
      // Five lines go to a console whose undamaged script sets MaxLine 3; the odd ones are empty.
      for (int i = 0; i < 5; ++i) c->AddLine(i % 2 ? "" : "a long line that wraps \xA4", nullptr, 3);
      c->Command->SetText("cmd");
      c->ExecuteCommand(nullptr);
    }
    if (auto* l = dynamic_cast<ktUIList*>(mgr->FindByName("L"))) {
      for (int i = 0; i < 4; ++i) {
        ktUIPanel* p = new ktUIPanel(mgr);
        p->SetRectWH(0, 0, 10, 20);
        l->AddItem(p);
      }
      // Index 9 lies beyond the four panels added here and the script's own LP.
      l->SetTopIndex(9);
      l->RemoveAt(0);
    }
    if (auto* m = dynamic_cast<ktUIMemo*>(mgr->FindByName("M"))) {
      // The line holds zz, the key of the script's ReplaceIcon, and ends in half a character.
      m->AddLine("zz \xA4");
      m->DeleteLine(1);
    }
    // With the undamaged rectangles the nine points fall on the scroll bar SH, the edit box, memo,
    // console, list and form, and (140, 25) on none of them.
    for (int x : {5, 140, 260}) {
      for (int y : {25, 65, 125}) {
        mgr->OnMessage(nullptr, WM_MOUSEMOVE, 0, XY(x, y));
        mgr->OnMessage(nullptr, WM_LBUTTONDOWN, 0, XY(x, y));
        // Moving with the button held makes this a drag of 7 right and 9 down; the release follows
        // at the new point, before the double click at the old one.
        mgr->OnMessage(nullptr, WM_MOUSEMOVE, MK_LBUTTON, XY(x + 7, y + 9));
        mgr->OnMessage(nullptr, WM_LBUTTONUP, 0, XY(x + 7, y + 9));
        mgr->OnMessage(nullptr, WM_LBUTTONDBLCLK, 0, XY(x, y));
        mgr->OnMessage(nullptr, WM_LBUTTONUP, 0, XY(x, y));
      }
      mgr->OnMessage(nullptr, WM_TIMER, kUITimerId, 0);
    }
    if (ktUIWin* root = mgr->GetRoot()) {
      root->Draw();
      FILE* f = tmpfile();
      if (f) {
        mgr->Save(f);
        fclose(f);
      }
    }
    mgr->Clear();
    // The recorded calls would otherwise pile up over all the runs.
    font.dev.calls.clear();
  }
};

TEST_F(WidgetGarble, ScriptsAndFilesCutShortAtEveryByte) {
  const std::string script = kScript, memo = kMemoFile;
  // The bound is inclusive, so the empty and the whole script both run. Script and memo are cut in
  // separate loops, which adds the run counts instead of multiplying them.
  for (size_t n = 0; n <= script.size(); n += 1) Run(script.substr(0, n), memo);
  for (size_t n = 0; n <= memo.size(); ++n) Run(script, memo.substr(0, n));
}

TEST_F(WidgetGarble, ScriptsAndFilesGarbledAtRandom) {
  // A fixed seed, so that a failure isn't lost with the next start.
  Random r{0xED17B0C5u};
  for (int i = 0; i < 300; ++i) Run(Garble(kScript, &r), Garble(kMemoFile, &r));
}

// The uncut script reaches every widget and keyword the cut and garbled ones are fed to.
TEST_F(WidgetGarble, TheWholeScriptLoads) {
  // Has to be in place before the load, since the script's File line names it.
  files.files["m.txt"] = kMemoFile;
  std::string text = kScript;  // the reader splits it in place
  ktReader r(text.data());
  r.name = "w.ui";
  mgr->LoadScript(&r);
  for (const char* name : {"SW", "SH", "E", "C", "M", "L", "LP", "F", "FE", "F2", "L2", "C2", "M2"})
    EXPECT_NE(mgr->FindByName(name), nullptr) << name;
  auto* m = dynamic_cast<ktUIMemo*>(mgr->FindByName("M"));
  ASSERT_NE(m, nullptr);
  // Two lines come from the script, and five from the file: first, second, the empty one, the lone
  // lead byte and last.
  EXPECT_EQ(m->GetCount(), 2 + 5);
  auto* e = dynamic_cast<ktUIEdit*>(mgr->FindByName("E"));
  ASSERT_NE(e, nullptr);
  // The script's text is 5 bytes, under its MaxLength of 6, so the lead byte is not lost to the
  // limit. The literal is split because a and b would otherwise be read as digits of the hex
  // escape.
  EXPECT_EQ(std::string(e->GetText()), "\xA4\xA4" "ab") << "cut before the lone lead";
}

}  // namespace
