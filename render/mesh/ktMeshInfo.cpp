/*
 * Builds adjacency for one mesh and can rewrite the mesh from it with repeated vertices folded
 * together. CreateMeshInfo empties the lists, copies the vertices out of the locked buffers, links
 * triangles to them and, if the flag asks for it, pairs up vertices that lie close together.
 * Optimize starts from those pairs, merges the ones whose records match and fills the mesh again
 * from the survivors. Merging and removing relink pointers and set marks; the objects stay in the
 * owning lists until Clear.
 */
#include "render/mesh/ktMeshInfo.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/ktLog.h"
#include "render/mesh/ktMeshBase.h"

namespace {
double Distance(const KTVEC3& a, const KTVEC3& b) {
  double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
}  // namespace

// Edges and faces that named other are redirected to this vertex before they are added here, and
// AddUnique keeps those shared by both from appearing twice. The lists inside other are left as
// they were.
void ktMIVertex::Merge(ktMIVertex* other) {
  for (int i = 0; i < other->neighbours.count; ++i)
    if (other->neighbours[i] != this) neighbours.AddUnique(other->neighbours[i]);
  for (int i = 0; i < other->edges.count; ++i) {
    ktMIEdge* e = other->edges[i];
    for (auto& end : e->ends)
      if (end == other) end = this;
    edges.AddUnique(e);
  }
  for (int i = 0; i < other->faces.count; ++i) {
    ktMITri* f = other->faces[i];
    f->ReplaceVertex(other, this);
    faces.AddUnique(f);
  }
  other->removed = 1;
}

bool ktMIVertex::IsEqual(ktMIVertex* other) {
  if (record.count > 0)
    return other->record.count >= record.count &&
           memcmp(record.data, other->record.data, size_t(record.count)) == 0;
  return position.x == other->position.x && position.y == other->position.y &&
         position.z == other->position.z;
}

bool ktMIVertex::IsNear(ktMIVertex* other, float eps) {
  return Distance(position, other->position) <= eps;
}

void ktMITri::ReplaceVertex(ktMIVertex* from, ktMIVertex* to) {
  int i = IndexOf(from);
  if (i < 0) return;
  corners[i] = to;
  for (ktMIEdge* e : edges)
    if (e)
      for (auto& end : e->ends)
        if (end == from) end = to;
}

int ktMITri::IndexOf(ktMIVertex* v) {
  for (int i = 0; i < 3; ++i)
    if (corners[i] == v) return i;
  return -1;
}

bool ktMIEdge::Matches(ktMIVertex* a, ktMIVertex* b) {
  return (ends[0] == a && ends[1] == b) || (ends[0] == b && ends[1] == a);
}

// The first face leaves border at 1; a second fills the other slot and clears it. A third face on
// the same edge changes neither slot.
void ktMIEdge::AttachFace(ktMITri* f) {
  if (!faces[0]) {
    faces[0] = f;
    return;
  }
  if (!faces[1]) faces[1] = f;
  border = 0;
}

ktMeshInfo::~ktMeshInfo() { Clear(); }

void ktMeshInfo::Clear() {
  vertices.DeleteAll();
  edges.DeleteAll();
  faces.DeleteAll();
}

void ktMeshInfo::CreateMeshInfo(ktMeshBase* mesh, float eps) {
  Log(0xFF00, "ktMeshInfo.CreateMeshInfo()");
  if (!mesh) return;
  fvf = mesh->fvf;
  Clear();  // a second build starts afresh instead of leaking the first
  vertices.Resize(int(mesh->vertexCount));
  void *v = nullptr, *i = nullptr;
  mesh->Lock(&v, &i);
  // Vertices go first because AddFaces tests indices against vertices.count: with an empty list
  // each triangle would be refused. A null buffer pointer skips just its own stage.
  if (v) AddVertices(v, int(mesh->vertexCount), int(mesh->stride));
  if (i) AddFaces(i, int(mesh->indexCount), int(mesh->indexSize));
  mesh->Unlock();
  if (flags & kMeshInfoNear) FindNearVertices(eps);
}

// Each close pair is entered on both sides, and the lists come out in ascending index order. An
// eps of 0 still pairs vertices at exactly the same position, because IsNear accepts a distance
// equal to eps.
void ktMeshInfo::FindNearVertices(float eps) {
  for (int i = 0; i < vertices.count; ++i) vertices[i]->nearVertices.SetSize(0);
  for (int i = 0; i < vertices.count; ++i)
    for (int j = i + 1; j < vertices.count; ++j)
      if (vertices[i]->IsNear(vertices[j], eps)) {
        vertices[i]->nearVertices.Add(vertices[j]);
        vertices[j]->nearVertices.Add(vertices[i]);
      }
}

int ktMeshInfo::AddVertices(const void* data, int count, int stride) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (int i = 0; i < count; ++i) {
    auto* v = new ktMIVertex;
    const unsigned char* rec = bytes + size_t(i) * size_t(stride);
    // The index doubles as the slot in vertices, which the marker arrays in Optimize and
    // GetUniqueVertices rely on. It holds because CreateMeshInfo clears the list first.
    v->index = i;
    memcpy(&v->position, rec, 12);
    v->record.SetSize(stride);
    if (stride > 0) memcpy(v->record.data, rec, size_t(stride));
    vertices.Add(v);
  }
  return count;
}

