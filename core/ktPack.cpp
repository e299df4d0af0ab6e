/*
 * Reads entries out of a pack, held in a file or in a program resource, and writes the directory
 * that closes one. The last 8 bytes of a pack give the offset and size of its directory block;
 * opening unpacks that block, and ParseDirectory fills files and the name map byName. Find looks a
 * name up there and calls readEntry, which the open method has pointed at the matching reader.
 * Directory and entries share one block form: a u32 with the unpacked size, then a zlib stream or
 * the plain bytes.
 */
#include "core/ktPack.h"

#include <zlib.h>

#include <cstring>

#include "core/ktLog.h"
#include "platform/win32/resources.h"

// Twelve bytes with the closing zero. Together with the 8-byte trailer they set the smallest pack
// size accepted when opening: 20 bytes.
const char kPackMagic[12] = "ktPack 0002";

namespace {

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

void PutU32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// zlib expands at most about 1032:1; a header beyond that cannot be honest.
bool PlausibleHeader(uint32_t unpacked, uint32_t storedSize) {
  // storedSize must be at least 4 or the subtraction wraps; PackUncompress tests that first. A
  // block of 104 bytes may claim at most 100 * 1032 + 64 = 103264.
  return unpacked < 0x80000000u && uint64_t(unpacked) <= 1032ull * (storedSize - 4) + 64;
}

// The size of an open file, or -1.
int64_t PackedBytes(FILE* f) {
  if (fseek(f, 0, SEEK_END) != 0) return -1;
  return ftell(f);
}

// True when [offset, offset + size) lies inside [0, limit).
bool Inside(uint64_t offset, uint64_t size, uint64_t limit) { return offset + size <= limit; }

}  // namespace

// On success the caller owns *block and releases it with ktFile::FreeBlock. Failing to compress is
// not an error: the bytes are then stored plain.
int PackCompress(const uint8_t* source, uint32_t size, uint8_t** block, uint32_t* blockSize) {
  // The bound of the format's writer: 16 + size * 1.01f, truncated.
  uint64_t bound = 16 + static_cast<uint64_t>(static_cast<double>(size) * static_cast<double>(1.01f));
  uint8_t* out = ktFile::AllocBlock(static_cast<int64_t>(bound));
  if (out) {
    // For 1000 bytes the bound is 16 + 1009 = 1025, which leaves the stream 1021 after the 4-byte
    // header.
    uLongf packed = static_cast<uLongf>(bound - 4);
    if (compress(out + 4, &packed, source, size) == Z_OK) {
      PutU32(out, size);
      *block = out;
      *blockSize = static_cast<uint32_t>(4 + packed);
      return 0;
    }
    ktFile::FreeBlock(out);
  }
  out = ktFile::AllocBlock(int64_t(size) + 4);
  if (!out) {
    *block = nullptr;
    *blockSize = 0;
    return -1;
  }
  // Nothing marks a plain block. PackUncompress recognises it when zlib reports a data error.
  PutU32(out, size);
  if (size) memcpy(out + 4, source, size);
  *block = out;
  *blockSize = size + 4;
  return 0;
}

int PackUncompress(const uint8_t* block, uint32_t blockSize, uint8_t** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  if (!block || blockSize < 4) return -1;
  uint32_t unpacked = U32(block);
  if (!PlausibleHeader(unpacked, blockSize)) return -1;
  uint8_t* out = ktFile::AllocBlock(unpacked);
  if (!out) return -1;
  // Goes in as the room in out and comes back as the number of bytes written.
  uLongf got = unpacked;
  int rc = uncompress(out, &got, block + 4, blockSize - 4);
  if (rc == Z_OK || rc == Z_BUF_ERROR) {
    // Z_BUF_ERROR: the stream needs more room than its header promised; keep what fitted.
    out[got] = 0;
    *data = out;
    *size = static_cast<uint32_t>(got);
    return 0;
  }
  ktFile::FreeBlock(out);
  if (rc != Z_DATA_ERROR) return -1;  // out of memory and the like: no raw fallback
  // Not a zlib stream: the block holds the bytes as they are.
  out = ktFile::AllocBlock(blockSize - 4);
  if (!out) return -1;
  // The length comes from blockSize here; the size in the header is not used.
  memcpy(out, block + 4, blockSize - 4);
  *data = out;
  *size = blockSize - 4;
  return 0;
}

ktPack::ktPack() : readEntry(&ktPack::ReadFileEntry) {}

