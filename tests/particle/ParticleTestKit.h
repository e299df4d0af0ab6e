// Helpers of the particle tests: counting random draws by replaying the generator, and small
// meshes for the mesh emitter.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "render/mesh/ktMeshBase.h"

// How many rand() calls `fn` made: after it, the generator's next two values are found in a
// replay of the same seed.
inline int DrawsMade(const std::function<void()>& fn, unsigned seed = 12345) {
  srand(seed);
  fn();
  int a = rand(), b = rand();
  srand(seed);
  std::vector<int> seq;
  for (int i = 0; i < 64; ++i) seq.push_back(rand());
  for (size_t k = 0; k + 1 < seq.size(); ++k)
    if (seq[k] == a && seq[k + 1] == b) return int(k);
  return -1;
}

// The n values rand() will give next for `seed`; the generator is seeded again afterwards so
// the code under test draws the same values.
inline std::vector<float> ReplayRand(unsigned seed, int n) {
  srand(seed);
  std::vector<float> r;
  for (int i = 0; i < n; ++i) r.push_back(float(rand() % 32766) * 3.0518509e-5f);
  srand(seed);
  return r;
}

// A mesh of 4 vertices of format 0x142 (24 bytes) and 6 16-bit indices: two triangles of the
// unit square in the xz plane.
inline void MakeQuadMesh(ktMeshBase* m) {
  m->Create(0x142, 4, 6);
  const float pos[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
  const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  void *v = nullptr, *i = nullptr;
  m->Lock(&v, &i);
  for (int k = 0; k < 4; ++k) memcpy(static_cast<char*>(v) + 24 * k, pos[k], 12);
  memcpy(i, idx, sizeof idx);
  m->Unlock();
}
