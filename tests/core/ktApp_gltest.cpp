// The application window and its loop on SDL's offscreen driver.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <SDL.h>

#include "core/ktApp.h"
#include "core/ktMsgMgr.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/sdlwindow.h"

namespace {

// Hook adds one entry to each of these three lists per message, so the same index describes the
// same message in all of them. A test that looks up g_hookedLp by an index of g_hooked must clear
// both together; one that only counts may clear g_hooked alone.
std::vector<UINT> g_hooked;
std::vector<LPARAM> g_hookedLp;
std::vector<int> g_idleAt;  // idle passes so far, at each hooked message
int g_idle = 0;
// Lets the plain function handlers, which get no context, reach the app under test. It points at a
// local of the test body and is valid only while that test runs.
ktApp* g_app = nullptr;

void Hook(HWND, UINT msg, WPARAM, LPARAM lp) {
  g_hooked.push_back(msg);
  g_hookedLp.push_back(lp);
  g_idleAt.push_back(g_idle);
}

class App : public ::testing::Test {
 protected:
  void SetUp() override {
    g_hooked.clear();
    g_hookedLp.clear();
    g_idleAt.clear();
    g_idle = 0;
    g_MsgMgr.hooks.AddUnique(Hook);
  }
  // The message manager is global, so a handler left behind, such as QuitOnIdle, would end the Run
  // of the next test.
  void TearDown() override { g_MsgMgr.Clear(); }
  int Count(UINT msg) {
    int n = 0;
    for (UINT m : g_hooked) n += m == msg;
    return n;
  }
};

TEST_F(App, RunReturnsAtOnceWithoutAWindow) {
  ktApp app;
  app.Run();  // would spin for ever
  EXPECT_EQ(app.window, nullptr);
}

TEST_F(App, WmCloseEndsRunWhichDestroysTheWindowAndUnregistersTheClass) {
  ktApp app;
  ASSERT_TRUE(app.Create("AppCloseTest", 320, 240, 32, false, 24, 8));
  // Kept apart because Run sets app.window to null, and the handle is still needed to ask whether
  // the window is gone.
  HWND w = app.window;
  ASSERT_TRUE(IsWindow(w));
  // Posted before Run, so the message already waits in the queue when the loop starts.
  PostMessageA(w, WM_CLOSE, 0, 0);
  app.Run();
  EXPECT_EQ(Count(WM_CLOSE), 1);
  EXPECT_EQ(Count(WM_DESTROY), 1);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(app.window, nullptr);
  WNDCLASSEXA wc;
  EXPECT_FALSE(GetClassInfoExA(nullptr, "AppCloseTest", &wc)) << "class unregistered";
}

// Runs once the queue is empty. The quit it posts must be found before another idle pass, or
// g_idle would reach 2.
void QuitOnIdle() {
  ++g_idle;
  PostQuitMessage(0);
}

TEST_F(App, PostQuitMessageEndsRunAndNoHookSeesWmQuit) {
  ktApp app;
  ASSERT_TRUE(app.Create("AppQuitTest", 320, 240, 32, false, 24, 8));
  g_MsgMgr.idle.AddUnique(QuitOnIdle);
  app.Run();
  EXPECT_EQ(g_idle, 1) << "no idle pass after the quit";
  EXPECT_EQ(Count(WM_QUIT), 0);
  EXPECT_EQ(app.window, nullptr);
}

// First pass: enter a move loop and queue work; a timer later ends the loop; second pass quits.
void SizeMoveIdle() {
  ++g_idle;
  if (g_idle == 1) {
    PostMessageA(g_app->window, WM_USER, 0, 0);
    PostMessageA(g_app->window, WM_USER, 1, 0);
    // Sent after the two posts, so the move loop is on while both WM_USER messages still wait.
    // Once they are handled the queue is empty until the 30 ms timer fires; an idle pass in that
    // gap would raise g_idle to 2 and quit too early.
    SendMessageA(g_app->window, WM_ENTERSIZEMOVE, 0, 0);
    ::SetTimer(g_app->window, 1, 30, nullptr);
  } else {
    PostQuitMessage(0);
  }
}
// Stops the timer so that it ticks once, then leaves the move loop. Idle passes are allowed again
// on the next empty queue, and that second pass ends Run.
void ExitOnTimer(WPARAM, LPARAM) {
  ::KillTimer(g_app->window, 1);
  SendMessageA(g_app->window, WM_EXITSIZEMOVE, 0, 0);
}

TEST_F(App, IdleRunsOnlyOnAnEmptyQueueAndNotInsideAMoveLoop) {
  ktApp app;
  g_app = &app;
  ASSERT_TRUE(app.Create("AppIdleTest", 320, 240, 32, false, 24, 8));
  g_MsgMgr.idle.AddUnique(SizeMoveIdle);
  g_MsgMgr.timer.AddUnique(ExitOnTimer);
  app.Run();
  std::vector<UINT> order;
  std::vector<int> at;
  // Creating and closing the window send other messages through the same hook, so only the three
  // kinds that matter are compared.
  for (size_t i = 0; i < g_hooked.size(); ++i) {
    if (g_hooked[i] == WM_USER || g_hooked[i] == WM_TIMER || g_hooked[i] == WM_EXITSIZEMOVE) {
      order.push_back(g_hooked[i]);
      at.push_back(g_idleAt[i]);
    }
  }
  // The timer's typed handler ends the loop before the hooks see the timer.
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER, WM_EXITSIZEMOVE, WM_TIMER}));
  EXPECT_EQ(at, (std::vector<int>{1, 1, 1, 1}))
      << "no idle pass between queued messages, nor while the queue sat empty in the loop";
  EXPECT_EQ(g_idle, 2);
}

