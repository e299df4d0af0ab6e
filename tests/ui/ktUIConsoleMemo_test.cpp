// Consoles and memos: the ring, rows and the scroll range of the shared line view, the command
// line, memo lines from scripts and files, colours and icons, copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/messages.h"
#include "render/ktRDevice.h"
#include "tests/support/MemoryFiles.h"
#include "tests/ui/UITestKit.h"
#include "tests/ui/WidgetFixture.h"
#include "ui/ktUIConsole.h"
#include "ui/ktUIMemo.h"

namespace {

// Consoles and memos are fed by direct calls, script lines and typed characters, then judged by
// three things: the stored lines, the visible lines and the scroll bar's range. Both fixtures size
// their widget so that exactly three rows of 16 fit. A fourth row therefore gives a scroll maximum
// of 1. The clone checks at the end of two tests confirm that a copy points at its own child
// windows.
std::string Str(const char* s) { return s ? s : ""; }

// Joins the visible lines with commas. A null text prints as nothing but keeps its comma, so an
// empty line followed by "b" reads ",b". A line that is partly scrolled off still appears whole.
std::string Shown(const ktUILineView& v) {
  std::string s;
  for (int i = 0; i < v.visible.count; ++i) s += std::string(i ? "," : "") + (v.visible[i]->text.text.text ? v.visible[i]->text.text.text : "");
  return s;
}

class Console : public WidgetTest {
 protected:
  int commands = 0;
  std::string lastCommand;
  // The text has to be copied during the call, because the console empties its command line
  // afterwards.
  void Command(ktUIWin* w) {
    ++commands;
    lastCommand = Str(static_cast<ktUIConsole*>(w)->Command->GetText());
  }
  // Inner rect 100 x 68: the text area is 84 x 48 beside the bar and above the command line.
  ktUIConsole* MakeConsole() {
    ktUIConsole* c = Make<ktUIConsole>("Console");
    c->SetRectWH(0, 0, 102, 70);
    c->CommandCall.Bind<Console, &Console::Command>(this);
    return c;
  }
};

TEST_F(Console, RowsScrollAndTheRing) {
  ktUIConsole* c = MakeConsole();
  EXPECT_EQ(c->view.areaH, 48);
  EXPECT_EQ(c->view.areaW, 84);
  struct Row {
    std::vector<const char*> lines;
    // Counted rows minus the 3 that fit: four short lines give 4 - 3 = 1, and a line wrapped to 3
    // rows plus "b" gives the same.
    float max;
    std::string shown;
  };
  const Row rows[] = {
      {{"a", "b", "c"}, 0, "a,b,c"},
      {{"a", "b", "c", "d"}, 1, "b,c,d"},
      {{"a", "", "b"}, 1, ",b"},  // the empty line counts one row too many: "a" scrolls off
      {{"abcdefghijklmnopqrstuvwxyz", "b"}, 1, "abcdefghijklmnopqrstuvwxyz,b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown);
    // One console serves all rows, so each must start empty. The last row's long line stays in
    // place for the checks after the loop.
    c->Clear();
    for (const char* l : row.lines) c->AddLine(l, nullptr, 0);
    EXPECT_EQ(c->ScrollH->Max, row.max);
    EXPECT_EQ(c->ScrollH->Value, row.max) << "the end of the log is shown";
    EXPECT_EQ(Shown(c->view), row.shown);
  }
  // The long line wraps to 3 rows (10 letters each at most): scrolled by rows, its first row is
  // above the area.
  EXPECT_EQ(c->view.visible[0]->text.GetLineCount(), 3);
  // The inner top is 1 and one row of 16 is scrolled away, which puts the origin at -15. At value
  // 0 it returns to 1.
  EXPECT_EQ(c->view.visible[0]->text.origin[1], 1 - 16);
  c->ScrollH->SetValue(0);
  EXPECT_EQ(c->view.visible[0]->text.origin[1], 1);

  c->Clear();
  // The ring holds 24 lines, so the 25th drops "0" and index 0 becomes "1": the index follows age,
  // not the slot in the ring.
  for (int i = 0; i < 25; ++i) c->AddLine(std::to_string(i).c_str(), nullptr, 0);
  EXPECT_EQ(c->view.lines.count, 24);
  EXPECT_EQ(std::string(c->view.lines[0]->text.text.text), "1") << "line 25 replaced line 1";
  EXPECT_EQ(std::string(c->view.lines[23]->text.text.text), "24");

  ParseLine(c, "MaxLine 0");
  EXPECT_EQ(c->AddLine("x", nullptr, 0), nullptr);
  ParseLine(c, "MaxLine -3");
  // A negative count must end as an empty ring and not turn into a huge unsigned size.
  EXPECT_EQ(c->ring.size(), 0u);
  EXPECT_EQ(c->AddLine("x", nullptr, 0), nullptr);
}

TEST_F(Console, CommandLine) {
  ktUIConsole* c = MakeConsole();
  // Setting the bit directly lets the manager deliver characters here without a click.
  c->Command->flags |= kUIFocused;
  auto Type = [&](const std::string& s) {
    for (char ch : s) mgr->OnMessage(nullptr, WM_CHAR, WPARAM(uint8_t(ch)), 0);
  };
  Type("\r");
  EXPECT_EQ(commands, 0) << "an empty command does nothing";
  EXPECT_EQ(c->view.lines.count, 0);
  Type("help me\r");
  EXPECT_EQ(commands, 1);
  EXPECT_EQ(lastCommand, "help me") << "the command line still holds it during the call";
  EXPECT_EQ(std::string(c->view.lines[0]->text.text.text), "help me");
  EXPECT_EQ(Str(c->Command->GetText()), "");
  // The limit is 80 bytes, so the last 10 are dropped. The 80 that remain are the command
  // submitted by the next Enter.
  Type(std::string(90, 'x'));
  EXPECT_EQ(Str(c->Command->GetText()).size(), 80u);

  ParseLine(c, "MaxLine 0");
  Type("\r");
  EXPECT_EQ(commands, 2) << "an empty ring still hands the command on";
  EXPECT_EQ(Str(c->Command->GetText()), "");

  // An additional child shows where the clone puts its parts: the panel comes first, then the bar,
  // then the command line.
  ktUIPanel* extra = new ktUIPanel(mgr);
  c->AddChild(extra);
  ktUIWin* w = c->Clone();
  auto* copy = dynamic_cast<ktUIConsole*>(w);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->children.count, 3);
  EXPECT_EQ(copy->children[1], copy->ScrollH) << "a clone docks the bar before the command line";
  EXPECT_EQ(copy->children[2], copy->Command);
  EXPECT_EQ(copy->Command->maxLength, 80);
  delete w;
}

class Memo : public WidgetTest {
 protected:
  MemoryFiles files;
  // Inner rect 100 x 48: text area 84 x 48.
  ktUIMemo* MakeMemo() {
    ktUIMemo* m = Make<ktUIMemo>("Memo");
    m->SetRectWH(0, 0, 102, 50);
    return m;
  }
  static std::string LineText(ktUIMemo* m, int i) {
    const char* t = m->view.lines[i]->text.text.text;
    return t ? t : "";
  }
};

TEST_F(Memo, ScriptLinesFilesAndScrolling) {
  ktUIMemo* m = MakeMemo();
  // A line takes a single token as its text, so "words" is not kept.
  ParseLine(m, "Line RGB(255,0,0) two words");
  ASSERT_EQ(m->GetCount(), 1);
  EXPECT_EQ(LineText(m, 0), "two");
  EXPECT_EQ(m->view.lines[0]->text.nodes[0].colors[0], g_RDevice.MakeColor(255, 0, 0, 255));
  ParseLine(m, "LineColor 0 RGB(0,0,255)");
  EXPECT_EQ(m->view.lines[0]->text.nodes[0].colors[2], g_RDevice.MakeColor(0, 0, 255, 255));
  ParseLine(m, "LineColor 7 RGB(0,0,255)");  // no such line: nothing

  // Both "\r\n" and "\n" end a line, and the last line needs no ending. These are 4 lines, which
  // with "two" makes 5.
  files.files["notes.txt"] = "a\r\nb\n\nc";
  ParseLine(m, "File notes.txt");
  ASSERT_EQ(m->GetCount(), 5);
  EXPECT_EQ(LineText(m, 1), "a");
  EXPECT_EQ(LineText(m, 3), "");
  EXPECT_EQ(LineText(m, 4), "c");
  // 5 lines plus 1 for the empty one make 6 rows, less the 3 that fit.
  EXPECT_EQ(m->ScrollH->Max, 3) << "the empty line counts one more";
  EXPECT_EQ(m->ScrollH->Value, 0) << "a file never scrolls";
  EXPECT_EQ(Shown(m->view), "two,a,b");
  ParseLine(m, "File missing.txt");
  EXPECT_EQ(m->GetCount(), 5);

  m->AddLine("d");
  EXPECT_EQ(m->ScrollH->Value, 0) << "no AutoScroll";
  ParseLine(m, "AutoScroll true");
  m->AddLine("e");
  EXPECT_EQ(m->ScrollH->Value, m->ScrollH->Max);
  EXPECT_EQ(Shown(m->view), "c,d,e") << "rows as the console counts them";

  m->DeleteLine(0);
  // An index past the end is ignored, so only the first deletion counts: 7 lines become 6.
  m->DeleteLine(99);
  EXPECT_EQ(m->GetCount(), 6);
  m->Clear();
  EXPECT_EQ(m->GetCount(), 0);
  EXPECT_EQ(m->view.visible.count, 0);
}

TEST_F(Memo, IconsReachAddedLinesNotFileLines) {
  AddImage(mgr, "star.png", 1, 1, {0xFFFFFFFF});
  ktUIMemo* m = MakeMemo();
  // The replacement is set before either line arrives, so the different icon counts below come
  // from how each line is added.
  m->ReplaceIcon("zz", "star.png", 8, 16);
  files.files["f.txt"] = "azz";
  m->LoadFile("f.txt");
  m->AddLine("bzz");
  auto icons = [](ktUIMemo* memo, int i) {
    int n = 0;
    const ktText& t = memo->view.lines[i]->text;
    // Comparing with zero adds 1 for each icon node, whatever the value of the flag bit.
    for (int k = 0; k < t.nodes.count; ++k) n += (t.nodes[k].flags & ktText::kNodeIcon) != 0;
    return n;
  };
  EXPECT_EQ(icons(m, 0), 0) << "file lines get no icons";
  EXPECT_EQ(icons(m, 1), 1);

  ktUIWin* w = m->Clone();
  auto* copy = dynamic_cast<ktUIMemo*>(w);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetCount(), 2);
  EXPECT_EQ(LineText(copy, 1), "bzz");
  EXPECT_EQ(copy->children[copy->children.count - 1], copy->ScrollH);
  delete w;
}

}  // namespace
