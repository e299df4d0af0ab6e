// ktMP3: the movie container for plain MPEG audio files (".mp3"): sound only. It passes over an
// ID3v2 tag, takes the sample rate from the first frame header, and lets its decoder read the
// file in blocks; the decode thread writes the ring into the sound buffer after every pass.
#pragma once

#include <cstdint>

#include "media/ktMovie.h"

class ktMP3Codec;

class ktMP3 : public ktMovie {
 public:
  ktFile* file = nullptr;     // the same object as File
  uint8_t Header[4] = {0};    // the first frame header, in file order; zeros when none was found
  int dataStart = 0;          // the first byte after the ID3v2 tag
  int readPosition = 0;       // the next byte the decoder reads
  int ringSize = 0;
  char* ring = nullptr;
  ktMP3Codec* decoder = nullptr;  // owned

  // A frame header is looked for this far from the data start.
  static const int kHeaderSearch = 64 * 1024;

  ktMP3();
  ~ktMP3() override;

  // Opens the file, finds the rate, makes the decoder and the sound buffer and decodes the first
  // pass. A file that holds no MPEG audio still opens (44100 Hz, silent, a log line); a file that
  // does not open logs "MP3.Open(path) Failed!".
  bool Open(const char* path, bool stream) override;
  void Close() override;
  // The sound ring the decoder writes into; a second of the file's sound is suggested for it.
  void SetAudioBufferSize(int bytes) override;
  int GetSuggestedBufferSize(int stream) override;
  // Back to the first byte after the tag, with the decoder and the clock from the start.
  void Rewind() override;
  // One pass of sound; the end comes when the decoder is finished and the clock has passed the
  // last sound written.
  bool DecodeFrame() override;
  // Moves the file past an ID3v2 tag at its position (a tag that claims more than the file
  // ends at the file's end).
  virtual void SkipID3v2();

  // The sample rate of a frame header (4 bytes in file order), 0 when it is none: a sync of 11
  // set bits, a known version, layer, bit rate and rate index.
  static uint32_t HeaderRate(const uint8_t* h);
};
