// Windows over SDL's offscreen driver, with a real GL context.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include <string>

#include "platform/win32/clipboard.h"
#include "platform/win32/layer.h"
#include "platform/win32/messages.h"
#include "platform/win32/sdlwindow.h"
#include "platform/win32/threads.h"
#include "platform/win32/window.h"

namespace {

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// Messages in the order the window procedure got them. Tests clear it just before the step they
// measure, so creation and earlier resizes do not add to the counts.
std::vector<Seen> g_seen;

LRESULT RecordProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  g_seen.push_back({h, msg, wp, lp});
  return 0;
}

int Count(UINT msg) {
  int n = 0;
  for (const Seen& s : g_seen) n += s.msg == msg;
  return n;
}

// Pumps for at least 50 x 2 = 100 ms instead of stopping at the first empty queue, because SDL can
// deliver an event for a window change some time after the call that caused it.
void Drain() {
  MSG m;
  for (int i = 0; i < 50; ++i) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    SDL_Delay(2);
  }
}

class WindowGl : public ::testing::Test {
 protected:
  // The class is registered anew for each test, and TearDown expects to remove it. A test that
  // leaves a second window alive therefore fails there.
  void SetUp() override {
    g_seen.clear();
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RecordProc;
    wc.lpszClassName = "GlTestClass";
    ASSERT_NE(RegisterClassExA(&wc), 0) << "class registration";
  }
  void TearDown() override {
    // The order matters: the SDL window of a live window is not released, and the class cannot be
    // unregistered while a window uses it. After a test that set hwnd to null, the release call
    // gets null.
    if (hwnd) DestroyWindow(hwnd);
    ktwin32::ReleaseSDLWindow(hwnd);
    EXPECT_TRUE(UnregisterClassA("GlTestClass", nullptr));
  }
  // Overwrites hwnd without freeing the previous window. Destroy and release that one first, or
  // TearDown loses track of it and the class stays in use.
  HWND Make(DWORD style, int w = 320, int h = 200) {
    hwnd = CreateWindowExA(0, "GlTestClass", "test", style, 10, 20, w, h, nullptr, nullptr,
                           nullptr, nullptr);
    return hwnd;
  }
  HWND hwnd = nullptr;
};

TEST_F(WindowGl, ClassTableRefusesDuplicatesAndUnregisterWhileAWindowLives) {
  WNDCLASSEXA wc = {};
  wc.lpfnWndProc = RecordProc;
  wc.lpszClassName = "gltestclass";  // names compare without case
  EXPECT_EQ(RegisterClassExA(&wc), 0);
  WNDCLASSEXA got = {};
  ASSERT_TRUE(GetClassInfoExA(nullptr, "GlTestClass", &got));
  EXPECT_EQ(got.lpfnWndProc, &RecordProc);
  EXPECT_EQ(got.style, (UINT)CS_DBLCLKS);
  EXPECT_FALSE(GetClassInfoExA(nullptr, "NoSuchClass", &got));
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr);

  ASSERT_NE(Make(0), nullptr);
  // The refusal must leave the class registered, as TearDown unregisters it once the window is
  // gone.
  EXPECT_FALSE(UnregisterClassA("GlTestClass", nullptr)) << "a live window uses the class";
}

TEST_F(WindowGl, CreateSendsWmCreateAndIsHiddenUnlessVisible) {
  ASSERT_NE(Make(WS_POPUP), nullptr);
  ASSERT_EQ(Count(WM_CREATE), 1);
  EXPECT_EQ(g_seen[0].msg, (UINT)WM_CREATE) << "WM_CREATE comes first";
  EXPECT_EQ(g_seen[0].hwnd, hwnd);
  SDL_Window* sdl = ktwin32::GetSDLWindow(hwnd);
  ASSERT_NE(sdl, nullptr);
  EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL);
  // High-DPI mode could make the GL drawable larger than the client size that is checked below.
  EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_ALLOW_HIGHDPI);
  RECT r;
  ASSERT_TRUE(GetClientRect(hwnd, &r));
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.bottom, 200);

  // Frees the hidden window before Make replaces its handle with that of the visible one.
  DestroyWindow(hwnd);
  ktwin32::ReleaseSDLWindow(hwnd);
  ASSERT_NE(Make(WS_POPUP | WS_VISIBLE), nullptr);
  EXPECT_TRUE(SDL_GetWindowFlags(ktwin32::GetSDLWindow(hwnd)) & SDL_WINDOW_SHOWN);
  EXPECT_TRUE(GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(WindowGl, SendMessageReachesTheProcedureAtOnce) {
  ASSERT_NE(Make(0), nullptr);
  g_seen.clear();
  SendMessageA(hwnd, WM_USER + 7, 3, 4);
  // No message is pumped between the send and this check, so the record can only come from a
  // direct call.
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].msg, (UINT)WM_USER + 7);
  EXPECT_EQ(g_seen[0].wParam, 3u);
  EXPECT_EQ(g_seen[0].lParam, 4);
}

