// A video attached to a real window in a real X server: the picture's child X window sits on the
// client area, is mapped while playing and unmapped after Close, and goes with the graph. Audio
// goes to a fakesink (no sound card here); the video sink is the layer's own choice, ximagesink
// under Xvfb (which has no XVideo), and the picture is checked in the child's pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/ktApp.h"
#include "core/ktMsgMgr.h"
#include "core/ktVideo.h"
#include "platform/dshow/layer.h"
#include "platform/win32/sdlwindow.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PlaybackFiles.h"

// Xlib's macros clash with gtest's names: it comes last.
#include "tests/support/X11Window.h"
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

ktVideo* g_video = nullptr;
int g_completions = 0;
void VideoHook(HWND, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kVideoNotifyMsg && g_video) {
    int bits = g_video->HandleEvents();
    if (bits & 1) ++g_completions;
  }
}

int g_xErrors = 0;
std::string g_firstXError;  // the first error's codes, for the failure message
int CountXError(Display*, XErrorEvent* e) {
  if (!g_xErrors++) {
    g_firstXError = "first: error " + std::to_string(e->error_code) + " of request " +
                    std::to_string(e->request_code) + "." + std::to_string(e->minor_code) +
                    " on resource " + std::to_string(e->resourceid);
  }
  return 0;
}

class VideoE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    setenv("KT_DSHOW_AUDIO_SINK", "fakesink sync=true", 1);
    unsetenv("KT_DSHOW_VIDEO_SINK");
    avi = playback::TempDir("video-e2e") + "/clip.avi";
    ASSERT_TRUE(playback::MakeMjpegAvi(avi)) << "ffmpeg made no clip";
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "no X display";
    ASSERT_TRUE(app.Create("E2E_VIDEO", 320, 200, 32, false, 24, 8));
    xwin = kttest::XWindowOf(app.window);
    ASSERT_NE(xwin, Window(0));
    g_MsgMgr.hooks.AddUnique(VideoHook);
    PumpMessages(200);
    g_completions = 0;
    g_xErrors = 0;
    g_firstXError.clear();
    previousHandler = XSetErrorHandler(CountXError);
  }
  void TearDown() override {
    XSetErrorHandler(previousHandler);
    g_MsgMgr.Clear();
    app.Destroy();
    if (dpy) XCloseDisplay(dpy);
    CoUninitialize();
  }
  int MapState(Window w) {
    XWindowAttributes a;
    XSync(dpy, False);
    return XGetWindowAttributes(dpy, w, &a) ? a.map_state : -1;
  }
  // How many pixels of the window's picture on the screen are not black (its background).
  int LitPixels(Window w) {
    XWindowAttributes a;
    XSync(dpy, False);
    if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) return 0;
    XImage* image = XGetImage(dpy, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes,
                              ZPixmap);
    if (!image) return 0;
    const unsigned long black = BlackPixel(dpy, DefaultScreen(dpy));
    int lit = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) lit += XGetPixel(image, x, y) != black;
    XDestroyImage(image);
    return lit;
  }
  unsigned Children(Window w) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XSync(dpy, False);
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return 999;
    if (children) XFree(children);
    return n;
  }

  ktApp app;
  Display* dpy = nullptr;
  Window xwin = 0;
  std::string avi;
  XErrorHandler previousHandler = nullptr;
};

TEST_F(VideoE2e, ThePictureIsAChildWindowOnTheClientAreaWhilePlaying) {
  ktVideo v;
  g_video = &v;
  ASSERT_TRUE(v.Open(avi.c_str()));
  v.AttachWindow(app.window);
  ASSERT_TRUE(v.Play(false));
  const ktdshow::VideoWindowState* state = ktdshow::VideoWindowOf(v.graph);
  ASSERT_NE(state->childWindow, 0u) << "no child X window made";
  const Window child = state->childWindow;

  XWindowAttributes a;
  XSync(dpy, False);
  ASSERT_TRUE(XGetWindowAttributes(dpy, child, &a));
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0);
  EXPECT_EQ(a.width, 320);
  EXPECT_EQ(a.height, 200);
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  ASSERT_TRUE(XQueryTree(dpy, child, &root, &parent, &kids, &n));
  if (kids) XFree(kids);
  EXPECT_EQ(parent, xwin) << "a child of our window";
  EXPECT_TRUE(PumpUntil(1000, [&] { return MapState(child) == IsViewable; }))
      << "mapped while playing: map state " << MapState(child);
  // ffmpeg's test pattern is mostly colour; scaled into the child (keeping its shape) it covers
  // more than half of it. A sink with no window of ours draws nothing here.
  int lit = 0;
  EXPECT_TRUE(PumpUntil(2000, [&] { return (lit = LitPixels(child)) > 320 * 200 / 2; }))
      << "the picture is not drawn into the child: " << lit << " of 64000 pixels lit";

  EXPECT_TRUE(PumpUntil(5000, [] { return g_completions == 1; }))
      << "the one-second clip did not end within 5 s";
  v.Close();
  EXPECT_TRUE(PumpUntil(1000, [&] { return MapState(child) == IsUnmapped; }))
      << "unmapped after Close: map state " << MapState(child);
  v.Release();
  EXPECT_TRUE(PumpUntil(1000, [&] { return Children(xwin) == 0; })) << "the child went with the graph";
  g_video = nullptr;
  EXPECT_EQ(g_xErrors, 0);
}

TEST_F(VideoE2e, QuittingWhilePlayingRaisesNoXError) {
  // The program's order (the window is destroyed, the videos go at shutdown, the SDL window
  // last), and the harsher one where the owner's X window is already gone with its child.
  for (bool sdlWindowFirst : {false, true}) {
    if (!app.window) {
      ASSERT_TRUE(app.Create("E2E_VIDEO", 320, 200, 32, false, 24, 8));
    }
    auto* v = new ktVideo;
    g_video = v;
    ASSERT_TRUE(v->Open(avi.c_str()));
    v->AttachWindow(app.window);
    ASSERT_TRUE(v->Play(true));
    PumpMessages(300);
    HWND window = app.window;
    app.Destroy();
    if (sdlWindowFirst) {
      ktwin32::ReleaseSDLWindow(window);
      EXPECT_EQ(ktdshow::VideoWindowOf(v->graph)->childWindow, 0u) << "the child went first";
      EXPECT_FALSE(v->Play(false)) << "with its window gone the graph has nothing to play";
    }
    g_video = nullptr;
    delete v;
    ktwin32::ReleaseSDLWindow(window);
    PumpMessages(100);
    XSync(dpy, False);
    EXPECT_EQ(g_xErrors, 0) << (sdlWindowFirst ? "the SDL window went first" : "program order")
                            << "; " << g_firstXError;
  }
}

}  // namespace
