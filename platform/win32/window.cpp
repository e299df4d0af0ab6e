// Window classes and windows over SDL video.
#include <SDL.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

#include "platform/win32/codepage.h"
#include "platform/win32/layer.h"
#include "platform/win32/messages.h"
#include "platform/win32/sdlwindow.h"
#include "platform/win32/window.h"

namespace ktwin32 {
namespace {

struct ClassRec {
  WNDCLASSEXA wc;
  std::string name;
  int liveWindows = 0;
  ATOM atom = 0;
};

// How a window covers the screen: not at all; on the desktop at its own mode; at a display mode
// the display switched to; or at the desktop's mode, its client scaled (WindowInfo::scaled).
enum class Full { kNo, kDesktop, kSwitched, kScaled };

struct WindowRec {
  WindowInfo info;
  ClassRec* cls = nullptr;  // NULL once dead
  WNDPROC proc = nullptr;
  SDL_Window* sdl = nullptr;
  Uint32 sdlId = 0;
  bool alive = false;
  bool topmost = false;
  Full full = Full::kNo;
  LONG userData = 0;
};

// The display mode in force (ChangeDisplaySettingsA); none: the desktop's own.
struct DisplayModeRec {
  bool set = false;
  int width = 0, height = 0, bits = 0;
  bool offered = false;  // in SDL's list; `sdl` is that entry
  SDL_DisplayMode sdl{};
};

// Layer state is leaked on purpose: engine globals call in here from their destructors, after
// any function-local object would already be gone.
struct Windows {
  std::map<std::string, ClassRec*> classes;  // by lower-cased name
  std::vector<WindowRec*> windows;           // every window ever made; dead ones stay
  ATOM nextAtom = 0xC000;
  bool videoTried = false;
  bool videoUp = false;
  pthread_t mainThread{};
  HWND active = nullptr;
  HWND focus = nullptr;
  DisplayModeRec mode;
};

Windows& W() {
  static Windows* w = new Windows;
  return *w;
}

char g_desktopTag, g_dcTag;

// Leaked like the rest: other layers may add their hooks while globals are made or destroyed.
std::vector<SDLWindowReleaseHook>& ReleaseHooks() {
  static auto* hooks = new std::vector<SDLWindowReleaseHook>;
  return *hooks;
}
std::mutex& ReleaseHooksLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::string Lower(const char* s) {
  std::string r = s ? s : "";
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

WindowRec* Rec(HWND window) {
  if (!window) return nullptr;
  for (WindowRec* r : W().windows)
    if (r->info.hwnd == window) return r;
  return nullptr;
}

WindowRec* LiveRec(HWND window) {
  WindowRec* r = Rec(window);
  return r && r->alive ? r : nullptr;
}

// Display 0 at the desktop's own mode, whatever mode a full-screen window switched it to.
bool DesktopBounds(SDL_Rect* r) {
  if (!VideoRunning() || SDL_GetDisplayBounds(0, r) != 0) return false;
  SDL_DisplayMode dm;
  if (SDL_GetDesktopDisplayMode(0, &dm) == 0) {
    r->w = dm.w;
    r->h = dm.h;
  }
  return true;
}

// The screen the program sees: the desktop, or the display mode in force at its origin.
bool ScreenBounds(SDL_Rect* r) {
  if (!DesktopBounds(r)) return false;
  const DisplayModeRec& m = W().mode;
  if (m.set) {
    r->w = m.width;
    r->h = m.height;
  }
  return true;
}

LRESULT SendToOwn(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallWindow(window, msg, wParam, lParam);
}

void InstallSend() {
  static bool installed = false;
  if (!installed) SetSendToWindow(SendToOwn);
  installed = true;
}

const int kResizeBand = 4;
const int kMinTrackWidth = 136, kMinTrackHeight = 39;

// A resizable window never gets smaller than the minimum tracking size.
void ClampToTrack(LONG style, int* w, int* h) {
  if (!(style & WS_THICKFRAME)) return;
  if (*w < kMinTrackWidth) *w = kMinTrackWidth;
  if (*h < kMinTrackHeight) *h = kMinTrackHeight;
}

// Borderless but resizable: the outer 4 pixels resize the window.
SDL_HitTestResult ResizeBand(SDL_Window* sdl, const SDL_Point* p, void*) {
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl, &w, &h);
  bool left = p->x < kResizeBand, right = p->x >= w - kResizeBand;
  bool top = p->y < kResizeBand, bottom = p->y >= h - kResizeBand;
  if (top && left) return SDL_HITTEST_RESIZE_TOPLEFT;
  if (top && right) return SDL_HITTEST_RESIZE_TOPRIGHT;
  if (bottom && left) return SDL_HITTEST_RESIZE_BOTTOMLEFT;
  if (bottom && right) return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
  if (top) return SDL_HITTEST_RESIZE_TOP;
  if (bottom) return SDL_HITTEST_RESIZE_BOTTOM;
  if (left) return SDL_HITTEST_RESIZE_LEFT;
  if (right) return SDL_HITTEST_RESIZE_RIGHT;
  return SDL_HITTEST_NORMAL;
}

void ApplyStyle(WindowRec* r) {
  const LONG style = r->info.style;
  const bool bordered = (style & WS_CAPTION) == WS_CAPTION;
  const bool resizable = (style & WS_THICKFRAME) != 0;
  SDL_SetWindowBordered(r->sdl, bordered ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(r->sdl, resizable ? SDL_TRUE : SDL_FALSE);
  // What the user may drag it to; SDL grows a smaller window at once (its size event follows).
  if (resizable) SDL_SetWindowMinimumSize(r->sdl, kMinTrackWidth, kMinTrackHeight);
  else SDL_SetWindowMinimumSize(r->sdl, 1, 1);
  SDL_SetWindowHitTest(r->sdl, (!bordered && resizable) ? ResizeBand : nullptr, nullptr);
}

// A captionless popup exactly on the screen fills it: at the desktop's mode when that is the
// screen's size or the display does not offer it (the client then drawn scaled), else at the
// mode the display switches to. The window is first placed on the desktop itself: desktop full
// screen is only a request to the window manager, and with none (a bare X server) the request
// changes nothing.
void UpdateFullscreen(WindowRec* r) {
  SDL_Rect screen, desk;
  const RECT& rc = r->info.rect;
  DisplayModeRec& m = W().mode;
  Full want = Full::kNo;
  if ((r->info.style & WS_POPUP) && (r->info.style & WS_CAPTION) != WS_CAPTION &&
      ScreenBounds(&screen) && DesktopBounds(&desk) && rc.left == screen.x &&
      rc.top == screen.y && rc.right - rc.left == screen.w && rc.bottom - rc.top == screen.h) {
    if (screen.w == desk.w && screen.h == desk.h) want = Full::kDesktop;
    else want = m.offered ? Full::kSwitched : Full::kScaled;
  }
  if (want == r->full) return;
  if (r->full != Full::kNo) SDL_SetWindowFullscreen(r->sdl, 0);
  r->info.scaled = false;
  if (want == Full::kSwitched) {
    SDL_SetWindowPosition(r->sdl, desk.x, desk.y);
    SDL_SetWindowSize(r->sdl, m.width, m.height);
    if (SDL_SetWindowDisplayMode(r->sdl, &m.sdl) != 0 ||
        SDL_SetWindowFullscreen(r->sdl, SDL_WINDOW_FULLSCREEN) != 0) {
      std::fprintf(stderr, "win32: the display did not switch to %dx%d (%s); shown scaled\n",
                   m.width, m.height, SDL_GetError());
      SDL_SetWindowFullscreen(r->sdl, 0);
      m.offered = false;  // not tried again for this mode
      want = Full::kScaled;
    }
  }
  if (want == Full::kDesktop || want == Full::kScaled) {
    SDL_SetWindowPosition(r->sdl, desk.x, desk.y);
    SDL_SetWindowSize(r->sdl, desk.w, desk.h);
    SDL_SetWindowFullscreen(r->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
    r->info.scaled = want == Full::kScaled;
    r->info.surfaceW = desk.w;
    r->info.surfaceH = desk.h;
  }
  r->full = want;
  if (want == Full::kNo) {  // back to the recorded placement
    SDL_SetWindowPosition(r->sdl, rc.left, rc.top);
    SDL_SetWindowSize(r->sdl, rc.right - rc.left, rc.bottom - rc.top);
  }
}

// A display mode came or went: every window on the screen is placed for it again.
void RefitWindows() {
  for (WindowRec* r : W().windows)
    if (r->alive && r->sdl) UpdateFullscreen(r);
}

// Windows reports 32 bits for modes stored in four bytes, whatever their depth; a driver that
// names no format has the desktop's 32.
int ModeBits(Uint32 format) {
  const int bytes = SDL_BYTESPERPIXEL(format);
  const int bits = bytes > 0 ? bytes * 8 : int(SDL_BITSPERPIXEL(format));
  return bits > 0 ? bits : 32;
}

// Entry `index` of display 0's mode list: SDL's modes that have a size (a driver may report a
// 0 x 0 one), or, when none has, the desktop's own mode alone.
bool ListedMode(int index, SDL_DisplayMode* out) {
  const int count = SDL_GetNumDisplayModes(0);
  int seen = 0;
  for (int i = 0; i < count; ++i) {
    if (SDL_GetDisplayMode(0, i, out) != 0 || out->w <= 0 || out->h <= 0) continue;
    if (seen++ == index) return true;
  }
  return seen == 0 && index == 0 && SDL_GetDesktopDisplayMode(0, out) == 0 && out->w > 0 &&
         out->h > 0;
}

void FillDevMode(DEVMODEA* out, int width, int height, int bits, int refresh) {
  out->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  out->dmBitsPerPel = DWORD(bits);
  out->dmPelsWidth = DWORD(width);
  out->dmPelsHeight = DWORD(height);
  out->dmDisplayFrequency = DWORD(refresh > 0 ? refresh : 0);
}

const DWORD kMaxModeSide = 16384;

}  // namespace

bool StartVideo() {
  Windows& w = W();
  if (w.videoTried) return w.videoUp;
  w.videoTried = true;
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_IME_INTERNAL_EDITING, "1");
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "win32: no display: %s\n", SDL_GetError());
    return false;
  }
  // With no display SDL falls back to a driver that shows nothing; a window there would run
  // unseen and unclosable. Those drivers serve only when asked for by name (tests do).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (!asked || !*asked) &&
      (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
    std::fprintf(stderr, "win32: no display (only the %s video driver is available)\n", driver);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  w.mainThread = pthread_self();
  w.videoUp = true;
  StartX11();
  return true;
}

bool VideoRunning() { return W().videoUp; }

void CheckMainThread(const char* call) {
  Windows& w = W();
  if (!w.videoUp || pthread_equal(w.mainThread, pthread_self())) return;
  std::fprintf(stderr, "win32: %s called off the main thread\n", call);
  assert(!"window, queue, clipboard and IME calls are main thread only");
}

SDL_Rect FitRect(int clientW, int clientH, int outerW, int outerH) {
  SDL_Rect f;
  if (int64_t(outerW) * clientH <= int64_t(outerH) * clientW) {  // as wide as the outside
    f.w = outerW;
    f.h = std::max(1, int((int64_t(clientH) * outerW + clientW / 2) / clientW));
  } else {
    f.h = outerH;
    f.w = std::max(1, int((int64_t(clientW) * outerH + clientH / 2) / clientH));
  }
  f.x = (outerW - f.w) / 2;
  f.y = (outerH - f.h) / 2;
  return f;
}

bool ClientPoint(const WindowInfo& w, int x, int y, int* cx, int* cy) {
  const int cw = w.rect.right - w.rect.left, ch = w.rect.bottom - w.rect.top;
  if (!w.scaled || cw <= 0 || ch <= 0 || w.surfaceW <= 0 || w.surfaceH <= 0) {
    *cx = x;
    *cy = y;
    return true;
  }
  const SDL_Rect f = FitRect(cw, ch, w.surfaceW, w.surfaceH);
  const bool inside = x >= f.x && x < f.x + f.w && y >= f.y && y < f.y + f.h;
  const int px = std::min(std::max(x - f.x, 0), f.w - 1);
  const int py = std::min(std::max(y - f.y, 0), f.h - 1);
  *cx = int(int64_t(px) * cw / f.w);
  *cy = int(int64_t(py) * ch / f.h);
  return inside;
}

void ScreenFromDisplay(int* x, int* y) {
  for (WindowRec* r : W().windows) {
    if (!r->alive || !r->sdl || !r->info.scaled) continue;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(r->sdl, &wx, &wy);
    ClientPoint(r->info, *x - wx, *y - wy, x, y);
    *x += r->info.rect.left;
    *y += r->info.rect.top;
    return;
  }
}

void DisplayFromClient(SDL_Window* window, SDL_Rect* r) {
  for (WindowRec* w : W().windows) {
    if (w->sdl != window) continue;
    const RECT& rc = w->info.rect;
    const int cw = rc.right - rc.left, ch = rc.bottom - rc.top;
    if (!w->alive || !w->info.scaled || cw <= 0 || ch <= 0 || w->info.surfaceW <= 0 ||
        w->info.surfaceH <= 0)
      return;
    const SDL_Rect f = FitRect(cw, ch, w->info.surfaceW, w->info.surfaceH);
    // Whole display pixels covering the client pixels' span.
    const int64_t x0 = int64_t(r->x) * f.w / cw, y0 = int64_t(r->y) * f.h / ch;
    const int64_t x1 = (int64_t(r->x + r->w) * f.w + cw - 1) / cw;
    const int64_t y1 = (int64_t(r->y + r->h) * f.h + ch - 1) / ch;
    *r = {f.x + int(x0), f.y + int(y0), int(x1 - x0), int(y1 - y0)};
    return;
  }
}

SDL_Rect ClientViewport(SDL_Window* window, int drawableW, int drawableH) {
  SDL_Rect all = {0, 0, drawableW, drawableH};
  if (!window || drawableW <= 0 || drawableH <= 0) return all;
  for (WindowRec* r : W().windows) {
    if (r->sdl != window) continue;
    const RECT& rc = r->info.rect;
    if (!r->alive || !r->info.scaled || rc.right <= rc.left || rc.bottom <= rc.top) return all;
    return FitRect(rc.right - rc.left, rc.bottom - rc.top, drawableW, drawableH);
  }
  return all;
}

WindowInfo* FindWindowInfo(HWND window) {
  WindowRec* r = LiveRec(window);
  return r ? &r->info : nullptr;
}

WindowInfo* WindowInfoForSDL(Uint32 windowId) {
  for (WindowRec* r : W().windows)
    if (r->alive && (windowId == 0 || r->sdlId == windowId)) return &r->info;
  return nullptr;
}

LRESULT CallWindow(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRec* r = LiveRec(window);
  if (!r || !r->proc) return 0;
  return r->proc(window, msg, wParam, lParam);
}

HWND CreateHeadlessWindow(WNDPROC proc, UINT classStyle) {
  static ClassRec* cls = new ClassRec;  // never in the class table, never unregistered
  WindowRec* r = new WindowRec;
  r->cls = cls;
  r->proc = proc;
  r->alive = true;
  r->info.hwnd = reinterpret_cast<HWND>(r);
  r->info.classStyle = classStyle;
  cls->liveWindows++;
  W().windows.push_back(r);
  return r->info.hwnd;
}

SDL_Window* GetSDLWindow(HWND window) {
  WindowRec* r = Rec(window);
  return r ? r->sdl : nullptr;
}

void AddSDLWindowReleaseHook(SDLWindowReleaseHook hook) {
  if (!hook) return;
  std::lock_guard<std::mutex> hold(ReleaseHooksLock());
  std::vector<SDLWindowReleaseHook>& hooks = ReleaseHooks();
  if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void ReleaseSDLWindow(HWND window) {
  WindowRec* r = Rec(window);
  if (!r || r->alive || !r->sdl) return;
  std::vector<SDLWindowReleaseHook> hooks;
  {
    std::lock_guard<std::mutex> hold(ReleaseHooksLock());
    hooks = ReleaseHooks();  // a hook may add another without deadlocking
  }
  for (SDLWindowReleaseHook hook : hooks) hook(window);
  ForgetX11Window(r->sdl);
  SDL_DestroyWindow(r->sdl);
  r->sdl = nullptr;
  r->sdlId = 0;
}

}  // namespace ktwin32

using namespace ktwin32;

// GetModuleHandleA lives with the executable's resources (resources.cpp).

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  CheckMainThread("RegisterClassExA");
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || !StartVideo()) return 0;
  InstallSend();
  Windows& w = W();
  std::string key = Lower(wc->lpszClassName);
  if (w.classes.count(key)) return 0;
  ClassRec* c = new ClassRec;
  c->wc = *wc;
  c->name = wc->lpszClassName;
  c->wc.lpszClassName = nullptr;  // the caller's string need not outlive the call
  c->wc.lpszMenuName = nullptr;
  c->atom = w.nextAtom++;
  w.classes[key] = c;
  return c->atom;
}

BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, WNDCLASSEXA* wc) {
  CheckMainThread("GetClassInfoExA");
  if (!className) return FALSE;
  StartVideo();
  auto it = W().classes.find(Lower(className));
  if (it == W().classes.end()) return FALSE;
  if (wc) {
    *wc = it->second->wc;
    wc->lpszClassName = it->second->name.c_str();
  }
  return TRUE;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  CheckMainThread("UnregisterClassA");
  if (!className) return FALSE;
  auto it = W().classes.find(Lower(className));
  if (it == W().classes.end() || it->second->liveWindows > 0) return FALSE;
  delete it->second;
  W().classes.erase(it);
  return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, INT x,
                     INT y, INT width, INT height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  CheckMainThread("CreateWindowExA");
  if (!className || !StartVideo()) return nullptr;
  Windows& w = W();
  auto it = w.classes.find(Lower(className));
  if (it == w.classes.end()) {
    std::fprintf(stderr, "win32: CreateWindowExA: no class \"%s\"\n", className);
    return nullptr;
  }
  InstallSend();
  // The render device draws into its own framebuffer; the window only receives the copy.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  const int sx = x == CW_USEDEFAULT ? (int)SDL_WINDOWPOS_UNDEFINED : x;
  const int sy = y == CW_USEDEFAULT ? (int)SDL_WINDOWPOS_UNDEFINED : y;
  int sw = width == CW_USEDEFAULT || width <= 0 ? 640 : width;
  int sh = height == CW_USEDEFAULT || height <= 0 ? 480 : height;
  ClampToTrack(LONG(style), &sw, &sh);
  std::string title = windowName ? Cp950ToUtf8(windowName, strlen(windowName)) : std::string();
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
  if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
  SDL_Window* sdl = SDL_CreateWindow(title.c_str(), sx, sy, sw, sh, flags);
  if (!sdl) {
    std::fprintf(stderr, "win32: CreateWindowExA: %s\n", SDL_GetError());
    return nullptr;
  }
  SetSDLWindowIcon(sdl, it->second->wc.hIcon);
  WindowRec* r = new WindowRec;
  r->cls = it->second;
  r->proc = it->second->wc.lpfnWndProc;
  r->sdl = sdl;
  r->sdlId = SDL_GetWindowID(sdl);
  r->alive = true;
  r->info.hwnd = reinterpret_cast<HWND>(r);
  r->info.classStyle = it->second->wc.style;
  r->info.style = (LONG)(style & ~WS_VISIBLE);
  r->info.exStyle = (LONG)exStyle;
  int px = 0, py = 0;
  SDL_GetWindowPosition(sdl, &px, &py);
  r->info.rect = {px, py, px + sw, py + sh};
  r->info.sentWidth = sw;  // the first size is no change
  r->info.sentHeight = sh;
  it->second->liveWindows++;
  w.windows.push_back(r);
  WatchX11Window(sdl, r->info.hwnd);
  ApplyStyle(r);
  HWND hwnd = r->info.hwnd;

  CREATESTRUCTA cs = {param, instance, menu, parent, sh, sw, py, px, (LONG)style,
                      windowName, className, exStyle};
  if (CallWindow(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if ((style & WS_VISIBLE) && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND window) {
  CheckMainThread("DestroyWindow");
  WindowRec* r = LiveRec(window);
  if (!r) return FALSE;
  CallWindow(window, WM_DESTROY, 0, 0);
  if (!r->alive) return TRUE;  // destroyed again from inside WM_DESTROY
  r->alive = false;
  r->cls->liveWindows--;
  r->cls = nullptr;
  r->proc = nullptr;
  DropWindowTimers(window);
  Windows& w = W();
  if (w.active == window) w.active = nullptr;
  if (w.focus == window) w.focus = nullptr;
  // Hidden, not destroyed: the render device's GL context lives on this window until released.
  // One that another client destroyed is left alone (SDL would wait for it to be unmapped).
  if (X11WindowGone(r->sdl)) return TRUE;
  SDL_SetWindowMouseRect(r->sdl, nullptr);
  SDL_HideWindow(r->sdl);
  return TRUE;
}

BOOL IsWindow(HWND window) { return LiveRec(window) ? TRUE : FALSE; }

HWND GetDesktopWindow() { return reinterpret_cast<HWND>(&g_desktopTag); }

HDC GetDC(HWND window) { return reinterpret_cast<HDC>(&g_dcTag); }
INT ReleaseDC(HWND window, HDC dc) { return 1; }
INT GetDeviceCaps(HDC dc, INT index) {
  if (index != BITSPIXEL) return 0;
  return W().mode.set ? W().mode.bits : 32;
}

LONG SetWindowLongA(HWND window, INT index, LONG value) {
  CheckMainThread("SetWindowLongA");
  WindowRec* r = LiveRec(window);
  if (!r) return 0;
  LONG old = 0;
  switch (index) {
    case GWL_STYLE:
      old = r->info.style;
      r->info.style = value & ~WS_VISIBLE;
      ApplyStyle(r);
      UpdateFullscreen(r);
      if (value & WS_VISIBLE) SDL_ShowWindow(r->sdl);
      return old | ((SDL_GetWindowFlags(r->sdl) & SDL_WINDOW_SHOWN) ? WS_VISIBLE : 0);
    case GWL_EXSTYLE:
      old = r->info.exStyle;
      r->info.exStyle = value;
      return old;
    case GWL_USERDATA:
      old = r->userData;
      r->userData = value;
      return old;
  }
  return 0;
}

LONG GetWindowLongA(HWND window, INT index) {
  CheckMainThread("GetWindowLongA");
  WindowRec* r = LiveRec(window);
  if (!r) return 0;
  switch (index) {
    case GWL_STYLE:
      return r->info.style | ((SDL_GetWindowFlags(r->sdl) & SDL_WINDOW_SHOWN) ? WS_VISIBLE : 0);
    case GWL_EXSTYLE: return r->info.exStyle;
    case GWL_USERDATA: return r->userData;
  }
  return 0;
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) { return TRUE; }

BOOL SetWindowPos(HWND window, HWND insertAfter, INT x, INT y, INT cx, INT cy, UINT flags) {
  CheckMainThread("SetWindowPos");
  WindowRec* r = LiveRec(window);
  if (!r) return FALSE;
  RECT& rc = r->info.rect;
  const RECT before = rc;
  if (!(flags & SWP_NOMOVE)) {
    rc.right += x - rc.left;
    rc.bottom += y - rc.top;
    rc.left = x;
    rc.top = y;
  }
  // A zero size is never applied: it would announce an empty client area (and the render
  // device would reset to an empty back buffer) on the way to the real size.
  if (!(flags & SWP_NOSIZE) && cx > 0 && cy > 0) {
    ClampToTrack(r->info.style, &cx, &cy);
    rc.right = rc.left + cx;
    rc.bottom = rc.top + cy;
  }
  if (!(flags & SWP_NOZORDER) && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
    bool top = insertAfter == HWND_TOPMOST;
    if (top != r->topmost) SDL_SetWindowAlwaysOnTop(r->sdl, top ? SDL_TRUE : SDL_FALSE);
    r->topmost = top;
  }
  const Full wasFull = r->full;
  UpdateFullscreen(r);
  if (r->full == Full::kNo && wasFull == Full::kNo) {  // leaving full screen already placed it
    if (rc.left != before.left || rc.top != before.top) SDL_SetWindowPosition(r->sdl, rc.left, rc.top);
    if (rc.right - rc.left != before.right - before.left ||
        rc.bottom - rc.top != before.bottom - before.top)
      SDL_SetWindowSize(r->sdl, rc.right - rc.left, rc.bottom - rc.top);
  }
  if (flags & SWP_SHOWWINDOW) SDL_ShowWindow(r->sdl);
  if (flags & SWP_HIDEWINDOW) SDL_HideWindow(r->sdl);

  const RECT now = rc;  // the procedure may move the window again while we send
  const int w = now.right - now.left, h = now.bottom - now.top;
  WINDOWPOS wp = {window, insertAfter, now.left, now.top, w, h, flags};
  CallWindow(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  if (now.left != before.left || now.top != before.top)
    CallWindow(window, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
  WindowInfo* info = FindWindowInfo(window);
  if (info && (w != info->sentWidth || h != info->sentHeight)) {
    info->sentWidth = w;
    info->sentHeight = h;
    CallWindow(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w, h));
  }
  return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  CheckMainThread("GetWindowRect");
  if (!rect) return FALSE;
  if (window && window == GetDesktopWindow()) {
    SDL_Rect d;
    if (!StartVideo() || !ScreenBounds(&d)) return FALSE;
    *rect = {d.x, d.y, d.x + d.w, d.y + d.h};
    return TRUE;
  }
  WindowRec* r = LiveRec(window);
  if (!r) return FALSE;
  *rect = r->info.rect;
  return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  RECT r;
  if (!rect || !GetWindowRect(window, &r)) return FALSE;
  *rect = {0, 0, r.right - r.left, r.bottom - r.top};
  return TRUE;
}

BOOL ShowWindow(HWND window, INT command) {
  CheckMainThread("ShowWindow");
  WindowRec* r = LiveRec(window);
  if (!r) return FALSE;
  const BOOL was = (SDL_GetWindowFlags(r->sdl) & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE: SDL_HideWindow(r->sdl); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED: SDL_ShowWindow(r->sdl); SDL_MinimizeWindow(r->sdl); break;
    case SW_MAXIMIZE: SDL_ShowWindow(r->sdl); SDL_MaximizeWindow(r->sdl); break;
    case SW_RESTORE: SDL_ShowWindow(r->sdl); SDL_RestoreWindow(r->sdl); break;
    default: SDL_ShowWindow(r->sdl); break;
  }
  return was;
}

BOOL UpdateWindow(HWND window) { return TRUE; }
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) { return TRUE; }

BOOL SetForegroundWindow(HWND window) {
  CheckMainThread("SetForegroundWindow");
  WindowRec* r = LiveRec(window);
  if (!r) return FALSE;
  SDL_RaiseWindow(r->sdl);
  return TRUE;
}

HWND SetFocus(HWND window) {
  CheckMainThread("SetFocus");
  HWND old = W().focus;
  WindowRec* r = LiveRec(window);
  if (!r) return old;
  SDL_RaiseWindow(r->sdl);
  W().focus = window;
  return old;
}

// Recorded only: an application cannot take activation back from another one, so the engine's
// "activate again on WA_INACTIVE" must steal nothing.
HWND SetActiveWindow(HWND window) {
  CheckMainThread("SetActiveWindow");
  HWND old = W().active;
  if (LiveRec(window)) W().active = window;
  return old;
}

HWND GetActiveWindow() { return W().active; }

INT GetSystemMetrics(INT index) {
  CheckMainThread("GetSystemMetrics");
  if (index == SM_CXMINTRACK) return kMinTrackWidth;
  if (index == SM_CYMINTRACK) return kMinTrackHeight;
  SDL_Rect d;
  if ((index != SM_CXSCREEN && index != SM_CYSCREEN) || !StartVideo() || !ScreenBounds(&d))
    return 0;
  return index == SM_CXSCREEN ? d.w : d.h;
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
  CheckMainThread("ChangeDisplaySettingsA");
  Windows& w = W();
  if (!mode) {
    if (flags != 0) return DISP_CHANGE_FAILED;
    if (w.mode.set) {
      w.mode = DisplayModeRec();
      RefitWindows();
    }
    return DISP_CHANGE_SUCCESSFUL;
  }
  SDL_DisplayMode desk;
  if (!StartVideo() || SDL_GetDesktopDisplayMode(0, &desk) != 0) return DISP_CHANGE_FAILED;
  // A field left out keeps the value in force.
  const DWORD width = (mode->dmFields & DM_PELSWIDTH) ? mode->dmPelsWidth
                      : w.mode.set                    ? DWORD(w.mode.width)
                                                      : DWORD(desk.w);
  const DWORD height = (mode->dmFields & DM_PELSHEIGHT) ? mode->dmPelsHeight
                       : w.mode.set                     ? DWORD(w.mode.height)
                                                        : DWORD(desk.h);
  const DWORD bits = (mode->dmFields & DM_BITSPERPEL) ? mode->dmBitsPerPel
                     : w.mode.set                     ? DWORD(w.mode.bits)
                                                      : 32;
  if (width == 0 || height == 0 || width > kMaxModeSide || height > kMaxModeSide ||
      (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    std::fprintf(stderr, "win32: ChangeDisplaySettingsA: no display mode %lux%lu with %lu bits\n",
                 (unsigned long)width, (unsigned long)height, (unsigned long)bits);
    return DISP_CHANGE_BADMODE;
  }
  DisplayModeRec m;
  m.set = true;
  m.width = int(width);
  m.height = int(height);
  m.bits = int(bits);
  for (int i = 0; !m.offered && ListedMode(i, &m.sdl); ++i)  // the highest refresh rate first
    m.offered = m.sdl.w == m.width && m.sdl.h == m.height;
  w.mode = m;
  RefitWindows();
  return DISP_CHANGE_SUCCESSFUL;
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNum, DEVMODEA* mode) {
  CheckMainThread("EnumDisplaySettingsA");
  if (deviceName || !mode || !StartVideo()) return FALSE;
  SDL_DisplayMode dm;
  if (modeNum == ENUM_CURRENT_SETTINGS || modeNum == ENUM_REGISTRY_SETTINGS) {
    if (SDL_GetDesktopDisplayMode(0, &dm) != 0) return FALSE;
    const DisplayModeRec& m = W().mode;
    if (modeNum == ENUM_CURRENT_SETTINGS && m.set) {
      const int refresh = m.offered ? m.sdl.refresh_rate : dm.refresh_rate;
      FillDevMode(mode, m.width, m.height, m.bits, refresh);
      return TRUE;
    }
  } else if (modeNum > DWORD(INT_MAX) || !ListedMode(int(modeNum), &dm)) {
    return FALSE;
  }
  FillDevMode(mode, dm.w, dm.h, ModeBits(dm.format), dm.refresh_rate);
  return TRUE;
}

// LoadIconA lives with the cursors (cursor.cpp), whose file reader it shares.

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  CheckMainThread("SetWindowTextA");
  WindowRec* r = LiveRec(window);
  if (!r) return FALSE;
  SDL_SetWindowTitle(r->sdl, text ? Cp950ToUtf8(text, strlen(text)).c_str() : "");
  return TRUE;
}