TEST_F(WindowGl, AResizeSendsExactlyOneSynchronousWmSize) {
  ASSERT_NE(Make(WS_POPUP | WS_THICKFRAME | WS_VISIBLE), nullptr);
  // Takes in the late events from creating and showing the window, which could otherwise be
  // counted as part of the resize.
  Drain();
  g_seen.clear();
  ASSERT_TRUE(SetWindowPos(hwnd, HWND_TOP, 30, 40, 400, 300, 0));
  ASSERT_EQ(Count(WM_SIZE), 1) << "WM_SIZE is sent before SetWindowPos returns";
  EXPECT_EQ(Count(WM_WINDOWPOSCHANGED), 1);
  EXPECT_EQ(Count(WM_MOVE), 1);
  for (const Seen& s : g_seen) {
    // The width sits in the low word and the height in the high word: 300 x 65536 + 400 =
    // 19661200.
    if (s.msg == WM_SIZE) { EXPECT_EQ(s.lParam, MAKELPARAM(400, 300)); }
  }
  RECT r;
  ASSERT_TRUE(GetWindowRect(hwnd, &r));
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
  // The edges are position plus size: 30 + 400 = 430 and 40 + 300 = 340.
  EXPECT_EQ(r.right, 430);
  EXPECT_EQ(r.bottom, 340);
  Drain();
  EXPECT_EQ(Count(WM_SIZE), 1) << "SDL's later event for the same size sends nothing";

  // A zero size is not applied and announces nothing (maximising places at 0 x 0 first).
  g_seen.clear();
  ASSERT_TRUE(SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE));
  EXPECT_EQ(Count(WM_SIZE), 0);
  ASSERT_TRUE(GetClientRect(hwnd, &r));
  EXPECT_EQ(r.right, 400);
  EXPECT_EQ(r.bottom, 300);
}

