// Creating the graph: GStreamer starts here, on the first graph, never before.
#include <cstdio>

#include "platform/dshow/layer.h"

// Our own identifiers: "ktdshow" and a running number.
#define KT_DSHOW_GUID(n) {0x6b746473, 0x686f, 0x7700, {0x6b, 0x74, 0x64, 0x73, 0x68, 0x6f, 0x77, n}}
const CLSID CLSID_FilterGraph = KT_DSHOW_GUID(0x00);
const IID IID_IGraphBuilder = KT_DSHOW_GUID(0x01);
const IID IID_IMediaControl = KT_DSHOW_GUID(0x02);
const IID IID_IMediaEventEx = KT_DSHOW_GUID(0x03);
const IID IID_IMediaSeeking = KT_DSHOW_GUID(0x04);
const IID IID_IVideoWindow = KT_DSHOW_GUID(0x05);
const IID IID_IBasicVideo = KT_DSHOW_GUID(0x06);
const IID IID_IBasicAudio = KT_DSHOW_GUID(0x07);

namespace ktdshow {
namespace {

std::atomic<GraphFactory> g_factory{nullptr};

// gst_init_check once; false (logged once) when GStreamer cannot start.
bool StartGStreamer() {
  static const bool started = [] {
    GError* error = nullptr;
    if (gst_init_check(nullptr, nullptr, &error)) return true;
    std::fprintf(stderr, "dshow: GStreamer does not start: %s\n",
                 error ? error->message : "unknown reason");
    if (error) g_error_free(error);
    return false;
  }();
  return started;
}

}  // namespace

void SetGraphFactory(GraphFactory factory) { g_factory = factory; }

}  // namespace ktdshow

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (ktwin32::ComInitCount() == 0) return CO_E_NOTINITIALIZED;
  if (ktdshow::GraphFactory factory = ktdshow::g_factory) return factory(clsid, iid, out);
  if (!IsEqualGUID(clsid, CLSID_FilterGraph) || outer) return E_NOINTERFACE;
  if (!ktdshow::StartGStreamer()) return E_FAIL;
  ktdshow::FilterGraph* graph = ktdshow::FilterGraph::Create();
  if (!graph) return E_FAIL;
  HRESULT hr = graph->QueryInterface(iid, out);
  graph->Release();  // the interface asked for holds the one reference left
  return hr;
}