void ktMeshInfo::AddFace(ktMIVertex* a, ktMIVertex* b, ktMIVertex* c) {
  if (a == b || b == c || a == c) return;
  auto* t = new ktMITri;
  // This is the place in faces, not the source triangle number: if source triangle 2 is skipped,
  // source triangle 3 gets index 2.
  t->index = faces.count;
  t->corners[0] = a, t->corners[1] = b, t->corners[2] = c;
  TriangleNormal(&t->normal, &a->position, &b->position, &c->position);
  t->boxMin = KTVEC3(FLT_MAX, FLT_MAX, FLT_MAX);
  t->boxMax = KTVEC3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (ktMIVertex* v : t->corners) {
    const KTVEC3& p = v->position;
    t->boxMin = KTVEC3(std::fmin(t->boxMin.x, p.x), std::fmin(t->boxMin.y, p.y),
                       std::fmin(t->boxMin.z, p.z));
    t->boxMax = KTVEC3(std::fmax(t->boxMax.x, p.x), std::fmax(t->boxMax.y, p.y),
                       std::fmax(t->boxMax.z, p.z));
  }
  faces.Add(t);
  for (int i = 0; i < 3; ++i) {
    t->corners[i]->faces.AddUnique(t);
    for (int j = 0; j < 3; ++j)
      if (j != i) t->corners[i]->neighbours.AddUnique(t->corners[j]);
  }
  if (!(flags & kMeshInfoEdges)) return;
  ktMIVertex* ends[3][2] = {{a, b}, {a, c}, {b, c}};
  for (int i = 0; i < 3; ++i) {
    ktMIEdge* e = FindOrAddEdge(ends[i][0], ends[i][1]);
    t->edges[i] = e;
    ends[i][0]->edges.AddUnique(e);
    ends[i][1]->edges.AddUnique(e);
    e->AttachFace(t);
  }
}

template <typename Index>
void ktMeshInfo::AddFacesOf(const Index* data, int count) {
  indices.SetSize(count);
  if (count < 3) return;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
  for (int k = 0; 3 * int64_t(k) + 2 < count; ++k) {
    // Percent is (3k + 2) * 100 / count: for 12 indices triangle 0 reports 16 and triangle 3
    // reports 91. The product is 64-bit so that a large k cannot overflow it.
    if (progress) progress("ktMeshInfo.AddFace()", int((200 + 300 * int64_t(k)) / count));
    uint32_t c[3];
    for (int j = 0; j < 3; ++j) {
      Index x;
      memcpy(&x, bytes + sizeof(Index) * size_t(3 * k + j), sizeof(Index));
      c[j] = x;
      indices[3 * k + j] = int(c[j]);
    }
    const uint32_t n = uint32_t(vertices.count);
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2] || c[0] >= n || c[1] >= n || c[2] >= n) {
      Log(255, "ktMeshInfo.AddFace(%d) Face not Valid!", k);
      continue;
    }
    AddFace(vertices[int(c[0])], vertices[int(c[1])], vertices[int(c[2])]);
  }
}

