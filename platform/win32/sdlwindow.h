// The SDL window behind one of our window handles, for the render device (platform/d3d9) that
// makes its GL context on it. Main thread only.
#pragma once

#include "platform/win32/types.h"

struct SDL_Window;

namespace ktwin32 {

// The SDL window of a live window, and still of a destroyed one: DestroyWindow only hides the
// SDL window, so a GL context made on it stays valid and current until the device is released.
// NULL for NULL, an unknown handle, or one released with ReleaseSDLWindow.
SDL_Window* GetSDLWindow(HWND window);

// Destroys the hidden SDL window of a destroyed handle; call after the last GL context on it is
// gone. Does nothing for a live window or an unknown handle.
void ReleaseSDLWindow(HWND window);

}  // namespace ktwin32
