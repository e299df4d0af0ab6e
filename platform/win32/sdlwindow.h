// The SDL window behind one of our window handles, for the render device (platform/d3d9) that
// makes its GL context on it. Main thread only.
#pragma once

#include "platform/win32/types.h"

struct SDL_Window;
struct SDL_Rect;

namespace ktwin32 {

// The SDL window of a live window, and still of a destroyed one: DestroyWindow only hides the
// SDL window, so a GL context made on it stays valid and current until the device is released.
// NULL for NULL, an unknown handle, or one released with ReleaseSDLWindow.
SDL_Window* GetSDLWindow(HWND window);

// Where the client area is drawn inside a drawable of drawableW x drawableH pixels of `window`:
// all of it, except for a window full screen at a display mode the display does not offer
// (ChangeDisplaySettingsA), whose client keeps the mode's size and is shown scaled to fit with
// its shape kept, centred; the rest of the drawable is black bars. Rows counted from the top.
SDL_Rect ClientViewport(SDL_Window* window, int drawableW, int drawableH);

// Destroys the hidden SDL window of a destroyed handle; call after the last GL context on it is
// gone. Does nothing for a live window or an unknown handle. Before it destroys anything it runs
// every release hook with the handle.
void ReleaseSDLWindow(HWND window);

// Run by ReleaseSDLWindow, once for each window it is about to destroy, while the SDL window and
// the native window behind it still exist (GetSDLWindow still returns it): whatever was put into
// that native window (child windows, something drawing into it) is taken out here, before it
// goes. Main thread.
typedef void (*SDLWindowReleaseHook)(HWND window);
// Adds `hook` after those already added; adding one that is already there does nothing. Any
// thread; hooks are never removed.
void AddSDLWindowReleaseHook(SDLWindowReleaseHook hook);

}  // namespace ktwin32
