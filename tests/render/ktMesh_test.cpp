// ktMesh's geometry on memory meshes made in code: selection, flips, conversion, and normals
// and tangents of known shapes against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "render/mesh/ktMesh.h"
#include "render/mesh/ktMeshBase.h"
#include "tests/support/LogCapture.h"

namespace {

struct V {
  float x = 0, y = 0, z = 0, u = 0, v = 0;
};

// A memory mesh of format fvf (position first, one two-float set somewhere) filled from verts.
ktMeshBase* Make(uint32_t fvf, const std::vector<V>& verts, const std::vector<uint32_t>& idx) {
  auto* m = new ktMeshBase;
  EXPECT_TRUE(m->Create(fvf, uint32_t(verts.size()), uint32_t(idx.size())));
  for (uint32_t i = 0; i < verts.size(); ++i) {
    KTVEC3* p;
    KTVEC2* t;
    m->GetVertex(i, &p, nullptr, nullptr, &t);
    *p = KTVEC3(verts[i].x, verts[i].y, verts[i].z);
    if (t) *t = KTVEC2(verts[i].u, verts[i].v);
  }
  for (uint32_t i = 0; i < idx.size(); ++i) m->SetIndex(i, idx[i]);
  return m;
}

KTVEC3 Normal(ktMesh& mesh, uint32_t i) {
  KTVEC3* n = nullptr;
  mesh.GetVertex(i, nullptr, &n, nullptr, nullptr);
  return n ? *n : KTVEC3(99, 99, 99);
}

KTVEC3 At(ktMeshBase* m, uint32_t i, uint32_t offset) {
  KTVEC3 v;
  memcpy(&v, m->vertices.data + i * m->stride + offset, 12);
  return v;
}

void ExpectVec(const KTVEC3& a, float x, float y, float z, const char* what) {
  EXPECT_NEAR(a.x, x, 1e-5) << what;
  EXPECT_NEAR(a.y, y, 1e-5) << what;
  EXPECT_NEAR(a.z, z, 1e-5) << what;
}

TEST(ktMesh, SelectClampsAndEmptyMeshesGiveNull) {
  ktMesh mesh;
  EXPECT_EQ(mesh.SelectMesh(0), nullptr);
  mesh.Lock(nullptr, nullptr);  // every current-sub-mesh operation is safe on an empty mesh
  mesh.Unlock();
  EXPECT_EQ(mesh.GetIndex(0), 0u);
  mesh.ComputeNormal(true, nullptr);
  mesh.ComputeTangent();
  mesh.ComputeBounds();
  mesh.Draw();
  ktMeshBase* parts[3];
  for (auto& p : parts) {
    p = new ktMeshBase;
    mesh.AddMesh(p);
  }
  EXPECT_EQ(mesh.meshCount, 3);
  EXPECT_TRUE(mesh.flags & kMeshMany);
  EXPECT_EQ(mesh.SelectMesh(5), parts[2]);
  EXPECT_EQ(mesh.SelectMesh(-1), parts[0]);
  EXPECT_EQ(mesh.current, parts[0]);
}

TEST(ktMesh, FlipFaceTwiceRestoresAndFlipNormalNeedsANormal) {
  ktMesh mesh;
  mesh.AddMesh(Make(0x142, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 1, 3, 2, 7}));
  ktMeshBase* m = mesh.current;
  std::vector<unsigned char> before(m->indices.data, m->indices.data + m->indexBytes);
  mesh.FlipFace();
  EXPECT_EQ(m->GetIndex(1), 2u);
  EXPECT_EQ(m->GetIndex(2), 1u);
  EXPECT_EQ(m->GetIndex(6), 7u);  // the incomplete triangle is left alone
  mesh.FlipFace();
  EXPECT_EQ(std::vector<unsigned char>(m->indices.data, m->indices.data + m->indexBytes), before);

  // 0x142 holds colour and UVs after the position: nothing to flip there.
  std::vector<unsigned char> vertsBefore(m->vertices.data, m->vertices.data + m->vertexBytes);
  KTVEC2* t;
  m->GetVertex(1, nullptr, nullptr, nullptr, &t);
  *t = KTVEC2(0.5f, 0.25f);
  vertsBefore.assign(m->vertices.data, m->vertices.data + m->vertexBytes);
  mesh.FlipNormal();
  EXPECT_EQ(std::vector<unsigned char>(m->vertices.data, m->vertices.data + m->vertexBytes), vertsBefore);

