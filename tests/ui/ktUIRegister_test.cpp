// The widget registry through the manager's CreateObject, and the delegates.
#include "ui/ktUIRegister.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/LogCapture.h"
#include "tests/ui/UITestKit.h"
#include "ui/ktUIMgr.h"
#include "ui/ktUIPanel.h"

namespace {

// Checks how widgets are made by name and how bound callbacks are called. A small window type is
// added to the global registry, and a manager is then asked for known, unknown, empty and null
// names; a miss must give null and exactly one log record. The delegate tests bind member
// functions of a recording object and compare what it collected, so a call that should be skipped
// shows up as an extra entry.
class TestWidget : public ktUIWin {
 public:
  using ktUIWin::ktUIWin;
  const char* GetTypeName() override { return "TestWidget"; }
};
ktUIWin* CreateTestWidget(ktUIMgr* owner) { return new TestWidget(owner); }

TEST(ktUIRegister, CreateObjectMakesRegisteredTypesByExactNameAndLogsTheRest) {
  // Has to come before the first CreateObject of that name. The registry is global, so the entry
  // outlives this test.
  g_UIRegister.Register("TestWidget", &CreateTestWidget);
  ScreenSize screen(640, 480);
  ktUIMgr mgr;
  struct Case {
    const char* type;
    const char* typeName;  // of the object made; NULL: none
    const char* log;       // NULL: nothing logged
  } cases[] = {
      {"TestWidget", "TestWidget", nullptr},
      {"Panel", "Panel", nullptr},
      {"panel", nullptr, "UI.Create(panel) failed!"},  // the names compare with case
      {"Win", nullptr, "UI.Create(Win) failed!"},      // a plain window is not made by name
      {"", nullptr, "UI.Create() failed!"},
      {nullptr, nullptr, "UI.Create((null)) failed!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type ? c.type : "NULL");
    // A new capture for each case keeps one case's records out of the next one's count.
    LogCapture logs;
    ktUIWin* w = mgr.CreateObject(c.type);
    auto records = logs.Take();
    if (c.typeName) {
      ASSERT_NE(w, nullptr);
      EXPECT_STREQ(w->GetTypeName(), c.typeName);
      EXPECT_EQ(w->owner, &mgr);
      EXPECT_EQ(w->parent, nullptr) << "made unattached";
      EXPECT_TRUE(records.empty());
      // Without a parent the object belongs to the test, which deletes it while its manager still
      // exists.
      delete w;
    } else {
      EXPECT_EQ(w, nullptr);
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].first, 255u);
      EXPECT_EQ(records[0].second, c.log);
    }
  }
}

TEST(ktUIRegister, ThePanelRowMakesAPanelOfThatOwner) {
  ScreenSize screen(640, 480);
  ktUIMgr mgr;
  // Set before CreateObject, because the panel picks up its owner's default when it is made.
  mgr.defaultBorderWidth = 3;
  ktUIWin* w = mgr.CreateObject("Panel");
  ASSERT_NE(dynamic_cast<ktUIPanel*>(w), nullptr);
  EXPECT_EQ(w->borderWidth, 3) << "the owner's default border";
  delete w;
}

struct Target {
  std::vector<std::string> got;
  void One(ktUIWin* w) { got.push_back("one " + NameOf(w)); }
  void Two(ktUIWin* w, int line) { got.push_back("two " + NameOf(w) + " " + std::to_string(line)); }
};

TEST(ktUICall, BoundDelegatesReachTheirObjectCopiesShareItClearedOnesAreSkipped) {
  Target t;
  ktUIWin w(nullptr);
  w.name = "W";
  ktUICall call;
  EXPECT_FALSE(call.IsSet());
  call.Invoke(&w);  // empty: nothing
  call.Bind<Target, &Target::One>(&t);
  EXPECT_TRUE(call.IsSet());
  call.Invoke(&w);
  ktUICall copy = call;
  // A null widget is passed on to the bound function and recorded as "one (null)".
  copy.Invoke(nullptr);
  call.Clear();
  call.Invoke(&w);
  copy.object = nullptr;  // a function without an object is no delegate either
  EXPECT_FALSE(copy.IsSet());
  copy.Invoke(&w);
  ktUILineCall line;
  line.Bind<Target, &Target::Two>(&t);
  line.Invoke(&w, 41);
  // Of the six Invoke calls three leave a trace; the empty, the cleared and the objectless
  // delegate add nothing.
  EXPECT_EQ(t.got, (std::vector<std::string>{"one W", "one (null)", "two W 41"}));
}

TEST(ktUICall, WindowEventsSkipUnsetDelegates) {
  Recorder rec;
  ktUIWin w(nullptr);
  w.name = "W";
  w.OnClick();  // nothing bound: nothing happens
  rec.Watch(&w);
  // Only the object is removed and the function stays bound, so a check of the function pointer
  // alone would call through null.
  w.ClickCall.object = nullptr;  // half-bound counts as empty
  w.OnClick();
  w.OnDBClick();
  EXPECT_EQ(rec.Take(), (std::vector<std::string>{"W:dblclick"}));
}

}  // namespace
