// ktPackWriter: writes a pack with the engine's own block compression and directory writer:
// the magic, one block per entry in the order added, then the directory (one path record
// {0, "Data"} and a file record per entry) and the trailer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/ktPack.h"

class ktPackWriter {
 public:
  explicit ktPackWriter(FILE* stream) : stream_(stream) {}
  ktPackWriter(const ktPackWriter&) = delete;
  ktPackWriter& operator=(const ktPackWriter&) = delete;

  // Writes the 12-byte magic (tests may pass another).
  bool Begin(const char magic[12] = kPackMagic);
  // Compresses data (PackCompress) and writes its block under the base name `name`.
  bool AddFile(const char* name, const uint8_t* data, uint32_t size);
  // Writes a ready block (header included) as it stands.
  bool AddBlock(const char* name, const uint8_t* block, uint32_t blockSize);
  // Directory and trailer; `extra` bytes after the last record are allowed by readers.
  bool Finish(const uint8_t* extra = nullptr, uint32_t extraSize = 0);
  // The unpacked directory as Finish would write it.
  void BuildDirectory(kt::List<uint8_t>* out) const;

 private:
  FILE* stream_;
  ktPack records_;  // only its files list is used, for the directory records
  bool ok_ = true;
};
