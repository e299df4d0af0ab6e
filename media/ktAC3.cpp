#include "media/ktAC3.h"

#include <cstring>

#include "core/ktLog.h"
#include "media/ktMovie.h"

namespace {
const uint32_t kAccel = 0xE0000001;  // MMX, 3DNow!, MMX extensions, djbfft: liba52 takes what it can
// Output level: liba52's full scale is the stream's. A52_ADJUST_LEVEL scales a downmix so that
// it stays within it, so nothing the stream carries clips.
const float kLevel = 1.0f;
const float kBias = 384.0f;          // puts a sample's 16 bits in the low mantissa bits
}  // namespace

ktAC3::ktAC3(ktMovie* movie) : ktPCM(movie) {}

ktAC3::~ktAC3() { Release(); }

void ktAC3::Release() {
  if (state) a52_free(state);
  state = nullptr;
}

int ktAC3::Init(void* record) {
  Release();
  if (!SampleRateUsable("AC3")) return -1;
  WAVEFORMATEX& f = movie->WaveFormat;
  skipped = 0;
  lastLayout = -1;
  state = a52_init(kAccel);
  if (!state) {
    Log(kLogRed, "AC3: liba52 did not start");
    return -1;
  }
  f.nChannels = 2;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 4;
  f.nAvgBytesPerSec = f.nSamplesPerSec * 4;
  movie->SetAudioBufferSize(int(f.nAvgBytesPerSec));
  return ktPCM::Init(record);
}

int16_t ktAC3::ConvertSample(float sample) {
  int32_t i;
  memcpy(&i, &sample, 4);
  if (i > 0x43C07FFF) return 32767;   // 385.0 or more
  if (i < 0x43BF8000) return -32768;  // below 383.0, negative numbers too
  return int16_t(uint16_t(i - 0x43C00000));
}

void ktAC3::ConvertToS16Ch2(const float* s, int16_t* out) {
  for (int n = 0; n < kBlock; ++n) {
    out[n * 2] = ConvertSample(s[n]);
    out[n * 2 + 1] = ConvertSample(s[kBlock + n]);
  }
}

void ktAC3::ConvertToS16Ch4(const float* s, int16_t* out) {
  for (int n = 0; n < kBlock; ++n)
    for (int c = 0; c < 4; ++c) out[n * 4 + c] = ConvertSample(s[c * kBlock + n]);
}

void ktAC3::ConvertToS16Ch5(const float* s, int16_t* out) {
  for (int n = 0; n < kBlock; ++n)
    for (int c = 0; c < 5; ++c) out[n * 5 + c] = ConvertSample(s[c * kBlock + n]);
}

int ktAC3::ConvertToS16Multi(const float* s, int16_t* out, int layout) {
  // For each output place the source channel, or -1 for a zero.
  static const struct {
    int layout, width;
    int8_t from[6];
  } kRows[] = {
      {A52_MONO, 5, {-1, -1, -1, -1, 0}},
      {A52_3F, 5, {0, 2, -1, -1, 1}},
      {A52_CHANNEL | A52_LFE, 6, {1, 2, -1, -1, -1, 0}},
      {A52_STEREO | A52_LFE, 6, {1, 2, -1, -1, -1, 0}},
      {A52_DOLBY | A52_LFE, 6, {1, 2, -1, -1, -1, 0}},
      {A52_MONO | A52_LFE, 6, {-1, -1, -1, -1, 1, 0}},
      {A52_3F | A52_LFE, 6, {1, 3, -1, -1, 2, 0}},
      {A52_2F2R | A52_LFE, 6, {1, 2, 3, 4, -1, 0}},
      {A52_3F2R | A52_LFE, 6, {1, 3, 4, 5, 2, 0}},
  };
  switch (layout) {
    case A52_CHANNEL:
    case A52_STEREO:
    case A52_DOLBY:
      ConvertToS16Ch2(s, out);
      return 2;
    case A52_2F2R:
      ConvertToS16Ch4(s, out);
      return 4;
    case A52_3F2R:
      ConvertToS16Ch5(s, out);
      return 5;
    default:
      break;
  }
  for (const auto& row : kRows) {
    if (row.layout != layout) continue;
    for (int n = 0; n < kBlock; ++n)
      for (int c = 0; c < row.width; ++c)
        out[n * row.width + c] = row.from[c] < 0 ? 0 : ConvertSample(s[row.from[c] * kBlock + n]);
    return row.width;
  }
  return 0;
}

int ktAC3::DecodeData(const void* frame, int flags, void* ring) {
  if (!state) return 0;
  int layout = flags;
  sample_t level = kLevel;
  // liba52 takes the frame as writable bytes but only reads it.
  if (a52_frame(state, static_cast<uint8_t*>(const_cast<void*>(frame)), &layout, &level, kBias) != 0) return 0;
  lastLayout = layout;
  int16_t block[kBlock * 6];
  for (int b = 0; b < 6; ++b) {
    if (a52_block(state) != 0) continue;  // a block liba52 refuses is left out
    ConvertToS16Multi(a52_samples(state), block, layout);
    // Only two channels reach the ring: a stereo request gives no wider layout.
    const char* p = reinterpret_cast<const char*>(block);
    int left = kBlock * 2 * 2;
    while (left > 1) {
      int used = ktPCM::DecodeData(p, left, ring);
      if (used <= 0) break;
      p += used;
      left -= used;
    }
  }
  return 0;
}

void ktAC3::DecodeHeld(void* ring) {
  uint8_t* p = reinterpret_cast<uint8_t*>(chunk.data);
  while (chunk.count - chunkPos > 7 && GetBytesNeeded() > 0) {
    int flags, rate, kbps;
    int length = a52_syncinfo(p + chunkPos, &flags, &rate, &kbps);
    if (length == 0) {
      ++chunkPos;
      ++skipped;
      continue;
    }
    if (length > chunk.count - chunkPos) break;  // the rest comes with the next chunk
    if (skipped) {
      Log(kLogRed, "AC3: %lld bytes without a frame passed over", static_cast<long long>(skipped));
      skipped = 0;
    }
    int64_t before = written;
    DecodeData(p + chunkPos, A52_STEREO | A52_ADJUST_LEVEL, ring);
    if (written == before) Log(kLogRed, "AC3: a frame of %d bytes that liba52 refused passed over", length);
    chunkPos += length;
  }
}

int ktAC3::Decode(ktFile* file, void* ring) {
  if (!file) {
    if (!state || GetBytesHeld() == 0) {
      WriteSilence(ring);
      return KTCODEC_IDLE;
    }
    if (GetBytesNeeded() <= 0) return KTCODEC_USED;  // frames still held wait for the clock
    int64_t before = written;
    DecodeHeld(ring);
    if (GetBytesNeeded() > 0) {  // what is left starts no whole frame
      if (GetBytesHeld() + skipped > 0)
        Log(kLogRed, "AC3: the stream ends with %lld bytes that hold no whole frame",
            static_cast<long long>(GetBytesHeld() + skipped));
      skipped = 0;
      chunkPos = chunk.count;
    }
    if (written > before) return KTCODEC_USED;
    WriteSilence(ring);
    return KTCODEC_IDLE;
  }
  if (!state || GetBytesNeeded() <= 0) return KTCODEC_IDLE;
  bool read = false;
  for (bool first = true;; first = false) {
    if (chunkPos >= chunk.count || !first) {
      if (read) return KTCODEC_MORE;
      ReadChunk(file);
      read = true;
    }
    DecodeHeld(ring);
    if (GetBytesNeeded() <= 0) break;
  }
  return read ? KTCODEC_USED : KTCODEC_IDLE;
}
