// ktCodec: the decoder of one stream of a movie. The container calls Init once, then Decode for
// each chunk of the stream; every call comes from the movie's decode thread (or from Open) with
// the movie's lock held, so a codec keeps no lock of its own.
#pragma once

class ktFile;

// Results of Decode.
enum {
  KTCODEC_USED = 0,  // a chunk was read and the decoder has what it needs
  KTCODEC_IDLE = 1,  // nothing was needed and nothing was read: stay at the same chunk
  KTCODEC_MORE = 2,  // a chunk was read and more is needed: move to the next chunk, call again
};

class ktCodec {
 public:
  // Zero bytes kept behind the valid bytes of a chunk buffer: decoders read a little past what
  // they are given.
  static const int kChunkPad = 16;
  // A chunk buffer is reserved up to this much at Init; longer chunks grow it when they come.
  static const int kMaxChunkReserve = 4 << 20;

  virtual ~ktCodec() {}
  // Prepares the decoder and its output for the movie. `record` is the container's stream
  // record; no codec reads it. 0 on success.
  virtual int Init(void* record) = 0;
  // Reads the stream's next chunk from `file` (which stands at the chunk's header) as needed and
  // decodes into `out`. One of KTCODEC_USED, KTCODEC_IDLE, KTCODEC_MORE.
  // A NULL file: the stream has no chunk left. The decoder passes on what it still holds and
  // answers KTCODEC_IDLE once it holds nothing (the stream is over), else KTCODEC_USED.
  virtual int Decode(ktFile* file, void* out) = 0;
  // Decodes or copies one piece of data into out; the bytes of data used (a decoder error is
  // 0 or negative).
  virtual int DecodeData(const void* data, int size, void* out) = 0;
};