void ktMeshInfo::AddFaces16(const uint16_t* data, int count) { AddFacesOf(data, count); }
void ktMeshInfo::AddFaces32(const uint32_t* data, int count) { AddFacesOf(data, count); }

void ktMeshInfo::AddFaces(const void* data, int count, int indexSize) {
  if (indexSize == 4) AddFaces32(static_cast<const uint32_t*>(data), count);
  else if (indexSize == 2) AddFaces16(static_cast<const uint16_t*>(data), count);
}

// Matches ignores direction, so two triangles that run along a shared side in opposite directions
// get the same edge. Linking a new edge to its vertices and face is left to the caller, as AddFace
// does.
ktMIEdge* ktMeshInfo::FindOrAddEdge(ktMIVertex* a, ktMIVertex* b) {
  for (int i = 0; i < edges.count; ++i)
    if (edges[i]->Matches(a, b)) return edges[i];
  auto* e = new ktMIEdge;
  e->length = float(Distance(a->position, b->position));
  bool aFirst = a->index <= b->index;
  e->ends[0] = aFirst ? a : b;
  e->ends[1] = aFirst ? b : a;
  edges.Add(e);
  return e;
}

void ktMeshInfo::RemoveFace(ktMITri* f) {
  for (ktMIVertex* c : f->corners) c->faces.Remove(f);
  f->removed = 1;
}

void ktMeshInfo::RemoveEdgeFaces(ktMIEdge* e) {
  if (e->faces[0]) RemoveFace(e->faces[0]);
  if (e->faces[1]) RemoveFace(e->faces[1]);
}

void ktMeshInfo::MergeVertex(ktMIVertex* v, ktMIVertex* into) {
  // RemoveFace edits v's face list, so walk a copy of it.
  kt::List<ktMITri*> walk = v->faces;
  for (int i = 0; i < walk.count; ++i) {
    ktMITri* f = walk[i];
    if (f->removed) continue;
    // A face holding both vertices would end up with into at two corners, so it is removed
    // instead.
    if (f->IndexOf(into) >= 0) RemoveFace(f);
    else f->corners[f->IndexOf(v)] = into;
  }
  for (int i = 0; i < v->neighbours.count; ++i) {
    ktMIVertex* n = v->neighbours[i];
    n->neighbours.Remove(v);
    if (n != into) n->neighbours.AddUnique(into);
  }
  v->removed = 1;
}

// A face is dropped when a later one equals it, so the last of a set of repeats is the one kept.
// False means the result is empty.
bool ktMeshInfo::GetUniqueFaces(kt::List<ktMITri*>* out) {
  out->SetSize(0);
  for (int i = 0; i < faces.count; ++i) {
    bool repeated = false;
    for (int j = i + 1; j < faces.count && !repeated; ++j) repeated = faces[i]->IsEqual(faces[j]);
    if (!repeated) out->Add(faces[i]);
  }
  return out->count > 0;
}

// Not a plain query: each vertex put out absorbs its near vertices through Merge. Nearness does
// not chain: if 0 is near 1 and 1 is near 2, but 0 is not near 2, then 0 takes 1, and both 0 and 2
// come out.
void ktMeshInfo::GetUniqueVertices(kt::List<ktMIVertex*>* out) {
  out->SetSize(0);
  kt::List<uint8_t> taken;
  taken.SetSize(vertices.count);
  for (int i = 0; i < taken.count; ++i) taken[i] = 0;
  for (int i = 0; i < vertices.count; ++i) {
    if (taken[i]) continue;
    ktMIVertex* v = vertices[i];
    for (int j = 0; j < v->nearVertices.count; ++j) {
      ktMIVertex* w = v->nearVertices[j];
      if (w->index >= 0 && w->index < taken.count) taken[w->index] = 1;
      v->Merge(w);
    }
    out->Add(v);
  }
}

