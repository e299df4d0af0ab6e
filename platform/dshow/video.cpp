// The video window. With an owner on X11 the picture goes into a child X window of the owner's
// window, which the sink is given when it asks for a window (or at once when it already runs).
// Without X (the offscreen and dummy drivers, headless windows) everything is only recorded.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <gst/video/videooverlay.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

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

// Leaked, like the window layer's state: graphs may go while globals are destroyed.
struct LiveGraphs {
  std::mutex lock;
  std::vector<FilterGraph*> graphs;
};
LiveGraphs& Live() {
  static auto* live = new LiveGraphs;
  return *live;
}

// Before an SDL window goes, every graph takes its picture out of it. Main thread.
void OnSDLWindowRelease(HWND window) {
  LiveGraphs& live = Live();
  std::lock_guard<std::mutex> hold(live.lock);
  for (FilterGraph* graph : live.graphs) graph->OwnerReleasing(window);
}

}  // namespace

void AddLiveGraph(FilterGraph* graph) {
  ktwin32::AddSDLWindowReleaseHook(OnSDLWindowRelease);
  LiveGraphs& live = Live();
  std::lock_guard<std::mutex> hold(live.lock);
  live.graphs.push_back(graph);
}

void RemoveLiveGraph(FilterGraph* graph) {
  LiveGraphs& live = Live();
  std::lock_guard<std::mutex> hold(live.lock);
  live.graphs.erase(std::remove(live.graphs.begin(), live.graphs.end(), graph), live.graphs.end());
}

void FilterGraph::OwnerReleasing(HWND window) {
  if (!video_.childWindow || video_.childOwner != window) return;
  bool sinkDrawsThere;
  {
    std::lock_guard<std::mutex> hold(bus_->lock);
    sinkDrawsThere = bus_->videoWindowId == video_.childWindow;
  }
  if (sinkDrawsThere) {
    // In the NULL state the streaming threads are joined and the sink has let go of the child
    // (and stopped watching it); only then may it hear of no window: a sink that knows the
    // picture's size would open its own window at once. The playbin also forgets the child, so
    // it is never handed to a sink again.
    Unrender();
    HandWindowToSink(0);
    std::fprintf(stderr, "dshow: %s stopped: its window was destroyed\n", fileName_.c_str());
  }
  DestroyChildWindow();  // while its parent is still there
}

void FilterGraph::DestroyChildWindow() {
  {
    std::lock_guard<std::mutex> hold(bus_->lock);
    bus_->videoWindowId = 0;
  }
  if (!video_.childWindow) return;
  auto* display = static_cast<Display*>(video_.display);
  // The release hook destroys the child before its owner's SDL window goes. Should that window
  // have gone some other way, so has the child: destroying it again would be an X error.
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
  // A round trip, not a flush: the sink talks to the server on a connection of its own, and a
  // request of its about this window could otherwise reach the server before the window exists.
  XSync(display, False);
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