TEST_F(App, CustomStyleThenAcceptFilesGivesExactlyThoseStyles) {
  ktApp app;
  app.SetStyle(0x80040000);  // before the window exists, as the player does
  ASSERT_TRUE(app.Create("AppStyleTest", 640, 480, 32, false, 24, 8));
  app.AcceptFiles(true);
  // Showing the window sets WS_VISIBLE, so that bit is masked out before the exact comparison.
  EXPECT_EQ(uint32_t(GetWindowLongA(app.window, GWL_STYLE)) & ~uint32_t(WS_VISIBLE), 0x80040000u);
  EXPECT_EQ(GetWindowLongA(app.window, GWL_EXSTYLE), WS_EX_ACCEPTFILES);
  RECT r;
  ASSERT_TRUE(GetClientRect(app.window, &r));
  // The size given to Create is that of the client area.
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 480);
}

TEST_F(App, FillingTheDesktopAnnouncesOnlyTheDesktopSize) {
  ktApp app;
  ASSERT_TRUE(app.Create("AppFillTest", 320, 240, 32, false, 24, 8));
  // Creation may announce sizes of its own, which must not enter the count below.
  g_hooked.clear();
  app.FillDesktop();
  RECT d;
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &d));
  ASSERT_EQ(Count(WM_SIZE), 1) << "the placement at 0 x 0 announces nothing";
  EXPECT_EQ(app.width, d.right - d.left);
  RECT c;
  ASSERT_TRUE(GetClientRect(app.window, &c));
  EXPECT_EQ(c.right, d.right - d.left);
  EXPECT_EQ(c.bottom, d.bottom - d.top);
}