  ktMesh lit;
  lit.AddMesh(Make(0x112, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
  lit.ComputeNormal(false, nullptr);
  lit.FlipNormal();
  ExpectVec(Normal(lit, 0), 0, 0, -1, "flipped");
}

// Two faces meeting at a right angle along x = 1, with their own copies of the seam vertices.
ktMesh* Seam() {
  auto* mesh = new ktMesh;
  mesh->AddMesh(Make(0x112,
                     {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},    // face in z = 0
                      {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}},   // face in x = 1
                     {0, 2, 1, 1, 2, 3, 4, 5, 6, 6, 5, 7}));
  return mesh;
}

TEST(ktMesh, ComputeNormalOnASeamMergedAndNot) {
  std::unique_ptr<ktMesh> mesh(Seam());
  mesh->ComputeNormal(false, nullptr);
  // Face normals by hand: (e1 x e2) of corners 0,2,1 is (0,1,0)x(1,0,0) = (0,0,-1); the second
  // face's (0,1,0)x(0,0,1) = (1,0,0).
  ExpectVec(Normal(*mesh, 1), 0, 0, -1, "seam vertex of face 1, unmerged");
  ExpectVec(Normal(*mesh, 4), 1, 0, 0, "seam vertex of face 2, unmerged");
  ExpectVec(Normal(*mesh, 0), 0, 0, -1, "inner vertex");

  std::unique_ptr<ktMesh> merged(Seam());
  merged->ComputeNormal(true, nullptr);
  // Vertex 1 sits in two triangles of face 1 and (as vertex 4) in one of face 2: (1,0,-2)/|.|.
  const float s = 1 / std::sqrt(5.0f);
  ExpectVec(Normal(*merged, 1), s, 0, -2 * s, "seam vertex 1, merged");
  ExpectVec(Normal(*merged, 4), s, 0, -2 * s, "seam vertex 4, merged");
  ExpectVec(Normal(*merged, 0), 0, 0, -1, "inner vertex, merged");
}

TEST(ktMesh, ComputeNormalConvertsAndSkipsBadIndices) {
  ktMesh mesh;
  mesh.AddMesh(Make(0x142, {{0, 0, 0, 0.5f, 0.5f}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 999, 1}));
  mesh.ComputeNormal(false, nullptr);
  EXPECT_EQ(mesh.current->fvf, 0x152u);  // a normal was added
  ExpectVec(Normal(mesh, 0), 0, 0, 1, "the good triangle alone");
  KTVEC2* t;
  mesh.GetVertex(0, nullptr, nullptr, nullptr, &t);
  EXPECT_EQ(t->x, 0.5f);  // the conversion kept the UVs
}

TEST(ktMesh, NormalsOfACubeAndASphere) {
  // A cube of 24 vertices, four per face: every vertex takes its face's outward normal.
  std::vector<V> verts;
  std::vector<uint32_t> idx;
  const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& n : axes) {
    KTVEC3 N(n[0], n[1], n[2]);
    // Two axes spanning the face, chosen so that a x b = N.
    KTVEC3 a = std::fabs(N.x) > 0 ? KTVEC3(0, 1, 0) : KTVEC3(1, 0, 0);
    KTVEC3 b(N.y * a.z - N.z * a.y, N.z * a.x - N.x * a.z, N.x * a.y - N.y * a.x);  // N x a
    uint32_t base = uint32_t(verts.size());
    for (int c = 0; c < 4; ++c) {
      float sa = (c & 1) ? 1.f : -1.f, sb = (c & 2) ? 1.f : -1.f;
      verts.push_back({N.x + sa * a.x + sb * b.x, N.y + sa * a.y + sb * b.y,
                       N.z + sa * a.z + sb * b.z});
    }
    // TriangleNormal is (p1-p0) x (p2-p0): corners 0,1,2 give a x b = N.
    for (uint32_t k : {0u, 1u, 2u, 2u, 1u, 3u}) idx.push_back(base + k);
  }
  ktMesh cube;
  cube.AddMesh(Make(0x112, verts, idx));
  cube.ComputeNormal(false, nullptr);
  for (uint32_t i = 0; i < 24; ++i) {
    const float* n = axes[i / 4];
    ExpectVec(Normal(cube, i), n[0], n[1], n[2], "cube face normal");
  }

