// Choosing the sinks, and the volume that goes to the audio one.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dshow/layer.h"

namespace ktdshow {
namespace {

// The element described by the environment variable `name`, or NULL (logged when it does not
// parse).
GstElement* FromEnvironment(const char* name) {
  const char* description = std::getenv(name);
  if (!description || !*description) return nullptr;
  GError* error = nullptr;
  GstElement* e = gst_parse_bin_from_description(description, TRUE, &error);
  if (!e) {
    std::fprintf(stderr, "dshow: %s=\"%s\" is not usable: %s\n", name, description,
                 error ? error->message : "unknown element");
  }
  if (error) g_error_free(error);
  return e ? GST_ELEMENT(gst_object_ref_sink(e)) : nullptr;
}

// A synchronised fakesink: the stream still plays in real time, nothing is shown or heard.
GstElement* FakeSink() {
  GstElement* e = gst_element_factory_make("fakesink", nullptr);
  if (!e) return nullptr;
  g_object_set(e, "sync", TRUE, nullptr);
  return GST_ELEMENT(gst_object_ref_sink(e));
}

// `factory` when it exists and reaches READY (xvimagesink fails there without XVideo).
GstElement* Working(const char* factory) {
  GstElement* e = gst_element_factory_make(factory, nullptr);
  if (!e) return nullptr;
  gst_object_ref_sink(e);
  const bool ok = gst_element_set_state(e, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
  gst_element_set_state(e, GST_STATE_NULL);
  if (!ok) {
    gst_object_unref(e);
    return nullptr;
  }
  return e;  // no longer floating: the caller's reference
}

}  // namespace

GstElement* MakeAudioSink() {
  if (GstElement* e = FromEnvironment("KT_DSHOW_AUDIO_SINK")) return e;
  // autoaudiosink itself ends in a fakesink when no sound device works.
  if (GstElement* e = gst_element_factory_make("autoaudiosink", nullptr))
    return GST_ELEMENT(gst_object_ref_sink(e));
  return FakeSink();
}

GstElement* MakeVideoSink() {
  if (GstElement* e = FromEnvironment("KT_DSHOW_VIDEO_SINK")) return e;
  // X sinks only: they draw on their own thread into an X window; a GL sink would need a GL
  // thread of its own beside the render device's.
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
  const bool x11 = driver ? strcmp(driver, "x11") == 0 : std::getenv("DISPLAY") != nullptr;
  if (x11) {
    for (const char* factory : {"xvimagesink", "ximagesink"}) {
      if (GstElement* e = Working(factory)) {
        g_object_set(e, "force-aspect-ratio", TRUE, nullptr);
        return e;
      }
    }
    static bool told = false;
    if (!told) {
      std::fprintf(stderr, "dshow: no X video sink (gstreamer1.0-x); pictures are not shown\n");
      told = true;
    }
  }
  return FakeSink();
}

HRESULT FilterGraph::put_Volume(LONG volume) {
  if (volume < -10000 || volume > 0) return E_INVALIDARG;
  const double gain = volume == -10000 ? 0.0 : std::pow(10.0, volume / 2000.0);
  g_object_set(playbin_, "volume", gain, nullptr);
  return S_OK;
}

}  // namespace ktdshow
