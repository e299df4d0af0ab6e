/*
 * Tessellates small meshes with TessellatePN and compares the result with hand-computed points,
 * Bernstein sums and expected counts. FillMesh writes a source mesh under lock, the call under
 * test fills a target, and Read and Indices copy the target out for checking. At level L each
 * source triangle gets a grid of its own with (L + 2)(L + 3) / 2 vertices and (L + 1)^2 triangles,
 * sharing no vertices with the others; the expected counts follow from that.
 */
#include "render/mesh/ktPNTriangles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/mesh/ktMesh.h"
#include "render/mesh/ktMeshBase.h"

namespace {

// FillMesh copies the fields one by one to the mesh's own offsets, so this layout need not match
// the record.
struct Corner {
  float p[3], n[3];
  uint32_t colour;
  float uv[2];
};

// Format 0x152: position, normal, colour, one 2-float texture set (stride 36).
void FillMesh(ktMeshBase* m, const std::vector<Corner>& corners, const std::vector<int>& idx,
              uint32_t fvf = 0x152) {
  // A failed ASSERT ends only this helper, not the calling test.
  ASSERT_TRUE(m->Create(fvf, uint32_t(corners.size()), uint32_t(idx.size())));
  m->Lock(nullptr, nullptr);
  for (size_t i = 0; i < corners.size(); ++i) {
    unsigned char* r = m->VertexData(uint32_t(i));
    memcpy(r, corners[i].p, 12);
    // Normals are written only where the format has them; with 0x142 there is no slot for them.
    if (m->mask & kMeshNormal) memcpy(r + m->normalOffset, corners[i].n, 12);
    if (m->mask & kMeshDiffuse) memcpy(r + m->diffuseOffset, &corners[i].colour, 4);
    if (m->texCount) memcpy(r + m->texOffset[0], corners[i].uv, 8);
  }
  for (size_t i = 0; i < idx.size(); ++i) m->SetIndex(uint32_t(i), uint32_t(idx[i]));
  m->Unlock();
}

struct Out {
  float p[3], n[3];
  uint8_t c[4];
  float uv[2];
};
// Reads normal, colour and UV without asking the mask, so the mesh must have all three.
Out Read(ktMeshBase* m, uint32_t i) {
  Out o;
  m->Lock(nullptr, nullptr);
  unsigned char* r = m->VertexData(i);
  memcpy(o.p, r, 12);
  memcpy(o.n, r + m->normalOffset, 12);
  memcpy(o.c, r + m->diffuseOffset, 4);
  memcpy(o.uv, r + m->texOffset[0], 8);
  m->Unlock();
  return o;
}
std::vector<uint32_t> Indices(ktMeshBase* m) {
  std::vector<uint32_t> v;
  m->Lock(nullptr, nullptr);
  for (uint32_t i = 0; i < m->indexCount; ++i) v.push_back(m->GetIndex(i));
  m->Unlock();
  return v;
}

// Red, green and blue corners (bytes r, g, b, a in memory), each with its own alpha.
const std::vector<Corner> kBent = {
    {{0, 0, 0}, {0, 0, 1}, 0x110000FFu, {0, 0}},
    {{1, 0, 0}, {1, 0, 0}, 0x2200FF00u, {1, 0}},
    {{0, 1, 0}, {0, 0, 1}, 0x33FF0000u, {0, 1}},
};

TEST(TessellatePN, LevelZeroGivesTheCornersBackInRowOrder) {
  ktMeshBase src, dst;
  FillMesh(&src, kBent, {0, 1, 2, 2, 1, 0});
  ASSERT_TRUE(TessellatePN(&src, &dst, 0, false));
  ASSERT_EQ(dst.vertexCount, 6u);
  const int rowOrder[] = {1, 0, 2, 1, 2, 0};  // i1, i0, i2 of each triangle
  for (uint32_t i = 0; i < 6; ++i) {
    Out o = Read(&dst, i);
    const Corner& c = kBent[size_t(rowOrder[i])];
    EXPECT_EQ(0, memcmp(o.p, c.p, 12)) << i;
    EXPECT_EQ(0, memcmp(o.uv, c.uv, 8)) << i;
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(o.n[k], c.n[k]) << i;
  }
  // Starting each triangle at its second grid vertex restores the source winding: entries 1, 0, 2
  // are i0, i1, i2.
  EXPECT_EQ(Indices(&dst), (std::vector<uint32_t>{1, 0, 2, 4, 3, 5}));
}

TEST(TessellatePN, LevelOneAgainstHandComputedPointsAndNormals) {
  ktMeshBase src, dst;
  FillMesh(&src, kBent, {0, 1, 2, 0, 1, 2});
  ASSERT_TRUE(TessellatePN(&src, &dst, 1, false));
  EXPECT_EQ(dst.vertexCount, 12u);
  EXPECT_EQ(dst.indexCount, 24u);
  EXPECT_EQ(dst.fvf & kMeshIndex32, 0u);
  std::vector<uint32_t> idx = Indices(&dst);
  // Grid rows are 0, then 1 2, then 3 4 5, with i1 at 0, i0 at 3 and i2 at 5.
  EXPECT_EQ(std::vector<uint32_t>(idx.begin(), idx.begin() + 12),
            (std::vector<uint32_t>{1, 0, 2, 3, 1, 4, 4, 1, 2, 4, 2, 5}));
  EXPECT_EQ(idx[12], 7u);  // the second triangle's grid starts at 6
  EXPECT_EQ(idx[13], 6u);

  // Vertex 1 is the middle of edge i0-i1 (u = v = 1/2). By hand: K0 = K1 = P1 (N1 lies along
  // the edge, so the tangent there vanishes), K3 = 0.3333 P1, K6 = P0, so x = (4 + 3 x 0.3333)
  // / 8. Normal: (N1 + 2 Q1 + N0) / 4 with Q1 = N0 + N1 mirrored at the edge, (-1, 0, 1) / sqrt 2,
  // made unit: (1 - sqrt 2, 0, 1 + sqrt 2) / (4 x sqrt 0.375).
  Out mid = Read(&dst, 1);
  // The tolerance is tight enough to tell 0.3333 from 1/3: the exact third would give 0.625
  // instead of 0.6249875.
  EXPECT_NEAR(mid.p[0], (4 + 3 * 0.3333) / 8, 1e-6);
  EXPECT_EQ(mid.p[1], 0.0f);
  EXPECT_EQ(mid.p[2], 0.0f);
  const double r2 = std::sqrt(2.0), len = 4 * std::sqrt(0.375);
  EXPECT_NEAR(mid.n[0], (1 - r2) / len, 1e-6);
  EXPECT_NEAR(mid.n[1], 0, 1e-7);
  EXPECT_NEAR(mid.n[2], (1 + r2) / len, 1e-6);
  // Red and green halves, truncated: (127, 127, 0), with i0's alpha.
  EXPECT_EQ(mid.c[0], 127);
  EXPECT_EQ(mid.c[1], 127);
  EXPECT_EQ(mid.c[2], 0);
  EXPECT_EQ(mid.c[3], 0x11);
  EXPECT_FLOAT_EQ(mid.uv[0], 0.5f);
  EXPECT_FLOAT_EQ(mid.uv[1], 0.0f);

  // With linear normals the same point takes the blend of the corner normals.
  ktMeshBase lin;
  // The blend of (1, 0, 0) and (0, 0, 1) leans to x = 0.7071, while the curved normal above has x
  // = -0.169. The flag must leave positions alone, down to the bit.
  ASSERT_TRUE(TessellatePN(&src, &lin, 1, true));
  Out l = Read(&lin, 1);
  EXPECT_NEAR(l.n[0], std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(l.n[2], std::sqrt(0.5), 1e-6);
  EXPECT_EQ(0, memcmp(l.p, mid.p, 12));
}

TEST(TessellatePN, AFlatTriangleStaysInItsPlane) {
  const float n[3] = {0, 0, 1};
  std::vector<Corner> flat = {{{0, 0, 2}, {0, 0, 1}, 0, {0, 0}},
                              {{3, 0, 2}, {0, 0, 1}, 0, {0, 0}},
                              {{0, 2, 2}, {0, 0, 1}, 0, {0, 0}}};
  ktMeshBase src, dst;
  FillMesh(&src, flat, {0, 1, 2});
  ASSERT_TRUE(TessellatePN(&src, &dst, 3, false));
  ASSERT_EQ(dst.vertexCount, 15u);
  EXPECT_EQ(dst.indexCount, 48u);
  for (uint32_t i = 0; i < dst.vertexCount; ++i) {
    Out o = Read(&dst, i);
    EXPECT_NEAR(o.p[2], 2.0f, 1e-6) << i;
    EXPECT_GE(o.p[0], -1e-6f);
    EXPECT_GE(o.p[1], -1e-6f);
    // The long side runs from (3, 0) to (0, 2), where x / 3 + y / 2 = 1.
    EXPECT_LE(o.p[0] / 3 + o.p[1] / 2, 1 + 1e-5f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(o.n[k], n[k], 1e-6) << i;
  }
}

TEST(TessellatePN, EvalPNPatchIsTheBernsteinPolynomial) {
  srand(5);
  auto r = [] { return float(rand() % 2001 - 1000) / 500.0f; };
  for (int trial = 0; trial < 50; ++trial) {
    float K[30], Q[18];
    for (float& k : K) k = r();
    for (float& q : Q) q = r();
    // v takes a share of what u leaves, so the point stays in the triangle: with u = 0.75, v is at
    // most 0.25.
    float u = float(rand() % 1001) / 1000.0f, v = (1 - u) * float(rand() % 1001) / 1000.0f;
    float w = 1 - u - v;
    float p[3], n[3];
    EvalPNPatch(K, Q, u, v, w, p, n);
    // The order of the weights fixes the order of the control points: K0 goes with v^3, K6 with
    // u^3 and K9 with w^3.
    const double bp[10] = {v * v * v, 3 * u * v * v, 3 * v * v * w, 3 * u * u * v, 6 * u * v * w,
                           3 * v * w * w, u * u * u, 3 * u * u * w, 3 * u * w * w, w * w * w};
    const double bn[6] = {v * v, 2 * u * v, 2 * v * w, u * u, 2 * u * w, w * w};
    double en[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
      double ep = 0;
      for (int i = 0; i < 10; ++i) ep += bp[i] * K[3 * i + c];
      for (int i = 0; i < 6; ++i) en[c] += bn[i] * Q[3 * i + c];
      EXPECT_NEAR(p[c], ep, 1e-5) << trial;
    }
    double len = std::sqrt(en[0] * en[0] + en[1] * en[1] + en[2] * en[2]);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(n[c], en[c] / len, 1e-5) << trial;
  }
}

TEST(TessellatePN, RefusesWhatItCannotDo) {
  ktMeshBase noNormals, dst;
  FillMesh(&noNormals, kBent, {0, 1, 2}, 0x142);
  EXPECT_FALSE(TessellatePN(&noNormals, &dst, 1, false));
  // A refusal leaves the target empty.
  EXPECT_EQ(dst.vertexCount, 0u);
  ktMeshBase src;
  FillMesh(&src, kBent, {0, 1, 2});
  EXPECT_FALSE(TessellatePN(&src, &dst, -1, false));
  // Level 2^20 would need about 2^39 vertices for one triangle, more than a 32-bit index can name.
  EXPECT_FALSE(TessellatePN(&src, &dst, 1 << 20, false));
  EXPECT_EQ(dst.vertexCount, 0u);
}

TEST(TessellatePN, LargeTargetsTakeWideIndices) {
  // 3,200 triangles at level 4: 21 vertices each, 67,200 in all.
  std::vector<int> idx;
  for (int t = 0; t < 3200; ++t) idx.insert(idx.end(), {0, 1, 2});
  ktMeshBase src, dst;
  FillMesh(&src, kBent, idx);
  ASSERT_TRUE(TessellatePN(&src, &dst, 4, false));
  EXPECT_EQ(dst.vertexCount, 67200u);
  EXPECT_TRUE(dst.fvf & kMeshIndex32);
  // An index cut to 16 bits could not exceed 65535, and 67199 would turn into 1663.
  uint32_t most = 0;
  for (uint32_t i : Indices(&dst)) most = i > most ? i : most;
  EXPECT_EQ(most, 67199u);
}

TEST(TessellatePN, TessellateMakesANewMeshOfTheCurrentSubMesh) {
  ktMesh mesh;
  EXPECT_EQ(mesh.Tessellate(1, false), nullptr);
  auto* sub = new ktMeshBase;
  FillMesh(sub, kBent, {0, 1, 2});
  mesh.AddMesh(sub);
  ktMesh* t = mesh.Tessellate(2, false);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->meshes.count, 1);
  EXPECT_EQ(t->current->vertexCount, 10u);
  EXPECT_EQ(t->current->indexCount, 27u);
  // Tessellate returns a new mesh that the caller has to delete.
  delete t;
}

}  // namespace
