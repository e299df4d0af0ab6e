// Builds ".fon" bytes in memory for tests of the file font and of everything that lays text out
// with it. Layout: u32 n; n records {u16 code, u8 w, u8 h, w x h coverage}; u32 cell width and
// height; 256 x u32 single-byte advances.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct FontRecord {
  uint16_t code;  // first byte | second byte << 8
  int w, h;
  std::string coverage;  // w x h bytes; empty = all 255
};

inline void PutFon32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

// advance(c) gives the single-byte advance of byte c.
inline std::string FonBytes(const std::vector<FontRecord>& records, uint32_t cellW, uint32_t cellH,
                            const std::function<uint32_t(int)>& advance) {
  std::string s;
  PutFon32(&s, static_cast<uint32_t>(records.size()));
  for (const FontRecord& r : records) {
    s.push_back(static_cast<char>(r.code & 0xFF));
    s.push_back(static_cast<char>(r.code >> 8));
    s.push_back(static_cast<char>(r.w));
    s.push_back(static_cast<char>(r.h));
    s += r.coverage.empty() ? std::string(static_cast<size_t>(r.w) * r.h, '\xFF') : r.coverage;
  }
  PutFon32(&s, cellW);
  PutFon32(&s, cellH);
  for (int i = 0; i < 256; ++i) PutFon32(&s, advance(i));
  return s;
}

inline std::string Fon(const std::vector<FontRecord>& records, uint32_t cellW = 16, uint32_t cellH = 16,
                       uint32_t advance = 6) {
  return FonBytes(records, cellW, cellH, [advance](int) { return advance; });
}
