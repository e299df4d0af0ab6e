// Full screen at a display mode under a real X server of 1280 x 1024, with the engine's window
// and render device: a mode the display does not offer is shown scaled between black bars with
// the mouse mapped back into back-buffer pixels; a mode added to the display through RandR is
// really switched to. Both give the desktop back when the window goes back to a window.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ktApp.h"
#include "core/ktMsgMgr.h"
#include "platform/win32/cursor.h"
#include "platform/win32/sdlwindow.h"
#include "platform/win32/window.h"
#include "render/DXRDev.h"
#include "render/ktRDevice.h"
#include "tests/support/MessagePump.h"

// Xlib's macros clash with gtest's names: it comes last.
#include "tests/support/X11Window.h"
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

namespace {

const unsigned long kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

std::vector<LPARAM> g_presses;
void Hook(HWND, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN) g_presses.push_back(lp);
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The X screen as it shows, 0xRRGGBB per pixel.
struct Shot {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  unsigned long At(int x, int y) const {
    return x < w && y < h ? px[size_t(y) * w + x] : 0xDEADBEEF;
  }
  // As a binary PPM beside the test's files, for a look after a failure.
  std::string Keep(const std::string& name) const {
    const std::string path = std::string(KT_TEST_TMP) + "/" + name + ".ppm";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return " (" + path + " could not be written)";
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (uint32_t p : px) {
      const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
      std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
    return " (screenshot " + path + ")";
  }
};

using kttest::XRect;

// The root window's size now (Xlib's DisplayWidth keeps the size the connection began with).
void ScreenSize(Display* dpy, int* w, int* h) {
  Window r;
  int x, y;
  unsigned width = 0, height = 0, border, depth;
  XGetGeometry(dpy, DefaultRootWindow(dpy), &r, &x, &y, &width, &height, &border, &depth);
  *w = int(width);
  *h = int(height);
}

std::string Str(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

class DisplayModeE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "no X display";
    XSetErrorHandler(IgnoreXErrors);
    root = DefaultRootWindow(dpy);
    int w, h;
    ScreenSize(dpy, &w, &h);
    ASSERT_TRUE(w == 1280 && h == 1024) << "the test wants a 1280 x 1024 screen, not " << w << "x"
                                        << h;
    g_presses.clear();
  }
  void TearDown() override {
    g_MsgMgr.Clear();
    if (dev) {
      dev->Release();
      delete dev;
      g_RDevice.device = nullptr;
    }
    app.Destroy();
    if (crtc) {  // should the test have stopped on the switched display, the desktop comes back
      XRRScreenResources* res = XRRGetScreenResources(dpy, root);
      XRRCrtcInfo* c = res ? XRRGetCrtcInfo(dpy, res, crtc) : nullptr;
      if (c && c->mode != desktopMode)
        XRRSetCrtcConfig(dpy, res, crtc, CurrentTime, c->x, c->y, desktopMode, c->rotation,
                         c->outputs, c->noutput);
      if (c) XRRFreeCrtcInfo(c);
      if (res) XRRFreeScreenResources(res);
    }
    if (added) {
      XRRScreenResources* res = XRRGetScreenResources(dpy, root);
      if (res && res->noutput > 0) XRRDeleteOutputMode(dpy, res->outputs[0], added);
      if (res) XRRFreeScreenResources(res);
      XRRDestroyMode(dpy, added);
      XSync(dpy, False);
    }
    if (dpy) XCloseDisplay(dpy);
  }

  // The engine's window, windowed at w x h, and its device, whose back buffer takes that size.
  void Start(int w, int h) {
    ASSERT_TRUE(app.Create("DisplayModeE2E", w, h, 32, false, 24, 8));
    xwin = kttest::XWindowOf(app.window);
    ASSERT_NE(xwin, Window(0));
    dev = new DXRDev(&config);
    g_RDevice.device = dev;
    ASSERT_TRUE(dev->Init(app.window));
    g_MsgMgr.hooks.AddUnique(Hook);
    Pump(200);
  }
  void Pump(int ms) { PumpMessages(ms); }

  // One frame: the back buffer in four quadrants, red, green / blue, white.
  void Frame() {
    const float w = float(app.width), h = float(app.height);
    if (!dev->BeginScene()) return;
    dev->SetClearColor(0xFF000000);
    dev->Clear(0x1 | 0x2);
    dev->SetOrtho2D(w, h, 0, 1);
    dev->SetDepthTest(false);
    dev->SetCull(D3DCULL_NONE);
    dev->SetTexture(0, 0);
    const struct {
      float r[4];
      uint32_t c;
    } quads[] = {{{0, 0, w / 2, h / 2}, 0xFFFF0000},
                 {{w / 2, 0, w, h / 2}, 0xFF00FF00},
                 {{0, h / 2, w / 2, h}, 0xFF0000FF},
                 {{w / 2, h / 2, w, h}, 0xFFFFFFFF}};
    for (const auto& q : quads) {
      dev->SetQuadColor(q.c);
      dev->DrawRect(q.r);
    }
    dev->EndScene();
    dev->Present();
  }

