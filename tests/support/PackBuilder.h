// Builds pack images in memory with the engine's writer, and registers them as resources of
// this test program, the way the build embeds the player's pack.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>

#include "core/ktPackWriter.h"
#include "platform/win32/resources.h"
#include "tests/support/ReadAll.h"

struct PackEntry {
  std::string name;
  std::string bytes;
  bool raw = false;  // store the bytes behind a header by hand, uncompressed
};

inline std::string BuildPack(const std::list<PackEntry>& entries, const char* magic = kPackMagic,
                             const std::string& extraDirectoryBytes = "") {
  FILE* f = tmpfile();
  ktPackWriter w(f);
  w.Begin(magic);
  for (const PackEntry& e : entries) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(e.bytes.data());
    if (e.raw) {
      std::string block(4, '\0');
      uint32_t n = static_cast<uint32_t>(e.bytes.size());
      memcpy(&block[0], &n, 4);
      block += e.bytes;
      w.AddBlock(e.name.c_str(), reinterpret_cast<const uint8_t*>(block.data()),
                 static_cast<uint32_t>(block.size()));
    } else {
      w.AddFile(e.name.c_str(), data, static_cast<uint32_t>(e.bytes.size()));
    }
  }
  w.Finish(reinterpret_cast<const uint8_t*>(extraDirectoryBytes.data()),
           static_cast<uint32_t>(extraDirectoryBytes.size()));
  std::string out = ReadAll(f);
  fclose(f);
  return out;
}

// Keeps the bytes for the rest of the program (resources are never unregistered).
inline void RegisterPack(int id, const std::string& bytes) {
  static std::list<std::string> kept;
  kept.push_back(bytes);
  ktwin32::RegisterResource(RT_RCDATA, MAKEINTRESOURCEA(id), kept.back().data(),
                            static_cast<DWORD>(kept.back().size()));
}
