/*
 * Builds small hand-made meshes and checks how ktMesh::Optimize and ktMeshInfo weld records, skip
 * bad triangles, link edges and neighbours, merge one vertex into another and group near ones.
 * Records go in two ways: Fill copies them into a locked ktMeshBase, or AddVertices takes the
 * array of V with its stride. Vertices go in before faces, because face corners point at vertex
 * objects. Rejected triangles are checked through the captured log as well as the face count.
 */
#include "render/mesh/ktMeshInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/mesh/ktMesh.h"
#include "render/mesh/ktMeshBase.h"
#include "tests/render/mesh/CopyOnLockMesh.h"
#include "tests/support/LogCapture.h"

namespace {

// Five packed floats, 20 bytes, so a V can be copied whole as one record and passed to AddVertices
// with stride 20.
struct V {
  float x, y, z, u, v;
};

// Format 0x102: position and one texture set (stride 20), 16-bit indices.
void Fill(ktMeshBase* m, const std::vector<V>& vs, const std::vector<uint32_t>& idx,
          uint32_t fvf = 0x102) {
  ASSERT_TRUE(m->Create(fvf, uint32_t(vs.size()), uint32_t(idx.size())));
  m->Lock(nullptr, nullptr);
  for (size_t i = 0; i < vs.size(); ++i) memcpy(m->VertexData(uint32_t(i)), &vs[i], 20);
  for (size_t i = 0; i < idx.size(); ++i) m->SetIndex(uint32_t(i), idx[i]);
  m->Unlock();
}

std::vector<uint32_t> Indices(ktMeshBase* m) {
  std::vector<uint32_t> out;
  m->Lock(nullptr, nullptr);
  for (uint32_t i = 0; i < m->indexCount; ++i) out.push_back(m->GetIndex(i));
  m->Unlock();
  return out;
}

TEST(ktMeshOptimize, ByteIdenticalCopiesMergeAndOthersStay) {
  struct Case {
    const char* name;
    float copyU;
    uint32_t vertices;
    std::vector<uint32_t> indices;
  };
  // Vertex 4 repeats vertex 2 except for its u. With u = 1 the records match and index 4 becomes
  // 2; with 0.5 all five vertices and the index list stay.
  const Case cases[] = {{"identical copy", 1, 4, {0, 1, 2, 0, 2, 3}},
                        {"another UV", 0.5f, 5, {0, 1, 2, 0, 4, 3}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ktMesh mesh;
    auto* sub = new CopyOnLockMesh;  // pointers only good while locked, as on the device
    Fill(sub,
         {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}, {1, 1, 0, c.copyU, 1}},
         {0, 1, 2, 0, 4, 3});
    mesh.AddMesh(sub);
    LogCapture log;
    mesh.Optimize(nullptr);
    EXPECT_EQ(sub->vertexCount, c.vertices);
    EXPECT_EQ(Indices(sub), c.indices);
    EXPECT_EQ(sub->fvf, 0x102u);
    EXPECT_EQ(log.Count("ktMeshInfo.Optimize Error!"), 0);
    sub->Lock(nullptr, nullptr);
    V last;
    // Record 3 is (0, 1, 0) in both cases: dropping record 4 must not shift those before it.
    memcpy(&last, sub->VertexData(3), 20);
    sub->Unlock();
    EXPECT_EQ(last.y, 1.0f);
    EXPECT_EQ(last.x, 0.0f);
  }
}

TEST(ktMeshInfo, BadTrianglesAreSkippedAndNamed) {
  ktMeshBase mesh;
  std::vector<V> six(6, V{0, 0, 0, 0, 0});
  for (int i = 0; i < 6; ++i) six[size_t(i)].x = float(i);
  // Triangle 0 is good, triangle 1 repeats corner 3, and triangle 2 names vertex 65535 of six. The
  // log lines carry these triangle numbers.
  Fill(&mesh, six, {0, 1, 2, 3, 3, 5, 0, 1, 0xFFFF}, 0x102);
  LogCapture log;
  ktMeshInfo info;
  info.CreateMeshInfo(&mesh, 0);
  EXPECT_EQ(info.faces.count, 1);
  EXPECT_EQ(log.Count("ktMeshInfo.AddFace(1) Face not Valid!"), 1);
  EXPECT_EQ(log.Count("ktMeshInfo.AddFace(2) Face not Valid!"), 1);
  // The raw index list keeps all nine entries, so skipped triangles still hold their places in it.
  ASSERT_EQ(info.indices.count, 9);
  EXPECT_EQ(info.indices[3], 3);
  EXPECT_EQ(info.indices[5], 5);

  // 32-bit indices at 2^31 and above name no vertex.
  ktMeshInfo wide;
  wide.AddVertices(six.data(), 6, 20);
  // Read as a signed int, 0x80000000 is negative and would pass a check against the upper limit
  // alone.
  uint32_t big[] = {0, 1, 0x80000000u, 0, 1, 2};
  wide.AddFaces(big, 6, 4);
  EXPECT_EQ(wide.faces.count, 1);
  EXPECT_EQ(log.Count("ktMeshInfo.AddFace(0) Face not Valid!"), 1);

  // Two indices make no triangle and no log line; an odd index size adds nothing.
  log.Clear();
  ktMeshInfo two;
  two.AddVertices(six.data(), 6, 20);
  two.AddFaces(big, 2, 4);
  two.AddFaces(big, 6, 3);
  EXPECT_EQ(two.faces.count, 0);
  EXPECT_EQ(log.Texts(), "");
}

TEST(ktMeshInfo, EdgesKnowTheirFacesAndBorders) {
  ktMeshInfo info;
  info.flags = kMeshInfoEdges;
  std::vector<V> quad = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 1, 0, 0, 0}};
  info.AddVertices(quad.data(), 4, 20);
  uint16_t idx[] = {0, 1, 2, 0, 2, 3};
  info.AddFaces(idx, 6, 2);
  // Two triangles have six sides and share 0-2, which leaves five edges.
  ASSERT_EQ(info.edges.count, 5);
  for (int i = 0; i < info.edges.count; ++i) {
    ktMIEdge* e = info.edges[i];
    bool diagonal = e->Matches(info.vertices[0], info.vertices[2]);
    EXPECT_EQ(e->border, diagonal ? 0 : 1);
    EXPECT_EQ(e->faces[1] != nullptr, diagonal);
    EXPECT_LT(e->ends[0]->index, e->ends[1]->index);
  }
  EXPECT_EQ(info.vertices[0]->edges.count, 3);
  EXPECT_FLOAT_EQ(info.faces[0]->edges[1]->length, std::sqrt(2.0f));
  // Neighbours in corner order: corner 1 adds 0, then 2.
  EXPECT_EQ(info.vertices[1]->neighbours[0], info.vertices[0]);
  EXPECT_EQ(info.vertices[1]->neighbours[1], info.vertices[2]);
}

