/*
 * Drives one DirectShow filter graph through the interfaces queried from it. Open makes the graph
 * on demand and renders the file into it, AttachWindow places the picture and asks for event
 * messages, and Play runs it. Those messages come in through OnMessage, which drains the queue
 * with HandleEvents and lets OnComplete rewind or rebuild a looping video. WaitFor takes the same
 * events in a message loop of its own.
 */
#include "core/ktVideo.h"

#include "core/ktLog.h"

namespace {
const int kMaxPath = 260;
const char* Text(const KTSTR& s) { return s.text ? s.text : ""; }
}  // namespace

// The qualified name makes plain that this class's Release runs: in a destructor no derived
// override can be reached.
ktVideo::~ktVideo() { ktVideo::Release(); }

bool ktVideo::Init() {
  // Without a graph there is nothing to ask: every operation then skips its interface.
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&graph))) ||
      !graph) {
    graph = nullptr;
    return false;
  }
  // The results are not tested: a refused query leaves its pointer null, and the methods test each
  // pointer before use.
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
  graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
  graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&videoWindow));
  graph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basicVideo));
  graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio));
  return true;
}

void ktVideo::Release() {
  // Close works through control and videoWindow, so it has to come before they are released.
  Close();
  if (events) events->Release(), events = nullptr;
  if (seeking) seeking->Release(), seeking = nullptr;
  if (control) control->Release(), control = nullptr;
  if (audio) audio->Release(), audio = nullptr;
  if (basicVideo) basicVideo->Release(), basicVideo = nullptr;
  if (videoWindow) videoWindow->Release(), videoWindow = nullptr;
  if (graph) graph->Release(), graph = nullptr;
}

bool ktVideo::Open(const char* file) {
  if (!file) return false;
  WCHAR wide[kMaxPath];
  // 0 when the name does not fit: the buffer would hold no terminated name.
  if (MultiByteToWideChar(CP_ACP, 0, file, -1, wide, kMaxPath) == 0) return false;
  if (!graph && !Init()) return false;
  if (FAILED(graph->RenderFile(wide, nullptr))) return false;
  // Set only after rendering succeeds, because OnComplete reopens this name; a failed Open leaves
  // the previous one.
  path = file;
  return true;
}

bool ktVideo::Play(bool loop_) {
  loop = loop_;
  if (!control) return false;
  HRESULT hr = control->Run();
  Log(kLogGreen, "Play %s", Text(path));
  return SUCCEEDED(hr);
}

void ktVideo::Stop() {
  if (control) control->Stop();
}

void ktVideo::Close() {
  if (control) control->Stop();
  if (videoWindow) {
    // Hidden before the owner is cleared, or the picture would show for a moment as a top-level
    // window.
    videoWindow->put_Visible(OAFALSE);
    videoWindow->put_Owner(0);
    videoWindow->put_WindowState(SW_HIDE);
  }
}

void ktVideo::SetVolume(int v) {
  // Clamped first: the cube overflows int beyond about 1390 and a positive decibel is refused.
  if (v < 0) v = 0;
  if (v > 100) v = 100;
  const int d = v - 100;
  // The cube keeps the sign: 100 gives 0, 50 gives -125000 / 100 = -1250 (-12.5 dB), 0 gives
  // -10000. The value is stored even without an audio interface, so OnComplete can apply it again.
  volume = d * d * d / 100;
  if (audio) audio->put_Volume(volume);
}

void ktVideo::AttachWindow(HWND window) {
  RECT r = {0, 0, 640, 480};
  if (window) {
    if (events) events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), kVideoNotifyMsg, 0);
    GetClientRect(window, &r);
  }
  if (!videoWindow) return;
  videoWindow->put_Owner(reinterpret_cast<OAHWND>(window));
  videoWindow->put_Visible(1);
  videoWindow->put_AutoShow(1);
  videoWindow->put_WindowStyle(LONG(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
  // The client rectangle starts at (0, 0): its right and bottom are the size.
  videoWindow->SetWindowPosition(r.left, r.top, r.right, r.bottom);
  videoWindow->put_WindowState(SW_SHOW);
}

int ktVideo::HandleEvents() {
  int bits = 0;
  if (!events) return bits;
  LONG code;
  LONG_PTR param1, param2;
  // The timeout of 0 makes GetEvent fail at once on an empty queue, which ends the loop instead of
  // blocking.
  while (SUCCEEDED(events->GetEvent(&code, &param1, &param2, 0))) {
    // Each event taken must have its parameters freed, since some carry allocated strings or
    // references; only the code is used afterwards.
    events->FreeEventParams(code, param1, param2);
    if (code == EC_COMPLETE) {
      bits |= 1;
      Log(kLogGreen, "Play %s Complete", Text(path));
    } else if (code == EC_USERABORT) {
      bits |= 2;
      Log(kLogRed, "Play %s Abort", Text(path));
    }
    if (bits) break;
  }
  return bits;
}

void ktVideo::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kVideoNotifyMsg) return;
  if (HandleEvents() & 1) OnComplete();
}

void ktVideo::OnComplete() {
  if (!loop || !seeking) return;
  // Different on purpose: a read that fails leaves them apart, and nothing rewinds.
  LONGLONG current = 0, stop = -1;
  seeking->GetCurrentPosition(&current);
  seeking->GetStopPosition(&stop);
  if (current != stop) return;
  LONGLONG start = 0;
  // The stop flags hold no positioning bits, so only the current position moves and the stop
  // position stays.
  if (SUCCEEDED(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                      AM_SEEKING_NoFlush))) {
    if (control) control->Run();
    if (audio) audio->put_Volume(volume);
    return;
  }
  // The graph cannot seek: build it again from the file.
  const KTSTR file = path;
  const bool looping = loop != 0;
  // Open makes a graph only when there is none, so the old one has to go first. The new graph does
  // not know the volume, hence the put_Volume below.
  Release();
  Open(file.text);
  Play(looping);
  if (audio) audio->put_Volume(volume);
}

UINT ktVideo::WaitFor(UINT msg) {
  for (;;) {
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) continue;
    // Tested first, so waiting for kVideoNotifyMsg itself returns without draining the events. The
    // matching message is removed but not dispatched.
    if (m.message == msg) return m.message;
    if (m.message == kVideoNotifyMsg) {
      int bits = HandleEvents();
      // OnMessage is not involved here: a completion ends the wait and does not restart a looping
      // video.
      if (bits) return UINT(bits);
      continue;
    }
    if (m.message == WM_QUIT) {
      // The program's loop must still see it.
      PostQuitMessage(INT(m.wParam));
      return WM_QUIT;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
    WaitMessage();
  }
}
