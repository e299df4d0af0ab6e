#include "media/ktPCM.h"

#include <cstring>

#include "core/ktFile.h"
#include "core/ktLog.h"
#include "media/ktMovie.h"

ktPCM::ktPCM(ktMovie* m) : movie(m) {}

ktPCM::~ktPCM() {}

int ktPCM::Init(void* record) {
  movie->GetAudioBuffer(&ringSize);
  ringPos = 0;
  audioTime = 0;
  written = 0;
  silence = 0;
  chunkPos = 0;
  chunk.count = 0;
  int reserve = movie->GetSuggestedBufferSize(1);
  if (reserve > kMaxChunkReserve) reserve = kMaxChunkReserve;
  if (reserve + kChunkPad > chunk.capacity) chunk.Resize(reserve + kChunkPad);
  return 0;
}

int ktPCM::GetBytesNeeded() {
  uint32_t rate = movie->WaveFormat.nAvgBytesPerSec;
  if (ringSize <= 0 || rate == 0) return 0;
  // The audio time in bytes is the byte count itself: summing fractions of a second would drift
  // and ask for a byte too many now and then.
  double behind = movie->Time.load() * rate - double(written + silence);
  if (behind > kMaxRing) behind = kMaxRing;  // a clock moved far ahead: one ring is all there is
  if (behind < -kMaxRing) behind = -kMaxRing;
  return int(behind) + (ringSize >> 1);
}

int ktPCM::DecodeData(const void* data, int n, void* ring) {
  if (n <= 0 || ringSize <= 0 || !ring) return 0;
  char* at = static_cast<char*>(ring) + ringPos;
  int used = n;
  if (ringPos + n < ringSize) {
    ringPos += n;
  } else {
    used = ringSize - ringPos;
    ringPos = 0;
  }
  memcpy(at, data, used);
  written += used;
  audioTime += double(used) / movie->WaveFormat.nAvgBytesPerSec;
  return used;
}

int ktPCM::ReadChunk(ktFile* file) {
  file->ReadDword();  // the FourCC: the container found the chunk by it
  uint32_t declared = file->ReadDword();
  int64_t left = int64_t(file->GetSize()) - file->Tell();
  if (left < 0) left = 0;
  int size = int64_t(declared) > left ? int(left) : int(declared);

  int tail = chunk.count - chunkPos;
  if (tail < 0) tail = 0;
  if (tail > 0 && chunkPos > 0) memmove(chunk.data, chunk.data + chunkPos, tail);
  chunk.count = tail;
  if (tail + size + kChunkPad > chunk.capacity) chunk.Resize(tail + size + kChunkPad);
  int got = size > 0 ? file->Read(chunk.data + tail, size) : 0;
  if (got < 0) got = 0;
  chunk.count = tail + got;
  memset(chunk.data + chunk.count, 0, kChunkPad);
  chunkPos = 0;
  if (declared & 1) file->Seek(1, KTSEEK_CUR);
  return got;
}

bool ktPCM::SampleRateUsable(const char* decoder) {
  uint32_t rate = movie->WaveFormat.nSamplesPerSec;
  if (rate > 0 && rate <= 192000) return true;
  Log(kLogRed, "%s: sample rate %u refused", decoder, rate);
  return false;
}

void ktPCM::WriteSilence(void* ring) {
  if (ringSize <= 0 || !ring) return;
  int n = GetBytesNeeded();
  if (n > ringSize) n = ringSize;
  const int zero = movie->WaveFormat.wBitsPerSample == 8 ? 0x80 : 0;  // 8-bit samples are unsigned
  while (n > 0) {
    int part = ringPos + n < ringSize ? n : ringSize - ringPos;
    memset(static_cast<char*>(ring) + ringPos, zero, part);
    ringPos = ringPos + part < ringSize ? ringPos + part : 0;
    silence += part;
    n -= part;
  }
}

int ktPCM::Decode(ktFile* file, void* ring) {
  if (!file) {  // no chunk left: what the last chunk held still goes to the ring
    if (GetBytesHeld() == 0) {
      WriteSilence(ring);
      return KTCODEC_IDLE;
    }
    int need = GetBytesNeeded();
    int n = GetBytesHeld() < need ? GetBytesHeld() : need;
    while (n > 0) {
      int used = DecodeData(chunk.data + chunkPos, n, ring);
      if (used <= 0) return KTCODEC_IDLE;  // no ring to write into
      chunkPos += used;
      n -= used;
    }
    return KTCODEC_USED;
  }
  int need = GetBytesNeeded();
  if (need < 1) return KTCODEC_IDLE;
  bool read = false;
  for (;;) {
    if (chunkPos >= chunk.count) {
      if (read) return KTCODEC_MORE;
      ReadChunk(file);
      read = true;
      continue;
    }
    int n = chunk.count - chunkPos;
    if (n > need) n = need;
    int used = DecodeData(chunk.data + chunkPos, n, ring);
    if (used <= 0) return read ? KTCODEC_USED : KTCODEC_IDLE;  // no ring to write into
    chunkPos += used;
    need -= used;
    if (need < 1) return read ? KTCODEC_USED : KTCODEC_IDLE;
  }
}