ktPack::~ktPack() { Empty(); }

void ktPack::Empty() {
  // The map goes first because its values are pointers to the records in files.
  byName.SetTableSize(17);
  paths.DeleteAll();
  files.DeleteAll();
}

// Reads a u32 path count, the path records, a u32 file count and the file records. at never passes
// size, so size - at cannot wrap. Both counts are checked against the bytes left before any record
// is allocated: 50 bytes allow at most 10 paths.
bool ktPack::ParseDirectory(const uint8_t* dir, uint32_t size, uint64_t limit) {
  Empty();
  uint32_t at = 0;
  auto readU32 = [&](uint32_t* v) {
    if (size - at < 4) return false;
    *v = U32(dir + at);
    at += 4;
    return true;
  };
  // A name runs to a zero inside the directory.
  auto readName = [&](KTSTR* name) {
    const void* end = memchr(dir + at, 0, size - at);
    if (!end) return false;
    *name = reinterpret_cast<const char*>(dir + at);
    at = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - dir) + 1;
    return true;
  };
  uint32_t pathCount = 0, fileCount = 0;
  bool ok = readU32(&pathCount) && pathCount <= (size - at) / 5;  // a path record has >= 5 bytes
  for (uint32_t i = 0; ok && i < pathCount; ++i) {
    defPackPath* p = new defPackPath;
    // Added before it is read, so the Empty call at the end also covers a record cut short.
    paths.Add(p);
    ok = readU32(&p->id) && readName(&p->name);
  }
  ok = ok && readU32(&fileCount) && fileCount <= (size - at) / 13;  // a file record >= 13
  for (uint32_t i = 0; ok && i < fileCount; ++i) {
    defPackFile* f = new defPackFile;
    files.Add(f);
    ok = readU32(&f->pathIndex) && readU32(&f->offset) && readU32(&f->storedSize) &&
         readName(&f->name);
    // An entry whose block is not inside the pack cannot be read: it is never looked up.
    if (ok && EntryFits(f, limit)) byName.FindOrAdd(f->name.text)->value = f;  // a later equal name replaces
  }
  if (!ok) Empty();
  return ok;
}

bool ktPack::EntryFits(const defPackFile* record, uint64_t limit) const {
  // Inside adds in 64 bits, so an offset of 0xFFFFFFF0 with size 0x20 fails and does not wrap to
  // 0x10. A failure drops this entry, not the whole pack.
  if (Inside(record->offset, record->storedSize, limit)) return true;
  Log(kLogRed, "ktPack(%s): entry \"%s\" (%u bytes at %u) lies outside the pack's %llu bytes",
      fileName.text ? fileName.text : "resource", record->name.text ? record->name.text : "", record->storedSize,
      record->offset, static_cast<unsigned long long>(limit));
  return false;
}

bool ktPack::ReadDirectoryFrom(const uint8_t* bytes, uint32_t size) {
  if (size < sizeof(kPackMagic) + 8) return false;
  uint32_t offset = U32(bytes + size - 8), stored = U32(bytes + size - 4);
  if (!Inside(offset, stored, size - 8)) return false;
  uint8_t* dir = nullptr;
  uint32_t dirSize = 0;
  if (PackUncompress(bytes + offset, stored, &dir, &dirSize) != 0) return false;
  bool ok = ParseDirectory(dir, dirSize, size - 8);  // blocks lie before the trailer
  ktFile::FreeBlock(dir);
  return ok;
}

bool ktPack::OpenResource(int id) {
  readEntry = &ktPack::ReadResourceEntry;
  Empty();
  // Only the id is kept; ReadResourceEntry loads the resource again for each entry.
  resourceId = id;
  fileName = nullptr;
  ktFile res;
  if (!res.LoadResource(MAKEINTRESOURCEA(id), RT_RCDATA)) return false;
  return ReadDirectoryFrom(res.base, res.size);
}

bool ktPack::OpenFile(const char* path) {
  readEntry = &ktPack::ReadFileEntry;
  Empty();
  FILE* f = OpenRegularFile(path, "rb");
  if (!f) return false;
  fileName = path;  // names the pack in the log lines of its entries
  uint32_t dirSize = 0;
  uint8_t* dir = ReadDirectory(&dirSize, f);
  int64_t fileSize = PackedBytes(f);
  fclose(f);
  bool ok = dir && fileSize >= 8 && ParseDirectory(dir, dirSize, uint64_t(fileSize) - 8);
  ktFile::FreeBlock(dir);
  // ReadFileEntry reopens the pack by this name, so it is kept only for a pack that opened.
  if (!ok) fileName = nullptr;
  return ok;
}