// The player's double click on its picture: fill the desktop, then back to where it was.
TEST_F(App, MaximiseAndRestoreAsThePlayerDoes) {
  ktApp app;
  app.SetStyle(0x80040000);
  ASSERT_TRUE(app.Create("AppMaxTest", 640, 480, 32, false, 24, 8));
  app.AcceptFiles(true);
  SDL_Window* sdl = ktwin32::GetSDLWindow(app.window);
  RECT saved, desk, r;
  ASSERT_TRUE(GetWindowRect(app.window, &saved));
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desk));
  const int dw = desk.right - desk.left, dh = desk.bottom - desk.top;
  ASSERT_NE(dw, 640) << "the test needs a desktop larger than the window";
  // Reads the message and its lp at the same index, which is why both lists are cleared before
  // each phase.
  auto sizes = [&] {
    std::vector<LPARAM> out;
    for (size_t i = 0; i < g_hooked.size(); ++i)
      if (g_hooked[i] == WM_SIZE) out.push_back(g_hookedLp[i]);
    return out;
  };

  g_hooked.clear();
  g_hookedLp.clear();
  app.FillDesktop();
  app.AcceptFiles(true);
  SetWindowPos(app.window, HWND_TOP, desk.left, desk.top, dw, dh, SWP_SHOWWINDOW);
  // FillDesktop has already announced this size, so the SetWindowPos to the same rectangle must
  // not send a second WM_SIZE.
  EXPECT_EQ(sizes(), (std::vector<LPARAM>{MAKELPARAM(dw, dh)})) << "one WM_SIZE, the desktop's";
  ASSERT_TRUE(GetWindowRect(app.window, &r));
  EXPECT_EQ(r.left, desk.left);
  EXPECT_EQ(r.right, desk.right);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP) << "a popup on the desktop";
  EXPECT_TRUE(GetWindowLongA(app.window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);

  g_hooked.clear();
  g_hookedLp.clear();
  app.EnterWindowed();
  app.AcceptFiles(true);
  SetWindowPos(app.window, HWND_TOP, saved.left, saved.top, saved.right - saved.left,
               saved.bottom - saved.top, SWP_SHOWWINDOW);
  // EnterWindowed may not announce a size in between; the only one allowed is that of the saved
  // rectangle.
  EXPECT_EQ(sizes(), (std::vector<LPARAM>{MAKELPARAM(640, 480)})) << "one WM_SIZE, the saved size";
  ASSERT_TRUE(GetWindowRect(app.window, &r));
  EXPECT_EQ(r.left, saved.left);
  EXPECT_EQ(r.top, saved.top);
  EXPECT_EQ(r.right, saved.right);
  EXPECT_EQ(r.bottom, saved.bottom);
  EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  // The custom style set before Create has to come back, not a default one for windowed mode.
  EXPECT_EQ(uint32_t(GetWindowLongA(app.window, GWL_STYLE)) & ~uint32_t(WS_VISIBLE), 0x80040000u);
  EXPECT_EQ(GetWindowLongA(app.window, GWL_EXSTYLE), WS_EX_ACCEPTFILES);
}

int g_boxes = 0;
void CountBox(const char*, const char*, UINT) { ++g_boxes; }

