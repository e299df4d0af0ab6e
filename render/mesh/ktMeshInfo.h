// ktMeshInfo: adjacency built from one vertex/index buffer pair: per vertex its neighbours,
// faces, edges and the vertices lying within a distance of it; per triangle its corners, normal
// and box; optionally per edge its two faces. ktMeshInfoOptimize uses it to rewrite a mesh
// without repeated vertices (whole vertex records equal byte for byte).
//
// The near search compares every pair of vertices and the edge search walks the edge list, so
// both grow with the square of the mesh: this is for off-line clean-up of small meshes. Main
// thread only.
#pragma once

#include <cstdint>

#include "core/ktList.h"
#include "core/ktMath.h"

class ktMeshBase;
struct ktMITri;
struct ktMIEdge;

typedef void (*ktMeshInfoProgress)(const char* stage, int percent);

struct ktMIVertex {
  int index = 0;
  KTVEC3 position;
  kt::List<ktMIVertex*> neighbours;
  kt::List<ktMITri*> faces;
  kt::List<ktMIEdge*> edges;
  kt::List<ktMIVertex*> nearVertices;
  kt::List<unsigned char> record;  // all stride bytes of the source vertex
  uint8_t removed = 0;

  virtual ~ktMIVertex() = default;
  // Takes over other's neighbours, edges and faces; other is marked removed.
  virtual void Merge(ktMIVertex* other);
  // Whole records equal (positions equal when there is no record).
  virtual bool IsEqual(ktMIVertex* other);
  virtual bool IsNear(ktMIVertex* other, float eps);
};

struct ktMITri {
  int index = 0;
  KTVEC3 normal;
  ktMIVertex* corners[3] = {};
  ktMIEdge* edges[3] = {};  // corners 0-1, 0-2, 1-2 (none unless edges are built)
  KTVEC3 boxMin, boxMax;
  uint8_t removed = 0;

  virtual ~ktMITri() = default;
  virtual void ReplaceVertex(ktMIVertex* from, ktMIVertex* to);
  virtual int IndexOf(ktMIVertex* v);
  // No triangle counts as a repeat of another.
  virtual bool IsEqual(ktMITri*) { return false; }
};

struct ktMIEdge {
  float length = 0;
  ktMIVertex* ends[2] = {};  // lower index first
  ktMITri* faces[2] = {};
  uint8_t border = 1;

  virtual ~ktMIEdge() = default;
  virtual bool Matches(ktMIVertex* a, ktMIVertex* b);
  virtual void AttachFace(ktMITri* f);
};

enum : uint32_t {
  kMeshInfoEdges = 0x1,  // build edges while adding faces
  kMeshInfoNear = 0x2,   // link near vertices after loading
};

class ktMeshInfo {
 public:
  uint32_t flags = 0;
  uint32_t fvf = 0;
  kt::List<ktMIVertex*> vertices;
  kt::List<ktMIEdge*> edges;
  kt::List<ktMITri*> faces;
  kt::List<int> indices;  // the source indices as read
  ktMeshInfoProgress progress = nullptr;

  explicit ktMeshInfo(ktMeshInfoProgress callback = nullptr) : progress(callback) {}
  ktMeshInfo(const ktMeshInfo&) = delete;
  ktMeshInfo& operator=(const ktMeshInfo&) = delete;
  virtual ~ktMeshInfo();

  virtual void Clear();
  virtual void CreateMeshInfo(ktMeshBase* mesh, float eps);
  virtual void FindNearVertices(float eps);
  virtual int AddVertices(const void* data, int count, int stride);
  // Nothing when two corners are the same vertex.
  virtual void AddFace(ktMIVertex* a, ktMIVertex* b, ktMIVertex* c);
  // A triangle with a repeated index or one naming no vertex (compared unsigned) is skipped
  // with "ktMeshInfo.AddFace(k) Face not Valid!".
  virtual void AddFaces16(const uint16_t* data, int count);
  virtual void AddFaces32(const uint32_t* data, int count);
  virtual void AddFaces(const void* data, int count, int indexSize);
  virtual ktMIEdge* FindOrAddEdge(ktMIVertex* a, ktMIVertex* b);
  virtual void RemoveFace(ktMITri* f);
  virtual void RemoveEdgeFaces(ktMIEdge* e);
  // Moves v's faces onto `into` (a face that already has `into` is removed) and takes v out
  // of its neighbours' lists.
  virtual void MergeVertex(ktMIVertex* v, ktMIVertex* into);
  virtual bool GetUniqueFaces(kt::List<ktMITri*>* out);
  virtual void GetUniqueVertices(kt::List<ktMIVertex*>* out);
  virtual void Optimize(ktMeshBase*) {}

 private:
  template <typename Index>
  void AddFacesOf(const Index* data, int count);
};

class ktMeshInfoOptimize : public ktMeshInfo {
 public:
  kt::List<ktMIVertex*> uniqueVertices;  // not owned
  kt::List<ktMITri*> uniqueFaces;        // not owned
  kt::List<int> oldToNew;
  kt::List<int> newToOld;

  explicit ktMeshInfoOptimize(ktMeshInfoProgress callback = nullptr);
  // Rewrites mesh from the vertices whose records differ, faces moved onto the survivors.
  void Optimize(ktMeshBase* mesh) override;
};
