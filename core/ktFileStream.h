// ktFileStream: a ktFile whose reads go to a buffered stdio stream instead of memory, with typed
// writes. The movie containers stream their media through it on the decode thread.
#pragma once

#include <cstdio>

#include "core/ktFile.h"

class ktFileStream : public ktFile {
 public:
  FILE* stream = nullptr;

  ~ktFileStream() override;

  // Opens a regular file for reading ("rb"); refuses folders, FIFOs and files of 2 GiB or
  // more (their positions do not fit the int that GetSize and Tell return). `name` stays unset.
  bool Open(const char* path) override;
  // Opens with the runtime's mode string and keeps the handle (NULL on failure).
  FILE* OpenMode(const char* path, const char* mode);
  // The runtime's close result; 0 when nothing was open.
  int Close();

  // Size of the stream; the position is kept.
  int GetSize() override;
  // 0 on success.
  int Seek(int offset, int mode) override;
  int Tell() override;
  int Read(void* destination, int n) override;

  uint32_t ReadULong();
  int64_t ReadInt64();
  // Zeroed first: a short read leaves zeros.
  KTVEC2 ReadVec2();
  KTVEC3 ReadVec3();
  KTVEC4 ReadVec4();
  KTMATRIX3 ReadMatrix3();
  // The identity first: a short read leaves the identity's remaining elements.
  KTMATRIX ReadMatrix();

  // Each writes the value's bytes (fixed widths only: a `long` has no overload of its own) and
  // returns the runtime's count of items written (1 or 0).
  int Write(const KTMATRIX& v);   // 64 bytes
  int Write(const KTMATRIX3& v);  // 36
  int Write(const KTVEC4& v);     // 16
  int Write(const KTVEC3& v);     // 12
  int Write(const KTVEC2& v);     // 8
  int Write(const char* text);    // the text without its zero
  int Write(int64_t v);
  int Write(uint64_t v);
  int Write(double v);
  int Write(int32_t v);
  int Write(uint32_t v);
  int Write(float v);
  int Write(int16_t v);
  int Write(uint16_t v);
  int Write(int8_t v);
  int Write(uint8_t v);
  int Write(const void* data, int n);  // one item of n bytes
  int WriteString(const char* text);   // the text with its zero

 protected:
  void Fetch(void* destination, int n) override;
};
