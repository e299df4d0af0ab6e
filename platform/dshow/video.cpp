// The video window. With an owner on X11 the picture goes into a child X window of the owner's
// window, which the sink is given when it asks for a window (or at once when it already runs).
// Without X (the offscreen and dummy drivers, headless windows) everything is only recorded.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <gst/video/videooverlay.h>

#include <algorithm>

#include "platform/dshow/layer.h"
#include "platform/win32/sdlwindow.h"
#include "platform/win32/window.h"

namespace ktdshow {
namespace {

// The X display and window behind one of our windows; false when it has none.
bool OwnerX11(HWND owner, Display** display, Window* window) {
  if (!IsWindow(owner)) return false;
  SDL_Window* sdl = ktwin32::GetSDLWindow(owner);
  if (!sdl) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *window = info.info.x11.window;
  return *display && *window;
}

}  // namespace

void FilterGraph::DestroyChildWindow() {
  {
    std::lock_guard<std::mutex> hold(bus_->lock);
    bus_->videoWindowId = 0;
  }
  if (!video_.childWindow) return;
  auto* display = static_cast<Display*>(video_.display);
  // Once the owner's X window is gone, so is its child: destroying it again is an X error.
  if (ktwin32::GetSDLWindow(video_.childOwner)) {
    XDestroyWindow(display, video_.childWindow);
    XFlush(display);
  }
  video_.childWindow = 0;
  video_.childOwner = nullptr;
  video_.display = nullptr;
}

void FilterGraph::ApplyVisibility() {
  if (!video_.childWindow || !ktwin32::GetSDLWindow(video_.childOwner)) return;
  auto* display = static_cast<Display*>(video_.display);
  const bool shown = video_.owner == reinterpret_cast<OAHWND>(video_.childOwner) &&
                     video_.visible && video_.state != 0;  // 0: SW_HIDE
  if (shown)
    XMapWindow(display, video_.childWindow);
  else
    XUnmapWindow(display, video_.childWindow);
  XFlush(display);
}

void FilterGraph::HandWindowToSink(uintptr_t id) {
  {
    std::lock_guard<std::mutex> hold(bus_->lock);
    bus_->videoWindowId = id;
  }
  gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(playbin_), id);
}

HRESULT FilterGraph::put_Owner(OAHWND owner) {
  if (owner == video_.owner) return S_OK;
  video_.owner = owner;
  HWND window = reinterpret_cast<HWND>(owner);
  if (!owner) {
    // Back to the sink's own window; the child stays, hidden, until the graph goes.
    HandWindowToSink(0);
    ApplyVisibility();
    return S_OK;
  }
  if (video_.childWindow && video_.childOwner == window) {
    HandWindowToSink(video_.childWindow);
    ApplyVisibility();
    return S_OK;
  }
  if (video_.childWindow) {
    HandWindowToSink(0);  // the sink stops drawing into the old child before it goes
    DestroyChildWindow();
  }
  Display* display = nullptr;
  Window parent = 0;
  if (!OwnerX11(window, &display, &parent)) return S_OK;  // recorded only
  const unsigned w = unsigned(std::max<LONG>(video_.width, 1));
  const unsigned h = unsigned(std::max<LONG>(video_.height, 1));
  video_.childWindow = XCreateSimpleWindow(display, parent, video_.left, video_.top, w, h, 0,
                                           BlackPixel(display, DefaultScreen(display)),
                                           BlackPixel(display, DefaultScreen(display)));
  video_.childOwner = window;
  video_.display = display;
  XFlush(display);
  HandWindowToSink(video_.childWindow);
  ApplyVisibility();
  return S_OK;
}

HRESULT FilterGraph::put_Visible(LONG visible) {
  video_.visible = visible != 0;
  ApplyVisibility();
  return S_OK;
}

HRESULT FilterGraph::put_AutoShow(LONG autoShow) {
  video_.autoShow = autoShow;
  return S_OK;
}

HRESULT FilterGraph::put_WindowStyle(LONG style) {
  video_.style = style;
  return S_OK;
}

HRESULT FilterGraph::put_WindowState(LONG state) {
  video_.state = state;
  ApplyVisibility();
  return S_OK;
}

HRESULT FilterGraph::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
  if (width < 0 || height < 0) return E_INVALIDARG;
  video_.left = left;
  video_.top = top;
  video_.width = width;
  video_.height = height;
  if (video_.childWindow && ktwin32::GetSDLWindow(video_.childOwner)) {
    auto* display = static_cast<Display*>(video_.display);
    XMoveResizeWindow(display, video_.childWindow, left, top, unsigned(std::max<LONG>(width, 1)),
                      unsigned(std::max<LONG>(height, 1)));
    XFlush(display);
    gst_video_overlay_expose(GST_VIDEO_OVERLAY(playbin_));
  }
  return S_OK;
}

}  // namespace ktdshow