TEST(ktMeshInfo, MergeVertexRemovesEveryFaceAlreadyHoldingTheTarget) {
  ktMeshInfo info;
  std::vector<V> five(5, V{0, 0, 0, 0, 0});
  for (int i = 0; i < 5; ++i) five[size_t(i)].y = float(i * i);
  info.AddVertices(five.data(), 5, 20);
  // v = 0 and into = 1 share two faces; a third face of v moves onto 1.
  uint16_t idx[] = {0, 1, 2, 0, 3, 1, 0, 3, 4};
  info.AddFaces(idx, 9, 2);
  ktMIVertex* v = info.vertices[0];
  ktMIVertex* into = info.vertices[1];
  // Faces (0, 1, 2) and (0, 3, 1) would hold vertex 1 twice, so both go; (0, 3, 4) becomes (1, 3,
  // 4), which makes 1 a neighbour of 4.
  info.MergeVertex(v, into);
  EXPECT_TRUE(info.faces[0]->removed);
  EXPECT_TRUE(info.faces[1]->removed);
  EXPECT_FALSE(info.faces[2]->removed);
  EXPECT_EQ(info.faces[2]->corners[0], into);
  EXPECT_TRUE(v->removed);
  for (int i = 1; i < 5; ++i) EXPECT_LT(info.vertices[i]->neighbours.Find(v), 0) << i;
  EXPECT_GE(info.vertices[4]->neighbours.Find(into), 0);
}

TEST(ktMeshInfo, NearVerticesPairUpWithinTheDistance) {
  ktMeshInfo info;
  std::vector<V> pts = {{0, 0, 0, 0, 0}, {0.5f, 0, 0, 0, 0}, {3, 0, 0, 0, 0}, {0, 0, 0, 1, 1}};
  info.AddVertices(pts.data(), 4, 20);
  info.FindNearVertices(0.5f);
  // Vertex 1 lies exactly 0.5 away and still counts; vertex 3 is at distance 0.
  EXPECT_EQ(info.vertices[0]->nearVertices.count, 2);
  EXPECT_EQ(info.vertices[2]->nearVertices.count, 0);
  EXPECT_FALSE(info.vertices[0]->IsEqual(info.vertices[3]));  // same place, other record
  kt::List<ktMIVertex*> unique;
  info.GetUniqueVertices(&unique);
  // Vertices 0, 1 and 3 count as one place, vertex 2 as the other.
  EXPECT_EQ(unique.count, 2);
}

}  // namespace