  // A UV sphere with a repeated seam column: merged normals point along the position.
  const int rings = 12, segs = 16;
  verts.clear();
  idx.clear();
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s <= segs; ++s) {
      // The last column repeats the first exactly, as a seam of a real model does.
      float th = float(M_PI) * r / rings, ph = 2 * float(M_PI) * (s % segs) / segs;
      verts.push_back({std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)});
    }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segs; ++s) {
      uint32_t a = uint32_t(r * (segs + 1) + s), b = a + segs + 1;
      for (uint32_t k : {a, a + 1, b, b, a + 1, b + 1}) idx.push_back(k);
    }
  ktMesh sphere;
  sphere.AddMesh(Make(0x112, verts, idx));
  sphere.ComputeNormal(true, nullptr);
  // The sum of the faces round a vertex of the grid points along the radius within the grid's
  // coarseness, all to one side (the winding's).
  KTVEC3 n0 = Normal(sphere, uint32_t(segs + 2));
  float outward = n0.x * verts[segs + 2].x + n0.y * verts[segs + 2].y + n0.z * verts[segs + 2].z;
  for (uint32_t i = uint32_t(segs + 1); i < verts.size() - uint32_t(segs + 1); ++i) {
    KTVEC3 n = Normal(sphere, i);
    float dot = n.x * verts[i].x + n.y * verts[i].y + n.z * verts[i].z;
    EXPECT_GT(std::fabs(dot), 0.97f) << "vertex " << i;  // unweighted face sums lean a little
    EXPECT_GT(dot * outward, 0.0f) << "vertex " << i;
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5);
  }
  // The seam copies (s = 0 and s = segs) agree once merged.
  for (int r = 1; r < rings; ++r) {
    KTVEC3 a = Normal(sphere, uint32_t(r * (segs + 1))), b = Normal(sphere, uint32_t(r * (segs + 1) + segs));
    ExpectVec(a, b.x, b.y, b.z, "seam column");
  }
}

TEST(ktMesh, TangentsOfAShearedQuad) {
  // u runs along x; v along the shear (s, 1, 0). Tangent = dP/du = (1,0,0), binormal = dP/dv.
  const float s = 0.5f;
  ktMesh mesh;
  mesh.AddMesh(Make(0x112, {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1 + s, 1, 0, 1, 1}, {s, 1, 0, 0, 1}},
                    {0, 1, 2, 0, 2, 3}));
  mesh.ComputeTangent();
  ktMeshBase* m = mesh.current;
  EXPECT_EQ(m->fvf, 0x140312u);  // widened: set 1 tangent, set 2 binormal
  EXPECT_TRUE(mesh.flags & kMeshHasTangents);
  EXPECT_TRUE(m->state & kMeshTangentSpace);
  const float len = std::sqrt(1 + s * s);
  for (uint32_t i = 0; i < 4; ++i) {
    ExpectVec(At(m, i, m->texOffset[1]), 1, 0, 0, "tangent");
    ExpectVec(At(m, i, m->texOffset[2]), s / len, 1 / len, 0, "binormal");
  }
  KTVEC2* t;
  m->GetVertex(2, nullptr, nullptr, nullptr, &t);
  EXPECT_EQ(t->x, 1.0f);  // texture coordinates kept through the widening

  // Two sets of UVs widen to four sets, tangents in sets 2 and 3.
  ktMesh two;
  two.AddMesh(Make(0x212, {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}, {0, 1, 2, 7, 8, 9}));
  two.ComputeTangent();
  EXPECT_EQ(two.current->fvf, 0x500412u);
  ExpectVec(At(two.current, 0, two.current->texOffset[2]), 1, 0, 0, "tangent, two sets");
}

TEST(ktMesh, ComputeBoundsOfTheCurrentMesh) {
  ktMesh mesh;
  mesh.AddMesh(Make(0x142, {{-1, 2, 3}, {4, -5, 0}, {0, 0, -6}}, {0, 1, 2}));
  mesh.ComputeBounds();
  ExpectVec(mesh.boundsMin, -1, -5, -6, "min");
  ExpectVec(mesh.boundsMax, 4, 2, 3, "max");
}

TEST(ktMesh, ConvertFVFReplacesEverySubMeshAndKeepsTheCurrentPosition) {
  ktMesh mesh;
  mesh.AddMesh(Make(0x142, {{1, 2, 3}}, {0, 0, 0}));
  mesh.AddMesh(Make(0x142, {{4, 5, 6}}, {0, 0, 0}));
  mesh.SelectMesh(1);
  mesh.ConvertFVF(0x152);
  ASSERT_EQ(mesh.meshes.count, 2);
  EXPECT_EQ(mesh.current, mesh.meshes[1]);
  EXPECT_EQ(mesh.meshes[0]->fvf, 0x152u);
  KTVEC3* p;
  mesh.GetVertex(0, &p, nullptr, nullptr, nullptr);
  ExpectVec(*p, 4, 5, 6, "position kept");
  LogCapture log;
  mesh.ConvertFVF(0x902);  // refused: the mesh stays as it was
  EXPECT_EQ(mesh.current->fvf, 0x152u);
}

}  // namespace
