// Bounded little-endian reads and writes of the binary chunk formats (particle-system files and
// the mesh-data chunk): every read is checked against the end of the enclosing payload, and a
// read that would cross it fails and leaves the cursor where it was.
#pragma once

#include <cstdint>
#include <cstring>

struct ktChunkReader {
  const char* at;
  const char* end;

  size_t Left() const { return at < end ? size_t(end - at) : 0; }
  bool Read(void* out, size_t n) {
    if (n > Left()) return false;
    memcpy(out, at, n);
    at += n;
    return true;
  }
  bool ReadU32(uint32_t* v) { return Read(v, 4); }
  bool ReadFloats(float* v, int n) { return Read(v, 4 * size_t(n)); }
  bool Skip(size_t n) {
    if (n > Left()) return false;
    at += n;
    return true;
  }
  // The zero-terminated text at the cursor, which moves past its zero; NULL (cursor kept)
  // when no zero comes before the end.
  const char* ReadText() {
    const void* zero = memchr(at, 0, Left());
    if (!zero) return nullptr;
    const char* text = at;
    at = static_cast<const char*>(zero) + 1;
    return text;
  }
};

// Writes advance the cursor; the caller sized the memory with GetSaveSize.
inline void WriteBytes(char*& cursor, const void* data, size_t n) {
  if (n) memcpy(cursor, data, n);
  cursor += n;
}
inline void WriteU32(char*& cursor, uint32_t v) { WriteBytes(cursor, &v, 4); }
inline void WriteText(char*& cursor, const char* text) {
  WriteBytes(cursor, text ? text : "", text ? strlen(text) + 1 : 1);
}
