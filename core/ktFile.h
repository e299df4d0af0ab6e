// ktFile: a whole file, resource or pack entry held in memory and read through a cursor with
// typed little-endian reads. One thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/KTSTR.h"
#include "core/ktMath.h"

// Seek modes, shared with ktFileStream and the C runtime's numbering.
enum { KTSEEK_SET = 0, KTSEEK_CUR = 1, KTSEEK_END = 2 };

class ktFile {
 public:
  uint32_t size = 0;         // bytes of data
  uint8_t* buffer = nullptr;  // owned block (::operator new), one zero byte after the data
  KTSTR name;                 // name the data was opened under
  char path[260] = {};        // where the facade's disk search found it
  uint8_t* base = nullptr;    // first byte of the data
  uint8_t* cursor = nullptr;  // next byte to read

  ktFile() = default;
  ktFile(const ktFile&) = delete;
  ktFile& operator=(const ktFile&) = delete;
  virtual ~ktFile();

  // Reads a whole regular disk file into memory. Folders, FIFOs and devices are refused, as
  // are files of 2 GiB or more and short reads; a 0-byte file succeeds (one zero byte). On
  // failure the previous contents may already be gone only when the file opened.
  virtual bool Open(const char* path);
  virtual int GetSize();
  // Mode 0 from the start, 1 from the cursor, 2 from the end. Returns 0.
  virtual int Seek(int offset, int mode);
  virtual int Tell();
  // Copies min(n, bytes left) bytes and advances; nothing when the cursor is outside the data.
  virtual int Read(void* destination, int n);

  // Typed reads advance by the value's size. Past the end they copy what exists and zero the
  // rest, so loops on Tell against GetSize still end.
  int8_t ReadChar();
  uint8_t ReadByte();
  int16_t ReadShort();
  uint16_t ReadWord();
  int32_t ReadInt();
  uint32_t ReadDword();
  int32_t ReadLong();  // 4 bytes, as the data stores it
  float ReadFloat();
  double ReadDouble();

  // Copies resource (name, type) of the executable into memory; false when absent.
  bool LoadResource(const char* name, const char* type);
  // Takes over `data` (::operator new'd, with a zero byte after `size`); false, keeping the
  // previous contents, when name or data is NULL or size < 1.
  bool SetMemory(const char* name, uint8_t* data, int size);
  // Frees the data; the file is empty again.
  void Close();

  // A block of size + 1 bytes from the allocator SetMemory and Close pair with; NULL when size
  // is negative, 2 GiB or more, or memory is short. The extra byte is zero.
  static uint8_t* AllocBlock(int64_t size);
  static void FreeBlock(uint8_t* block);

 protected:
  // Fills n bytes from the current position, zeroing what is not there, and advances by n.
  virtual void Fetch(void* destination, int n);
  template <typename T>
  T Take() {
    T v;
    Fetch(&v, sizeof(T));
    return v;
  }
};

// Opens path with stdio only when it is a regular file, without ever blocking on a FIFO.
// NULL for anything else; `size` receives the file's size when given.
FILE* OpenRegularFile(const char* path, const char* mode, int64_t* size = nullptr);
