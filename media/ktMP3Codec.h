// ktMP3Codec: the MPEG audio decoder (layers I, II and III) over libmad, for AVI streams (format
// tags 0x0050 and 0x0055, fed chunk by chunk) and for plain MPEG audio files (read in blocks).
// It writes 16-bit PCM in the movie's format into the audio ring through ktPCM, whose audio
// clock thus counts it.
#pragma once

#include <mad.h>

#include "media/ktPCM.h"

class ktMP3Codec : public ktPCM {
 public:
  explicit ktMP3Codec(ktMovie* movie);
  ~ktMP3Codec() override;

  // libmad's state from the start; the movie's format keeps its channels (1 or 2) and rate and
  // becomes 16-bit, its ring one second of it. 0 on success, -1 for a rate outside 1..192000.
  int Init(void* record) override;
  // For AVI chunks. A NULL file is the end of the stream: the frames still held (the last one
  // behind libmad's guard bytes), then silence (KTCODEC_IDLE).
  int Decode(ktFile* file, void* ring) override;
  // For a plain file standing at the next block: KTCODEC_USED, KTCODEC_IDLE or KTCODEC_MORE as
  // Decode. At the end of the file the last frame is decoded and the decoder is finished; from
  // then on it writes silence and answers KTCODEC_IDLE.
  virtual int DecodeFile(ktFile* file, void* ring);
  // Frees libmad's state.
  virtual void Release();
  // The input ended and every whole frame in it was decoded.
  bool IsFinished() const { return finished; }

  // One libmad sample (fixed point, 1.0 full scale) as a 16-bit sample, rounded, clipped at full
  // scale whatever its value.
  static int16_t Scale(mad_fixed_t s);

  // Bytes a refill of a plain file reads.
  static const int kBlock = 4096;

 protected:
  // One synthesised frame into the ring in the movie's channel count: mono into stereo goes to
  // both sides, stereo into mono is the mean of the two.
  void WriteSynth(const mad_pcm* pcm, void* ring);
  // Reads the next block of a plain file behind the bytes not yet used; the bytes read.
  int ReadBlock(ktFile* file);

 private:
  enum Source { kChunks, kBlocks, kEnd };
  // The decoding loop shared by the three sources of input.
  int Run(ktFile* file, void* ring, Source source);
  // More input behind the bytes held; false when there is none. At the end of the input the
  // guard bytes libmad needs behind the last frame are appended once.
  bool Refill(ktFile* file, Source source);
  void StartMad();
  void StopMad();
  // One log line for a run of bytes passed over, when a frame decodes again or the input ends.
  void ReportSkipped();

  mad_stream stream;
  mad_frame frame;
  mad_synth synth;
  bool madStarted = false;
  bool guarded = false;   // the guard bytes follow the input's last byte
  bool finished = false;
  int64_t skipped = 0;  // bytes passed over since the last frame decoded
  int skipError = 0;    // libmad's error for the first of them
};
