#include "platform/win32/cursor.h"

#include <SDL.h>

#include "platform/win32/layer.h"
#include "platform/win32/sdlwindow.h"
#include "platform/win32/window.h"

namespace {

struct Cursor {
  WORD id;
  SDL_SystemCursor kind;
  SDL_Cursor* sdl;
};

Cursor g_cursors[] = {
    {32512, SDL_SYSTEM_CURSOR_ARROW, nullptr},    {32513, SDL_SYSTEM_CURSOR_IBEAM, nullptr},
    {32514, SDL_SYSTEM_CURSOR_WAIT, nullptr},     {32515, SDL_SYSTEM_CURSOR_CROSSHAIR, nullptr},
    {32642, SDL_SYSTEM_CURSOR_SIZENWSE, nullptr}, {32643, SDL_SYSTEM_CURSOR_SIZENESW, nullptr},
    {32644, SDL_SYSTEM_CURSOR_SIZEWE, nullptr},   {32645, SDL_SYSTEM_CURSOR_SIZENS, nullptr},
    {32646, SDL_SYSTEM_CURSOR_SIZEALL, nullptr},  {32648, SDL_SYSTEM_CURSOR_NO, nullptr},
    {32649, SDL_SYSTEM_CURSOR_HAND, nullptr},
};

struct State {
  HCURSOR current = nullptr;
  int count = 0;
};
State g_state;  // plain data: usable before and after main

void Apply() {
  if (!ktwin32::VideoRunning()) return;
  Cursor* c = reinterpret_cast<Cursor*>(g_state.current);
  const bool show = g_state.count >= 0 && c;
  if (c) {
    if (!c->sdl) c->sdl = SDL_CreateSystemCursor(c->kind);
    if (c->sdl) SDL_SetCursor(c->sdl);
  }
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (instance) return nullptr;
  const WORD id = WORD(reinterpret_cast<ULONG_PTR>(name));
  for (Cursor& c : g_cursors)
    if (c.id == id) return reinterpret_cast<HCURSOR>(&c);
  return reinterpret_cast<HCURSOR>(&g_cursors[0]);
}

HCURSOR LoadCursorFromFileA(LPCSTR fileName) { return nullptr; }
BOOL DestroyCursor(HCURSOR cursor) { return TRUE; }

HCURSOR SetCursor(HCURSOR cursor) {
  ktwin32::CheckMainThread("SetCursor");
  HCURSOR old = g_state.current;
  g_state.current = cursor;
  if (cursor != old) Apply();
  return old;
}

INT ShowCursor(BOOL show) {
  ktwin32::CheckMainThread("ShowCursor");
  g_state.count += show ? 1 : -1;
  Apply();
  return g_state.count;
}

BOOL ClipCursor(const RECT* rect) {
  ktwin32::CheckMainThread("ClipCursor");
  if (!ktwin32::VideoRunning()) return rect ? FALSE : TRUE;
  SDL_Window* w = SDL_GetMouseFocus();
  if (!w) w = SDL_GetKeyboardFocus();
  if (!w) {
    ktwin32::WindowInfo* info = ktwin32::WindowInfoForSDL(0);
    w = info ? ktwin32::GetSDLWindow(info->hwnd) : nullptr;
  }
  if (!w) return rect ? FALSE : TRUE;
  if (!rect) return SDL_SetWindowMouseRect(w, nullptr) == 0;
  int x = 0, y = 0;
  SDL_GetWindowPosition(w, &x, &y);
  SDL_Rect r = {rect->left - x, rect->top - y, rect->right - rect->left, rect->bottom - rect->top};
  return SDL_SetWindowMouseRect(w, &r) == 0;
}

BOOL GetCursorPos(LPPOINT point) {
  ktwin32::CheckMainThread("GetCursorPos");
  if (!point || !ktwin32::VideoRunning()) return FALSE;
  int x = 0, y = 0;
  if (!ktwin32::QueryX11Pointer(&x, &y, nullptr)) SDL_GetGlobalMouseState(&x, &y);
  point->x = x;
  point->y = y;
  return TRUE;
}

SHORT GetAsyncKeyState(INT key) {
  ktwin32::CheckMainThread("GetAsyncKeyState");
  if (!ktwin32::VideoRunning()) return 0;
  unsigned held = 0;
  int x, y;
  if (ktwin32::QueryX11Pointer(&x, &y, &held)) {
    // X's Button1Mask, Button2Mask (middle) and Button3Mask (right).
    held = ((held >> 8) & 1 ? SDL_BUTTON_LMASK : 0) | ((held >> 9) & 1 ? SDL_BUTTON_MMASK : 0) |
           ((held >> 10) & 1 ? SDL_BUTTON_RMASK : 0);
  } else {
    held = SDL_GetGlobalMouseState(&x, &y);
  }
  Uint32 mask = key == VK_LBUTTON ? SDL_BUTTON_LMASK
                : key == VK_RBUTTON ? SDL_BUTTON_RMASK
                : key == VK_MBUTTON ? SDL_BUTTON_MMASK
                                    : 0;
  return (held & mask) ? SHORT(0x8000) : SHORT(0);
}
