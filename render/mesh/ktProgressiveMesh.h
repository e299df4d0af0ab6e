// ktProgressiveMesh: level of detail by repeated edge collapse. Vertices are removed one at a
// time, each time the one whose collapse onto a neighbour costs least by a quadric error
// (planes of the surrounding triangles weighted by size, plus planes holding open borders in
// place), weighted by its distance from the centroid and heavily by the open edges it touches.
// The result is a permutation (the first vertex collapsed gets n - 1, the last 0) and a collapse
// map (the vertex each one merged into); GetLOD follows the map to give the index list of any
// vertex budget.
//
// Edges are found through a hash map on the unordered pair and the list of pending collapses is
// an ordered set on (cost rounded to f32, insertion number), so building stays near n log n; the
// order is the one a sorted linked list with "insert after equal costs" would give. Main thread
// only.
#pragma once

#include <cstdint>
#include <set>
#include <unordered_map>

#include "core/KTSTR.h"
#include "core/ktList.h"
#include "core/ktMath.h"

// A symmetric plane quadric {a², ab, ac, 2ad, b², bc, 2bd, c², 2cd, d²}: the d terms carry the
// factor 2, the cross terms do not.
struct ktMxQuadric3 {
  double a2 = 0, ab = 0, ac = 0, ad2 = 0, b2 = 0, bc = 0, bd2 = 0, c2 = 0, cd2 = 0, d2 = 0;

  ktMxQuadric3() = default;
  ktMxQuadric3(double a, double b, double c, double d);
  // (ax + by + cz + d)² for a plane, summed in the order the terms are listed above.
  double Evaluate(const KTVEC3& p) const;
  void Add(const ktMxQuadric3& other);
  void Scale(float factor);
};

struct ktMRMTriangle;
struct ktMRMEdge;

struct ktMRMVertex {
  struct Node {
    float cost;
    uint64_t order;
    ktMRMVertex* vertex;
    bool operator<(const Node& o) const {
      return cost < o.cost || (cost == o.cost && order < o.order);
    }
  };

  KTVEC3 position;
  ktMxQuadric3 quadric;
  int index = 0;  // in the source; -2 once removed
  kt::List<ktMRMVertex*> neighbours;
  kt::List<ktMRMTriangle*> faces;
  kt::List<ktMRMEdge*> edges;
  float cost = 0;
  bool queued = false;  // has a node in the min list
  std::set<Node>::iterator node;
  ktMRMVertex* target = nullptr;
};

struct ktMRMTriangle {
  ktMRMVertex* corners[3] = {};
  KTVEC3 normal;
  ktMRMEdge* edges[3] = {};  // corners 0-1, 1-2, 2-0
  float weight = 0;
  int index = 0;
  bool HasCorner(const ktMRMVertex* v) const {
    return corners[0] == v || corners[1] == v || corners[2] == v;
  }
  void ComputeNormal();
};

struct ktMRMEdge {
  ktMRMVertex* ends[2] = {};  // lower index first
  ktMRMTriangle* faces[2] = {};
  uint8_t border = 1;
};

typedef void (*ktProgressCallback)(const char* name, int percent);

class ktProgressiveMesh {
 public:
  kt::List<int> indices;      // the source indices as added
  kt::List<int> map;          // per vertex: the vertex it collapsed into
  kt::List<int> permutation;  // per vertex: its rank, n - 1 for the first collapsed
  kt::List<int> order;        // order[rank] = vertex
  kt::List<ktMRMVertex*> vertices;  // owned; removed vertices stay until Clear (index -2)
  kt::List<ktMRMTriangle*> triangles;
  kt::List<ktMRMEdge*> edges;
  KTVEC3 centroid;
  KTSTR name;
  ktProgressCallback progress = nullptr;

  ktProgressiveMesh() = default;
  ktProgressiveMesh(const ktProgressiveMesh&) = delete;
  ktProgressiveMesh& operator=(const ktProgressiveMesh&) = delete;
  ~ktProgressiveMesh();

  // Deletes every vertex, triangle and edge and empties the min list.
  void Clear();
  // One vertex per record of `stride` bytes at the first three floats; the centroid is their
  // mean.
  void AddVertices(const float* data, int count, int stride);
  // 32-bit indices for indexSize 4, 16-bit otherwise. A triangle naming a vertex that does not
  // exist (compared unsigned) is skipped with "AddFace Error!".
  void AddFaces(const void* data, int count, int indexSize);
  // Nothing when two corners are the same vertex.
  void AddFace(ktMRMVertex* a, ktMRMVertex* b, ktMRMVertex* c);
  ktMRMEdge* FindOrAddEdge(ktMRMVertex* a, ktMRMVertex* b);
  // Collapses every vertex, filling map, permutation and order.
  void ComputeProgress();
  // The index list keeping the n vertices collapsed last, written to out (room for as many
  // indices as were added); returns the number written.
  int GetLOD(int* out, int n);

  // Exposed for tests: the cost of collapsing u onto v, and of u's best collapse.
  float ComputeEdgeCollapseCost(ktMRMVertex* u, ktMRMVertex* v);
  float ComputeEdgeCostAtVertex(ktMRMVertex* u);

 private:
  void PrepareDiscontinuities();
  void Queue(ktMRMVertex* v);
  void Unqueue(ktMRMVertex* v);
  void Collapse(ktMRMVertex* u, ktMRMVertex* v);
  void AddFacesOf(const uint8_t* data, int count, int indexSize);

  std::set<ktMRMVertex::Node> minList;
  uint64_t insertions = 0;
  std::unordered_map<uint64_t, ktMRMEdge*> edgeMap;
  int present = 0;  // vertices not yet collapsed
};
