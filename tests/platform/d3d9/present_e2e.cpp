// Present in a real X window: the back buffer's row 0 is the window's top row.
#include <gtest/gtest.h>

#include "tests/platform/d3d9/fixture.h"
// X11's macros (None, Bool, Status...) must come after gtest's headers.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The window's pixel (x, y) as 0xRRGGBB, read from the X server.
uint32_t ScreenPixel(HWND hwnd, int x, int y) {
  SDL_Window* w = ktwin32::GetSDLWindow(hwnd);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return 0xDEADBEEF;
  XImage* img = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 0xDEADBEEF;
  uint32_t p = (uint32_t)XGetPixel(img, 0, 0) & 0xFFFFFF;
  XDestroyImage(img);
  return p;
}

}  // namespace

class OnScreen : public d3dtest::Gl {};

TEST_F(OnScreen, BackBufferRowZeroIsTheWindowsTopRow) {
  ShowWindow(hwnd, SW_SHOW);
  // A red band over the top rows, blue below, drawn as the engine draws: 2D, FVF 0x842.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
  Setup2D(64, 32);
  Rect(0, 0, 64, 4, 0xFFFF0000);
  // Frames until the window manager-less server shows it; nothing is timed.
  uint32_t top = 0, bottom = 0;
  for (int i = 0; i < 50 && !(top == 0xFF0000 && bottom == 0x0000FF); ++i) {
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    SDL_PumpEvents();
    SDL_Delay(20);
    top = ScreenPixel(hwnd, 10, 0);
    bottom = ScreenPixel(hwnd, 10, 31);
  }
  EXPECT_EQ(d3dtest::Hex(top), d3dtest::Hex(0xFF0000)) << "the window's top row is red";
  EXPECT_EQ(d3dtest::Hex(bottom), d3dtest::Hex(0x0000FF)) << "and its bottom row blue";
}

// A window nobody can see is not drawn into, yet presents succeed; shown again, it gets the
// picture presented then.
TEST_F(OnScreen, HiddenWindowPresentsSucceedAndShowTheNextPictureOnceShown) {
  ShowWindow(hwnd, SW_SHOW);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
  ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ShowWindow(hwnd, SW_HIDE);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK) << "a hidden window's present";
  ShowWindow(hwnd, SW_SHOW);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
  uint32_t seen = 0;
  for (int i = 0; i < 50 && seen != 0x00FF00; ++i) {
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    SDL_PumpEvents();
    SDL_Delay(20);
    seen = ScreenPixel(hwnd, 10, 10);
  }
  EXPECT_EQ(d3dtest::Hex(seen), d3dtest::Hex(0x00FF00)) << "the window shows the picture presented once shown";
}
