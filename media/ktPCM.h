// ktPCM: the plain PCM decoder. It copies the chunks of an audio stream into the movie's audio
// ring and keeps the audio clock that holds the ring half a ring ahead of the picture. The
// compressed audio decoders build on its ring position, clock and chunk buffer.
#pragma once

#include <cstdint>

#include "core/ktList.h"
#include "media/ktCodec.h"

class ktMovie;

class ktPCM : public ktCodec {
 public:
  explicit ktPCM(ktMovie* movie);
  ~ktPCM() override;

  // Ring size := the movie's ring; position, clock and chunk buffer start again. Returns 0.
  int Init(void* record) override;
  // Writes what GetBytesNeeded asks for, from the chunk buffer and, once it is used up, from at
  // most one new chunk. KTCODEC_IDLE when nothing was needed.
  int Decode(ktFile* file, void* ring) override;
  // Copies n bytes to the ring position, or only up to the ring's end (the position wraps to 0
  // and the caller passes the rest again). Returns the bytes taken.
  int DecodeData(const void* data, int n, void* ring) override;
  // Bytes written into the ring since Init, and where the next ones go: whoever copies the
  // sound out of the ring as it is made (the frame dumper) follows these.
  int64_t GetBytesWritten() const { return written; }
  // Bytes of silence written after the stream's end (they move the ring position on too).
  int64_t GetSilenceBytes() const { return silence; }
  int GetRingPosition() const { return ringPos; }
  // Bytes read from chunks and not yet written.
  int GetBytesHeld() const { return chunk.count > chunkPos ? chunk.count - chunkPos : 0; }

  // Largest ring (and average rate) a stream may ask for: 8 channels of 32-bit samples at 192 kHz.
  static const int kMaxRing = 8 * 4 * 192000;

 protected:
  // Bytes to write now: the playback time minus the audio time in bytes, plus half the ring, so
  // the ring stays half a ring ahead of the picture. 0 without a ring or a rate.
  virtual int GetBytesNeeded();
  // Reads the chunk at the file position behind the bytes of the buffer not yet used; returns the
  // bytes actually read (a chunk cut short by the end of the file counts what is there). Skips
  // the pad byte of an odd chunk.
  int ReadChunk(ktFile* file);
  // For the compressed decoders, which size the ring from the sample rate: false, with a log
  // line naming the decoder, for a movie rate outside 1..192000 Hz.
  bool SampleRateUsable(const char* decoder);
  // Silence for what GetBytesNeeded asks, once the stream is over: the looping sound buffer
  // would otherwise play the ring's last second again and again.
  void WriteSilence(void* ring);

  ktMovie* movie;
  int ringPos = 0;        // where the next bytes go in the ring
  int ringSize = 0;       // the ring's size, taken at Init
  double audioTime = 0;   // seconds of sound written since Init
  int64_t written = 0;    // bytes of the stream written since Init
  int64_t silence = 0;    // bytes of silence written after them
  int chunkPos = 0;       // first byte of the chunk buffer not yet used
  kt::List<char> chunk;   // count = valid bytes; capacity keeps kChunkPad more
};
