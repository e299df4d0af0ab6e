// The mesh-data chunk, as the mesh emitter reads it (type name, chunk header, the chunk); a
// mesh it takes is sampled for emission points, saved again and read back.
#include <cstdlib>
#include <vector>

#include "particle/ktEmitter.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  const char* bytes = reinterpret_cast<const char*>(data);
  ktChunkReader reader{bytes, bytes + size};
  ktEmitterMesh emitter;
  if (!emitter.Load(&reader)) return 0;
  const float centre[3] = {1, 2, 3};
  float point[3];
  for (int i = 0; i < 8; ++i) emitter.GetPoint(point, centre);
  // What was taken is written back in exactly its measured size and reads back the same.
  std::vector<char> saved(size_t(emitter.GetSaveSize()));
  char* cursor = saved.data();
  emitter.Save(cursor);
  if (cursor != saved.data() + saved.size()) abort();
  ktChunkReader again{saved.data(), saved.data() + saved.size()};
  ktEmitterMesh back;
  if (!back.Load(&again) || back.mesh.vertexCount != emitter.mesh.vertexCount ||
      back.mesh.indexCount != emitter.mesh.indexCount || back.mesh.fvf != emitter.mesh.fvf)
    abort();
  return 0;
}
