#include "media/ktMP3Codec.h"

#include <cstring>

#include "core/ktFile.h"
#include "core/ktLog.h"
#include "media/ktMovie.h"

namespace {
const int kGain = 1;  // applied after scaling to 16 bits

}  // namespace

int16_t ktMP3Codec::Scale(mad_fixed_t s) {
  // Clipped first: libmad's samples reach the ends of the 32-bit range, where rounding would wrap.
  if (s >= MAD_F_ONE) s = MAD_F_ONE - 1;
  if (s < -MAD_F_ONE) s = -MAD_F_ONE;
  s += 1 << (MAD_F_FRACBITS - 16);  // rounding
  if (s >= MAD_F_ONE) s = MAD_F_ONE - 1;
  return int16_t((s >> (MAD_F_FRACBITS + 1 - 16)) * kGain);
}

ktMP3Codec::ktMP3Codec(ktMovie* movie) : ktPCM(movie) {}

ktMP3Codec::~ktMP3Codec() { Release(); }

void ktMP3Codec::StartMad() {
  mad_stream_init(&stream);
  mad_frame_init(&frame);
  mad_synth_init(&synth);
  mad_stream_options(&stream, 0);
  madStarted = true;
}

void ktMP3Codec::StopMad() {
  if (!madStarted) return;
  mad_synth_finish(&synth);
  mad_frame_finish(&frame);
  mad_stream_finish(&stream);
  madStarted = false;
}

void ktMP3Codec::Release() { StopMad(); }

int ktMP3Codec::Init(void* record) {
  StopMad();
  if (!SampleRateUsable("MP3")) return -1;
  WAVEFORMATEX& f = movie->WaveFormat;
  if (f.nChannels != 1 && f.nChannels != 2) {
    Log(kLogRed, "MP3: %u channels given, stereo written", f.nChannels);
    f.nChannels = 2;
  }
  f.nBlockAlign = uint16_t(f.nChannels * 2);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  f.wBitsPerSample = 16;
  movie->SetAudioBufferSize(int(f.nAvgBytesPerSec));
  StartMad();
  guarded = finished = false;
  skipped = 0;
  return ktPCM::Init(record);
}

void ktMP3Codec::WriteSynth(const mad_pcm* pcm, void* ring) {
  int16_t out[1152 * 2];
  const int channels = movie->WaveFormat.nChannels == 1 ? 1 : 2;
  const int length = pcm->length < 1152 ? pcm->length : 1152;
  const bool stereo = pcm->channels == 2;
  for (int i = 0; i < length; ++i) {
    int16_t left = Scale(pcm->samples[0][i]);
    int16_t right = stereo ? Scale(pcm->samples[1][i]) : left;
    if (channels == 2) {
      out[i * 2] = left;
      out[i * 2 + 1] = right;
    } else {
      out[i] = int16_t((left + right) / 2);
    }
  }
  const char* p = reinterpret_cast<const char*>(out);
  int left = length * channels * 2;
  while (left > 1) {
    int used = DecodeData(p, left, ring);
    if (used <= 0) break;
    p += used;
    left -= used;
  }
}

int ktMP3Codec::ReadBlock(ktFile* file) {
  int tail = chunk.count - chunkPos;
  if (tail < 0) tail = 0;
  if (tail > 0 && chunkPos > 0) memmove(chunk.data, chunk.data + chunkPos, tail);
  chunk.count = tail;
  chunkPos = 0;
  if (tail + kBlock + MAD_BUFFER_GUARD + kChunkPad > chunk.capacity)
    chunk.Resize(tail + kBlock + MAD_BUFFER_GUARD + kChunkPad);
  int got = file->Read(chunk.data + tail, kBlock);
  if (got < 0) got = 0;
  chunk.count = tail + got;
  memset(chunk.data + chunk.count, 0, chunk.capacity - chunk.count);
  return got;
}

