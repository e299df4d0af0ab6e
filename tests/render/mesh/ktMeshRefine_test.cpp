// The ktMesh operations over the mesh algorithms: levels of detail, tessellation, clean-up.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/mesh/ktMesh.h"
#include "render/mesh/ktMeshBase.h"
#include "render/mesh/ktProgressiveMesh.h"
#include "tests/render/mesh/CopyOnLockMesh.h"
#include "tests/render/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"

namespace {

// Fills `m` (format 0x142: position, colour, one texture set) from a test mesh; the colour
// carries the vertex number so copies can be traced.
void Fill(ktMeshBase* m, const TestMesh& t, uint32_t fvf = 0x142) {
  ASSERT_TRUE(m->Create(fvf, uint32_t(t.VertexCount()), uint32_t(t.indices.size())));
  void *v = nullptr, *i = nullptr;
  m->Lock(&v, &i);
  for (int k = 0; k < t.VertexCount(); ++k) {
    unsigned char* rec = static_cast<unsigned char*>(v) + size_t(k) * m->stride;
    memcpy(rec, &t.positions[size_t(3 * k)], 12);
    uint32_t tag = uint32_t(k);
    memcpy(rec + m->diffuseOffset, &tag, 4);
  }
  m->Unlock();
  m->Lock(nullptr, nullptr);
  for (size_t k = 0; k < t.indices.size(); ++k) m->SetIndex(uint32_t(k), t.indices[k]);
  m->Unlock();
}

uint32_t TagOf(ktMeshBase* m, uint32_t vertex) {
  uint32_t tag = 0;
  m->Lock(nullptr, nullptr);
  memcpy(&tag, m->VertexData(vertex) + m->diffuseOffset, 4);
  m->Unlock();
  return tag;
}

TEST(ktMeshComputeLOD, FiveLevelsOfAGridOnADeviceStyleMesh) {
  TestMesh grid = HeightField(7, 12, 11);  // 8 x 13 = 104 vertices
  ktMesh mesh;
  mesh.name = "grid";
  auto* full = new CopyOnLockMesh;
  Fill(full, grid);
  mesh.AddMesh(full);
  mesh.AddMesh(new ktMeshBase);  // an old level, replaced
  LogCapture log;
  mesh.ComputeLOD(5, nullptr);

  ASSERT_EQ(mesh.meshes.count, 5);
  EXPECT_EQ(mesh.current, full);
  EXPECT_EQ(mesh.meshCount, 5);
  EXPECT_TRUE(mesh.flags & kMeshMany);
  const uint32_t expected[] = {104, 79, 54, 29, 4};
  // The same collapse computed directly names the vertex collapsed last.
  ktProgressiveMesh pm;
  pm.AddVertices(grid.positions.data(), grid.VertexCount(), 12);
  pm.AddFaces(grid.indices.data(), int(grid.indices.size()), 4);
  pm.ComputeProgress();
  for (int s = 0; s < 5; ++s) {
    SCOPED_TRACE(s);
    ktMeshBase* level = mesh.meshes[s];
    EXPECT_EQ(level->vertexCount, expected[s]);
    EXPECT_EQ(level->fvf, 0x142u);
    level->Lock(nullptr, nullptr);
    for (uint32_t i = 0; i < level->indexCount; ++i)
      ASSERT_LT(level->GetIndex(i), level->vertexCount);
    level->Unlock();
    if (s > 0) {
      EXPECT_GT(level->indexCount, 0u);
      EXPECT_EQ(TagOf(level, 0), uint32_t(pm.order[0]));
      std::vector<int> out(grid.indices.size());
      EXPECT_EQ(level->indexCount, uint32_t(pm.GetLOD(out.data(), int(expected[s]))));
    }
  }
  EXPECT_EQ(log.Count("ComputeLOD.ComputeProgress()"), 1);
  EXPECT_EQ(log.Count("ktProgressMesh.GetLOD(79)"), 1);
  EXPECT_EQ(log.Count("ktProgressMesh.GetLOD(4)"), 1);
}

TEST(ktMeshComputeLOD, TooFewVerticesOrLevelsChangeNothing) {
  ktMesh mesh;
  mesh.ComputeLOD(5, nullptr);  // no sub-meshes
  auto* small = new ktMeshBase;
  Fill(small, HeightField(1, 1, 1));  // 4 vertices
  mesh.AddMesh(small);
  mesh.AddMesh(new ktMeshBase);
  mesh.ComputeLOD(1, nullptr);
  EXPECT_EQ(mesh.meshes.count, 2);
  EXPECT_EQ(mesh.current, small);
  mesh.ComputeLOD(3, nullptr);  // V = 4: step 0, so each of the 3 levels keeps all 4 vertices
  ASSERT_EQ(mesh.meshes.count, 4);
  EXPECT_EQ(mesh.meshes[3]->vertexCount, 4u);
  EXPECT_EQ(mesh.meshes[3]->indexCount, 6u);
}

}  // namespace
