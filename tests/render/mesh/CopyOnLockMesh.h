// A memory mesh that behaves like a device mesh towards its users: Lock hands out fresh copies
// of the arrays and Unlock writes them back and frees them, so a read after Unlock is a
// use-after-free that AddressSanitizer reports.
#pragma once

#include <cstring>

#include "render/mesh/ktMeshBase.h"

class CopyOnLockMesh : public ktMeshBase {
 public:
  ~CopyOnLockMesh() override { Release(); }
  void Lock(void** vertexData, void** indexData) override {
    if (depth++ == 0) {
      lockedV = Copy(vertices.data, vertexBytes);
      lockedI = Copy(indices.data, indexBytes);
    }
    if (vertexData) *vertexData = lockedV;
    if (indexData) *indexData = lockedI;
    state |= kMeshLocked;
  }
  void Unlock() override {
    if (depth == 0 || --depth > 0) return;
    if (lockedV) memcpy(vertices.data, lockedV, vertexBytes);
    if (lockedI) memcpy(indices.data, lockedI, indexBytes);
    Release();
    state &= uint8_t(~kMeshLocked);
  }

 protected:
  unsigned char* LockedVertices() override { return lockedV; }
  unsigned char* LockedIndices() override { return lockedI; }

 private:
  static unsigned char* Copy(const unsigned char* from, uint32_t bytes) {
    if (!from || !bytes) return nullptr;
    auto* to = new unsigned char[bytes];
    memcpy(to, from, bytes);
    return to;
  }
  void Release() {
    delete[] lockedV;
    delete[] lockedI;
    lockedV = lockedI = nullptr;
  }
  int depth = 0;
  unsigned char* lockedV = nullptr;
  unsigned char* lockedI = nullptr;
};