ktMeshInfoOptimize::ktMeshInfoOptimize(ktMeshInfoProgress callback) : ktMeshInfo(callback) {
  flags = kMeshInfoNear;
}

void ktMeshInfoOptimize::Optimize(ktMeshBase* mesh) {
  uniqueVertices.SetSize(0);
  uniqueFaces.SetSize(0);
  Log(0xFF00, "ktMeshInfo.Optimize()");
  bool changed = false;
  const int n = vertices.count;
  kt::List<uint8_t> merged;
  merged.SetSize(n);
  for (int i = 0; i < n; ++i) merged[i] = 0;
  for (int i = 0; i < n; ++i) {
    // An absorbed vertex must not absorb others, which leaves the lowest index in a group of
    // equals as the survivor.
    if (merged[i]) continue;
    ktMIVertex* v = vertices[i];
    for (int j = 0; j < v->nearVertices.count; ++j) {
      ktMIVertex* w = v->nearVertices[j];
      // Nearness only proposes candidates. Vertices at one position whose records differ, say in
      // the normal, stay apart.
      if (w == v || !v->IsEqual(w)) continue;
      merged[w->index] = 1;
      v->Merge(w);
      changed = true;
    }
    if (progress) progress("ktMeshInfo.CheckRepeatVertex()", 100 * i / n);
  }
  for (int k = 0; k < faces.count; ++k) {
    if (progress) progress("ktMeshInfo.CheckRepeatFace()", int(100 * int64_t(k) / faces.count));
    bool repeated = false;
    for (int j = k + 1; j < faces.count && !repeated; ++j) repeated = faces[k]->IsEqual(faces[j]);
    if (repeated) continue;
    uniqueFaces.Add(faces[k]);
    changed = true;
  }
  if (!changed || !mesh) return;

  oldToNew.SetSize(n);
  newToOld.SetSize(n);
  for (int i = 0; i < n; ++i) {
    // With vertex 1 of four merged, oldToNew becomes 0, 1, 1, 2 and newToOld starts 0, 2, 3. A
    // merged vertex's entry is just the next free number; Merge has moved the corners of its faces
    // onto the survivor, whose entry is the one looked up.
    oldToNew[vertices[i]->index] = uniqueVertices.count;
    if (!merged[i]) {
      newToOld[uniqueVertices.count] = vertices[i]->index;
      uniqueVertices.Add(vertices[i]);
    }
  }
  if (!mesh->Create(fvf, uint32_t(uniqueVertices.count), uint32_t(3 * uniqueFaces.count)))
    return;
  void *vd = nullptr, *id = nullptr;
  mesh->Lock(&vd, &id);
  if (vd) {
    for (int i = 0; i < uniqueVertices.count; ++i) {
      const kt::List<unsigned char>& rec = uniqueVertices[i]->record;
      // Taking the smaller size bounds the copy on both sides if the stride after Create differs
      // from the record length.
      uint32_t bytes = uint32_t(rec.count) < mesh->stride ? uint32_t(rec.count) : mesh->stride;
      memcpy(static_cast<unsigned char*>(vd) + size_t(i) * mesh->stride, rec.data, bytes);
    }
  }
  if (id) {
    uint32_t at = 0;
    for (int f = 0; f < uniqueFaces.count; ++f)
      for (ktMIVertex* c : uniqueFaces[f]->corners) {
        int k = oldToNew[c->index];
        if (k >= uniqueVertices.count) Log(255, "ktMeshInfo.Optimize Error!");
        mesh->SetIndex(at++, uint32_t(k));
      }
  }
  mesh->Unlock();
}
