// Whole-file media playback: one filter graph, built over a GStreamer playbin, that answers every
// interface the engine asks of it. Create it with CoCreateInstance (CLSID_FilterGraph,
// IID_IGraphBuilder) on a thread that called CoInitialize.
//
// Threads: the engine calls every method from its main thread. GStreamer's own threads only
// queue events and post the notification message (PostMessageA, which is safe from any thread).
// No call blocks for long: every wait inside is bounded (see RenderFile and SetPositions).
//
// Sinks: audio goes to autoaudiosink (which falls back to a fake sink without a sound device);
// video to xvimagesink, else ximagesink, when the windows are on X11, else to a fakesink. The
// environment variables KT_DSHOW_AUDIO_SINK and KT_DSHOW_VIDEO_SINK replace either with a
// GStreamer bin description (e.g. "fakesink sync=true"): that is how tests run without a sound
// card or a display.
#pragma once

#include "platform/win32/codepage.h"  // LPCWSTR
#include "platform/win32/com.h"

typedef int64_t REFERENCE_TIME;  // 100 ns units
typedef LONG_PTR OAHWND;         // a window handle, pointer-sized
typedef LONG OAEVENT;

#define OATRUE (-1)
#define OAFALSE 0

#define CLSCTX_INPROC_SERVER 0x1

// Event codes GetEvent gives.
#define EC_COMPLETE 0x01    // the end of the file was reached
#define EC_USERABORT 0x02   // the user closed the video's own window
#define EC_ERRORABORT 0x03  // playback failed; the graph has stopped

// SetPositions flags: positioning is flags & 3.
#define AM_SEEKING_NoPositioning 0x0
#define AM_SEEKING_AbsolutePositioning 0x1
#define AM_SEEKING_RelativePositioning 0x2
#define AM_SEEKING_IncrementalPositioning 0x3
#define AM_SEEKING_NoFlush 0x20

extern const CLSID CLSID_FilterGraph;
extern const IID IID_IGraphBuilder;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaEventEx;
extern const IID IID_IMediaSeeking;
extern const IID IID_IVideoWindow;
extern const IID IID_IBasicVideo;
extern const IID IID_IBasicAudio;

class IGraphBuilder : public IUnknown {
 public:
  // Builds playback of the whole file (playList must be NULL) and leaves it stopped at 0. The
  // name is what MultiByteToWideChar (CP_ACP) made of the file-system bytes; relative names are
  // taken from the working folder. A stream nothing can decode is skipped and the call succeeds.
  // A missing or unplayable file fails within 10 s, logs why on stderr, and leaves nothing
  // built: Run then fails. E_INVALIDARG for a NULL name or a play list.
  virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
};

class IMediaControl : public IUnknown {
 public:
  // Plays from the current position; returns without waiting for the first picture. E_FAIL
  // when no file is rendered.
  virtual HRESULT Run() = 0;
  // Stops in any state and goes back to the start; S_OK even with nothing rendered.
  virtual HRESULT Stop() = 0;
};

class IMediaEventEx : public IUnknown {
 public:
  // Takes the oldest queued event; never blocks (the timeout is not waited). E_ABORT when the
  // queue is empty, with the outputs set to 0.
  virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) = 0;
  // Events carry no resources here: nothing to free.
  virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
  // From now on PostMessageA (window, msg, 0, instanceData) once for every event queued, and at
  // once once for each event already waiting. Window 0 stops the posting.
  virtual HRESULT SetNotifyWindow(OAHWND window, LONG msg, LONG_PTR instanceData) = 0;
};

class IMediaSeeking : public IUnknown {
 public:
  // In 100 ns units; *position is always written (0 when unknown, with E_FAIL). From the end of
  // the stream until the next seek or Stop it equals the stop position exactly.
  virtual HRESULT GetCurrentPosition(LONGLONG* position) = 0;
  // The duration of the file; 0 and E_FAIL when unknown or nothing is rendered.
  virtual HRESULT GetStopPosition(LONGLONG* position) = 0;
  // Moves the current position (curFlags & 3: 0 leaves it, 1 absolute; relative and incremental
  // positioning give E_INVALIDARG). The stop position stays the end of the file whatever is
  // asked; AM_SEEKING_NoFlush is ignored. Works in every state, also running after the end of
  // the stream; waits (at most 5 s) until the new position can be read back.
  virtual HRESULT SetPositions(LONGLONG* current, DWORD curFlags, LONGLONG* stop,
                               DWORD stopFlags) = 0;
};

class IVideoWindow : public IUnknown {
 public:
  // Non-zero: the picture goes into a child of that window (on X11 a child X window, made here;
  // without X only recorded). 0: the video sink's own top-level window; the child is hidden and
  // kept for the same owner until the graph goes. When the owner's SDL window is released
  // (ktwin32::ReleaseSDLWindow) the child is destroyed just before it; if the picture was in the
  // child, the graph first goes back to nothing rendered (Run then fails), so the sink never
  // draws into a window that is gone nor opens one of its own.
  virtual HRESULT put_Owner(OAHWND owner) = 0;
  // Any non-zero value shows the video window, 0 hides it.
  virtual HRESULT put_Visible(LONG visible) = 0;
  virtual HRESULT put_AutoShow(LONG autoShow) = 0;  // stored
  virtual HRESULT put_WindowStyle(LONG style) = 0;  // stored; WS_CHILD with an owner embeds
  // SW_HIDE (0) hides, any other state shows.
  virtual HRESULT put_WindowState(LONG state) = 0;
  // The child's rectangle in the owner's client coordinates. E_INVALIDARG for a negative size.
  virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
};

// Obtainable; the engine calls nothing on it.
class IBasicVideo : public IUnknown {};

class IBasicAudio : public IUnknown {
 public:
  // Hundredths of a decibel, -10000 (silence) to 0 (full); the gain is 10^(v/2000), -10000 is 0.
  // Outside that range: E_INVALIDARG and nothing changes. Holds across RenderFile.
  virtual HRESULT put_Volume(LONG volume) = 0;
};

// CLSID_FilterGraph with IID_IGraphBuilder (or any interface above): a new graph with one
// reference. CO_E_NOTINITIALIZED on a thread without CoInitialize; E_FAIL when GStreamer or its
// playbin is missing (logged on stderr); E_NOINTERFACE for another class or interface. *out is
// NULL on every failure. GStreamer is started on the first call, not before.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);

namespace ktdshow {
// For tests: CoCreateInstance (after its CoInitialize check) hands every request to `factory`
// instead of making a graph. NULL restores the real graph.
typedef HRESULT (*GraphFactory)(REFCLSID clsid, REFIID iid, void** out);
void SetGraphFactory(GraphFactory factory);
}  // namespace ktdshow
