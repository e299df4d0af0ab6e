/*
 * Works out an order in which a mesh's vertices can be collapsed one by one, then reads off index
 * lists for any vertex budget. AddVertices, AddFaces, ComputeProgress and GetLOD are meant to run
 * in that order. Loading gathers in each vertex a quadric, a sum of weighted squared distances to
 * planes, that prices its removal; ComputeProgress keeps taking the cheapest vertex from a sorted
 * queue and collapses it into its target. GetLOD needs just indices, permutation and map, so it
 * can be called repeatedly with different budgets.
 */
#include "render/mesh/ktProgressiveMesh.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/ktLog.h"

namespace {

struct D3 {
  double x, y, z;
};
D3 D(const KTVEC3& v) { return {v.x, v.y, v.z}; }
D3 Sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 Cross(D3 a, D3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(D3 a) { return std::sqrt(Dot(a, a)); }
// Unit length when the length is above 0, stored as floats.
KTVEC3 Unit(D3 a) {
  KTVEC3 v(float(a.x), float(a.y), float(a.z));
  return v.Normalize();
}
// The plane quadric of (n, d) scaled by factor.
ktMxQuadric3 PlaneQuadric(const KTVEC3& n, float d, float factor) {
  ktMxQuadric3 q(n.x, n.y, n.z, d);
  q.Scale(factor);
  return q;
}
// Both directions give one key: (5, 2) and (2, 5) become 2 in the high half and 5 in the low. It
// needs the original indices, so it must not be used on vertices that Collapse has flagged.
uint64_t EdgeKey(const ktMRMVertex* a, const ktMRMVertex* b) {
  uint32_t lo = uint32_t(a->index), hi = uint32_t(b->index);
  if (lo > hi) std::swap(lo, hi);
  return uint64_t(lo) << 32 | hi;
}
// A high price, not a ban: a collapse that folds a face can still be chosen when nothing cheaper
// is left.
const float kFoldCost = 1000000.0f;
const float kBorderFactor = 10000.0f;

}  // namespace

// The products with d are stored already doubled, the mixed ones ab, ac and bc are not, and
// Evaluate doubles just those three. For the plane z = 2, (0, 0, 1, -2), this gives c2 = 1, cd2 =
// -4, d2 = 4; at z = 5 the value is 25 - 20 + 4 = 9, the squared distance.
ktMxQuadric3::ktMxQuadric3(double a, double b, double c, double d)
    : a2(a * a), ab(a * b), ac(a * c), ad2(2 * a * d), b2(b * b), bc(b * c), bd2(2 * b * d),
      c2(c * c), cd2(2 * c * d), d2(d * d) {}

double ktMxQuadric3::Evaluate(const KTVEC3& p) const {
  double x = p.x, y = p.y, z = p.z;
  return x * x * a2 + y * y * b2 + z * z * c2 + 2 * x * y * ab + 2 * x * z * ac +
         2 * y * z * bc + x * ad2 + y * bd2 + z * cd2 + d2;
}

void ktMxQuadric3::Add(const ktMxQuadric3& o) {
  a2 += o.a2, ab += o.ab, ac += o.ac, ad2 += o.ad2, b2 += o.b2;
  bc += o.bc, bd2 += o.bd2, c2 += o.c2, cd2 += o.cd2, d2 += o.d2;
}

void ktMxQuadric3::Scale(float f) {
  a2 *= f, ab *= f, ac *= f, ad2 *= f, b2 *= f;
  bc *= f, bd2 *= f, c2 *= f, cd2 *= f, d2 *= f;
}

void ktMRMTriangle::ComputeNormal() {
  D3 c0 = D(corners[0]->position), c1 = D(corners[1]->position), c2 = D(corners[2]->position);
  normal = Unit(Cross(Sub(c1, c0), Sub(c2, c1)));
}

ktProgressiveMesh::~ktProgressiveMesh() { Clear(); }

void ktProgressiveMesh::Clear() {
  // The queue and the edge map hold pointers into the lists below, so they are emptied before the
  // objects go.
  minList.clear();
  edgeMap.clear();
  vertices.DeleteAll();
  triangles.DeleteAll();
  edges.DeleteAll();
  present = 0;
}

void ktProgressiveMesh::AddVertices(const float* data, int count, int stride) {
  double sx = 0, sy = 0, sz = 0;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  for (int i = 0; i < count; ++i) {
    float p[3];
    memcpy(p, bytes + size_t(i) * size_t(stride), sizeof p);
    auto* v = new ktMRMVertex;
    v->position = KTVEC3(p[0], p[1], p[2]);
    v->index = vertices.count;
    vertices.Add(v);
    sx += p[0], sy += p[1], sz += p[2];
  }
  // Written as a float sum divided by the count; a zero count leaves the centroid at 0.
  if (count > 0) centroid = KTVEC3(float(sx / count), float(sy / count), float(sz / count));
  present = vertices.count;
}

void ktProgressiveMesh::AddFaces(const void* data, int count, int indexSize) {
  indices.SetSize(count);
  if (count < 3) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const char* text = name.text ? name.text : "";
  for (int k = 0; 3 * int64_t(k) + 2 < count; ++k) {
    if (progress) progress(text, int((200 + 300 * int64_t(k)) / count));
    uint32_t c[3];
    for (int j = 0; j < 3; ++j) {
      size_t at = size_t(3 * k + j);
      if (indexSize == 4) {
        memcpy(&c[j], bytes + at * 4, 4);
      } else {
        uint16_t s;
        memcpy(&s, bytes + at * 2, 2);
        c[j] = s;
      }
      // Stored even when the triangle is refused below, which is why GetLOD checks the range of
      // each index again.
      indices[3 * k + j] = int(c[j]);
    }
    // Unsigned, so indices at 2^31 and above cannot pass as negative ones.
    uint32_t n = uint32_t(vertices.count);
    if (c[0] < n && c[1] < n && c[2] < n)
      AddFace(vertices[int(c[0])], vertices[int(c[1])], vertices[int(c[2])]);
    else
      Log(0xFF00, "AddFace Error!");
  }
}

void ktProgressiveMesh::AddFace(ktMRMVertex* a, ktMRMVertex* b, ktMRMVertex* c) {
  if (a == b || b == c || a == c) return;
  auto* t = new ktMRMTriangle;
  t->corners[0] = a, t->corners[1] = b, t->corners[2] = c;
  t->index = triangles.count;
  t->ComputeNormal();
  D3 c0 = D(a->position), c1 = D(b->position), c2 = D(c->position);
  D3 e01 = Sub(c1, c0);
  // This equals the triangle's area times the length of its first side. For (0,0,0), (2,0,0),
  // (0,3,0) it is |-6| * 2 * 0.5 = 6, with an area of 3.
  t->weight = float(std::fabs(Dot(Sub(c2, c0), Cross(e01, D(t->normal)))) * Length(e01) * 0.5);
  ktMxQuadric3 q = PlaneQuadric(t->normal, float(-Dot(D(t->normal), c1)), t->weight);
  triangles.Add(t);
  for (int i = 0; i < 3; ++i) {
    ktMRMVertex* v = t->corners[i];
    v->quadric.Add(q);
    v->faces.AddUnique(t);
    // The other two corners in corner order: ties between equal costs depend on it.
    for (int j = 0; j < 3; ++j)
      if (j != i) v->neighbours.AddUnique(t->corners[j]);
  }
  ktMRMVertex* ends[3][2] = {{a, b}, {b, c}, {c, a}};
  for (int i = 0; i < 3; ++i) {
    ktMRMEdge* e = FindOrAddEdge(ends[i][0], ends[i][1]);
    t->edges[i] = e;
    // border stays as created while one face uses the edge; a second face clears it.
    // ComputeEdgeCostAtVertex counts these marks.
    if (!e->faces[0]) {
      e->faces[0] = t;
    } else {
      if (!e->faces[1]) e->faces[1] = t;
      e->border = 0;
    }
  }
}

ktMRMEdge* ktProgressiveMesh::FindOrAddEdge(ktMRMVertex* a, ktMRMVertex* b) {
  uint64_t key = EdgeKey(a, b);
  auto found = edgeMap.find(key);
  if (found != edgeMap.end()) return found->second;
  auto* e = new ktMRMEdge;
  bool aFirst = a->index <= b->index;
  e->ends[0] = aFirst ? a : b;
  e->ends[1] = aFirst ? b : a;
  a->edges.AddUnique(e);
  b->edges.AddUnique(e);
  edges.Add(e);
  edgeMap.emplace(key, e);
  return e;
}

// For a side that fewer than two faces share, adds to both ends a plane through the side at right
// angles to the face, so that leaving the outline costs something. The weight is the squared side
// length: 9 for a side of 3. It reads the complete face lists and changes the quadrics, so it has
// to run after loading and before pricing.
void ktProgressiveMesh::PrepareDiscontinuities() {
  for (int i = 0; i < triangles.count; ++i) {
    ktMRMTriangle* t = triangles[i];
    static const int pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (auto& p : pairs) {
      ktMRMVertex* first = t->corners[p[0]];
      ktMRMVertex* second = t->corners[p[1]];
      int sharing = 0;
      for (int f = 0; f < first->faces.count && sharing < 2; ++f)
        sharing += first->faces[f]->HasCorner(second);
      if (sharing >= 2) continue;
      D3 e = Sub(D(second->position), D(first->position));
      KTVEC3 m = Unit(Cross(D(t->normal), e));
      ktMxQuadric3 q = PlaneQuadric(m, float(-Dot(D(m), D(second->position))), float(Dot(e, e)));
      first->quadric.Add(q);
      second->quadric.Add(q);
    }
  }
}

float ktProgressiveMesh::ComputeEdgeCollapseCost(ktMRMVertex* u, ktMRMVertex* v) {
  ktMxQuadric3 q = u->quadric;
  q.Add(v->quadric);
  // Evaluated at v because a collapse moves u exactly onto v; no new position is sought.
  float cost = float(q.Evaluate(v->position));
  D3 pu = D(u->position), pv = D(v->position);
  for (int i = 0; i < u->faces.count; ++i) {
    ktMRMTriangle* f = u->faces[i];
    if (f->HasCorner(v)) continue;
    D3 ab[2];
    int found = 0;
    for (int c = 0; c < 3 && found < 2; ++c) {
      const KTVEC3& p = f->corners[c]->position;
      if (p.x != u->position.x || p.y != u->position.y || p.z != u->position.z) ab[found++] = D(p);
    }
    // A face with one corner away from u has no edge to fold over.
    if (found < 2) continue;
    // m and d describe the plane that stands on the side opposite u, at right angles to the face.
    // If u and v lie on different sides of it, the face would turn over: with that side on x = 0,
    // u at x = 2 and v at x = -1, the product is negative. A v exactly on the plane does not count
    // as a fold.
    D3 m = Cross(Sub(ab[1], ab[0]), D(f->normal));
    double d = -Dot(m, ab[0]);
    if ((Dot(m, pu) + d) * (Dot(m, pv) + d) < 0) return kFoldCost;
  }
  return cost;
}

float ktProgressiveMesh::ComputeEdgeCostAtVertex(ktMRMVertex* u) {
  u->target = nullptr;
  if (u->neighbours.count == 0) {
    // Negative, so a vertex without neighbours sorts ahead of those priced at 0 or more. Its
    // target stays null.
    u->cost = -0.01f;
    return u->cost;
  }
  u->cost = FLT_MAX;
  double dist = Length(Sub(D(centroid), D(u->position)));
  int borders = 0;
  for (int i = 0; i < u->edges.count; ++i) borders += u->edges[i]->border == 1;
  // Distance from the centroid and border edges raise the price: two border edges multiply it by
  // 20001. The + 1 on the distance keeps a vertex at the centroid from being free.
  float factor = 1 + float(borders) * kBorderFactor;
  for (int i = 0; i < u->neighbours.count; ++i) {
    ktMRMVertex* n = u->neighbours[i];
    float c = float(double(ComputeEdgeCollapseCost(u, n)) * (dist + 1) * factor);
    // Strictly less, so the first of equally cheap neighbours wins.
    if (c < u->cost) {
      u->cost = c;
      u->target = n;
    }
  }
  return u->cost;
}

// The entry holds a copy of the cost, so a vertex must be unqueued before it is priced anew and
// queued again. The stored node lets Unqueue erase it without a search.
void ktProgressiveMesh::Queue(ktMRMVertex* v) {
  v->node = minList.insert({v->cost, insertions++, v}).first;
  v->queued = true;
}

void ktProgressiveMesh::Unqueue(ktMRMVertex* v) {
  if (!v->queued) return;
  minList.erase(v->node);
  v->queued = false;
}

void ktProgressiveMesh::ComputeProgress() {
  Log(0xFF00, "ktProgressMesh.CheckWeldVertex()");
  Log(0xFF00, "ktProgressMesh.PrepareDiscontinuities()");
  PrepareDiscontinuities();
  Log(0xFF00, "ktProgressMesh.ComputeAllEdgeCollapseCosts()");
  for (int i = 0; i < vertices.count; ++i) ComputeEdgeCostAtVertex(vertices[i]);
  Log(0xFF00, "ktProgressMesh.minList.AddGreat()");
  minList.clear();
  for (int i = 0; i < vertices.count; ++i) Queue(vertices[i]);
  int n = vertices.count;
  permutation.SetSize(n);
  map.SetSize(n);
  Log(0xFF00, "ktProgressMesh.Collapse()");
  order.SetSize(n);
  for (int i = 0; i < n; ++i) permutation[i] = map[i] = order[i] = -1;
  int last = -1;
  present = n;
  while (present > 0 && !minList.empty()) {
    ktMRMVertex* u = minList.begin()->vertex;
    int k = present;
    // Ranks are dealt from the top: of five vertices the first collapsed gets rank 4 and the last
    // gets 0, so ranks below n are the vertices still present at budget n. The index is read here
    // because Collapse overwrites it.
    order[k - 1] = u->index;
    permutation[u->index] = k - 1;
    map[u->index] = u->target ? u->target->index : -1;
    last = u->index;
    Collapse(u, u->target);
  }
  for (int i = 0; i < n; ++i)
    if (map[i] == -1) map[i] = last;
}

void ktProgressiveMesh::Collapse(ktMRMVertex* u, ktMRMVertex* v) {
  kt::List<ktMRMVertex*> around;
  if (v) {
    around = u->neighbours;
    // Walks backwards because Remove shortens the list being walked. Faces with both u and v would
    // lose their area, so they are unlinked first; the ones left can then take v without naming it
    // twice.
    for (int i = u->faces.count - 1; i >= 0; --i) {
      ktMRMTriangle* f = u->faces[i];
      if (!f->HasCorner(v)) continue;
      for (ktMRMVertex* c : f->corners)
        if (c != u) c->faces.Remove(f);
      u->faces.Remove(f);
    }
    for (int i = u->faces.count - 1; i >= 0; --i) {
      ktMRMTriangle* f = u->faces[i];
      int c = f->corners[0] == u ? 0 : f->corners[1] == u ? 1 : 2;
      f->corners[c] = v;
      v->quadric.Add(u->quadric);
      v->faces.AddUnique(f);
      // The fold test reads the face normal, so it has to follow the moved corner.
      f->ComputeNormal();
    }
  }
  // Remove u: kept in memory until Clear, flagged by index -2.
  for (int i = 0; i < u->neighbours.count; ++i) {
    kt::List<ktMRMVertex*>& theirs = u->neighbours[i]->neighbours;
    while (theirs.Find(u) >= 0) theirs.Remove(u);
  }
  Unqueue(u);
  u->index = -2;
  --present;
  if (!v) return;
  // The whole ring around u is linked to v before the second loop prices it, since prices depend
  // on neighbour lists. Vertices leave the queue here because their entries carry old costs; v is
  // in the ring and is repriced too.
  for (int i = 0; i < around.count; ++i) {
    ktMRMVertex* w = around[i];
    if (w != v) {
      w->neighbours.AddUnique(v);
      v->neighbours.AddUnique(w);
    }
    Unqueue(w);
  }
  for (int i = 0; i < around.count; ++i) {
    ComputeEdgeCostAtVertex(around[i]);
    Queue(around[i]);
  }
}

// Returns how many ints were written; out needs room for as many as indices holds. A budget of 0
// or less turns all corners into 0, so each triangle is dropped and the result is 0.
int ktProgressiveMesh::GetLOD(int* out, int n) {
  int written = 0;
  const int vertexCount = map.count;
  for (int t = 0; t + 2 < indices.count; t += 3) {
    int c[3];
    bool keep = true;
    for (int j = 0; j < 3 && keep; ++j) {
      int x = indices[t + j];
      if (n <= 0) {
        c[j] = 0;
        continue;
      }
      if (x < 0 || x >= vertexCount) {
        keep = false;
        break;
      }
      // Chains can be longer than half the vertices; V steps always reach the budget.
      int steps = 0;
      // Follows the collapses until the rank fits. With n = 3, a corner of rank 7 that maps to
      // rank 5 and then rank 2 stops at the last.
      while (permutation[x] >= n && steps <= vertexCount) {
        int next = map[x];
        if (next == x || next < 0 || next >= vertexCount) break;
        x = next;
        ++steps;
      }
      if (permutation[x] >= n) keep = false;
      c[j] = x;
    }
    // Triangles whose corners have run together have no area left at this level.
    if (!keep || c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
    out[written++] = c[0];
    out[written++] = c[1];
    out[written++] = c[2];
  }
  return written;
}
