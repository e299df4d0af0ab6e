// Every composite widget's built-in parts through one table-driven round trip: a script that
// configures each part by its "Param" block, what Save writes of them, the saved text read
// back, a clone and a CopyFrom, each of which must keep every part's own settings.
#include "ui/ktUIParts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ktReader.h"
#include "tests/ui/WidgetFixture.h"
#include "ui/ktUIConsole.h"
#include "ui/ktUIForm.h"
#include "ui/ktUIList.h"
#include "ui/ktUIMemo.h"
#include "ui/ktUIScroll.h"

namespace {

typedef ktUIWin* (*PartFn)(ktUIWin* widget);

struct Part {
  const char* name;
  PartFn get;
  bool written;  // a child of the widget, written back as a "Param" block
};

struct Composite {
  const char* type;
  std::vector<Part> parts;
};

template <class W>
W* As(ktUIWin* w) {
  return static_cast<W*>(w);
}

const Composite kComposites[] = {
    {"ScrollW",
     {{"Arrow1", [](ktUIWin* w) -> ktUIWin* { return As<ktUIScroll>(w)->Arrow1; }, true},
      {"Arrow2", [](ktUIWin* w) -> ktUIWin* { return As<ktUIScroll>(w)->Arrow2; }, true},
      {"Bar", [](ktUIWin* w) -> ktUIWin* { return As<ktUIScroll>(w)->Bar; }, true}}},
    {"ScrollH",
     {{"Arrow1", [](ktUIWin* w) -> ktUIWin* { return As<ktUIScroll>(w)->Arrow1; }, true},
      {"Arrow2", [](ktUIWin* w) -> ktUIWin* { return As<ktUIScroll>(w)->Arrow2; }, true},
      {"Bar", [](ktUIWin* w) -> ktUIWin* { return As<ktUIScroll>(w)->Bar; }, true}}},
    {"Console",
     {{"ScrollH", [](ktUIWin* w) -> ktUIWin* { return As<ktUIConsole>(w)->ScrollH; }, true},
      {"Command", [](ktUIWin* w) -> ktUIWin* { return As<ktUIConsole>(w)->Command; }, true}}},
    {"Memo", {{"ScrollH", [](ktUIWin* w) -> ktUIWin* { return As<ktUIMemo>(w)->ScrollH; }, true}}},
    {"List",
     {{"ScrollW", [](ktUIWin* w) -> ktUIWin* { return As<ktUIList>(w)->ScrollW; }, true},
      {"ScrollH", [](ktUIWin* w) -> ktUIWin* { return As<ktUIList>(w)->ScrollH; }, true}}},
    // The icon and the close button are the caption bar's children: read and copied, never
    // written (a saved form comes back without its icon).
    {"Form",
     {{"Caption", [](ktUIWin* w) -> ktUIWin* { return As<ktUIForm>(w)->Caption; }, true},
      {"Icon", [](ktUIWin* w) -> ktUIWin* { return As<ktUIForm>(w)->Icon; }, false},
      {"Close", [](ktUIWin* w) -> ktUIWin* { return As<ktUIForm>(w)->CloseButton; }, false}}},
};

std::string Hint(ktUIWin* part) { return part && part->hint.text ? part->hint.text : "(none)"; }

std::string SaveText(ktUIWin* w) { return Saved(w, &ktUIObject::Save); }

// The "Object" and "Param" lines of a saved text, in order: its tree without the properties
// (which need not survive a reload byte for byte: a button's "Style" stands before the "Image"
// line that resets it).
std::string Outline(const std::string& saved) {
  std::string out;
  for (size_t at = 0; at < saved.size();) {
    size_t end = saved.find("\r\n", at);
    if (end == std::string::npos) end = saved.size();
    const std::string line = saved.substr(at, end - at);
    if (line.rfind("Object ", 0) == 0 || line.rfind("Param ", 0) == 0) out += line + "|";
    at = end + 2;
  }
  return out;
}

ktUIWin* LoadNamed(ktUIMgr* mgr, std::string text, const char* name) {
  ktReader r(&text[0]);  // the reader cuts its text into tokens in place
  r.name = "parts.ui";
  mgr->LoadScript(&r);
  return mgr->FindByName(name);
}

using Parts = WidgetTest;

TEST_F(Parts, EveryPartSurvivesSaveReloadCloneAndCopy) {
  for (const Composite& row : kComposites) {
    SCOPED_TRACE(row.type);
    // Each part gets a hint of its own name; the widget also has an extra child of its own.
    std::string script = std::string("Object ") + row.type + "\n{\nName W" + row.type + "\nRectWH 0 0 200 120\n";
    for (const Part& p : row.parts) script += std::string("Param ") + p.name + "\n{\nHint " + p.name + "\n}\n";
    script += "Object Panel\n{\nName Extra\n}\n}\n";
    const std::string name = std::string("W") + row.type;
    ktUIWin* w = LoadNamed(mgr, script, name.c_str());
    ASSERT_NE(w, nullptr);
    for (const Part& p : row.parts) EXPECT_EQ(Hint(p.get(w)), p.name) << "loaded by its Param block";

    const std::string once = SaveText(w);
    EXPECT_EQ(once.find("Object ", 1), once.find("Object Panel")) << "no part is written as an object:\n" << once;
    for (const Part& p : row.parts) {
      const std::string block = std::string("Param ") + p.name + "\r\n{\r\n";
      EXPECT_EQ(once.find(block) != std::string::npos, p.written) << p.name << "\n" << once;
      EXPECT_EQ(once.find(std::string("\tHint ") + p.name + "\r\n") != std::string::npos, p.written) << p.name;
    }

    ktUIMgr second;
    ktUIWin* back = LoadNamed(&second, once, name.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Outline(SaveText(back)), Outline(once)) << "read back and written again, the same tree";
    for (const Part& p : row.parts) EXPECT_EQ(Hint(p.get(back)) == p.name, p.written) << p.name;

    ktUIWin* clone = w->Clone();
    ASSERT_NE(clone, nullptr);
    for (const Part& p : row.parts) {
      EXPECT_NE(p.get(clone), p.get(w)) << p.name << ": a clone has parts of its own";
      EXPECT_EQ(Hint(p.get(clone)), p.name);
    }
    std::string order;  // a clone's extra child comes first, the parts after it
    for (int i = 0; i < clone->children.count; ++i) {
      const ktUIObject* c = clone->children[i];
      const char* part = "Extra";
      for (const Part& p : row.parts)
        if (p.written && p.get(clone) == c) part = p.name;
      order += std::string(part) + "|";
    }
    std::string expected = "Extra|";
    for (const Part& p : row.parts)
      if (p.written) expected += std::string(p.name) + "|";
    EXPECT_EQ(order, expected);

    ktUIWin* copy = mgr->CreateObject(row.type);
    ASSERT_NE(copy, nullptr);
    copy->CopyFrom(*w);
    for (const Part& p : row.parts) EXPECT_EQ(Hint(p.get(copy)), p.name) << "CopyFrom";
    delete copy;
    delete clone;
  }
}

}  // namespace