bool ktPack::Find(const char* name, ktFile* out) {
  char key[260];
  const char* base = GetFileName(name);
  if (!base || !*base || strlen(base) >= sizeof(key)) return false;
  strcpy(key, base);
  ktStrLower(key);
  defPackFile* record = nullptr;
  // The lookup writes the map's scratch fields, so concurrent calls of Find need a lock.
  if (!byName.Find(key, &record) || !record) return false;
  uint8_t* data = nullptr;
  uint32_t size = (this->*readEntry)(record, &data);
  if (!out->SetMemory(record->name.text, data, static_cast<int>(size))) {
    ktFile::FreeBlock(data);  // an empty entry is not handed out
    return false;
  }
  return true;
}

void ktPack::WriteDirectory(const uint8_t* directory, uint32_t size, FILE* stream) {
  // The directory goes at the current position and must come last, because readers look for the
  // trailer at the very end. A 300-byte block at 5000 is followed by 5000 and 300, ending the file
  // at 5308.
  uint32_t offset = static_cast<uint32_t>(ftell(stream));
  uint8_t* block = nullptr;
  uint32_t blockSize = 0;
  if (PackCompress(directory, size, &block, &blockSize) != 0) return;
  fwrite(block, 1, blockSize, stream);
  uint8_t trailer[8];
  PutU32(trailer, offset);
  PutU32(trailer + 4, blockSize);
  fwrite(trailer, 1, 8, stream);
  ktFile::FreeBlock(block);
}

uint8_t* ktPack::ReadDirectory(uint32_t* size, FILE* stream) {
  *size = 0;
  if (fseek(stream, 0, SEEK_END) != 0) return nullptr;
  long fileSize = ftell(stream);
  if (fileSize < long(sizeof(kPackMagic) + 8) || fileSize > 0x7FFFFFFF) return nullptr;
  uint8_t trailer[8];
  if (fseek(stream, fileSize - 8, SEEK_SET) != 0 || fread(trailer, 8, 1, stream) != 1) return nullptr;
  uint32_t offset = U32(trailer), stored = U32(trailer + 4);
  if (!Inside(offset, stored, uint64_t(fileSize) - 8)) return nullptr;
  uint8_t* block = ktFile::AllocBlock(stored);
  if (!block) return nullptr;
  uint8_t* dir = nullptr;
  // fread returns 0 for a zero-sized item, hence the separate test; PackUncompress then rejects
  // the empty block.
  if (fseek(stream, long(offset), SEEK_SET) == 0 && (stored == 0 || fread(block, stored, 1, stream) == 1))
    PackUncompress(block, stored, &dir, size);
  ktFile::FreeBlock(block);
  return dir;
}

// Each read opens the file afresh. A failure returns 0 with *data null, which Find passes on to
// SetMemory.
uint32_t ktPack::ReadFileEntry(const defPackFile* record, uint8_t** data) {
  *data = nullptr;
  FILE* f = OpenRegularFile(fileName.text, "rb");
  if (!f) return 0;
  // The file may have changed since it was opened: its size now is what backs the entry.
  int64_t fileSize = PackedBytes(f);
  if (fileSize < 8 || !EntryFits(record, uint64_t(fileSize) - 8)) {
    fclose(f);
    return 0;
  }
  uint32_t size = 0;
  uint8_t* block = ktFile::AllocBlock(record->storedSize);
  if (block && fseek(f, long(record->offset), SEEK_SET) == 0 &&
      fread(block, 1, record->storedSize, f) == record->storedSize)
    PackUncompress(block, record->storedSize, data, &size);
  ktFile::FreeBlock(block);
  fclose(f);
  return size;
}

uint32_t ktPack::ReadResourceEntry(const defPackFile* record, uint8_t** data) {
  *data = nullptr;
  ktFile res;
  if (!res.LoadResource(MAKEINTRESOURCEA(resourceId), RT_RCDATA)) return 0;
  // The entry's block must lie before the trailer.
  if (res.size < 8 || !EntryFits(record, res.size - 8)) return 0;
  uint32_t size = 0;
  // Unpacks straight from the resource into a new block, so the result does not depend on res,
  // which ends with this call.
  PackUncompress(res.base + record->offset, record->storedSize, data, &size);
  return size;
}
