// The graph object: its lifetime, its interfaces, building playback of a file and running it.
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/dshow/layer.h"

namespace ktdshow {
namespace {

const int kRenderTimeoutMs = 10000;  // a file that has not prerolled by then fails
// The longest single wait before WaitForState looks again at the recorded error and the deadline.
const int kWaitSliceMs = 50;

}  // namespace

FilterGraph* FilterGraph::Create() {
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) {
    std::fprintf(stderr, "dshow: no playbin element (gstreamer1.0-plugins-base missing?)\n");
    return nullptr;
  }
  GstElement* audio = MakeAudioSink();
  GstElement* video = MakeVideoSink();
  return new FilterGraph(playbin, audio, video);
}

// The new playbin's floating reference becomes the graph's own. The video sink gets an extra
// reference for the bus state, which compares message sources against it; the destructor gives
// both back.
FilterGraph::FilterGraph(GstElement* playbin, GstElement* audioSink, GstElement* videoSink)
    : playbin_(GST_ELEMENT(gst_object_ref_sink(playbin))), bus_(std::make_shared<BusState>()) {
  bus_->playbin = playbin_;
  if (videoSink) bus_->videoSink = GST_ELEMENT(gst_object_ref(videoSink));
  g_object_set(playbin_, "audio-sink", audioSink, "video-sink", videoSink, nullptr);
  if (audioSink) gst_object_unref(audioSink);  // playbin holds its own references now
  if (videoSink) gst_object_unref(videoSink);
  GstBus* bus = gst_element_get_bus(playbin_);
  // The handler gets a raw pointer to the bus state, so the destructor must remove it before
  // `bus_` goes away.
  gst_bus_set_sync_handler(bus, OnBusMessage, bus_.get(), nullptr);
  gst_object_unref(bus);
  AddLiveGraph(this);
}

FilterGraph::~FilterGraph() {
  RemoveLiveGraph(this);  // first: the release hook never sees a graph half gone
  {
    // Waits for a StopAfterError in progress and turns later ones into no-ops, which could
    // otherwise lift the playbin from NULL back to READY.
    std::lock_guard<std::mutex> hold(bus_->stateLock);
    bus_->released = true;
  }
  {
    std::lock_guard<std::mutex> hold(bus_->lock);
    // Events caused by the teardown may still be queued, but no more messages are posted.
    bus_->notifyWindow = nullptr;
  }
  // Joins every streaming thread: nothing runs for this graph after it.
  gst_element_set_state(playbin_, GST_STATE_NULL);
  GstBus* bus = gst_element_get_bus(playbin_);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(playbin_);
  // Released only after the handler is gone, since FromVideoSink reads this pointer.
  if (bus_->videoSink) gst_object_unref(bus_->videoSink);
  // Comes after the change to NULL, so the sink has stopped drawing into the child window.
  DestroyChildWindow();
}

HRESULT FilterGraph::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // The casts matter: each interface is a separate base with its own address, and a plain `this`
  // stored in a void pointer could be called through the wrong table.
  if (IsEqualGUID(iid, IID_IGraphBuilder)) *out = static_cast<IGraphBuilder*>(this);
  else if (IsEqualGUID(iid, IID_IMediaControl)) *out = static_cast<IMediaControl*>(this);
  else if (IsEqualGUID(iid, IID_IMediaEventEx)) *out = static_cast<IMediaEventEx*>(this);
  else if (IsEqualGUID(iid, IID_IMediaSeeking)) *out = static_cast<IMediaSeeking*>(this);
  else if (IsEqualGUID(iid, IID_IVideoWindow)) *out = static_cast<IVideoWindow*>(this);
  else if (IsEqualGUID(iid, IID_IBasicVideo)) *out = static_cast<IBasicVideo*>(this);
  else if (IsEqualGUID(iid, IID_IBasicAudio)) *out = static_cast<IBasicAudio*>(this);
  else return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG FilterGraph::AddRef() { return ++refs_; }

