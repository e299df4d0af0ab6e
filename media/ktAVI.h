// ktAVI: the movie container for RIFF AVI files. It parses the headers, makes one decoder for
// the video stream (MPEG-4 part 2) and one for the audio stream (PCM, AC-3 or MPEG audio), and
// on every frame feeds each decoder the next chunks of its stream from the "movi" list until it
// has what it needs.
//
// Every size, count and offset of the file is checked before it is used: a chunk that runs past
// the file or the movie data ends its stream, and the walks always move forward.
#pragma once

#include <cstdint>

#include "core/ktList.h"
#include "media/ktMovie.h"

class ktCodec;

class ktAVI : public ktMovie {
 public:
  // One stream of the file. Fields of the two headers are read by their byte offsets.
  struct defStream {
    uint8_t header[64];   // the "strh" chunk: fccType at 0, dwSuggestedBufferSize at 36
    uint8_t format[44];   // the "strf" chunk: a bitmap header (video) or a wave format (audio)
    int index;            // its place in the table: the number its chunk ids carry
    ktCodec* codec;       // NULL when the stream is not played
    uint32_t firstPos;    // header of the stream's first chunk in the movie data
    uint32_t chunkId;     // that chunk's FourCC: its first two characters are the number
    uint32_t currentPos;  // header of the chunk the next decode reads; the data end when done
    bool drained;         // past its last chunk, and its decoder holds nothing more
    int outSize;          // the output: Frame's pixels (video) or the audio ring (audio)
    void* out;
  };

  uint8_t MainHeader[56];  // "avih": dwMicroSecPerFrame at 0, dwStreams at 24, size at 32/36
  ktFile* file = nullptr;  // the same object as File
  defStream* video = nullptr;  // the played streams (the last of each kind)
  defStream* audio = nullptr;
  uint32_t dataStart = 0;  // the "movi" list's type field
  uint32_t dataEnd = 0;    // its end, never past the end of the file
  kt::List<defStream> streams;
  kt::List<ktCodec*> codecs;  // owned

  // At most this many streams are read from the main header's count.
  static const int kMaxStreams = 100;
  // Pictures larger than this in either direction are refused.
  static const int kMaxSide = 8191;

  ktAVI();
  ~ktAVI() override;

  // Parses the file, makes the decoders and decodes the first frame. Refuses (a log line,
  // closed, false) a file that does not open, is not a RIFF AVI, has no movie data, a picture
  // size of 0 or above kMaxSide or larger than its movie data can hold one picture of, or a
  // video format no decoder takes.
  bool Open(const char* path, bool stream) override;
  void Close() override;
  // Every stream back to its first chunk; decoders, clock and audio state stay.
  void Rewind() override;
  // One video chunk, and audio chunks until the audio decoder has what it asks for; sets the
  // end flag when no played stream has chunks left.
  bool DecodeFrame() override;
  void SetAudioBufferSize(int bytes) override;
  int GetSuggestedBufferSize(int stream) override;

  // Moves stream i to its first chunk (or to the data end when it has none).
  virtual void FindFirstChunk(int i);
  // Moves the stream from its current chunk to its next one; false (at the data end) when there
  // is none.
  virtual bool FindNextChunk(defStream* s);
  // An MPEG-4 part 2 decoder for the FourCCs it takes; NULL for others.
  virtual ktCodec* CreateVideoCodec(uint32_t fourcc);
  // A PCM decoder for tags 0, 1, 3 and 0xFFFE, AC-3 for 0x2000, MPEG audio for 0x0050 and
  // 0x0055; NULL for others (the movie then plays silent).
  virtual ktCodec* CreateAudioCodec(uint16_t tag);

 protected:
  // The header walk: "avih", stream headers and formats, where the movie data lies.
  bool ReadHeaders(const char* path);
  // Decoders and outputs for the last video and the last audio stream.
  bool SetUpStreams(const char* path);
  // Reads the chunk header at pos when 8 bytes of it lie below limit.
  bool ReadChunkHeader(uint64_t pos, uint64_t limit, uint32_t* id, uint32_t* size);
};
