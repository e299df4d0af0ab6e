// Plays a movie frame after frame as fast as it decodes (the clock set to each frame's time) and
// gathers what its audio decoder writes into the ring: the sound stream as the decoder made it.
#pragma once

#include <cstdint>
#include <string>

#include "media/ktMovie.h"
#include "media/ktPCM.h"

struct CapturedSound {
  std::string bytes;
  int frames = 0;
  bool ended = false;
};

// At most maxFrames frames after the one Open decoded; `everyFrame` runs after each.
template <class Each>
CapturedSound CaptureSound(ktMovie& movie, ktPCM* pcm, int maxFrames, Each everyFrame) {
  CapturedSound out;
  int64_t taken = 0;
  auto take = [&]() {
    int ringSize = 0;
    const char* ring = static_cast<const char*>(movie.GetAudioBuffer(&ringSize));
    int64_t fresh = pcm->GetBytesWritten() - taken;
    if (!ring || ringSize <= 0 || fresh <= 0) return;
    if (fresh > ringSize) {  // a frame wrote more than the ring holds: the test fails on length
      taken += fresh - ringSize;
      fresh = ringSize;
    }
    int64_t start = ((pcm->GetRingPosition() - fresh) % ringSize + ringSize) % ringSize;
    for (int64_t i = 0; i < fresh; ++i) out.bytes += ring[(start + i) % ringSize];
    taken += fresh;
  };
  take();
  for (int k = 1; k <= maxFrames && !(movie.Flags & KTMOVIE_END); ++k) {
    movie.Time = k * movie.FrameTime;
    movie.DecodeFrame();
    take();
    everyFrame(k);
    out.frames = k;
  }
  out.ended = movie.Flags & KTMOVIE_END;
  return out;
}

inline CapturedSound CaptureSound(ktMovie& movie, ktPCM* pcm, int maxFrames) {
  return CaptureSound(movie, pcm, maxFrames, [](int) {});
}
