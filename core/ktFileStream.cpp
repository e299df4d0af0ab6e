/*
 * Redirects the ktFile reading interface to a stdio stream and adds typed writes. The inherited
 * typed readers work unchanged because Take calls the Fetch overridden here, while the memory
 * block and cursor of the base stay unused. Both open methods obtain the new handle before closing
 * the old one, so a failed open leaves the current stream in place. Values travel as their raw
 * bytes in memory, in both directions.
 */
#include "core/ktFileStream.h"

#include <cstring>

// Closes the stream; the base destructor then runs ktFile's own Close on the memory block.
ktFileStream::~ktFileStream() { Close(); }

bool ktFileStream::Open(const char* filePath) {
  int64_t fileSize = 0;
  FILE* f = OpenRegularFile(filePath, "rb", &fileSize);
  if (!f) return false;
  if (fileSize > 0x7FFFFFFF) {
    fclose(f);
    return false;
  }
  Close();
  stream = f;
  return true;
}

FILE* ktFileStream::OpenMode(const char* filePath, const char* mode) {
  FILE* f = OpenRegularFile(filePath, mode);
  if (!f) return nullptr;
  Close();
  stream = f;
  return f;
}

int ktFileStream::Close() {
  if (!stream) return 0;
  // Buffered writes are flushed here, so a disk error may first show in this result.
  int rc = fclose(stream);
  stream = nullptr;
  return rc;
}

int ktFileStream::GetSize() {
  if (!stream) return 0;
  // The size is found by seeking to the end, so the position is saved first and restored
  // afterwards.
  long at = ftell(stream);
  fseek(stream, 0, SEEK_END);
  long end = ftell(stream);
  fseek(stream, at, SEEK_SET);
  return static_cast<int>(end);
}

int ktFileStream::Seek(int offset, int mode) {
  // Indexed by the KTSEEK values 0 to 2, which is why mode is range-checked before use.
  static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (!stream || mode < 0 || mode > 2) return -1;
  return fseek(stream, offset, kWhence[mode]);
}

int ktFileStream::Tell() { return stream ? static_cast<int>(ftell(stream)) : 0; }

int ktFileStream::Read(void* destination, int n) {
  if (!stream || n <= 0) return 0;
  return static_cast<int>(fread(destination, 1, static_cast<size_t>(n), stream));
}

void ktFileStream::Fetch(void* destination, int n) {
  size_t got = stream ? fread(destination, 1, static_cast<size_t>(n), stream) : 0;
  // Without a stream got is 0 and the whole value is zeroed. Unlike the memory version, the
  // position stops at the end of the file.
  memset(static_cast<uint8_t*>(destination) + got, 0, static_cast<size_t>(n) - got);
}

uint32_t ktFileStream::ReadULong() { return Take<uint32_t>(); }
int64_t ktFileStream::ReadInt64() { return Take<int64_t>(); }
KTVEC2 ktFileStream::ReadVec2() { return Take<KTVEC2>(); }
KTVEC3 ktFileStream::ReadVec3() { return Take<KTVEC3>(); }
KTVEC4 ktFileStream::ReadVec4() { return Take<KTVEC4>(); }
KTMATRIX3 ktFileStream::ReadMatrix3() { return Take<KTMATRIX3>(); }

KTMATRIX ktFileStream::ReadMatrix() {
  KTMATRIX m;
  size_t got = stream ? fread(m.m, 1, sizeof(m.m), stream) : 0;
  if (got < sizeof(m.m)) {
    // Keep the identity where nothing arrived.
    KTMATRIX identity;
    // If 40 of the 64 bytes arrived, the last 24 are taken from the identity.
    memcpy(reinterpret_cast<uint8_t*>(m.m) + got, reinterpret_cast<uint8_t*>(identity.m) + got,
           sizeof(m.m) - got);
  }
  return m;
}

namespace {
int Put(FILE* f, const void* data, size_t n) {
  // The value goes out as a single item, so success gives 1 whatever its size. Zero bytes give 0,
  // as does a missing stream, so writing an empty text returns 0.
  return f && n ? static_cast<int>(fwrite(data, n, 1, f)) : 0;
}
}  // namespace

int ktFileStream::Write(const KTMATRIX& v) { return Put(stream, v.m, 64); }
int ktFileStream::Write(const KTMATRIX3& v) { return Put(stream, v.m, 36); }
int ktFileStream::Write(const KTVEC4& v) { return Put(stream, &v, 16); }
int ktFileStream::Write(const KTVEC3& v) { return Put(stream, &v, 12); }
int ktFileStream::Write(const KTVEC2& v) { return Put(stream, &v, 8); }
int ktFileStream::Write(const char* text) { return text ? Put(stream, text, strlen(text)) : 0; }
int ktFileStream::Write(int64_t v) { return Put(stream, &v, 8); }
int ktFileStream::Write(uint64_t v) { return Put(stream, &v, 8); }
int ktFileStream::Write(double v) { return Put(stream, &v, 8); }
int ktFileStream::Write(int32_t v) { return Put(stream, &v, 4); }
int ktFileStream::Write(uint32_t v) { return Put(stream, &v, 4); }
int ktFileStream::Write(float v) { return Put(stream, &v, 4); }
int ktFileStream::Write(int16_t v) { return Put(stream, &v, 2); }
int ktFileStream::Write(uint16_t v) { return Put(stream, &v, 2); }
int ktFileStream::Write(int8_t v) { return Put(stream, &v, 1); }
int ktFileStream::Write(uint8_t v) { return Put(stream, &v, 1); }
int ktFileStream::Write(const void* data, int n) { return n > 0 ? Put(stream, data, size_t(n)) : 0; }
// The zero is counted in the length, so an empty text writes one byte and returns 1.
int ktFileStream::WriteString(const char* text) { return text ? Put(stream, text, strlen(text) + 1) : 0; }
