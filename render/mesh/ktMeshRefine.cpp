// The ktMesh operations that build on mesh information (clean-up), progressive meshes (levels
// of detail) and curved-triangle tessellation.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/ktLog.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"
#include "render/mesh/ktMesh.h"
#include "render/mesh/ktMeshBase.h"
#include "render/mesh/ktMeshInfo.h"
#include "render/mesh/ktPNTriangles.h"
#include "render/mesh/ktProgressiveMesh.h"

namespace {
const char* NameOf(const KTSTR& s) { return s.text ? s.text : ""; }
}  // namespace

void ktMesh::Optimize(ktMeshProgress progress) {
  if (!current) return;
  ktMeshInfoOptimize info(progress);
  info.CreateMeshInfo(current, 0.0f);
  info.Optimize(current);
}

void ktMesh::ComputeLOD(int levels, ktMeshProgress progress) {
  if (meshes.count == 0) return;
  ktMeshBase* full = SelectMesh(0);
  const int V = int(full->vertexCount);
  if (V < 4 || levels < 2) return;
  for (int i = meshes.count - 1; i >= 1; --i) delete meshes[i];
  meshes.SetSize(1);
  meshes[0] = full;

  Log(0xFF00, "ComputeLOD.ComputeProgress()");
  void *vertexData = nullptr, *indexData = nullptr;
  full->Lock(&vertexData, &indexData);
  if (!vertexData || !indexData) {
    full->Unlock();
    return;
  }
  ktProgressiveMesh pm;
  pm.name = Format("%s.ComputeProgress()", NameOf(name));
  pm.progress = progress;
  pm.AddVertices(static_cast<const float*>(vertexData), V, int(full->stride));
  pm.AddFaces(indexData, int(full->indexCount), int(full->indexSize));
  pm.ComputeProgress();

  // The source stays locked while its records are copied: a device mesh's pointer is only
  // good until Unlock.
  const uint32_t stride = full->stride;
  const unsigned char* source = static_cast<const unsigned char*>(vertexData);
  std::vector<int> out(size_t(pm.indices.count) + 3);
  std::vector<int> remap(static_cast<size_t>(V));
  const int step = (V - 4) / (levels - 1);
  for (int k = 1; k <= levels; ++k) {
    const int target = V - k * step;
    if (target < 4) continue;
    Log(0xFF00, "ktProgressMesh.GetLOD(%d)", target);
    const int m = pm.GetLOD(out.data(), target);
    if (m < 3) continue;
    // The vertex of rank j in the collapse order becomes vertex j. GetLOD keeps every index
    // inside the budget, so each has an entry; a triangle meeting none would be dropped rather
    // than written with another vertex.
    std::fill(remap.begin(), remap.end(), -1);
    for (int j = 0; j < target; ++j)
      if (pm.order[j] >= 0 && pm.order[j] < V) remap[size_t(pm.order[j])] = j;
    std::vector<uint32_t> kept;
    for (int t = 0; t + 2 < m; t += 3) {
      int r[3] = {remap[size_t(out[size_t(t)])], remap[size_t(out[size_t(t + 1)])],
                  remap[size_t(out[size_t(t + 2)])]};
      if (r[0] >= 0 && r[1] >= 0 && r[2] >= 0) kept.insert(kept.end(), {uint32_t(r[0]), uint32_t(r[1]), uint32_t(r[2])});
    }
    if (kept.empty()) continue;
    auto* level = new ktMeshBase;
    if (!level->Create(full->fvf, uint32_t(target), uint32_t(kept.size()))) {
      delete level;
      continue;
    }
    void *lv = nullptr, *li = nullptr;
    level->Lock(&lv, &li);
    if (!lv || !li) {
      level->Unlock();
      delete level;
      continue;
    }
    Log(0xFF00, "ktProgressMesh.RemapVertex()");
    unsigned char* dst = static_cast<unsigned char*>(lv);
    for (int j = 0; j < target; ++j)
      if (pm.order[j] >= 0 && pm.order[j] < V)
        memcpy(dst + size_t(j) * stride, source + size_t(pm.order[j]) * stride, stride);
    Log(0xFF00, "ktProgressMesh.RemapIndex()");
    for (size_t j = 0; j < kept.size(); ++j) level->SetIndex(uint32_t(j), kept[j]);
    level->Unlock();
    meshes.Add(level);
  }
  full->Unlock();
  current = full;
  flags |= kMeshMany;
  meshCount = meshes.count;
}

ktMesh* ktMesh::Tessellate(int level, bool linearNormals) {
  if (!current) return nullptr;
  // Without a device the patches go into a memory mesh.
  ktMeshBase* sub = g_RDevice.device ? g_RDevice.device->CreateMesh(true) : nullptr;
  if (!sub) sub = new ktMeshBase;
  auto* result = new ktMesh;
  result->AddMesh(sub);
  TessellatePN(current, sub, level, linearNormals);
  return result;
}
