// Serves files from memory through the facade's file-open hook while it exists, counting how
// often each name (as asked) was opened. One at a time.
#pragma once

#include <cstring>
#include <map>
#include <string>

#include "core/ktIFace.h"

class MemoryFiles {
 public:
  std::map<std::string, std::string> files;  // exact names
  std::map<std::string, int> opens;

  MemoryFiles() : previous_(g_FileOpenHook) {
    Current() = this;
    g_FileOpenHook = Open;
  }
  ~MemoryFiles() {
    g_FileOpenHook = previous_;
    Current() = nullptr;
  }
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

 private:
  static MemoryFiles*& Current() {
    static MemoryFiles* current = nullptr;
    return current;
  }
  static ktFile* Open(const char* name, const char*) {
    MemoryFiles* self = Current();
    if (!self || !name) return nullptr;
    ++self->opens[name];
    auto it = self->files.find(name);
    if (it == self->files.end()) return nullptr;
    uint8_t* block = ktFile::AllocBlock(static_cast<int64_t>(it->second.size()));
    memcpy(block, it->second.data(), it->second.size());
    ktFile* f = new ktFile;
    if (!f->SetMemory(name, block, static_cast<int>(it->second.size()))) {
      ktFile::FreeBlock(block);
      delete f;
      return nullptr;
    }
    return f;
  }
  ktFileOpenHook previous_;
};
