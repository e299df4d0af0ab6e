// The application window in a real X server, driven with real input: XTest for the mouse and the
// keyboard, and a drag source written here over Xlib for XDND drops.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/ktApp.h"
#include "core/ktMsgMgr.h"
#include "platform/win32/dragdrop.h"
#include "platform/win32/sdlwindow.h"
#include "tests/support/MessagePump.h"

// Xlib's macros (None, Status, Bool) clash with gtest's names: it comes last.
#include "tests/support/X11Window.h"
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/support/XdndSource.h"

namespace {

// One message as the hook saw it. The file names are copied out at once because the drop handle
// does not outlive the hook.
struct Seen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  std::vector<std::string> files;  // WM_DROPFILES only
};
std::vector<Seen> g_seen;

void Hook(HWND, UINT msg, WPARAM wp, LPARAM lp) {
  Seen s{msg, wp, lp, {}};
  if (msg == WM_DROPFILES) {
    HDROP d = reinterpret_cast<HDROP>(wp);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    for (UINT i = 0; i < DragQueryFileA(d, 0xFFFFFFFF, nullptr, 0); ++i) {
      char name[512];
      DragQueryFileA(d, i, name, sizeof name);
      s.files.push_back(name);
    }
    // Frees the drop handle, so the wp kept in g_seen for this message is stale afterwards and
    // only the copied names may be used.
    DragFinish(d);
  }
  g_seen.push_back(s);
}

// The player's drag: pressing starts it, moves place the window under the pointer.
POINT g_dragOffset;
bool g_dragging = false;
HWND g_window = nullptr;
// The offset is the window corner minus the pointer at the press: a corner at (200, 150) pressed
// at (300, 250) gives (-100, -100). Each move adds it to the current pointer, which keeps the
// grabbed spot under the cursor. Both values are screen coordinates, so moving the window does not
// disturb the sum.
void DragHook(HWND, UINT msg, WPARAM, LPARAM) {
  RECT r;
  POINT p;
  if (msg == WM_LBUTTONDOWN && GetWindowRect(g_window, &r) && GetCursorPos(&p)) {
    g_dragOffset = {r.left - p.x, r.top - p.y};
    g_dragging = true;
  } else if (msg == WM_LBUTTONUP) {
    g_dragging = false;
  } else if (msg == WM_MOUSEMOVE && g_dragging && GetCursorPos(&p)) {
    SetWindowPos(g_window, HWND_TOP, p.x + g_dragOffset.x, p.y + g_dragOffset.y, 0, 0, SWP_NOSIZE);
  }
}

// Keeps the order of arrival, since the outer loop walks the messages; the order in which the
// kinds are listed has no effect.
std::vector<UINT> Only(std::initializer_list<UINT> kinds) {
  std::vector<UINT> out;
  for (const Seen& s : g_seen)
    for (UINT k : kinds)
      if (s.msg == k) out.push_back(s.msg);
  return out;
}

// Input is sent on the test's own X connection and reaches the window through the server, so a
// test must pump for a while after each action before it reads g_seen or the window's position.
class AppE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "no X display";
    app.SetStyle(0x80040000);
    ASSERT_TRUE(app.Create("E2E_APP", 400, 300, 32, false, 24, 8));
    app.AcceptFiles(true);
    g_window = app.window;
    g_MsgMgr.hooks.AddUnique(Hook);
    xwin = kttest::XWindowOf(app.window);
    ASSERT_NE(xwin, Window(0));
    // Lets the server map and place the window before its rectangle is read; the tests derive
    // their pointer positions from rect.
    Pump(300);
    ASSERT_TRUE(GetWindowRect(app.window, &rect));
    MoveTo(rect.left + 100, rect.top + 100);  // focus follows the pointer without a manager
    Pump(100);
    // Forgets the messages of creation and of the first pointer move, so a test sees only what it
    // caused itself.
    g_seen.clear();
  }
  void TearDown() override {
    g_MsgMgr.Clear();
    app.Destroy();
    // TearDown also runs after a failed assertion in SetUp, when the display may never have been
    // opened.
    if (dpy) XCloseDisplay(dpy);
  }
  void Pump(int ms) { PumpMessages(ms); }
  void MoveTo(int x, int y) {
    // Screen -1 means the one the pointer is on, and x and y are root coordinates, hence the rect
    // offsets in the callers. The flush is needed because Xlib would otherwise hold the request in
    // its output buffer.
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XFlush(dpy);
  }
  void Button(bool down) {
    XTestFakeButtonEvent(dpy, 1, down, CurrentTime);
    XFlush(dpy);
  }
  // Sends press and release of the bare key without modifiers, so XK_m arrives as virtual key 'M'
  // but as the character 'm'.
  void Key(KeySym sym) {
    KeyCode code = XKeysymToKeycode(dpy, sym);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XFlush(dpy);
  }

  ktApp app;
  Display* dpy = nullptr;
  Window xwin = 0;
  RECT rect;
};

