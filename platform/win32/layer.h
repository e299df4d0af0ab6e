// Inside the window layer: what its files (and its tests) share. Not for engine code.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/messages.h"

namespace ktwin32 {

// Starts SDL video with the hints the layer relies on, once. FALSE without a display. The thread
// that starts it becomes the main thread.
bool StartVideo();
bool VideoRunning();
// Logs and asserts when called off the main thread (once video runs).
void CheckMainThread(const char* call);

// What message translation needs to know about a window; the window table owns these.
struct WindowInfo {
  HWND hwnd = nullptr;
  UINT classStyle = 0;
  LONG style = 0;
  LONG exStyle = 0;
  RECT rect = {0, 0, 0, 0};  // client area in screen pixels (= the window's rectangle)
  int sentWidth = -1;         // client size last announced with WM_SIZE
  int sentHeight = -1;
  bool minimized = false;
  // Full screen at a display mode the display does not offer: the client keeps rect's size and
  // is shown fitted into the SDL window's surfaceW x surfaceH (FitRect). The SDL window's own
  // sizes and moves are then not the client's, and mouse positions are mapped back.
  bool scaled = false;
  int surfaceW = 0, surfaceH = 0;
};

// clientW x clientH scaled to fit outerW x outerH with its shape kept, centred (x, y from the
// top left). Both sizes must be positive.
SDL_Rect FitRect(int clientW, int clientH, int outerW, int outerH);

// A point of the SDL window in client pixels: as it is for a window not scaled; for a scaled one,
// mapped back through its fitted rectangle and kept inside the client. FALSE when it lies on a bar.
bool ClientPoint(const WindowInfo& w, int x, int y, int* cx, int* cy);

// A point of the display (root window pixels) as a point of the screen the program sees: mapped
// through the scaled window while one fills the screen, else as it is.
void ScreenFromDisplay(int* x, int* y);
// A rectangle of client pixels of `window` as the SDL window's pixels showing it: as it is
// unless the window is scaled.
void DisplayFromClient(SDL_Window* window, SDL_Rect* r);

// A live window with no SDL window behind it, of a class of its own: for tests of the queue and
// of dispatching where no display exists. DestroyWindow ends it like any other.
HWND CreateHeadlessWindow(WNDPROC proc, UINT classStyle);

// Live windows only: NULL for dead, unknown or NULL handles.
WindowInfo* FindWindowInfo(HWND window);
// The live window behind an SDL window id; 0 gives the first live window (for SDL_QUIT).
WindowInfo* WindowInfoForSDL(Uint32 windowId);
// Calls a live window's procedure at once; 0 for a dead one.
LRESULT CallWindow(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// Forgets every timer of a window (it died).
void DropWindowTimers(HWND window);

// X11 under SDL (x11.cpp); each does nothing on another video driver. A window that another
// client destroyed is "gone": the layer no longer hides it, errors about it are dropped, and the
// next pump queues one WM_CLOSE for it.
void StartX11();  // once video runs: the error handler and raw X events
void WatchX11Window(SDL_Window* sdl, HWND hwnd);
void ForgetX11Window(SDL_Window* sdl);  // before the layer destroys it itself
bool X11WindowGone(SDL_Window* sdl);
void NoteX11Event(const SDL_Event& e);      // a raw X event: DestroyNotify of a window of ours
void CloseGoneWindows(std::vector<MSG>& out);
// The pointer (root coordinates) and the held buttons (X's Button1Mask ...) as the X server has
// them now: SDL's global mouse state is refreshed only by raw motion, which pointer warps do not
// make. FALSE without an X window.
bool QueryX11Pointer(int* x, int* y, unsigned* buttons);

// The mouse, keyboard and drop state translation runs on, updated event by event.
struct InputState {
  WindowInfo* (*lookup)(Uint32 windowId) = WindowInfoForSDL;
  WPARAM buttons = 0;   // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON held
  Uint16 modifiers = 0; // SDL KMOD_* after the last key event
  int mouseX = 0, mouseY = 0;  // client position of the last mouse event
  // The last press, for double clicks; pairOpen is false once it made a double click.
  Uint8 lastButton = 0;
  Uint32 lastTime = 0;
  int lastX = 0, lastY = 0;
  bool pairOpen = false;
  // A drop gesture being collected.
  bool dropping = false;
  Uint32 dropWindow = 0;
  std::vector<std::string> dropFiles;
};
InputState& Input();

// Translates one SDL event into the messages Windows would queue, appended to `out`, updating
// `state` and, for window events, the window's WindowInfo. Does not free a drop's file name.
void TranslateEvent(const SDL_Event& event, InputState& state, std::vector<MSG>& out);

// Steps the current cursor's animation to where it is at `nowMs` (the queue's clock); its clock
// starts at the first call after SetCursor. Called as messages are taken.
void StepCursorAnimation(uint64_t nowMs);
// The animation step the current cursor shows (0 for a still one).
size_t CursorStepShown();
// Gives the SDL window the icon's picture (for the window manager); NULL, or a handle LoadIconA
// did not give, changes nothing.
void SetSDLWindowIcon(SDL_Window* window, HICON icon);

// The virtual key of a key event, 0 when unmapped.
int VirtualKey(const SDL_Keysym& key);

// A drop handle holding `files` in order (free with DragFinish).
HDROP MakeDrop(const std::vector<std::string>& files);
// Drop handles made and not yet finished (for tests).
int LiveDrops();

}  // namespace ktwin32
