/*
 * Writes a pack to the caller's stream from front to back, keeping one record per block in memory
 * because the directory at the end needs every block's offset and size. Begin comes first, then
 * the entries, then Finish. A failure in Begin or while adding an entry clears ok_, after which
 * AddBlock and Finish refuse, so one failure spoils the whole pack.
 */
#include "core/ktPackWriter.h"

#include <cstring>

namespace {
void Append(kt::List<uint8_t>* out, const void* bytes, size_t n) {
  int at = out->count;
  out->SetSize(at + static_cast<int>(n));
  memcpy(out->data + at, bytes, n);
}
void AppendU32(kt::List<uint8_t>* out, uint32_t v) { Append(out, &v, 4); }
void AppendName(kt::List<uint8_t>* out, const char* name) {
  Append(out, name ? name : "", (name ? strlen(name) : 0) + 1);
}
}  // namespace

bool ktPackWriter::Begin(const char magic[12]) {
  ok_ = stream_ && fwrite(magic, 12, 1, stream_) == 1;
  return ok_;
}

bool ktPackWriter::AddBlock(const char* name, const uint8_t* block, uint32_t blockSize) {
  if (!ok_) return false;
  long at = ftell(stream_);
  // An empty block skips fwrite, which returns 0 for a size of 0 and would look like a failure.
  if (at < 0 || at > 0x7FFFFFFF || (blockSize && fwrite(block, blockSize, 1, stream_) != 1)) {
    ok_ = false;
    return false;
  }
  defPackFile* f = new defPackFile;
  f->offset = static_cast<uint32_t>(at);
  f->storedSize = blockSize;
  f->name = name;
  records_.files.Add(f);
  return true;
}

bool ktPackWriter::AddFile(const char* name, const uint8_t* data, uint32_t size) {
  uint8_t* block = nullptr;
  uint32_t blockSize = 0;
  if (PackCompress(data, size, &block, &blockSize) != 0) return ok_ = false;
  bool added = AddBlock(name, block, blockSize);
  ktFile::FreeBlock(block);
  return added;
}

void ktPackWriter::BuildDirectory(kt::List<uint8_t>* out) const {
  out->SetSize(0);
  AppendU32(out, 1);
  AppendU32(out, 0);
  AppendName(out, "Data");
  AppendU32(out, static_cast<uint32_t>(records_.files.count));
  for (int i = 0; i < records_.files.count; ++i) {
    const defPackFile* f = records_.files[i];
    AppendU32(out, f->pathIndex);
    AppendU32(out, f->offset);
    AppendU32(out, f->storedSize);
    AppendName(out, f->name.text);
  }
}

bool ktPackWriter::Finish(const uint8_t* extra, uint32_t extraSize) {
  if (!ok_) return false;
  kt::List<uint8_t> dir;
  BuildDirectory(&dir);
  if (extra && extraSize) Append(&dir, extra, extraSize);
  records_.WriteDirectory(dir.data, static_cast<uint32_t>(dir.count), stream_);
  // WriteDirectory returns nothing, so its write errors are picked up here from the stream.
  return fflush(stream_) == 0 && !ferror(stream_);
}
