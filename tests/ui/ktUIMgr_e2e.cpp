// The UI in a real X window, driven by XTest: a click, a double click and a drag reach the right
// windows through the window layer, with the focus, hover and drag the manager keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ktApp.h"
#include "platform/win32/sdlwindow.h"
#include "tests/support/MessagePump.h"
#include "tests/ui/UITestKit.h"
#include "ui/ktUIMgr.h"

// Xlib's macros (None, Status, Bool) clash with gtest's names: it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using Log = std::vector<std::string>;

std::vector<UINT> g_buttons;  // button messages, in order
void ButtonHook(HWND, UINT msg, WPARAM, LPARAM) {
  if (msg >= WM_LBUTTONDOWN && msg <= WM_RBUTTONUP) g_buttons.push_back(msg);
}

class UIE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "no X display";
    ASSERT_TRUE(app.Create("UI_E2E", 400, 300, 32, false, 24, 8));
    PumpMessages(300);
    ASSERT_TRUE(GetWindowRect(app.window, &frame));
    // No window manager draws a frame under a bare X server: the client starts at the corner.
    ox = frame.left;
    oy = frame.top;
    mgr = new ktUIMgr;
    mgr->Init();
    mgr->GetRoot()->name = "Root";
    rec.WatchManager(mgr);
    button = Add("Btn", 20, 20, 80, 40);
    button->SetFocusable(true);
    other = Add("Other", 20, 200, 80, 40);
    other->SetFocusable(true);
    mover = Add("Mover", 150, 100, 60, 60);
    mover->SetFocusable(true);
    mover->SetDrag(true);
    g_MsgMgr.hooks.AddUnique(ButtonHook);
    MoveTo(300, 250);
    Pump(100);
    rec.Take();
    g_buttons.clear();
  }
  void TearDown() override {
    g_MsgMgr.hooks.Remove(ButtonHook);
    delete mgr;
    app.Destroy();
    if (dpy) XCloseDisplay(dpy);
  }
  ktUIWin* Add(const char* n, float x, float y, float w, float h) {
    ktUIWin* win = Place(mgr, nullptr, n, x, y, w, h);
    rec.Watch(win);
    return win;
  }
  void Pump(int ms) { PumpMessages(ms); }
  // Client coordinates.
  void MoveTo(int x, int y) {
    XTestFakeMotionEvent(dpy, -1, ox + x, oy + y, CurrentTime);
    XFlush(dpy);
    Pump(40);
  }
  void Button(bool down) {
    XTestFakeButtonEvent(dpy, 1, down, CurrentTime);
    XFlush(dpy);
    Pump(40);
  }
  void Click() {
    Button(true);
    Button(false);
  }

  ScreenSize screen{400, 300};
  Display* dpy = nullptr;
  ktApp app;
  RECT frame;
  int ox = 0, oy = 0;
  ktUIMgr* mgr = nullptr;
  Recorder rec;
  ktUIWin *button = nullptr, *other = nullptr, *mover = nullptr;
};

TEST_F(UIE2e, AClickAndADoubleClickGiveFocusHoverAndOneMouseDownEach) {
  MoveTo(50, 220);
  Click();
  EXPECT_EQ(mgr->GetFocus(), other);
  EXPECT_EQ(rec.Take(), (Log{"mgr:leave Root", "mgr:enter Other", "Other:enter",
                             "mgr:hover Other", "Other:hover", "Other:down"}));
  Pump(600);  // no double click with the next press
  MoveTo(50, 40);
  Click();
  Click();
  Pump(100);
  EXPECT_EQ(g_buttons, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN,
                                          WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
  EXPECT_EQ(rec.Take(), (Log{"mgr:leave Other", "Other:leave", "mgr:enter Btn", "Btn:enter",
                             "mgr:hover Btn", "Btn:hover", "Btn:down", "Other:killfocus"}))
      << "the double click's second press searches no focus and calls no mouse-down";
  EXPECT_EQ(mgr->GetFocus(), button);
  EXPECT_TRUE(button->HasFocus());
  EXPECT_FALSE(other->HasFocus());
}

TEST_F(UIE2e, ADragStopsAtTheLeftEdgeAndGoesOnWhenThePointerComesBack) {
  MoveTo(160, 110);  // 10 pixels into Mover
  Button(true);
  ASSERT_TRUE(mover->IsDragging());
  EXPECT_EQ(mgr->GetFocus(), mover);
  MoveTo(100, 150);
  EXPECT_EQ(mover->rect.left, 90);
  EXPECT_EQ(mover->rect.top, 140);
  MoveTo(-40, 150);  // off the window's left edge: the layer clamps the move to x 0
  EXPECT_EQ(g_Input.mouseX, 0) << "the last move arrives on the edge it crossed";
  EXPECT_EQ(mover->rect.left, 0);
  Button(false);  // outside: no release reaches the window
  EXPECT_TRUE(mover->IsDragging());
  MoveTo(80, 120);
  EXPECT_EQ(mover->rect.left, 70) << "the drag goes on when the pointer comes back";
  EXPECT_EQ(mover->rect.top, 110);
  Button(true);
  Button(false);
  EXPECT_FALSE(mover->IsDragging()) << "a release inside ends it";
  MoveTo(200, 200);
  EXPECT_EQ(mover->rect.left, 70);
}

}  // namespace
