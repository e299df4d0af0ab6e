// ktVideo: plays a whole media file through the platform's filter graph (platform/dshow), which
// decodes, renders its sound and shows its picture itself. The engine only opens, starts, stops,
// loops and sets the volume; the graph's end-of-stream comes back as a window message.
//
// It lives in core because the facade keeps the videos (ktIFace::PlayVideo) and core may not
// reach up into media. Main thread only.
#pragma once

#include <cstdint>

#include "core/KTSTR.h"
#include "platform/dshow/dshow.h"
#include "platform/win32/messages.h"

// The message the graph posts to an attached window for each of its events.
const UINT kVideoNotifyMsg = 0x40D;

class ktVideo {
 public:
  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMediaEventEx* events = nullptr;
  IVideoWindow* videoWindow = nullptr;
  IBasicAudio* audio = nullptr;
  IBasicVideo* basicVideo = nullptr;
  IMediaSeeking* seeking = nullptr;
  KTSTR path;           // the open file; empty until an Open succeeds
  int32_t volume = 0;   // hundredths of a decibel: 0 full, -10000 silence
  uint8_t loop = 0;

  ktVideo() = default;
  ktVideo(const ktVideo&) = delete;
  ktVideo& operator=(const ktVideo&) = delete;
  virtual ~ktVideo();

  // A new graph and its interfaces; false (nothing held) when no graph can be made.
  virtual bool Init();
  // Close, then every interface is released and nulled.
  virtual void Release();
  // Builds playback of the file (a graph first, when there is none); false when no graph can be
  // made, the name does not fit 260 characters, or the graph cannot render it.
  virtual bool Open(const char* file);
  // Runs from the current position; true when the graph runs.
  virtual bool Play(bool loop);
  virtual void Stop();
  // At the end of a looping video: rewinds and runs again, or rebuilds the graph.
  virtual void OnComplete();
  // Stops and takes the picture out of any window.
  virtual void Close();
  // v from 0 (silence) to 100 (full), clamped; the decibel curve is (v - 100)^3 / 100.
  virtual void SetVolume(int v);
  // Runs a message loop of its own until `msg` arrives (returned) or the graph reports a
  // completion or abort (the event bits returned). A WM_QUIT ends the wait and is posted again.
  virtual UINT WaitFor(UINT msg);
  // kVideoNotifyMsg: drains the events and loops at a completion. Other messages are ignored.
  virtual void OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // The picture goes into `window` (its client area) and the graph notifies it; NULL: a 640x480
  // video window of its own and no notification.
  virtual void AttachWindow(HWND window);
  // Takes events until a completion (bit 1) or an abort (bit 2); later events stay queued.
  virtual int HandleEvents();
};
