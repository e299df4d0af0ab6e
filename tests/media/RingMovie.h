// A movie with only an audio ring, for tests of the codecs that write into it.
#pragma once

#include "media/ktMovie.h"

class RingMovie : public ktMovie {
 public:
  explicit RingMovie(int ringBytes) {
    SetAudioBufferSize(ringBytes);
    WaveFormat.nAvgBytesPerSec = uint32_t(ringBytes);
  }
  bool Open(const char*, bool) override { return false; }
  void Close() override {}
  void Rewind() override {}
  void SetAudioBufferSize(int bytes) override { ktMovie::SetAudioBufferSize(bytes); }
  int GetSuggestedBufferSize(int) override { return 0; }
};