ULONG FilterGraph::Release() {
  // Kept in a local because `refs_` may not be read after the delete.
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// Forgets the current file. The flag `atEnd` is cleared after the change to NULL has ended
// streaming, so a late end-of-stream cannot set it again. A duration of -1 makes DurationNs ask
// anew.
void FilterGraph::Unrender() {
  gst_element_set_state(playbin_, GST_STATE_NULL);
  rendered_ = false;
  durationNs_ = -1;
  bus_->atEnd = false;
}

// Waits in slices, so 10000 ms is up to about 200 rounds of 50 ms. The deadline is checked after a
// slice, so the wait can overrun by roughly one slice. A source that does not preroll (NO_PREROLL)
// counts as ready.
bool FilterGraph::WaitForState(int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    GstStateChangeReturn r =
        gst_element_get_state(playbin_, nullptr, nullptr, kWaitSliceMs * GST_MSECOND);
    if (r == GST_STATE_CHANGE_SUCCESS || r == GST_STATE_CHANGE_NO_PREROLL) return true;
    if (r == GST_STATE_CHANGE_FAILURE) return false;
    {
      // An error does not always fail the pending change: it may just never complete.
      std::lock_guard<std::mutex> hold(bus_->lock);
      if (bus_->rendering && !bus_->renderError.empty()) return false;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

HRESULT FilterGraph::RenderFile(LPCWSTR file, LPCWSTR playList) {
  if (!file || playList) return E_INVALIDARG;
  // Drops the previous file first, so every later failure leaves nothing rendered.
  Unrender();
  fileName_ = ktwin32::WideToAnsi(file);
  GError* error = nullptr;
  gchar* uri = gst_filename_to_uri(fileName_.c_str(), &error);
  if (!uri) {
    std::fprintf(stderr, "dshow: RenderFile(%s) failed: %s\n", fileName_.c_str(),
                 error ? error->message : "not a file name");
    if (error) g_error_free(error);
    return E_FAIL;
  }
  {
    // Must come before the change to PAUSED: an error can arrive on a streaming thread at once,
    // and OnError would otherwise queue it as a playback event and schedule a stop.
    std::lock_guard<std::mutex> hold(bus_->lock);
    bus_->rendering = true;
    bus_->renderError.clear();
  }
  g_object_set(playbin_, "uri", uri, nullptr);
  g_free(uri);
  const auto started = std::chrono::steady_clock::now();
  // PAUSED makes playbin open and preroll the file, usually asynchronously, so the result is known
  // only after the wait.
  bool ok = gst_element_set_state(playbin_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
            WaitForState(kRenderTimeoutMs);
  std::string why;
  {
    std::lock_guard<std::mutex> hold(bus_->lock);
    // Used only when `ok` is false; an error recorded during a render that still prerolled does
    // not fail it.
    why = bus_->renderError;
  }
  if (!ok) {
    if (why.empty()) {
      // No recorded error, so the elapsed time picks the reason: a failure after 200 ms reads
      // "cannot be played", one after 10020 ms "not ready within 10 s".
      why = std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(kRenderTimeoutMs)
                ? "not ready within 10 s"
                : "cannot be played";
    }
    std::fprintf(stderr, "dshow: RenderFile(%s) failed: %s\n", fileName_.c_str(), why.c_str());
    Unrender();  // still rendering: the errors of the teardown are not events either
  }
  {
    std::lock_guard<std::mutex> hold(bus_->lock);
    bus_->rendering = false;
  }
  if (!ok) return E_FAIL;
  // Has to precede DurationNs, which queries only when a file is rendered.
  rendered_ = true;
  DurationNs();
  return S_OK;
}

// Only an immediate refusal gives E_FAIL; a change still in progress counts as success, and later
// errors arrive as events.
HRESULT FilterGraph::Run() {
  if (!rendered_) return E_FAIL;
  ApplyVisibility();
  return gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ? E_FAIL
                                                                                        : S_OK;
}

// READY discards the position but keeps the URI, and `rendered_` stays true, so Run can start
// again from the beginning without another RenderFile.
HRESULT FilterGraph::Stop() {
  if (!rendered_) return S_OK;
  gst_element_set_state(playbin_, GST_STATE_READY);
  bus_->atEnd = false;
  return S_OK;
}

// Brings the graph to at least PAUSED, for instance after Stop left it in READY. A graph already
// paused, playing or on its way there is only waited for, so a running one is not paused.
bool FilterGraph::Preroll() {
  GstState state = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
  // A timeout of 0 only reads the states without blocking. With nothing pending, `pending` is
  // VOID_PENDING, which ranks below PAUSED.
  gst_element_get_state(playbin_, &state, &pending, 0);
  if (state >= GST_STATE_PAUSED || pending >= GST_STATE_PAUSED) return WaitForState(5000);
  if (gst_element_set_state(playbin_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return false;
  return WaitForState(5000);
}

// Nanoseconds, or -1 while unknown. Only a successful answer is cached, so a failed query is
// retried on the next call.
int64_t FilterGraph::DurationNs() {
  if (durationNs_ < 0 && rendered_) {
    gint64 d = -1;
    if (gst_element_query_duration(playbin_, GST_FORMAT_TIME, &d) && d >= 0) durationNs_ = d;
  }
  return durationNs_;
}

// The downcast is unchecked: the pointer must be null or a real FilterGraph, not some other object
// supplied by a test's factory.
GstElement* PlaybinOf(IGraphBuilder* graph) {
  return graph ? static_cast<FilterGraph*>(graph)->Playbin() : nullptr;
}

const VideoWindowState* VideoWindowOf(IGraphBuilder* graph) {
  return graph ? &static_cast<FilterGraph*>(graph)->VideoWindow() : nullptr;
}

}  // namespace ktdshow
