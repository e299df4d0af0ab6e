#include "media/ktWavFile.h"

#include <cstring>

namespace {

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Dword(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

const int64_t kHeaderBytes = 44;  // RIFF header, an 16-byte fmt chunk and a data header

}  // namespace

bool ktWavFile::Parse(const void* bytes, int size) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  if (!b || size < kHeaderBytes) return false;
  const int64_t fmtSize = Dword(b + 16);
  if (20 + fmtSize > size) return false;

  // Offsets in 64 bits: a chunk size near 4 GiB must neither wrap back nor stand still.
  int64_t at = 20 + fmtSize;
  while (at + 8 <= size && memcmp(b + at, "data", 4) != 0) at += 8 + static_cast<int64_t>(Dword(b + at + 4));
  if (at + 8 > size) return false;

  const int frameBytes = Word(b + 22) * (Word(b + 34) / 8);
  int64_t n = Dword(b + at + 4);
  if (n > size - (at + 8)) n = size - (at + 8);  // a truncated file: only what is there
  if (frameBytes > 0) n -= n % frameBytes;

  channels = Word(b + 22);
  sampleRate = static_cast<int>(Dword(b + 24));
  bitsPerSample = Word(b + 34);
  dataSize = static_cast<int>(n);
  data = b + at + 8;
  return true;
}
