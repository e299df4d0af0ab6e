// The X side of an engine window, for end-to-end tests: its X window (through SDL's
// window-manager information) and where the X server has it.
#pragma once

#include "platform/win32/sdlwindow.h"
#include "platform/win32/types.h"

// Xlib's macros clash with gtest's names: include this after gtest.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace kttest {

// The X window behind an engine window; 0 when it has none (no SDL window, or not on X11).
inline Window XWindowOf(HWND window) {
  SDL_Window* sdl = ktwin32::GetSDLWindow(window);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

// Where the X server has the window: its origin on the root window and its size.
inline RECT XRect(Display* dpy, Window w) {
  Window root, child;
  int x, y, rx, ry;
  unsigned width, height, border, depth;
  XGetGeometry(dpy, w, &root, &x, &y, &width, &height, &border, &depth);
  XTranslateCoordinates(dpy, w, root, 0, 0, &rx, &ry, &child);
  return {rx, ry, rx + int(width), ry + int(height)};
}

}  // namespace kttest
