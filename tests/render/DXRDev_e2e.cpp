// The device presenting into a real X window: what the X server shows after Present, and a
// window that is minimised and restored while frames keep coming.
#include <gtest/gtest.h>

#include "core/ktApp.h"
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

namespace {

const int kW = 96, kH = 64;

// A window that is not viewable yet makes XGetImage fail; that is a miss, not an exit.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

class PresentE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "no X display";
    XSetErrorHandler(IgnoreXErrors);
    ASSERT_TRUE(app.Create("RenderE2E", kW, kH, 32, false, 24, 8));
    xwin = kttest::XWindowOf(app.window);
    ASSERT_NE(xwin, Window(0));
    dev = new DXRDev(&config);
    g_RDevice.device = dev;
    ASSERT_TRUE(dev->Init(app.window));
    Pump(200);
  }
  void TearDown() override {
    if (dev) {
      dev->Release();
      delete dev;
      g_RDevice.device = nullptr;
    }
    app.Destroy();
    if (dpy) XCloseDisplay(dpy);
  }
  void Pump(int ms) { PumpMessages(ms); }
  // One frame: a red band over the top quarter, blue below. False when the frame was skipped.
  bool Frame() {
    if (!dev->BeginScene()) return false;
    dev->SetClearColor(0xFF0000FF);
    dev->Clear(0x1 | 0x2);
    dev->SetOrtho2D(kW, kH, 0, 1);
    dev->SetDepthTest(false);
    dev->SetCull(D3DCULL_NONE);
    dev->SetTexture(0, 0);
    dev->SetQuadColor(0xFFFF0000);
    const float band[4] = {0, 0, kW, kH / 4};
    dev->DrawRect(band);
    dev->EndScene();
    return dev->Present();
  }
  // The window's pixel as the X server shows it, 0xRRGGBB.
  unsigned long Shown(int x, int y) {
    XSync(dpy, False);
    XImage* img = XGetImage(dpy, xwin, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xDEADBEEF;
    unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
  }
  // Frames until the window shows the picture or a generous bound passes (not a timing check).
  bool ShowsPicture() {
    for (int i = 0; i < 50; ++i) {
      Frame();
      Pump(20);
      if (Shown(kW / 2, 0) == 0xFF0000 && Shown(kW / 2, kH - 1) == 0x0000FF) return true;
    }
    return false;
  }

  Display* dpy = nullptr;
  Window xwin = 0;
  ktApp app;
  ktRDevice config;
  DXRDev* dev = nullptr;
};

TEST_F(PresentE2e, TheWindowsTopRowIsTheBackBuffersRowZero) {
  ASSERT_TRUE(Frame());
  EXPECT_TRUE(ShowsPicture()) << "top " << std::hex << Shown(kW / 2, 0) << " bottom "
                              << Shown(kW / 2, kH - 1);
  EXPECT_EQ(Shown(0, 0), 0xFF0000u) << "the corner pixel is drawn too";
}

TEST_F(PresentE2e, MinimiseAndRestoreKeepPresenting) {
  ASSERT_TRUE(ShowsPicture());
  ShowWindow(app.window, SW_MINIMIZE);
  Pump(200);
  for (int i = 0; i < 5; ++i) {
    Frame();  // frames go on while minimised; whether they present is the device's business
    Pump(20);
  }
  ShowWindow(app.window, SW_RESTORE);
  Pump(200);
  EXPECT_TRUE(ShowsPicture()) << "after restore: top " << std::hex << Shown(kW / 2, 0);
  EXPECT_TRUE(Frame()) << "presenting works after the restore";
}

}  // namespace
