/*
 * Holds a whole file, resource or handed-over block in one heap block and serves reads from it
 * through a moving cursor. Open, LoadResource and SetMemory point buffer, base and cursor at the
 * new block and set size, so each load starts at position 0. The typed readers go through Take to
 * the virtual Fetch, which the stream subclass replaces. Whatever becomes buffer must come from
 * AllocBlock's allocator, because Close frees it.
 */
#include "core/ktFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "platform/win32/resources.h"

namespace {

// Cursor arithmetic goes through integers: a seek may point anywhere, even off an empty file,
// and Read/Fetch check the range before touching memory.
uint8_t* Offset(uint8_t* p, int64_t delta) {
  // A negative delta becomes a large unsigned value and the sum wraps, so -4 steps back four
  // bytes.
  return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(delta));
}
int64_t Distance(const uint8_t* from, const uint8_t* to) {
  return static_cast<int64_t>(reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from));
}

const int64_t kMaxFileSize = 0x7FFFFFFF;  // sizes and positions are ints

}  // namespace

FILE* OpenRegularFile(const char* path, const char* mode, int64_t* size) {
  if (!path || !*path || !mode) return nullptr;
  // Any of w, a or + counts as writing, so "r+b" also takes the stdio path and reports size 0.
  bool writing = strpbrk(mode, "wa+") != nullptr;
  int flags = O_CLOEXEC | O_NONBLOCK;  // O_NONBLOCK: opening a FIFO must not wait for a writer
  if (!writing) {
    flags |= O_RDONLY;
  } else {
    // Writers go through stdio's own open (creation, truncation); folders still fail there.
    FILE* f = fopen(path, mode);
    if (f && size) *size = 0;
    return f;
  }
  int fd = open(path, flags);
  if (fd < 0) return nullptr;
  struct stat st;
  // The test runs on the open descriptor, not the path, so what is checked is what will be read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, mode);
  // The stream owns the descriptor only once fdopen succeeds; until then it must be closed here.
  if (!f) {
    close(fd);
    return nullptr;
  }
  if (size) *size = st.st_size;
  return f;
}

uint8_t* ktFile::AllocBlock(int64_t size) {
  // The largest size accepted is 0x7FFFFFFE, so the block with its extra byte still fits an int.
  if (size < 0 || size >= kMaxFileSize) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(::operator new(static_cast<size_t>(size) + 1, std::nothrow));
  if (block) block[size] = 0;
  return block;
}

void ktFile::FreeBlock(uint8_t* block) { ::operator delete(block); }

ktFile::~ktFile() { Close(); }

bool ktFile::Open(const char* filePath) {
  int64_t declared = 0;
  FILE* f = OpenRegularFile(filePath, "rb", &declared);
  if (!f) return false;
  Close();
  bool ok = false;
  if (fseek(f, 0, SEEK_END) == 0) {
    long end = ftell(f);
    if (end >= 0 && end < kMaxFileSize) {
      uint8_t* block = AllocBlock(end);
      if (block) {
        rewind(f);
        // The file is read as one item, so a short read yields 0 and fails. For an empty file
        // fread would also return 0, hence the separate test.
        if (end == 0 || fread(block, static_cast<size_t>(end), 1, f) == 1) {
          buffer = base = cursor = block;
          size = static_cast<uint32_t>(end);
          name = filePath;
          ok = true;
        } else {
          FreeBlock(block);
        }
      }
    }
  }
  fclose(f);
  return ok;
}

int ktFile::GetSize() { return static_cast<int>(size); }

int ktFile::Seek(int offset, int mode) {
  switch (mode) {
    case KTSEEK_SET: cursor = Offset(base, offset); break;
    case KTSEEK_CUR: cursor = Offset(cursor, offset); break;
    // With 100 bytes of data, an offset of -4 puts the cursor at 96.
    case KTSEEK_END: cursor = Offset(base, int64_t(size) + offset); break;
    default: break;
  }
  return 0;
}

int ktFile::Tell() { return static_cast<int>(Distance(base, cursor)); }

int ktFile::Read(void* destination, int n) {
  int64_t at = Distance(base, cursor);
  if (!base || n <= 0 || at < 0 || at > int64_t(size)) return 0;
  int64_t count = int64_t(size) - at;
  if (count > n) count = n;
  memcpy(destination, cursor, static_cast<size_t>(count));
  cursor = Offset(cursor, count);
  return static_cast<int>(count);
}

void ktFile::Fetch(void* destination, int n) {
  memset(destination, 0, static_cast<size_t>(n));
  int64_t at = Distance(base, cursor);
  if (base && at >= 0 && at < int64_t(size)) {
    int64_t have = int64_t(size) - at;
    memcpy(destination, cursor, static_cast<size_t>(have < n ? have : n));
  }
  // The cursor moves by n even past the end: with size 10 and position 8, a 4-byte read gets two
  // bytes and two zeros, and Tell then gives 12. Read would stop at 10.
  cursor = Offset(cursor, n);
}

int8_t ktFile::ReadChar() { return Take<int8_t>(); }
uint8_t ktFile::ReadByte() { return Take<uint8_t>(); }
int16_t ktFile::ReadShort() { return Take<int16_t>(); }
uint16_t ktFile::ReadWord() { return Take<uint16_t>(); }
int32_t ktFile::ReadInt() { return Take<int32_t>(); }
uint32_t ktFile::ReadDword() { return Take<uint32_t>(); }
int32_t ktFile::ReadLong() { return Take<int32_t>(); }
float ktFile::ReadFloat() { return Take<float>(); }
double ktFile::ReadDouble() { return Take<double>(); }

bool ktFile::LoadResource(const char* resName, const char* type) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC res = FindResourceA(module, resName, type);
  if (!res) return false;
  HGLOBAL loaded = ::LoadResource(module, res);  // the member of the same name hides it
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  DWORD bytesSize = SizeofResource(module, res);
  if (!bytes && bytesSize) return false;
  // The copy is complete before the old block is freed, so a failure up to here keeps the previous
  // contents. name is left as it was.
  uint8_t* block = AllocBlock(bytesSize);
  if (!block) return false;
  if (bytesSize) memcpy(block, bytes, bytesSize);
  FreeBlock(buffer);  // the caller's previous data would otherwise leak
  buffer = base = cursor = block;
  size = bytesSize;
  return true;
}

bool ktFile::SetMemory(const char* newName, uint8_t* data, int dataSize) {
  if (!newName || !data || dataSize < 1) return false;
  // Frees the block held so far, so data must not be that same block.
  Close();
  name = newName;
  buffer = base = cursor = data;
  size = static_cast<uint32_t>(dataSize);
  return true;
}

void ktFile::Close() {
  FreeBlock(buffer);
  buffer = base = cursor = nullptr;
  size = 0;
  name = nullptr;
}