bool ktMP3Codec::Refill(ktFile* file, Source source) {
  if (source == kChunks) {
    ReadChunk(file);
    return true;
  }
  if (source == kBlocks && ReadBlock(file) > 0) return true;
  if (guarded) return false;
  // libmad decodes a frame only with MAD_BUFFER_GUARD more bytes behind it: zeros after the last.
  int tail = chunk.count - chunkPos;
  if (tail < 0) tail = 0;
  if (tail > 0 && chunkPos > 0) memmove(chunk.data, chunk.data + chunkPos, tail);
  chunkPos = 0;
  if (tail + MAD_BUFFER_GUARD + kChunkPad > chunk.capacity) chunk.Resize(tail + MAD_BUFFER_GUARD + kChunkPad);
  memset(chunk.data + tail, 0, chunk.capacity - tail);
  chunk.count = tail + MAD_BUFFER_GUARD;
  guarded = true;
  return true;
}

int ktMP3Codec::Run(ktFile* file, void* ring, Source source) {
  if (!madStarted || finished || GetBytesNeeded() <= 0) return KTCODEC_IDLE;
  bool read = false, more = false;
  for (;;) {
    if (chunkPos >= chunk.count || more) {
      // One read of the file a call: the container moves on and calls again.
      if (read && source != kEnd) return KTCODEC_MORE;
      bool wasGuarded = guarded;
      if (!Refill(file, source)) {
        // What is left before the guard bytes is a frame cut short.
        const int guard = chunk.count - MAD_BUFFER_GUARD;
        if (guard > chunkPos)
          Log(kLogRed, "MP3: the input ends inside a frame, its last %d bytes left out", guard - chunkPos);
        else  // the guard's zeros are no bytes of the input
          skipped -= skipped < chunkPos - guard ? skipped : chunkPos - guard;
        ReportSkipped();
        finished = true;
        chunkPos = chunk.count;
        break;
      }
      if (guarded == wasGuarded) read = true;  // the guard bytes are no read
      more = false;
    }
    const unsigned char* base = reinterpret_cast<const unsigned char*>(chunk.data);
    mad_stream_buffer(&stream, base + chunkPos, chunk.count - chunkPos);
    if (mad_frame_decode(&frame, &stream) == 0) {
      ReportSkipped();
      mad_synth_frame(&synth, &frame);
      WriteSynth(&synth.pcm, ring);
      chunkPos = int(stream.next_frame - base);
    } else if (stream.error == MAD_ERROR_BUFLEN) {
      chunkPos = int(stream.this_frame - base);  // the partial frame waits for more input
      more = true;
      continue;
    } else if (MAD_RECOVERABLE(stream.error)) {
      // Passed over: a header error moves one byte on, a frame whose data is bad after it.
      int next = int(stream.next_frame - base);
      next = next > chunkPos ? next : chunkPos + 1;
      if (!skipped) skipError = stream.error;
      skipped += next - chunkPos;
      chunkPos = next;
    } else {
      // libmad cannot go on (no buffer, no memory): only its state starts again; the ring
      // position and the bytes written stay, so the clock does not jump.
      Log(kLogRed, "MP3: %s, the decoder starts again", mad_stream_errorstr(&stream));
      StopMad();
      StartMad();
      break;
    }
    if (GetBytesNeeded() < 1) break;
  }
  return read ? KTCODEC_USED : KTCODEC_IDLE;
}

void ktMP3Codec::ReportSkipped() {
  if (!skipped) return;
  mad_stream report;
  report.error = static_cast<mad_error>(skipError);
  Log(kLogRed, "MP3: %lld bytes passed over (%s)", static_cast<long long>(skipped), mad_stream_errorstr(&report));
  skipped = 0;
}

int ktMP3Codec::Decode(ktFile* file, void* ring) {
  if (file) return Run(file, ring, kChunks);
  if (finished || !madStarted) {
    WriteSilence(ring);
    return KTCODEC_IDLE;
  }
  if (GetBytesNeeded() <= 0) return KTCODEC_USED;  // frames still held wait for the clock
  int64_t before = written;
  Run(nullptr, ring, kEnd);
  if (written > before || !finished) return KTCODEC_USED;
  WriteSilence(ring);
  return KTCODEC_IDLE;
}

int ktMP3Codec::DecodeFile(ktFile* file, void* ring) {
  if (finished || !madStarted) {
    WriteSilence(ring);
    return KTCODEC_IDLE;
  }
  return Run(file, ring, kBlocks);
}
