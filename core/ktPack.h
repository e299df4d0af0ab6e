// ktPack: an archive of zlib-compressed files with a compressed directory at its end, read from
// the executable's resources (or a disk file) and handed out entry by entry as ktFiles.
//
// Layout (u32 little-endian): "ktPack 0002\0"; the entry blocks; the directory block; the
// directory offset; the directory block's size. A block is {u32 unpacked size, zlib stream} or,
// when compression failed, {u32 size, the raw bytes}. Directory: path count, {u32 id, name\0}...,
// file count, {u32 path index, u32 offset, u32 stored size, base name\0}..., ignored bytes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/ktFile.h"
#include "core/ktMap.h"

struct defPackPath {
  uint32_t id = 0;
  KTSTR name;
};

struct defPackFile {
  uint32_t pathIndex = 0;
  uint32_t offset = 0;      // of the block, from the start of the pack
  uint32_t storedSize = 0;  // of the block, header included
  KTSTR name;               // as stored
};

extern const char kPackMagic[12];  // "ktPack 0002" and its zero

// Compresses size bytes into a new block (header + zlib stream, or header + raw bytes when
// compression fails). The block is ktFile::AllocBlock'd; returns 0.
int PackCompress(const uint8_t* source, uint32_t size, uint8_t** block, uint32_t* blockSize);
// Unpacks a block into a new ktFile::AllocBlock'd buffer with a zero after the data; 0 on
// success. Refuses (-1, nothing allocated) a block under 4 bytes, a header of 2^31 or more or
// one no zlib stream of that size could reach. A stream that inflates to more than its header
// keeps what fitted; a block that is not a zlib stream is raw bytes.
int PackUncompress(const uint8_t* block, uint32_t blockSize, uint8_t** data, uint32_t* size);

class ktPack {
 public:
  typedef uint32_t (ktPack::*EntryReader)(const defPackFile* record, uint8_t** data);

  EntryReader readEntry;
  kt::List<defPackPath*> paths;
  kt::List<defPackFile*> files;
  kt::ktIMap<defPackFile*> byName{17};  // lower-cased name -> record (the later of equal names)
  KTSTR fileName;                       // a disk pack's file; empty for a resource pack
  int resourceId = 0;

  ktPack();
  ktPack(const ktPack&) = delete;
  ktPack& operator=(const ktPack&) = delete;
  virtual ~ktPack();

  // Reads the directory of the pack in RCDATA resource id. False when the resource is missing
  // or its trailer or directory does not fit the bytes present.
  bool OpenResource(int id);
  // Reads the directory of a pack file on disk (kept as fileName). False as above. Entries whose
  // blocks lie outside the file are logged and never found.
  bool OpenFile(const char* path);
  // Fills out with the entry named like name's base name, ignoring ASCII case. False when
  // absent, empty or unreadable. Not thread-safe: the facade holds its pack lock.
  bool Find(const char* name, ktFile* out);

  // Appends the directory block and the trailer to a pack being written.
  virtual void WriteDirectory(const uint8_t* directory, uint32_t size, FILE* stream);
  // Reads the trailer and directory of a pack file; NULL when they do not fit the file.
  virtual uint8_t* ReadDirectory(uint32_t* size, FILE* stream);

  uint32_t ReadFileEntry(const defPackFile* record, uint8_t** data);
  uint32_t ReadResourceEntry(const defPackFile* record, uint8_t** data);

 private:
  void Empty();
  // Fills paths, files and byName from an unpacked directory; false (and empty) when a count
  // or a record runs past its end. A record whose block is not inside [0, limit) is logged and
  // left out of byName.
  bool ParseDirectory(const uint8_t* dir, uint32_t size, uint64_t limit);
  // Whether the record's block lies inside [0, limit); logs the entry when it does not.
  bool EntryFits(const defPackFile* record, uint64_t limit) const;
  // The directory of the pack held in `bytes`.
  bool ReadDirectoryFrom(const uint8_t* bytes, uint32_t size);
};