  Shot Grab() {
    Shot s;
    XSync(dpy, False);
    int w, h;
    ScreenSize(dpy, &w, &h);
    XImage* img = XGetImage(dpy, root, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img) return s;
    s.w = w;
    s.h = h;
    s.px.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        s.px[size_t(y) * w + x] = uint32_t(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    return s;
  }

  // Frames until the screen shows what `shows` wants, or a generous bound passes (nothing timed).
  template <typename Shows>
  Shot FramesUntil(Shows shows) {
    Shot s;
    for (int i = 0; i < 60; ++i) {
      Frame();
      Pump(20);
      s = Grab();
      if (shows(s)) break;
    }
    return s;
  }

  // A real press and release at a point of the X screen.
  void ClickAt(int x, int y) {
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XFlush(dpy);
    Pump(50);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
    Pump(100);
  }

  Display* dpy = nullptr;
  Window root = 0, xwin = 0;
  RRMode added = 0;
  RRCrtc crtc = 0;
  RRMode desktopMode = 0;
  ktApp app;
  ktRDevice config;
  DXRDev* dev = nullptr;
};

TEST_F(DisplayModeE2e, AModeTheDisplayLacksIsScaledBetweenBlackBarsAndTheMouseMappedBack) {
  Start(640, 480);
  ASSERT_EQ(dev->presentParams.BackBufferWidth, 640u);
  app.EnterFullscreen();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640) << "the program's screen is the mode";
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);

  // 640 x 480 at twice its size is 1280 x 960: bars of 32 rows above and below. Points are two
  // display pixels from any edge of a quadrant, past the blend of the linear filter.
  const struct {
    int x, y;
    unsigned long colour;
  } expect[] = {
      {0, 0, 0},          {640, 31, 0},         {1279, 31, 0},   // the top bar
      {0, 992, 0},        {640, 1000, 0},       {1279, 1023, 0},  // the bottom bar
      {100, 32, kRed},    {1200, 32, kGreen},   {100, 991, kBlue}, {1200, 991, kWhite},
      {637, 272, kRed},   {642, 272, kGreen},   // the quadrants meet at back-buffer x 320
      {320, 509, kRed},   {320, 514, kBlue},    // and y 240, display row 32 + 480
      {960, 752, kWhite},
  };
  auto shows = [&](const Shot& s) {
    for (const auto& e : expect)
      if (s.At(e.x, e.y) != e.colour) return false;
    return true;
  };
  const Shot shot = FramesUntil(shows);
  for (const auto& e : expect)
    EXPECT_EQ(shot.At(e.x, e.y), e.colour) << std::hex << "at " << std::dec << e.x << ", " << e.y;
  if (HasFailure()) ADD_FAILURE() << shot.Keep("scaled");
  EXPECT_EQ(Str(XRect(dpy, xwin)), Str({0, 0, 1280, 1024})) << "the X window fills the screen";
  RECT r;
  ASSERT_TRUE(GetClientRect(app.window, &r));
  EXPECT_EQ(Str(r), Str({0, 0, 640, 480})) << "the client keeps the mode's size";
  EXPECT_EQ(dev->presentParams.BackBufferWidth, 640u) << "no reset to another size";
  EXPECT_EQ(dev->presentParams.BackBufferHeight, 480u);

  ClickAt(640, 10);
  EXPECT_TRUE(g_presses.empty()) << "a press on a bar is outside the client";
  ClickAt(961, 273);
  EXPECT_EQ(g_presses, (std::vector<LPARAM>{MAKELPARAM(480, 120)}));
  POINT p;
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, 480) << "the cursor on the program's screen";
  EXPECT_EQ(p.y, 120);

  app.EnterWindowed();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280) << "the desktop is back";
  DEVMODEA dm = {};
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &dm));
  EXPECT_EQ(dm.dmPelsWidth, 1280u);
  const RECT centred = {320, 272, 960, 752};
  ASSERT_TRUE(GetWindowRect(app.window, &r));
  EXPECT_EQ(Str(r), Str(centred));
  const Shot back = FramesUntil([&](const Shot& s) {
    return s.At(centred.left + 100, centred.top + 100) == kRed && s.At(100, 100) != kRed &&
           s.At(centred.right - 1, centred.bottom - 1) == kWhite;
  });
  EXPECT_EQ(Str(XRect(dpy, xwin)), Str(centred)) << "the X window is a window again";
  EXPECT_EQ(back.At(centred.left + 100, centred.top + 100), kRed);
  EXPECT_EQ(back.At(centred.left + 319, centred.top + 100), kRed) << "drawn 1:1 again";
  EXPECT_EQ(back.At(centred.left + 320, centred.top + 100), kGreen);
  EXPECT_EQ(back.At(centred.right - 1, centred.bottom - 1), kWhite);
  EXPECT_NE(back.At(100, 100), kRed) << "nothing of ours outside the window";
  if (HasFailure()) ADD_FAILURE() << back.Keep("windowed");
  g_presses.clear();
  ClickAt(centred.left + 10, centred.top + 20);
  EXPECT_EQ(g_presses, (std::vector<LPARAM>{MAKELPARAM(10, 20)})) << "no mapping any more";
}

