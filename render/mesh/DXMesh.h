// DXMesh: a ktMeshBase whose data lives in Direct3D 9 vertex and index buffers (managed pool)
// with a vertex declaration of its own, on the device of the DXRDev that made it. The base's
// arrays stay empty. Lock holds the device's scene lock until Unlock; GetIndex, SetIndex and
// GetVertex work through the locked pointers, so they need the mesh locked. Main thread only.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "render/mesh/ktMeshBase.h"

class DXRDev;

// The declaration elements of a layout (stream 0, at the layout's offsets): position, normal,
// point size, colours, then each texture set as TEXCOORD i, with TANGENT and BINORMAL elements
// at the tangent set and the one after it when the layout has them; closed by the end marker.
// `elements` holds at least kMeshDeclMax entries; returns the count before the end marker.
const int kMeshDeclMax = 18;
int BuildMeshDecl(const ktMeshLayout& layout, D3DVERTEXELEMENT9* elements);

class DXMesh : public ktMeshBase {
 public:
  uint32_t d3dFVF = 0;  // fvf without the engine's bits
  DXRDev* owner;
  IDirect3DVertexDeclaration9* decl = nullptr;
  IDirect3DVertexBuffer9* vertexBuffer = nullptr;
  IDirect3DIndexBuffer9* indexBuffer = nullptr;
  unsigned char* lockedVertices = nullptr;
  unsigned char* lockedIndices = nullptr;

  explicit DXMesh(DXRDev* owner);
  ~DXMesh() override;

  void Clear() override;
  // Also false (logged) when the device is missing or refuses a buffer.
  bool Create(uint32_t fvf, uint32_t vertexCount, uint32_t indexCount) override;
  void Lock(void** vertexData, void** indexData) override;
  void Unlock() override;
  uint32_t GetIndex(uint32_t i) override;
  void SetIndex(uint32_t i, uint32_t value) override;
  void GetVertex(uint32_t i, KTVEC3** position, KTVEC3** normal, uint32_t** diffuse,
                 KTVEC2** texCoord) override;
  // DrawIndexedPrimitive over both buffers; a locked mesh draws nothing.
  void Draw() override;
  ktMeshBase* Clone() override;

  virtual IDirect3DVertexDeclaration9* CreateVertexDecl(uint32_t fvf);
  virtual void CopyMesh(ktMeshBase* source);
  // Binds declaration, vertex buffer and indices for a draw by the device (material passes).
  virtual bool BindStreams(int stream);
  virtual void UnbindStreams(int stream);

 protected:
  unsigned char* LockedVertices() override;
  unsigned char* LockedIndices() override;

 private:
  void ReleaseBuffers();
  int lockDepth = 0;  // scene-lock entries held by Lock
};