// A resizable window stops at the minimum tracking size, however it is sized; a fixed one does
// not, and SDL's own size agrees with the record so no later event contradicts it.
TEST_F(WindowGl, AResizableWindowNeverGoesBelowTheMinimumTrackingSize) {
  EXPECT_EQ(GetSystemMetrics(SM_CXMINTRACK), 136);
  EXPECT_EQ(GetSystemMetrics(SM_CYMINTRACK), 39);
  // Each dimension is clamped separately. 300 x 10 becomes 300 x 39, with the width untouched; 137
  // x 40 is one above both limits and stays; without WS_THICKFRAME even 50 x 20 is kept.
  struct Case {
    DWORD style;
    int w, h;        // asked for
    int wantW, wantH;
  } cases[] = {
      {WS_POPUP | WS_THICKFRAME, 50, 20, 136, 39},
      {WS_POPUP | WS_THICKFRAME, 300, 10, 300, 39},
      {WS_POPUP | WS_THICKFRAME, 137, 40, 137, 40},
      {WS_POPUP, 50, 20, 50, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    ASSERT_NE(Make(c.style | WS_VISIBLE, c.w, c.h), nullptr);
    RECT r;
    ASSERT_TRUE(GetClientRect(hwnd, &r));
    EXPECT_EQ(r.right, c.wantW) << "made";
    EXPECT_EQ(r.bottom, c.wantH);
    // Moves away from the size the window was made with, so that the next call is a real change
    // and has a WM_SIZE to send. Clearing afterwards leaves just the messages of that second call.
    ASSERT_TRUE(SetWindowPos(hwnd, HWND_TOP, 0, 0, 400, 300, SWP_NOMOVE));
    g_seen.clear();
    ASSERT_TRUE(SetWindowPos(hwnd, HWND_TOP, 0, 0, c.w, c.h, SWP_NOMOVE));
    ASSERT_TRUE(GetClientRect(hwnd, &r));
    EXPECT_EQ(r.right, c.wantW) << "sized";
    EXPECT_EQ(r.bottom, c.wantH);
    Drain();
    int w = 0, h = 0;
    SDL_GetWindowSize(ktwin32::GetSDLWindow(hwnd), &w, &h);
    EXPECT_EQ(w, c.wantW) << "the SDL window";
    EXPECT_EQ(h, c.wantH);
    // By now Drain has also taken in SDL's late events, including those for the step through 400 x
    // 300, and none of them may add a second WM_SIZE.
    ASSERT_EQ(Count(WM_SIZE), 1);
    for (const Seen& s : g_seen) {
      if (s.msg == WM_SIZE) { EXPECT_EQ(s.lParam, MAKELPARAM(c.wantW, c.wantH)); }
    }
    DestroyWindow(hwnd);
    ktwin32::ReleaseSDLWindow(hwnd);
    // Stops TearDown from handling this window again. If an assertion leaves the loop early, hwnd
    // is still set and TearDown does the cleaning up.
    hwnd = nullptr;
  }
}

TEST_F(WindowGl, GlContextStaysCurrentAfterDestroyWindow) {
  ASSERT_NE(Make(WS_POPUP | WS_VISIBLE), nullptr);
  SDL_Window* sdl = ktwin32::GetSDLWindow(hwnd);
  ASSERT_NE(sdl, nullptr);
  SDL_GLContext ctx = SDL_GL_CreateContext(sdl);
  ASSERT_NE(ctx, nullptr) << SDL_GetError();
  int major = 0, minor = 0, profile = 0;
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
  // Packs the version into one number: 3 x 10 + 3 = 33 is GL 3.3, which the attributes must report
  // together with the core profile.
  EXPECT_EQ(major * 10 + minor, 33);
  EXPECT_EQ(profile, (int)SDL_GL_CONTEXT_PROFILE_CORE);

  // From here the handle is dead to the window calls but still maps to its SDL window until
  // ReleaseSDLWindow. The GL context needs that surface to stay current.
  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(Count(WM_DESTROY), 1);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(DestroyWindow(hwnd)) << "the handle is dead";
  EXPECT_EQ(ktwin32::GetSDLWindow(hwnd), sdl) << "the SDL window is kept for the device";
  EXPECT_EQ(SDL_GL_GetCurrentContext(), ctx);
  typedef void (*ClearFn)(unsigned);
  typedef unsigned (*GetErrorFn)();
  // The entry points are fetched through SDL at run time, so the test needs no GL header and does
  // not link to GL directly.
  auto glClear = reinterpret_cast<ClearFn>(SDL_GL_GetProcAddress("glClear"));
  auto glGetError = reinterpret_cast<GetErrorFn>(SDL_GL_GetProcAddress("glGetError"));
  ASSERT_TRUE(glClear && glGetError);
  glClear(0x4000);  // GL_COLOR_BUFFER_BIT
  EXPECT_EQ(glGetError(), 0u) << "GL still works on the hidden window";
  // The context goes before the window it was made on; releasing first would destroy the window
  // beneath a current context.
  SDL_GL_DeleteContext(ctx);
  ktwin32::ReleaseSDLWindow(hwnd);
  EXPECT_EQ(ktwin32::GetSDLWindow(hwnd), nullptr);
  hwnd = nullptr;
}

TEST_F(WindowGl, CallsOnADeadOrNullWindowFailHarmlessly) {
  // Recognisable values, so a failing call that still wrote to the rectangle would show.
  RECT r = {1, 2, 3, 4};
  EXPECT_FALSE(GetWindowRect(nullptr, &r));
  EXPECT_EQ(r.left, 1) << "the rectangle is left alone";
  EXPECT_FALSE(SetWindowPos(nullptr, HWND_TOP, 0, 0, 10, 10, 0));
  EXPECT_EQ(SetWindowLongA(nullptr, GWL_STYLE, WS_POPUP), 0);
  // The address of a local is non-null but was never given out as a window, so it must be rejected
  // as unknown.
  EXPECT_EQ(ktwin32::GetSDLWindow(reinterpret_cast<HWND>(&r)), nullptr) << "unknown handle";
  ASSERT_NE(Make(0), nullptr);
  HWND dead = hwnd;
  // Destroyed but not yet released, so the calls below meet a handle that still has an SDL window
  // and must fail because the window is dead.
  DestroyWindow(dead);
  EXPECT_FALSE(GetClientRect(dead, &r));
  EXPECT_FALSE(ShowWindow(dead, SW_SHOW));
  EXPECT_EQ(SendMessageA(dead, WM_USER, 0, 0), 0);
  ktwin32::ReleaseSDLWindow(dead);
  hwnd = nullptr;
}

// What the release hook saw of the watched window: how often it ran and the SDL window's id then
// (0 once SDL has destroyed it). Hooks stay for the process, so only one window is watched.
HWND g_watched = nullptr;
int g_releases = 0;
Uint32 g_idAtRelease = 0;
void RecordRelease(HWND window) {
  // The hook remains registered after its test and also runs for windows of later tests, which
  // must not change the counts.
  if (window != g_watched) return;
  ++g_releases;
  // Works only if the handle still maps to its SDL window while hooks run, so the mapping has to
  // be removed after them.
  g_idAtRelease = SDL_GetWindowID(ktwin32::GetSDLWindow(window));
}

TEST_F(WindowGl, ReleaseHooksRunOnceWhileTheSDLWindowStillExists) {
  ktwin32::AddSDLWindowReleaseHook(RecordRelease);
  // Adding the same function again must not make it run twice; the count of 1 below depends on
  // this.
  ktwin32::AddSDLWindowReleaseHook(RecordRelease);
  ASSERT_NE(Make(0), nullptr);
  g_watched = hwnd;
  g_releases = 0;
  const Uint32 id = SDL_GetWindowID(ktwin32::GetSDLWindow(hwnd));
  ASSERT_NE(id, 0u);
  // Called on purpose while the window is alive: it must do nothing, and the release after
  // DestroyWindow must then still work.
  ktwin32::ReleaseSDLWindow(hwnd);
  EXPECT_EQ(g_releases, 0) << "a live window's SDL window is not released";
  DestroyWindow(hwnd);
  ktwin32::ReleaseSDLWindow(hwnd);
  EXPECT_EQ(g_releases, 1) << "once, though added twice";
  EXPECT_EQ(g_idAtRelease, id) << "the hook runs before the SDL window is destroyed";
  EXPECT_EQ(ktwin32::GetSDLWindow(hwnd), nullptr);
  ktwin32::ReleaseSDLWindow(hwnd);
  EXPECT_EQ(g_releases, 1) << "nothing left to release";
  g_watched = hwnd = nullptr;
}

// PostMessageA is not here: it is safe from any thread. Read where such calls are reported
// rather than fatal (NDEBUG builds).
[[maybe_unused]] const char* const kOffMainCalls[] = {"KillTimer", "GetWindowRect",
                                                      "EmptyClipboard", "PeekMessageA"};

// Makes one call for each name in kOffMainCalls, so the two must be changed together. The window
// arguments are null, which means the thread has to be checked before the handle for a report to
// appear.
DWORD WINAPI CallFromAnotherThread(LPVOID) {
  MSG m;
  KillTimer(nullptr, 1);
  RECT r;
  GetWindowRect(nullptr, &r);
  EmptyClipboard();
  PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
  return 0;
}

void OffMain() {
  HANDLE h = CreateThread(nullptr, 0, CallFromAnotherThread, nullptr, 0, nullptr);
  // Waiting here means that the reports are complete before the caller reads the captured text.
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
}

// The queue, windows and clipboard belong to the thread that started video.
TEST(WindowGlDeathTest, CallsOffTheMainThreadAreReported) {
  // Must come first, since it settles which thread counts as the main one. This test has no
  // fixture, so nothing else here starts video.
  ASSERT_TRUE(ktwin32::StartVideo());
#ifdef NDEBUG
  // A release build carries on after each report, so one run can be searched for all four names.
  testing::internal::CaptureStderr();
  OffMain();
  const std::string err = testing::internal::GetCapturedStderr();
  for (const char* call : kOffMainCalls)
    EXPECT_NE(err.find(std::string(call) + " called off the main thread"), std::string::npos)
        << call << " was not reported; stderr: " << err;
#else
  // A debug build stops at the first call, in a child process, so only the common part of the text
  // can be matched.
  EXPECT_DEATH(OffMain(), "called off the main thread");
#endif
  MSG m;
  // Empties the queue so that messages left from starting video do not reach a later test.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
}

}  // namespace
