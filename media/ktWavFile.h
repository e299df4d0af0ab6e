// ktWavFile: the sound of a RIFF WAVE file held in memory, found without copying.
#pragma once

#include <cstdint>

class ktWavFile {
 public:
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  int dataSize = 0;                // bytes of whole sample frames inside the file
  const uint8_t* data = nullptr;  // into the caller's bytes, not owned

  virtual ~ktWavFile() = default;

  // Reads the format at its fixed place (the chunk at byte 12; its tag is not looked at: the
  // data is taken as PCM), then walks the chunks after it to "data" (no pad byte after an
  // odd-sized chunk). False, with nothing set, when the file is shorter than a header, the
  // format chunk runs past the end, or no "data" chunk header lies inside the bytes. A data
  // chunk longer than the file is cut to the bytes present, in whole frames.
  bool Parse(const void* bytes, int size);
};
