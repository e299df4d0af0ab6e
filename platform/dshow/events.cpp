// Events: GStreamer's bus messages become the graph's event queue and notification messages.
// No main loop drains the bus, so the sync handler does everything, on whichever thread posted.
#include <gst/video/videooverlay.h>

#include <cstdio>

#include "platform/dshow/layer.h"
#include "platform/win32/messages.h"

namespace ktdshow {
namespace {

// True when the message comes from the video sink itself or from an element nested inside it, as
// when the sink is a bin. Without a video sink the answer is false.
bool FromVideoSink(BusState* s, GstMessage* msg) {
  GstObject* src = GST_MESSAGE_SRC(msg);
  GstObject* sink = GST_OBJECT(s->videoSink);
  return sink && src && (src == sink || gst_object_has_as_ancestor(src, sink));
}

// Runs on GStreamer's thread pool: a state change may not be made from a streaming thread.
void StopAfterError(GstElement* playbin, gpointer data) {
  // `data` is a heap copy of the shared pointer, so the state outlives the graph if need be. The
  // destructor sets `released` under the same lock, so it either waits for this stop or makes it
  // do nothing.
  auto* s = static_cast<std::shared_ptr<BusState>*>(data);
  std::lock_guard<std::mutex> hold((*s)->stateLock);
  if (!(*s)->released) gst_element_set_state(playbin, GST_STATE_READY);
}

void FreeStopData(gpointer data) { delete static_cast<std::shared_ptr<BusState>*>(data); }

// One error has three possible outcomes: during RenderFile it is only recorded, a
// resource-not-found error from the video sink becomes EC_USERABORT, and anything else becomes
// EC_ERRORABORT and stops the graph.
void OnError(BusState* s, GstMessage* msg) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(msg, &error, &debug);
  // The text is copied because the GError is freed before it is used.
  const std::string text = error ? error->message : "unknown error";
  const bool userClosed = error && error->domain == GST_RESOURCE_ERROR &&
                          error->code == GST_RESOURCE_ERROR_NOT_FOUND && FromVideoSink(s, msg);
  if (error) g_error_free(error);
  g_free(debug);
  {
    // This scope must end before Queue is called: Queue takes the same non-recursive mutex and
    // would deadlock.
    std::lock_guard<std::mutex> hold(s->lock);
    if (s->rendering) {
      // The first error is kept; later ones during the same render are dropped.
      if (s->renderError.empty()) s->renderError = text;
      return;
    }
  }
  if (userClosed) {
    s->Queue(Event{EC_USERABORT, 0, 0});
    return;
  }
  std::fprintf(stderr, "dshow: playback stopped: %s\n", text.c_str());
  s->Queue(Event{EC_ERRORABORT, E_FAIL, 0});
  // The state stays alive until the stop has run; the stop does nothing once the graph is gone.
  gst_element_call_async(s->playbin, StopAfterError,
                         new std::shared_ptr<BusState>(s->shared_from_this()), FreeStopData);
}

}  // namespace

// Pushing and posting under one lock keeps one message per event: SetNotifyWindow sees the event
// either already waiting or not yet queued, never half done.
void BusState::Queue(const Event& e) {
  std::lock_guard<std::mutex> hold(lock);
  events.push_back(e);
  if (notifyWindow) PostMessageA(notifyWindow, notifyMsg, 0, notifyData);
}

GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* msg, gpointer state) {
  auto* s = static_cast<BusState*>(state);
  switch (GST_MESSAGE_TYPE(msg)) {
    case GST_MESSAGE_EOS:
      // Set before the event is queued, so whoever reacts to EC_COMPLETE already finds the flag
      // true.
      s->atEnd = true;
      s->Queue(Event{EC_COMPLETE, S_OK, 0});
      break;
    case GST_MESSAGE_ERROR:
      OnError(s, msg);
      break;
    case GST_MESSAGE_WARNING: {
      GError* error = nullptr;
      gst_message_parse_warning(msg, &error, nullptr);
      std::fprintf(stderr, "dshow: %s\n", error ? error->message : "warning");
      if (error) g_error_free(error);
      break;
    }
    case GST_MESSAGE_ELEMENT:
      if (gst_is_video_overlay_prepare_window_handle_message(msg)) {
        uintptr_t id;
        {
          std::lock_guard<std::mutex> hold(s->lock);
          id = s->videoWindowId;
        }
        // This has to happen inside the sync handler, while the sink is still waiting to learn its
        // window. With an id of 0 nothing is set and the sink opens its own.
        if (id) gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(GST_MESSAGE_SRC(msg)), id);
      }
      break;
    default:
      break;
  }
  gst_message_unref(msg);  // a dropped message is the handler's to free
  return GST_BUS_DROP;
}

HRESULT FilterGraph::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) {
  Event e{0, 0, 0};
  bool got = false;
  {
    std::lock_guard<std::mutex> hold(bus_->lock);
    if (!bus_->events.empty()) {
      e = bus_->events.front();
      bus_->events.pop_front();
      got = true;
    }
  }
  // Each output may be null. On an empty queue they receive the zeros `e` started with.
  if (code) *code = e.code;
  if (param1) *param1 = e.param1;
  if (param2) *param2 = e.param2;
  return got ? S_OK : E_ABORT;
}

HRESULT FilterGraph::FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) { return S_OK; }

HRESULT FilterGraph::SetNotifyWindow(OAHWND window, LONG msg, LONG_PTR instanceData) {
  std::lock_guard<std::mutex> hold(bus_->lock);
  bus_->notifyWindow = reinterpret_cast<HWND>(window);
  bus_->notifyMsg = UINT(msg);
  bus_->notifyData = instanceData;
  // Catches up on the backlog: with three events waiting, three messages go out. The lock keeps a
  // new event from being counted both here and in Queue.
  if (window)
    for (size_t i = 0; i < bus_->events.size(); ++i)
      PostMessageA(bus_->notifyWindow, bus_->notifyMsg, 0, instanceData);
  return S_OK;
}

}  // namespace ktdshow
