// The UI-script loader and writer: scripts in, window trees and log lines out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/ktIFace.h"
#include "core/ktReader.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryFiles.h"
#include "tests/ui/UITestWin.h"
#include "ui/ktUIMgr.h"

namespace {

// One line per window under Root (the hint window left out), pre-order, two blanks a level:
// type, name, rect, and what differs from a fresh window.
void Dump(ktUIObject* o, int depth, std::string* out) {
  // The cast is unchecked, so everything below Root has to be a ktUIWin.
  ktUIWin* w = static_cast<ktUIWin*>(o);
  // Returning here drops the hint window's children as well. The text pointer can be null, so it
  // is tested before a string is made from it.
  if (w->name.text && std::string(w->name.text) == "<HINT>") return;
  char line[512];
  // %*s with an empty string prints depth * 2 blanks. The rect is given by its edges, so RectWH 1
  // 2 3 4 reads 1,2,4,6.
  snprintf(line, sizeof line, "%*s%s '%s' %g,%g,%g,%g", depth * 2, "", w->GetTypeName(),
           w->name.text ? w->name.text : "", w->rect.left, w->rect.top, w->rect.right,
           w->rect.bottom);
  *out += line;
  // Left out at its default, so a plain window's line ends after the rect.
  if (w->align) *out += " align " + std::to_string(w->align);
  if (!w->IsVisible()) *out += " hidden";
  if (w->popup) *out += std::string(" popup ") + (w->popup->name.text ? w->popup->name.text : "");
  *out += "\n";
  for (int i = 0; i < w->children.count; ++i) Dump(w->children[i], depth + 1, out);
}

std::string Tree(ktUIMgr& mgr) {
  std::string out;
  // Root itself isn't printed; its children start at depth 0.
  for (int i = 0; i < mgr.GetRoot()->children.count; ++i)
    Dump(mgr.GetRoot()->children[i], 0, &out);
  return out;
}

using UIScript = UIScriptTest;

// Each row loads one script into a manager of its own and compares the whole tree and the whole
// log, so a window or message too many fails as well as a missing one.
TEST_F(UIScript, ScriptsBuildTreesAndLogWhatTheyCannotRead) {
  struct Row {
    const char* why;
    const char* script;
    const char* tree;
    const char* log;
  };
  // The log counts lines from 1: RectWH 1 2 is the third line, and its missing width and height
  // become 0, giving 1,2,1,2. A block goes to whichever window is open: after Param Nope it sets
  // A, its brace ends A, and Name Late is then read at top level. A numbered object is copied with
  // the offset added each time, so +X 20 puts the lefts at 10, 30 and 50. Align Down rests on a
  // root of 640 x 480: a height of 10 gives a top of 470.
  const Row rows[] = {
      {"braces are optional; comments and blank lines are skipped",
       "// Object T\n/* Object T\n*/\n\nObject T // a note\nName A\nRectWH 1 2 3 4\n}\n"
       "object T\n{\n\tname B\n}\n",
       "T 'A' 1,2,4,6\nT 'B' 0,0,0,0\n", ""},
      {"a stray brace at top level is an unknown command", "}\n", "", "UI Command unknown:}\n"},
      {"Name and Hint keep the rest of the line, blanks included",
       "Object T\n{\nName Top Panel\n}\nObject T\n{\nName  X\n}\n",
       "T 'Top Panel' 0,0,0,0\nT ' X' 0,0,0,0\n", ""},
      {"numbers are expressions", "Object T\n{\nRectWH 294-210 2*3 10 1+1\n}\n",
       "T '' 84,6,94,8\n", ""},
      {"Down is Bottom; an unknown align name is None",
       "Object T\n{\nName D\nHeight 10\nAlign Down\n}\nObject T\n{\nName U\nAlign Nowhere\n}\n",
       "T 'D' 0,470,640,480 align 4\nT 'U' 0,0,0,0\n", ""},
      {"a count of 0 makes nothing and its block is read at top level",
       "Object[0] T\n{\nName Z\n}\n", "",
       "UI Create Object[0]:Object[0] Failed\nUI Command unknown:{\nUI Command unknown:Name\n"
       "UI Command unknown:}\n"},
      {"Object[3] makes copies at the clone offset, children included",
       "Object[3] T\n{\nName Btn\nRectWH 10 5 15 15\n+X 20\nObject T\n{\nName Icon\n}\n}\n",
       "T 'Btn[0]' 10,5,25,20\n  T 'Icon' 0,0,0,0\nT 'Btn[1]' 30,5,45,20\n  T 'Icon' 0,0,0,0\n"
       "T 'Btn[2]' 50,5,65,20\n  T 'Icon' 0,0,0,0\n",
       ""},
      {"Popup finds windows defined earlier only, and hides them",
       "Object T\n{\nName P\n}\nObject T\n{\nName A\nPopup P\n}\nObject T\n{\nName B\n"
       "Popup Later\n}\nObject T\n{\nName Later\n}\n",
       "T 'P' 0,0,0,0 hidden\nT 'A' 0,0,0,0 popup P\nT 'B' 0,0,0,0\nT 'Later' 0,0,0,0\n", ""},
      {"Param of a missing window: its block sets the window being loaded and ends it",
       "Object T\n{\nName A\nParam Nope\n{\nRectWH 5 5 5 5\n}\nName Late\n}\n",
       "T 'A' 5,5,10,10\n", "UI Command unknown:Name\nUI Command unknown:}\n"},
      {"Param of an existing window loads its block into it",
       "Object T\n{\nName A\nObject T\n{\nName Kid\n}\n}\nParam kid\n{\nRectWH 1 1 1 1\n}\n"
       "Object T\n{\nName B\nParam Nope\n}\n",
       "T 'A' 0,0,0,0\n  T 'Kid' 1,1,2,2\nT 'B' 0,0,0,0\n", ""},
      {"Clone copies a window with its children and loads the new block",
       "Object T\n{\nName Src\nRectWH 1 1 5 5\nObject T\n{\nName Kid\n}\n}\n"
       "Clone src\n{\nName Copy\nRectWH 50 50 5 5\n}\nClone Nobody\n",
       "T 'Src' 1,1,6,6\n  T 'Kid' 0,0,0,0\nT 'Copy' 50,50,55,55\n  T 'Kid' 0,0,0,0\n",
       "UI Clone Object:Nobody not found\n"},
      {"types are case-sensitive and Win is not creatable",
       "Object panel\nObject Win\nOBJECT T\n", "T '' 0,0,0,0\n",
       "UI.Create(panel) failed!\nUI Create Object:panel Failed\nUI.Create(Win) failed!\n"
       "UI Create Object:Win Failed\n"},
      {"a nested object that cannot be made leaves its block to the enclosing window",
       "Object T\n{\nName Outer\nObject Win\n{\nName Inner\n}\nName After\n}\n",
       "T 'Inner' 0,0,0,0\n",
       "UI.Create(Win) failed!\nUI Create Object:Object Failed\nUI Command unknown:Name\n"
       "UI Command unknown:}\n"},
      {"a missing number is 0, and the line is logged",
       "Object T\n{\nRectWH 1 2\nBogus\nVisible\n}\nObject\nObject[2]\n", "T '' 1,2,1,2 hidden\n",
       "t.ui Line 3 Error!\nUIWin Command Unknown:Bogus\nUI.Create() failed!\n"
       "UI Create Object: Failed\nt.ui Line 7 Error!\nUI.Create() failed!\n"
       "UI Create Object[2]:Object[2] Failed\nt.ui Line 8 Error!\n"},
      {"fonts are accepted and load nothing", "LoadFont x.fon\nCreateFont 12\n", "", ""},
      {"the end of the file closes every open block",
       "Object T\n{\nName A\nObject T\n{\nName B\nObject T\nName C\n",
       "T 'A' 0,0,0,0\n  T 'B' 0,0,0,0\n    T 'C' 0,0,0,0\n", ""},
      {"unknown top-level keywords are reported; event blocks are read",
       "Bogus 1 2\nOnClick A\n{\nPlayTrack G 1\nWhatever\n}\nEventRect\n{\nName R\n}\n", "",
       "UI Command unknown:Bogus\nt.ui Line 10 Error!\n"},
      {"a missing loop count in an event is reported at its closing brace",
       "OnClick A\n{\nPlayTrack G\n}\n", "", "t.ui Line 4 Error!\n"},
  };
  for (const Row& row : rows) {
    // A new manager for each row: Popup, Param and Clone look windows up by name, so windows of an
    // earlier row could be found.
    ktUIMgr mgr;
    // The returned text is what was logged while loading.
    std::string got = Load(mgr, row.script);
    EXPECT_EQ(Tree(mgr), row.tree) << row.why;
    EXPECT_EQ(got, row.log) << row.why;
  }
}

// The callback's line index counts from 0, while the log counts from 1: the first Object stands
// after the comment line and gets 1. The second copy of Object[2] is made from the loaded first,
// so it already has the name B, still without the index that copies carry in a finished tree.
TEST_F(UIScript, CreateCallGetsEveryScriptWindowWithItsLineIndex) {
  struct Seen {
    std::vector<std::string> calls;
    void On(ktUIWin* w, int line) {
      // A name not yet read is a null pointer, shown as "-".
      calls.push_back(std::string(w->name.text ? w->name.text : "-") + "@" +
                      std::to_string(line));
    }
  } seen;
  ktUIMgr mgr;
  mgr.CreateCall.Bind<Seen, &Seen::On>(&seen);
  Load(mgr,
       "// line 0\nObject T\n{\nName A\nObject T\n}\nObject[2] T\n{\nName B\n}\n"
       "Clone A\n{\n}\n");
  // Called before the block is read (no name yet); copies share their first's line; a clone
  // gets no call.
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"-@1", "-@4", "-@6", "B@6"}));
}

}  // namespace
