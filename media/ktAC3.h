// ktAC3: the AC-3 audio decoder of an AVI stream (format tag 0x2000) over liba52. Frames are
// gathered from the stream's chunks in the chunk buffer of ktPCM, decoded to two channels and
// written as 16-bit stereo PCM into the movie's audio ring, so the audio clock of ktPCM counts
// them.
#pragma once

#include <stdint.h>

extern "C" {
#include <a52dec/a52.h>  // no C++ guards of its own
}

#include "media/ktPCM.h"

class ktAC3 : public ktPCM {
 public:
  explicit ktAC3(ktMovie* movie);
  ~ktAC3() override;

  // A liba52 state; the movie's format becomes 16-bit stereo at the stream's sample rate and its
  // ring one second of it. 0 on success, -1 when the rate is outside 1..192000 or liba52 failed.
  int Init(void* record) override;
  // Decodes the whole frames held and, when more sound is needed, at most one new chunk.
  // A NULL file is the end of the stream: the frames still held, then silence (KTCODEC_IDLE).
  int Decode(ktFile* file, void* ring) override;
  // Decodes one whole AC-3 frame (its length as a52_syncinfo gives it must lie in memory) into
  // the ring, asking liba52 for the channel layout `flags`. Returns 0.
  int DecodeData(const void* frame, int flags, void* ring) override;
  // Frees the liba52 state.
  virtual void Release();

  // One block of liba52's biased samples (256 a channel, channel after channel) into interleaved
  // 16-bit samples by layout; a layout outside the table writes nothing. Returns the values
  // written for each sample position (0 for an unknown layout).
  static int ConvertToS16Multi(const float* samples, int16_t* out, int layout);
  static void ConvertToS16Ch2(const float* samples, int16_t* out);
  static void ConvertToS16Ch4(const float* samples, int16_t* out);
  static void ConvertToS16Ch5(const float* samples, int16_t* out);
  // One biased sample (384.0 is 0): its low mantissa bits, clipped to the 16-bit range.
  static int16_t ConvertSample(float sample);

  static const int kBlock = 256;  // samples a channel in one block

  // The channel layout liba52 gave for the last frame (A52_STEREO, A52_DOLBY, ...); -1 before one.
  int GetLayout() const { return lastLayout; }

 private:
  // Decodes whole frames from the chunk buffer while sound is needed; bytes that start no frame
  // are passed over one at a time. Stops at a frame that runs past the bytes held.
  void DecodeHeld(void* ring);

  a52_state_t* state = nullptr;
  int lastLayout = -1;
  int64_t skipped = 0;  // bytes passed over since the last frame
};
