// What SDL leaves to us on X11: windows that another client destroys, and the pointer as the X
// server has it.
//
// Any client may destroy one of our X windows (a window manager's "kill", `xdotool windowclose`).
// Xlib's default error handler then ends the program from inside whatever GL or SDL call next
// names the window, with the program's state half changed. Here the layer notes the window as
// gone (from its DestroyNotify, or from the first error about it), says nothing of the errors
// about it, and closes it through WM_CLOSE, the program's usual way out; the loop's own
// DestroyWindow then sends WM_DESTROY as it always does.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/win32/layer.h"

namespace ktwin32 {
namespace {

struct Watched {
  HWND hwnd = nullptr;
  bool gone = false;    // destroyed by someone else
  bool closed = false;  // WM_CLOSE already queued for it
};

// Leaked, as the rest of the layer's state: errors may come while globals are destroyed. The
// error handler may run on any thread that talks to an X server, hence the lock.
struct X11State {
  std::mutex lock;
  std::map<unsigned long, Watched> windows;  // by X window id
  XErrorHandler previous = nullptr;
  Display* display = nullptr;  // SDL's connection
};

X11State& X() {
  static X11State* s = new X11State;
  return *s;
}

bool X11Window(SDL_Window* sdl, Display** display, Window* window) {
  if (!sdl) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *window = info.info.x11.window;
  return true;
}

// An error naming a window of ours as a missing window or drawable means that someone destroyed
// it; from then on every error about it (GLX's own codes included) is expected and dropped.
// Every other error goes to the handler that was there before (SDL's, then Xlib's).
int OnXError(Display* display, XErrorEvent* e) {
  X11State& s = X();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.windows.find(e->resourceid);
    if (it != s.windows.end() &&
        (it->second.gone || e->error_code == BadWindow || e->error_code == BadDrawable)) {
      it->second.gone = true;
      return 0;
    }
  }
  return s.previous ? s.previous(display, e) : 0;
}

}  // namespace

void StartX11() {
  if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) return;
  X11State& s = X();
  if (!s.previous) s.previous = XSetErrorHandler(OnXError);
  // The raw X events come through as SDL_SYSWMEVENT: DestroyNotify is not one SDL handles.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void WatchX11Window(SDL_Window* sdl, HWND hwnd) {
  Display* display;
  Window window;
  if (!X11Window(sdl, &display, &window)) return;
  X11State& s = X();
  std::lock_guard<std::mutex> hold(s.lock);
  s.display = display;
  s.windows[window] = Watched{hwnd, false, false};
}

void ForgetX11Window(SDL_Window* sdl) {
  Display* display;
  Window window;
  if (!X11Window(sdl, &display, &window)) return;
  X11State& s = X();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.windows.find(window);
  // A gone window stays known: errors about it may still come from the requests that release it.
  if (it != s.windows.end() && !it->second.gone) s.windows.erase(it);
}

bool X11WindowGone(SDL_Window* sdl) {
  Display* display;
  Window window;
  if (!X11Window(sdl, &display, &window)) return false;
  X11State& s = X();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.windows.find(window);
  return it != s.windows.end() && it->second.gone;
}

void NoteX11Event(const SDL_Event& e) {
  if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = e.syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify) return;
  X11State& s = X();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.windows.find(x.xdestroywindow.window);
  if (it != s.windows.end()) it->second.gone = true;
}

void CloseGoneWindows(std::vector<MSG>& out) {
  X11State& s = X();
  std::lock_guard<std::mutex> hold(s.lock);
  for (auto& w : s.windows)
    if (w.second.gone && !w.second.closed) {
      w.second.closed = true;
      out.push_back(MSG{w.second.hwnd, WM_CLOSE, 0, 0, SDL_GetTicks(), {0, 0}, 0});
    }
}

bool QueryX11Pointer(int* x, int* y, unsigned* buttons) {
  X11State& s = X();
  Display* display;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    display = s.display;
  }
  if (!display) return false;
  Window root, child;
  int wx, wy;
  unsigned mask;
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, x, y, &wx, &wy, &mask))
    return false;
  if (buttons) *buttons = mask;
  return true;
}

}  // namespace ktwin32