// The offscreen display offers no 800 x 400 mode: full screen fills the desktop, and the client
// keeps its size, drawn as wide as the desktop between bars above and below.
TEST_F(App, FullScreenAtAModeTheDisplayLacksAndBack) {
  g_boxes = 0;
  // Counts message boxes raised during the mode changes; the test expects none. The hook is
  // global, so it is taken out again at the end.
  ktwin32::SetMessageBoxHook(CountBox);
  ktApp app;
  ASSERT_TRUE(app.Create("AppModeTest", 800, 400, 32, false, 24, 8));
  SDL_Window* sdl = ktwin32::GetSDLWindow(app.window);
  RECT desk, r;
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desk));
  const int dw = desk.right - desk.left, dh = desk.bottom - desk.top;
  // The client is 2:1, so on a narrower desktop the width limits the picture and the bars fall
  // above and below.
  ASSERT_LT(dw, 2 * dh) << "the test needs a desktop narrower than 2:1";
  auto viewport = [&] {
    const SDL_Rect v = ktwin32::ClientViewport(sdl, dw, dh);
    return std::vector<int>{v.x, v.y, v.w, v.h};
  };

  g_hooked.clear();
  app.EnterFullscreen();
  // The metrics report the mode asked for, although the real display keeps its own size.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 400);
  ASSERT_TRUE(GetWindowRect(app.window, &r));
  EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 800 && r.bottom == 400);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  // On a 1024 x 768 desktop the picture is 1024 / 2 = 512 high and starts at (768 - 512) / 2 =
  // 128, giving {0, 128, 1024, 512}.
  EXPECT_EQ(viewport(), (std::vector<int>{0, (dh - dw / 2) / 2, dw, dw / 2}));
  EXPECT_TRUE(app.appFlags & ktApp::kFullscreen);
  const RECT left = {0, 0, 400, 200};  // the top left quarter of the client
  // Clip takes client coordinates, while SDL holds display pixels, so the rectangle is scaled by
  // dw / 800 and moved below the upper bar. At 1024 x 768, 400 x 200 becomes 512 x 256 at (0,
  // 128).
  app.Clip(&left);
  const SDL_Rect* clip = SDL_GetWindowMouseRect(sdl);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ((std::vector<int>{clip->x, clip->y, clip->w, clip->h}),
            (std::vector<int>{0, (dh - dw / 2) / 2, dw / 2, dw / 4}))
      << "the display pixels showing that quarter";
  app.Clip(nullptr);

  app.EnterWindowed();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), dw) << "the desktop's mode is back";
  ASSERT_TRUE(GetWindowRect(app.window, &r));
  // The window comes back centred on the desktop: at 1024 x 768 its corner is (112, 184).
  EXPECT_EQ(r.left, (dw - 800) / 2);
  EXPECT_EQ(r.top, (dh - 400) / 2);
  EXPECT_EQ(r.right - r.left, 800);
  EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  EXPECT_EQ(viewport(), (std::vector<int>{0, 0, dw, dh})) << "the whole drawable again";
  EXPECT_FALSE(app.appFlags & ktApp::kFullscreen);
  EXPECT_EQ(Count(WM_SIZE), 0) << "the client was 800 x 400 throughout";
  EXPECT_EQ(g_boxes, 0);
  ktwin32::SetMessageBoxHook(nullptr);
}

// Made full screen: the window is centred on the screen of its mode, so it covers it.
TEST_F(App, CreatedFullScreenCoversTheScreenOfItsMode) {
  ktApp app;
  RECT desk, r;
  // Read before Create changes the mode, to have the desktop's own width for the comparison after
  // Destroy.
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desk));
  ASSERT_TRUE(app.Create("AppModeCreate", 800, 400, 32, true, 24, 8));
  ASSERT_TRUE(GetWindowRect(app.window, &r));
  EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 800 && r.bottom == 400)
      << r.left << "," << r.top << " " << r.right << "," << r.bottom;
  SDL_Window* sdl = ktwin32::GetSDLWindow(app.window);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  // Called by hand because the destructor would run only after the last check.
  app.Destroy();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desk.right - desk.left) << "Destroy gives it back";
}

TEST(ClipboardGl, RoundTripOfChineseThroughTheDesktopClipboard) {
  const char text[] = "\xA4\xA4\xA4\xE5";  // "中文" in CP950
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // SetClipboardData requires movable memory. The size includes the terminator, which CF_TEXT
  // needs to mark its end.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  memcpy(GlobalLock(h), text, sizeof text);
  GlobalUnlock(h);
  // On success the clipboard owns the memory, so the test must not free h.
  ASSERT_EQ(SetClipboardData(CF_TEXT, h), h);
  ASSERT_TRUE(CloseClipboard());
  // Closing and opening again makes the read a session of its own, separate from the one that
  // stored the text.
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The handle still belongs to the clipboard; the caller may read it but not free it.
  HANDLE got = GetClipboardData(CF_TEXT);
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(static_cast<HGLOBAL>(got))), text);
  CloseClipboard();
}

}  // namespace