// Xvfb offers only its own size; RandR adds 800 x 600, which SDL then lists and switches to.
TEST_F(DisplayModeE2e, AModeTheDisplayOffersIsSwitchedToAndBack) {
  if (SDL_WasInit(SDL_INIT_VIDEO))
    GTEST_SKIP() << "SDL read the display's modes before this test could add one; ctest runs "
                    "each test in a process of its own";
  int major = 0, minor = 0;
  ASSERT_TRUE(XRRQueryVersion(dpy, &major, &minor));
  ASSERT_TRUE(major > 1 || minor >= 2) << "RandR 1.2 adds modes";
  XRRScreenResources* res = XRRGetScreenResources(dpy, root);
  ASSERT_TRUE(res && res->noutput > 0 && res->ncrtc > 0);
  const RROutput output = res->outputs[0];
  crtc = res->crtcs[0];
  XRRCrtcInfo* before = XRRGetCrtcInfo(dpy, res, crtc);
  XRRFreeScreenResources(res);
  ASSERT_NE(before, nullptr);
  desktopMode = before->mode;
  XRRFreeCrtcInfo(before);
  XRRModeInfo mi = {};
  char name[] = "kt800x600";
  mi.width = 800;
  mi.height = 600;
  mi.dotClock = 40000000;
  mi.hSyncStart = 840, mi.hSyncEnd = 968, mi.hTotal = 1056;
  mi.vSyncStart = 601, mi.vSyncEnd = 605, mi.vTotal = 628;
  mi.name = name;
  mi.nameLength = sizeof name - 1;
  added = XRRCreateMode(dpy, root, &mi);
  ASSERT_NE(added, 0u);
  XRRAddOutputMode(dpy, output, added);
  XSync(dpy, False);
  auto crtcSize = [&] {
    XRRScreenResources* r = XRRGetScreenResources(dpy, root);
    XRRCrtcInfo* c = r ? XRRGetCrtcInfo(dpy, r, crtc) : nullptr;
    std::string s = c ? std::to_string(c->width) + "x" + std::to_string(c->height) : "none";
    if (c) XRRFreeCrtcInfo(c);
    if (r) XRRFreeScreenResources(r);
    return s;
  };

  Start(800, 600);
  std::vector<std::string> listed;
  DEVMODEA dm = {};
  for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &dm) && i < 100; ++i)
    listed.push_back(std::to_string(dm.dmPelsWidth) + "x" + std::to_string(dm.dmPelsHeight));
  EXPECT_EQ(listed, (std::vector<std::string>{"1280x1024", "800x600"})) << "the X server's modes";

  app.EnterFullscreen();
  const Shot shot = FramesUntil([&](const Shot& s) {
    return s.w == 800 && s.At(399, 150) == kRed && s.At(400, 150) == kGreen;
  });
  EXPECT_EQ(crtcSize(), "800x600") << "the display switched";
  EXPECT_EQ(shot.w, 800);
  EXPECT_EQ(shot.h, 600);
  EXPECT_EQ(Str(XRect(dpy, xwin)), Str({0, 0, 800, 600}));
  EXPECT_EQ(shot.At(0, 0), kRed) << "no bars";
  EXPECT_EQ(shot.At(399, 150), kRed) << "1:1";
  EXPECT_EQ(shot.At(400, 150), kGreen);
  EXPECT_EQ(shot.At(799, 599), kWhite);
  if (HasFailure()) ADD_FAILURE() << shot.Keep("switched");
  ClickAt(600, 450);
  EXPECT_EQ(g_presses, (std::vector<LPARAM>{MAKELPARAM(600, 450)}));

  app.EnterWindowed();
  Pump(300);
  EXPECT_EQ(crtcSize(), "1280x1024") << "the desktop's mode is back";
  int w, h;
  ScreenSize(dpy, &w, &h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  RECT r;
  ASSERT_TRUE(GetWindowRect(app.window, &r));
  EXPECT_EQ(Str(r), Str({240, 212, 1040, 812}));
  Pump(200);
  EXPECT_EQ(Str(XRect(dpy, xwin)), Str({240, 212, 1040, 812}));
}

}  // namespace
