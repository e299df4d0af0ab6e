// Inside the dshow layer: the graph object and what its files (and its tests) share. Not for
// engine code.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dshow/dshow.h"

namespace ktdshow {

struct Event {
  LONG code;
  LONG_PTR param1, param2;
};

// What GStreamer's threads share with the graph: the bus handler runs on them.
struct BusState : std::enable_shared_from_this<BusState> {
  GstElement* playbin = nullptr;  // the graph's; valid while the bus handler can run
  std::mutex lock;  // guards everything below but atEnd
  std::deque<Event> events;
  HWND notifyWindow = nullptr;
  UINT notifyMsg = 0;
  LONG_PTR notifyData = 0;
  bool rendering = false;     // inside RenderFile: errors fail it instead of becoming events
  std::string renderError;    // the first error while rendering
  GstElement* videoSink = nullptr;  // to tell the user closing its window from other errors
  uintptr_t videoWindowId = 0;      // handed to the sink when it asks for a window; 0: its own
  std::atomic<bool> atEnd{false};   // the end of the stream was reached and nothing moved since

  // Serialises the stop that follows an error (from GStreamer's thread pool) with the graph's
  // release: once released, nothing touches the pipeline any more.
  std::mutex stateLock;
  bool released = false;

  // Queues an event and posts the notification for it. Any thread.
  void Queue(const Event& e);
};

// The video window: what the engine set, and the child X window that shows the picture.
struct VideoWindowState {
  OAHWND owner = 0;
  bool visible = false;
  LONG autoShow = OATRUE;
  LONG style = 0;
  LONG state = 5;  // SW_SHOW
  LONG left = 0, top = 0, width = 0, height = 0;
  unsigned long childWindow = 0;  // X window id, 0 without X11
  HWND childOwner = nullptr;      // the window it is a child of
  void* display = nullptr;        // the owner's X display (Display*)
};

class FilterGraph : public IGraphBuilder,
                    public IMediaControl,
                    public IMediaEventEx,
                    public IMediaSeeking,
                    public IVideoWindow,
                    public IBasicVideo,
                    public IBasicAudio {
 public:
  // A new graph with one reference, or NULL (logged) when playbin cannot be made.
  static FilterGraph* Create();

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) override;

  HRESULT Run() override;
  HRESULT Stop() override;

  HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) override;
  HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) override;
  HRESULT SetNotifyWindow(OAHWND window, LONG msg, LONG_PTR instanceData) override;

  HRESULT GetCurrentPosition(LONGLONG* position) override;
  HRESULT GetStopPosition(LONGLONG* position) override;
  HRESULT SetPositions(LONGLONG* current, DWORD curFlags, LONGLONG* stop,
                       DWORD stopFlags) override;

  HRESULT put_Owner(OAHWND owner) override;
  HRESULT put_Visible(LONG visible) override;
  HRESULT put_AutoShow(LONG autoShow) override;
  HRESULT put_WindowStyle(LONG style) override;
  HRESULT put_WindowState(LONG state) override;
  HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;

  HRESULT put_Volume(LONG volume) override;

  // The release hook's part (video.cpp): `window`'s SDL window is about to be destroyed. When
  // the child is in it, the child goes now; when the sink draws into the child, the graph is
  // first set back to nothing rendered, so the sink lets go of the child and Run fails.
  void OwnerReleasing(HWND window);

  GstElement* Playbin() const { return playbin_; }
  const VideoWindowState& VideoWindow() const { return video_; }

 private:
  FilterGraph(GstElement* playbin, GstElement* audioSink, GstElement* videoSink);
  ~FilterGraph() override;

  // Back to nothing rendered (NULL state).
  void Unrender();
  // Waits for a pending state change: true once it is done, false on failure, an error posted
  // meanwhile (while rendering) or `timeoutMs`.
  bool WaitForState(int timeoutMs);
  // Makes sure the pipeline is at least prerolled (for seeking); bounded.
  bool Preroll();
  // The duration in ns, asked again while unknown; -1 when unknown.
  int64_t DurationNs();
  // Shows or hides the child window as owner, visibility and state say (video.cpp).
  void ApplyVisibility();
  void DestroyChildWindow();
  // The X window the sink draws into from now on (0: its own); also for a sink made later.
  void HandWindowToSink(uintptr_t id);

  std::atomic<ULONG> refs_{1};
  GstElement* playbin_;
  std::shared_ptr<BusState> bus_;
  bool rendered_ = false;
  int64_t durationNs_ = -1;
  std::string fileName_;  // for log lines
  VideoWindowState video_;
};

// Every live graph, for the hook that ReleaseSDLWindow runs (video.cpp). Any thread; a graph
// being released waits until the hook is done with it.
void AddLiveGraph(FilterGraph* graph);
void RemoveLiveGraph(FilterGraph* graph);

// Sinks (sinks.cpp): a new element each, with the caller's (not floating) reference; NULL only
// without even a fakesink.
GstElement* MakeAudioSink();
GstElement* MakeVideoSink();

// The bus handler (events.cpp): queues the graph's events, drops every message.
GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* msg, gpointer state);

// For tests: the playbin of a graph made by CoCreateInstance, through any of its interfaces.
GstElement* PlaybinOf(IGraphBuilder* graph);
// For tests: the video window's state.
const VideoWindowState* VideoWindowOf(IGraphBuilder* graph);

}  // namespace ktdshow
