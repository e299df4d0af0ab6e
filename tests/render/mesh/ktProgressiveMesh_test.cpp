#include "render/mesh/ktProgressiveMesh.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "tests/render/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"

namespace {

struct Built {
  ktProgressiveMesh pm;
  int vertices = 0;
  std::vector<int> Level(int n) {
    std::vector<int> out(size_t(pm.indices.count) + 3);
    out.resize(size_t(pm.GetLOD(out.data(), n)));
    return out;
  }
  std::vector<int> Vec(const kt::List<int>& l) { return std::vector<int>(l.data, l.data + l.count); }
};

void Build(Built& b, const TestMesh& m) {
  b.vertices = m.VertexCount();
  b.pm.AddVertices(m.positions.data(), m.VertexCount(), 12);
  b.pm.AddFaces(m.indices.data(), int(m.indices.size()), 4);
  b.pm.ComputeProgress();
}

TestMesh Make(std::vector<float> p, std::vector<uint32_t> f) {
  TestMesh m;
  m.positions = std::move(p);
  m.indices = std::move(f);
  return m;
}

// The vertex collapsed k-th (0 = first).
std::vector<int> CollapseOrder(Built& b) {
  std::vector<int> o(size_t(b.vertices));
  for (int v = 0; v < b.vertices; ++v) o[size_t(b.vertices - 1 - b.pm.permutation[v])] = v;
  return o;
}

TEST(ProgressiveMesh, KnownOrdersOfSmallMeshes) {
  struct Case {
    const char* name;
    TestMesh mesh;
    std::vector<int> order, map;
    std::vector<std::pair<int, int>> levels;  // budget -> index count
  };
  std::vector<Case> cases = {
      {"triangle", Make({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}), {0, 1, 2}, {1, 2, 2},
       {{3, 3}, {2, 0}, {0, 0}}},
      // Every collapse ties: each vertex takes its first neighbour, which follows corner order.
      {"triangle, corners swapped", Make({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 2, 1}), {0, 2, 1},
       {2, 1, 1}, {{3, 3}}},
      {"square", Make({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}), {0, 2, 1, 3},
       {1, 3, 3, 3}, {{4, 6}, {3, 3}, {2, 0}}},
      {"strip",
       Make({0, 0, -2, 0, 1, 1, 1, 0, -2, 1, 1, -1, 2, 0, 1, 2, 1, 1},
            {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5}),
       {5, 3, 2, 0, 4, 1}, {1, 1, 0, 2, 1, 3}, {{6, 12}, {2, 0}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Built b;
    Build(b, c.mesh);
    EXPECT_EQ(CollapseOrder(b), c.order);
    EXPECT_EQ(b.Vec(b.pm.map), c.map);
    for (auto& l : c.levels) EXPECT_EQ(int(b.Level(l.first).size()), l.second) << l.first;
  }
}

TEST(ProgressiveMesh, TriangleCostsCarryTheBorderFactor) {
  Built b;
  Build(b, Make({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
  EXPECT_EQ(b.Vec(b.pm.permutation), (std::vector<int>{2, 1, 0}));
  // Every edge is open: two border edges per corner, factor 1 + 2 x 10000.
  Built f;
  f.pm.AddVertices(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}.data(), 3, 12);
  uint32_t tri[3] = {0, 1, 2};
  f.pm.AddFaces(tri, 3, 4);
  ktMRMVertex* u = f.pm.vertices[0];
  float raw = f.pm.ComputeEdgeCollapseCost(u, f.pm.vertices[1]);
  float dist = std::sqrt(2.0f) / 3;
  EXPECT_FLOAT_EQ(f.pm.ComputeEdgeCostAtVertex(u), float(double(raw) * (dist + 1.0) * 20001));
}

TEST(ProgressiveMesh, TetrahedronHasNoBordersAndCollapsesOntoTheFirstTiedNeighbour) {
  Built b;
  Build(b, Make({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}));
  for (int i = 0; i < b.pm.edges.count; ++i) EXPECT_EQ(b.pm.edges[i]->border, 0);
  EXPECT_EQ(CollapseOrder(b)[0], 0);
  EXPECT_EQ(b.pm.map[0], 2);
  EXPECT_EQ(b.Level(4).size(), 12u);
  EXPECT_EQ(b.Level(3).size(), 6u);
  EXPECT_EQ(b.Level(2).size(), 0u);
}

TEST(ProgressiveMesh, FanAvoidsCollapsesThatFoldAFace) {
  Built b;
  Build(b, Make({0, 0, 0, -1, 0, 0, 2, -3, 0, 2, 1, 0, -3, -1, 0}, {0, 1, 2, 0, 2, 3, 0, 3, 4}));
  EXPECT_EQ(CollapseOrder(b)[0], 0);
  EXPECT_EQ(b.pm.map[0], 3);
  // Onto 1 or 4 (raw quadric near 1) a far face would turn over; onto 3 it costs about 2.
  ktProgressiveMesh fresh;
  fresh.AddVertices(std::vector<float>{0, 0, 0, -1, 0, 0, 2, -3, 0, 2, 1, 0, -3, -1, 0}.data(),
                    5, 12);
  uint32_t faces[] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
  fresh.AddFaces(faces, 9, 4);
  ktMRMVertex* u = fresh.vertices[0];
  EXPECT_EQ(fresh.ComputeEdgeCollapseCost(u, fresh.vertices[1]), 1000000.0f);
  EXPECT_EQ(fresh.ComputeEdgeCollapseCost(u, fresh.vertices[4]), 1000000.0f);
  EXPECT_LT(fresh.ComputeEdgeCollapseCost(u, fresh.vertices[3]), 1000000.0f);
}

TEST(ProgressiveMesh, AFaceWithOneCornerAwayCostsThePlainQuadric) {
  // Vertex 1 sits on vertex 0: face (0, 1, 2) has a single corner away from 0, so it gives no
  // edge to fold over and the cost is the quadric alone.
  ktProgressiveMesh pm;
  std::vector<float> p = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  pm.AddVertices(p.data(), 5, 12);
  uint32_t faces[] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
  pm.AddFaces(faces, 9, 4);
  ktMRMVertex* u = pm.vertices[0];
  ktMRMVertex* v = pm.vertices[3];
  ktMxQuadric3 q = u->quadric;
  q.Add(v->quadric);
  EXPECT_EQ(pm.ComputeEdgeCollapseCost(u, v), float(q.Evaluate(v->position)));
}

TEST(ProgressiveMesh, BadFacesAreSkippedAndLogged) {
  LogCapture log;
  ktProgressiveMesh pm;
  std::vector<float> p = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  pm.AddVertices(p.data(), 3, 12);
  uint32_t faces[] = {0, 1, 0x80000000u, 0, 1, 1, 0, 1, 2, 0, 1, 3};
  pm.AddFaces(faces, 12, 4);
  EXPECT_EQ(pm.triangles.count, 1);
  EXPECT_EQ(log.Count("AddFace Error!"), 2);
  EXPECT_EQ(pm.indices.count, 12);
  pm.ComputeProgress();
  std::vector<int> out(12);
  EXPECT_EQ(pm.GetLOD(out.data(), 3), 3);  // the bad triangles stay out at every level
  // 16-bit indices read the same way.
  ktProgressiveMesh small;
  small.AddVertices(p.data(), 3, 12);
  uint16_t s[] = {2, 1, 0, 7, 1, 0};
  small.AddFaces(s, 6, 2);
  EXPECT_EQ(small.triangles.count, 1);
  EXPECT_EQ(small.triangles[0]->corners[0]->index, 2);
}

// Directed edges of a triangle list; a manifold, consistently wound level uses each at most
// once.
bool Manifold(const std::vector<int>& idx) {
  std::set<std::pair<int, int>> seen;
  for (size_t t = 0; t + 2 < idx.size(); t += 3)
    for (int j = 0; j < 3; ++j)
      if (!seen.insert({idx[t + j], idx[t + (j + 1) % 3]}).second) return false;
  return true;
}

// Vertices on an open edge (one without its reverse).
std::set<int> BorderVertices(const std::vector<int>& idx) {
  std::set<std::pair<int, int>> edges;
  for (size_t t = 0; t + 2 < idx.size(); t += 3)
    for (int j = 0; j < 3; ++j) edges.insert({idx[t + j], idx[t + (j + 1) % 3]});
  std::set<int> out;
  for (auto& e : edges)
    if (!edges.count({e.second, e.first})) out.insert(e.first), out.insert(e.second);
  return out;
}

// Sum over the source vertices of their own face quadrics at the position of the vertex that
// stands for them at the level: how far the level has moved the surface.
double LevelError(Built& b, const TestMesh& m, const std::vector<ktMxQuadric3>& own, int n) {
  double sum = 0;
  for (int v = 0; v < b.vertices; ++v) {
    int x = v, steps = 0;
    while (b.pm.permutation[x] >= n && steps++ <= b.vertices) x = b.pm.map[x];
    KTVEC3 p(m.positions[size_t(3 * x)], m.positions[size_t(3 * x + 1)],
             m.positions[size_t(3 * x + 2)]);
    sum += own[size_t(v)].Evaluate(p);
  }
  return sum;
}

TEST(ProgressiveMesh, EveryLevelOfATableOfMeshes) {
  TestMesh degenerate = HeightField(6, 6, 7);
  degenerate.Face(0, 0, 1);                 // repeated corner
  degenerate.Face(0, 1, 2);                 // zero area: three points on the first row
  degenerate.Face(3, 4, 999);               // a vertex that does not exist
  degenerate.positions[3 * 10] = degenerate.positions[3 * 11];  // two vertices on one spot
  degenerate.positions[3 * 10 + 1] = degenerate.positions[3 * 11 + 1];
  degenerate.positions[3 * 10 + 2] = degenerate.positions[3 * 11 + 2];
  struct Case {
    const char* name;
    TestMesh mesh;
    bool closed;
  };
  std::vector<Case> cases = {{"grid", HeightField(8, 8, 1), false},
                             {"sphere", Sphere(6, 10), true},
                             {"hole", HeightField(8, 8, 2, {27, 28, 35, 36}), false},
                             {"degenerate", degenerate, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Built b;
    Build(b, c.mesh);
    const int V = b.vertices;
    // Each source vertex's own face quadric, from a second build without collapses.
    ktProgressiveMesh plain;
    plain.AddVertices(c.mesh.positions.data(), V, 12);
    plain.AddFaces(c.mesh.indices.data(), int(c.mesh.indices.size()), 4);
    std::vector<ktMxQuadric3> own;
    for (int v = 0; v < V; ++v) own.push_back(plain.vertices[v]->quadric);

    std::vector<int> source;
    for (size_t t = 0; t + 2 < c.mesh.indices.size(); t += 3) {
      uint32_t a = c.mesh.indices[t], bb = c.mesh.indices[t + 1], cc = c.mesh.indices[t + 2];
      if (a < uint32_t(V) && bb < uint32_t(V) && cc < uint32_t(V) && a != bb && bb != cc &&
          a != cc)
        source.insert(source.end(), {int(a), int(bb), int(cc)});
    }
    EXPECT_EQ(b.Level(V), source);
    EXPECT_TRUE(b.Level(0).empty());
    std::set<int> sourceBorder = BorderVertices(source);
    EXPECT_EQ(sourceBorder.empty(), c.closed);

    size_t faces = source.size();
    double error = 0;
    for (int n = V; n >= 0; --n) {
      std::vector<int> level = b.Level(n);
      for (int i : level) ASSERT_LT(b.pm.permutation[i], n) << "level " << n;
      EXPECT_LE(level.size(), faces) << "level " << n;
      faces = level.size();
      if (c.mesh.indices.size() == source.size()) {
        EXPECT_TRUE(Manifold(level)) << "level " << n;
      }
      // The outline stays where it was: a level's open edges run between source border
      // vertices, and a closed mesh stays closed.
      for (int v : BorderVertices(level)) EXPECT_TRUE(sourceBorder.count(v)) << "level " << n;
    }
    // The error the levels leave grows as the budget shrinks (checked in eighths: single steps
    // may trade a little error between neighbouring regions).
    EXPECT_LT(LevelError(b, c.mesh, own, V), 1e-9);
    for (int k = 7; k >= 1; --k) {
      double e = LevelError(b, c.mesh, own, V * k / 8);
      EXPECT_GE(e, error) << "budget " << k << "/8";
      error = e;
    }
    EXPECT_GT(error, 0.1);
    // Going back up and down again gives the very same faces.
    for (int n : {V / 2, V, V / 4, V / 2}) {
      std::vector<int> again = b.Level(n);
      EXPECT_EQ(again, b.Level(n));
    }
  }
}

TEST(ProgressiveMesh, LongCollapseChainsStayInsideTheBudget) {
  // Seeded height fields of several sizes: every index of every level is inside its budget.
  for (unsigned seed : {3u, 4u, 5u}) {
    Built b;
    Build(b, HeightField(5 + int(seed), 4, seed));
    for (int n = 0; n <= b.vertices; ++n)
      for (int i : b.Level(n)) ASSERT_LT(b.pm.permutation[i], n) << seed << " " << n;
  }
}

TEST(ProgressiveMesh, LogsItsStagesAndReportsProgress) {
  LogCapture log;
  static std::vector<int> seen;
  seen.clear();
  Built b;
  b.pm.name = "grid";
  b.pm.progress = [](const char* name, int percent) {
    EXPECT_STREQ(name, "grid");
    seen.push_back(percent);
  };
  Build(b, HeightField(2, 2, 1));
  EXPECT_EQ(seen, (std::vector<int>{8, 20, 33, 45, 58, 70, 83, 95}));
  EXPECT_EQ(log.Texts(),
            "ktProgressMesh.CheckWeldVertex()\nktProgressMesh.PrepareDiscontinuities()\n"
            "ktProgressMesh.ComputeAllEdgeCollapseCosts()\nktProgressMesh.minList.AddGreat()\n"
            "ktProgressMesh.Collapse()\n");
}

}  // namespace