TEST_F(AppE2e, ARealDoubleClickIsDownUpDoubleClickUp) {
  for (int i = 0; i < 2; ++i) {
    Button(true);
    Pump(30);
    Button(false);
    Pump(30);
  }
  Pump(100);
  // The second press comes about 60 ms after the first and replaces its WM_LBUTTONDOWN by
  // WM_LBUTTONDBLCLK, while both releases stay plain.
  EXPECT_EQ(Only({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
  for (const Seen& s : g_seen) {
    if (s.msg == WM_LBUTTONDOWN) { EXPECT_EQ(s.lp, MAKELPARAM(100, 100)) << "client pixels"; }
  }
}

TEST_F(AppE2e, AReleaseOutsideTheWindowGivesNoButtonUp) {
  Button(true);
  Pump(50);
  // X keeps sending pointer events to the window where the button went down, even outside it.
  // Win32 without mouse capture does not, and the Win32 result is the one expected here.
  MoveTo(rect.right + 200, rect.bottom + 200);
  Pump(50);
  Button(false);
  Pump(150);
  EXPECT_EQ(Only({WM_LBUTTONDOWN, WM_LBUTTONUP}), (std::vector<UINT>{WM_LBUTTONDOWN}));
}

TEST_F(AppE2e, KeysArriveAsThePlayersVirtualKeys) {
  for (KeySym k : {XK_Left, XK_Right, XK_m, XK_3, XK_KP_Enter, XK_Escape}) {
    Key(k);
    Pump(30);
  }
  Pump(100);
  std::vector<WPARAM> down;
  for (const Seen& s : g_seen)
    if (s.msg == WM_KEYDOWN) down.push_back(s.wp);
  EXPECT_EQ(down, (std::vector<WPARAM>{0x25, 0x27, 'M', '3', 0x0D, 0x1B}));
  std::vector<WPARAM> chars;
  for (const Seen& s : g_seen)
    if (s.msg == WM_CHAR) chars.push_back(s.wp);
  // Six keys give four characters: the arrows have none, while Enter and Escape give the control
  // codes 13 and 27.
  EXPECT_EQ(chars, (std::vector<WPARAM>{'m', '3', 13, 27})) << "each character once";
}

TEST_F(AppE2e, ADragFollowsThePointer) {
  g_MsgMgr.hooks.AddUnique(DragHook);
  Button(true);
  // The press must be handled before the pointer moves, because DragHook reads the current cursor
  // position and not the one in the message; a late press would store the wrong offset.
  Pump(50);
  for (int i = 1; i <= 10; ++i) {
    MoveTo(rect.left + 100 + 10 * i, rect.top + 100 + 5 * i);
    Pump(20);
  }
  Button(false);
  Pump(200);
  int x = 0, y = 0;
  Window child;
  // Asks the server where the window's origin really is; GetWindowRect below checks that the
  // layer's own idea agrees. The last move puts the pointer at (200, 150) from the old corner, and
  // less the grab point (100, 100) that leaves a shift of (100, 50).
  XTranslateCoordinates(dpy, xwin, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  EXPECT_EQ(x, rect.left + 100) << "the X window moved with the pointer";
  EXPECT_EQ(y, rect.top + 50);
  RECT now;
  GetWindowRect(app.window, &now);
  EXPECT_EQ(now.left, rect.left + 100);
  EXPECT_EQ(now.top, rect.top + 50);
}

// The player's frame is the layer's: the outer 4 pixels resize, and the window manager is told
// how small the window may get.
TEST_F(AppE2e, TheResizeBandAndTheMinimumSizeBelongToTheWindowManager) {
  // Pairs on either side of the band's edge in a 400 x 300 window: x = 3 is the last column of the
  // left band and 4 the first client column, y = 296 is 300 - 4 and so the first row of the bottom
  // band, and (396, 2) lies in a corner.
  struct Press {
    int x, y;
    bool reaches;
  } presses[] = {{3, 150, false}, {4, 150, true}, {200, 296, false}, {200, 295, true}, {396, 2, false}, {395, 4, true}};
  for (const Press& p : presses) {
    g_seen.clear();
    MoveTo(rect.left + p.x, rect.top + p.y);
    Pump(30);
    Button(true);
    Pump(30);
    Button(false);
    Pump(60);
    EXPECT_EQ(Only({WM_LBUTTONDOWN}).size(), p.reaches ? 1u : 0u) << "press at " << p.x << ", " << p.y;
  }
  XSizeHints hints = {};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(dpy, xwin, &hints, &supplied));
  // The minimum fields mean something only when this flag is set.
  ASSERT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, GetSystemMetrics(SM_CXMINTRACK));
  EXPECT_EQ(hints.min_height, GetSystemMetrics(SM_CYMINTRACK));
}

using kttest::XRect;

// The lp of each WM_SIZE, width in the low word and height in the high one, in order of arrival,
// so back() is the latest size announced.
std::vector<LPARAM> Sizes() {
  std::vector<LPARAM> out;
  for (const Seen& s : g_seen)
    if (s.msg == WM_SIZE) out.push_back(s.lp);
  return out;
}

// A macro, so that a failure is reported at the caller's line. The arguments are expanded several
// times, so a call such as XRect(dpy, xwin) is made anew for each field.
#define EXPECT_RECT(a, b)                                                                  \
  EXPECT_TRUE(a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom) \
      << "(" << a.left << ", " << a.top << ")-(" << a.right << ", " << a.bottom << ") against (" \
      << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ")"

// The player's double click on its picture, with no window manager to help: the X window itself
// must cover the screen, and come back to where it was.
TEST_F(AppE2e, MaximiseCoversTheScreenAndRestoreGivesBackTheSavedRect) {
  const RECT screen = {0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))};
  RECT desk, saved, now;
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desk));
  EXPECT_RECT(desk, screen);
  ASSERT_TRUE(GetWindowRect(app.window, &saved));

  app.FillDesktop();
  app.AcceptFiles(true);
  // Passing right and bottom as width and height is correct only because the desktop was just
  // checked to start at (0, 0).
  SetWindowPos(app.window, HWND_TOP, desk.left, desk.top, desk.right, desk.bottom, SWP_SHOWWINDOW);
  ASSERT_FALSE(Sizes().empty());
  EXPECT_EQ(Sizes().back(), MAKELPARAM(desk.right, desk.bottom)) << "announced before SetWindowPos returns";
  // Gives the server's own answers time to arrive, since a late one could announce another size or
  // move the window.
  Pump(400);
  EXPECT_RECT(XRect(dpy, xwin), screen);
  EXPECT_EQ(Sizes().back(), MAKELPARAM(screen.right, screen.bottom)) << "no later size contradicts it";
  ASSERT_TRUE(GetWindowRect(app.window, &now));
  EXPECT_RECT(now, screen);

  // Cleared so that the loop over Sizes() below judges only the messages of the restore.
  g_seen.clear();
  app.EnterWindowed();
  app.AcceptFiles(true);
  SetWindowPos(app.window, HWND_TOP, saved.left, saved.top, saved.right - saved.left,
               saved.bottom - saved.top, SWP_SHOWWINDOW);
  ASSERT_FALSE(Sizes().empty());
  EXPECT_EQ(Sizes().back(), MAKELPARAM(400, 300));
  Pump(400);
  EXPECT_RECT(XRect(dpy, xwin), saved);
  for (LPARAM size : Sizes()) EXPECT_EQ(size, MAKELPARAM(400, 300)) << "no size but the saved one";
  ASSERT_TRUE(GetWindowRect(app.window, &now));
  EXPECT_RECT(now, saved);
  EXPECT_TRUE(GetWindowLongA(app.window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

// One inner list for each WM_DROPFILES, so a gesture split over several messages would show as
// several entries.
std::vector<std::vector<std::string>> Drops() {
  std::vector<std::vector<std::string>> out;
  for (const Seen& s : g_seen)
    if (s.msg == WM_DROPFILES) out.push_back(s.files);
  return out;
}

TEST_F(AppE2e, AnXdndDropOfThreeFilesIsOneWmDropfilesInOrder) {
  const std::string dir = KT_TEST_TMP;
  // The space and the percent sign must survive the percent-encoding of the file URIs that XDND
  // carries.
  std::vector<std::string> files = {dir + "/drop one.avi", dir + "/drop2%.mpg", dir + "/drop3.mp3"};
  XdndSource source(dpy);
  // Source and window share this thread, so the source is handed a callback that pumps messages;
  // without it the window could not answer while Drop waits.
  EXPECT_EQ(source.Drop(xwin, rect.left + 50, rect.top + 50, files, [this](int ms) { Pump(ms); }), "");
  Pump(100);
  EXPECT_EQ(Drops(), (std::vector<std::vector<std::string>>{files}))
      << "exactly one WM_DROPFILES for the gesture, names decoded";
}

// Filling the desktop and coming back change the extended style: until the window accepts
// files again, finished drops are dropped, though X still sees the window as a drop target.
TEST_F(AppE2e, DropsAfterAStyleChangeNeedAcceptFilesAgain) {
  const std::vector<std::string> files = {std::string(KT_TEST_TMP) + "/after style.avi"};
  XdndSource source(dpy);
  auto wait = [this](int ms) { Pump(ms); };
  RECT desk, saved;
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desk));
  ASSERT_TRUE(GetWindowRect(app.window, &saved));

  app.FillDesktop();
  SetWindowPos(app.window, HWND_TOP, desk.left, desk.top, desk.right, desk.bottom, SWP_SHOWWINDOW);
  Pump(200);
  EXPECT_EQ(source.Drop(xwin, 400, 200, files, wait), "") << "X still takes the drop";
  Pump(100);
  EXPECT_TRUE(Drops().empty()) << "the window does not accept files";
  app.AcceptFiles(true);
  EXPECT_EQ(source.Drop(xwin, 400, 200, files, wait), "");
  Pump(100);
  // A single entry also shows that the drop refused earlier is not delivered late once files are
  // accepted again.
  EXPECT_EQ(Drops(), (std::vector<std::vector<std::string>>{files})) << "maximised";

  g_seen.clear();
  app.EnterWindowed();
  // Needed a second time, because going back to a window changes the extended style again.
  app.AcceptFiles(true);
  SetWindowPos(app.window, HWND_TOP, saved.left, saved.top, saved.right - saved.left,
               saved.bottom - saved.top, SWP_SHOWWINDOW);
  Pump(200);
  EXPECT_EQ(source.Drop(xwin, saved.left + 50, saved.top + 50, files, wait), "");
  Pump(100);
  EXPECT_EQ(Drops(), (std::vector<std::vector<std::string>>{files})) << "restored";
}

}  // namespace
