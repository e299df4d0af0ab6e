// ktMeshBase: one vertex array and one index array laid out by a flexible-vertex-format code
// (FVF), held in memory. DXMesh (DXMesh.h) keeps the same data in Direct3D 9 buffers instead;
// the render device makes either kind through ktRDevBase::CreateMesh.
//
// Every access to the data is bracketed by Lock and Unlock (for a DXMesh they also hold the
// device's scene lock). Sizes are computed in 64 bits; a layout the engine cannot lay out (more
// than 8 texture sets) or a buffer above 2^31 bytes is refused with a log line, and the mesh
// stays empty. Main thread only.
#pragma once

#include <cstdint>

#include "core/ktList.h"
#include "core/ktMath.h"

// FVF bits that belong to the engine, never handed to Direct3D.
enum : uint32_t {
  kMeshIndex32 = 0x2000,  // 32-bit indices (16-bit without it)
  kMeshEngineBit = 0x4000,
  kMeshEngineBits = kMeshIndex32 | kMeshEngineBit,
};

// Component-mask bits (the same bits as the effect scripts' vertex table).
enum : uint32_t {
  kMeshPosition = 0x1,
  kMeshNormal = 0x2,
  kMeshPointSize = 0x4,
  kMeshDiffuse = 0x8,
  kMeshSpecular = 0x10,
  kMeshTexCoord0 = 0x20,
  kMeshTexCoord1 = 0x40,
  kMeshTangent = 0x80,
  kMeshBinormal = 0x100,
};

// State bits.
enum : uint8_t {
  kMeshLocked = 0x2,
  kMeshDeviceBuffers = 0x4,
  kMeshTangentSpace = 0x10,
};

// Direct3D 9 primitive types, as SetPrimitiveType takes them.
enum : uint32_t {
  kPrimPointList = 1,
  kPrimLineList = 2,
  kPrimLineStrip = 3,
  kPrimTriangleList = 4,
  kPrimTriangleStrip = 5,
  kPrimTriangleFan = 6,
};

// The number of primitives that `indices` indices make for a primitive type (a list of n
// indices is n/3 triangles, a strip n-2, ...); 0 when they make none.
uint32_t PrimitiveCount(uint32_t type, uint32_t indices);

// Entry k of an index array of 2- or 4-byte indices (unaligned data is fine).
uint32_t ReadIndex(const unsigned char* data, uint32_t indexSize, uint32_t k);

// Vertex layout of one FVF, as ktMeshBase::SetFVF computes it; pure, so the declaration builder
// and tests can use it without a mesh.
struct ktMeshLayout {
  uint32_t fvf = 0;     // as kept: only the bits the layout understood
  uint32_t mask = 0;    // kMesh* component bits
  uint32_t stride = 0;
  uint32_t positionOffset = 0, normalOffset = 0, pointSizeOffset = 0, diffuseOffset = 0,
           specularOffset = 0;
  uint32_t texOffset[8] = {};
  uint8_t texCount = 0;
  uint8_t texSize[8] = {};  // bytes of each set: 4, 8, 12 or 16
  uint8_t tangentSet = 0;   // the set holding the tangent (binormal: the next one)
  uint32_t indexSize = 2;
  // False (with a log line) for a format counting more than 8 texture sets; the layout is then
  // all zero.
  bool Compute(uint32_t fvf);
};

class ktMeshBase {
 public:
  uint8_t kind = 0;   // 0 in memory, 1 a DXMesh
  uint8_t state = 0;  // kMeshLocked | kMeshDeviceBuffers | kMeshTangentSpace
  uint32_t fvf = 0;   // as kept by SetFVF
  uint32_t mask = 0;  // kMesh* component bits
  uint32_t primitiveType = kPrimTriangleList;
  kt::List<unsigned char> vertices;
  uint32_t stride = 0;
  uint32_t vertexCount = 0;
  uint32_t vertexBytes = 0;
  uint32_t positionOffset = 0, normalOffset = 0, pointSizeOffset = 0, diffuseOffset = 0,
           specularOffset = 0;
  uint32_t texOffset[8] = {};
  uint8_t texCount = 0;
  uint8_t texSize[8] = {};
  uint8_t tangentSet = 0;
  kt::List<unsigned char> indices;
  uint32_t indexSize = 0;
  uint32_t indexCount = 0;
  uint32_t indexBytes = 0;
  uint32_t triangleCount = 0;

  ktMeshBase() = default;
  ktMeshBase(const ktMeshBase&) = delete;
  ktMeshBase& operator=(const ktMeshBase&) = delete;
  virtual ~ktMeshBase();

  // Forgets the layout and frees both arrays.
  virtual void Clear();
  // Lays out fvf and sizes both arrays; false (logged) when the layout is refused or a size
  // passes 2^31 bytes, leaving the mesh cleared.
  virtual bool Create(uint32_t fvf, uint32_t vertexCount, uint32_t indexCount);
  // Either pointer may be null. Gives the arrays (null when empty) and sets the locked bit.
  virtual void Lock(void** vertexData, void** indexData);
  virtual void Unlock();
  // Entry i of the index array (16 or 32 bits by FVF); 0 / nothing when i is out of range.
  virtual uint32_t GetIndex(uint32_t i);
  virtual void SetIndex(uint32_t i, uint32_t value);
  // Pointers into vertex i; null for a component the layout lacks, an out-pointer that is null
  // or a vertex out of range.
  virtual void GetVertex(uint32_t i, KTVEC3** position, KTVEC3** normal, uint32_t** diffuse,
                         KTVEC2** texCoord);
  virtual uint32_t GetTangentOffset();
  // Through the current device's DrawMeshBuffer.
  virtual void Draw();
  virtual void CopyFrom(ktMeshBase* source);
  // A new mesh of format fvf holding this one's components (the caller owns it); null when
  // the new layout is refused.
  virtual ktMeshBase* ConvertFVF(uint32_t fvf);
  // A new mesh of the same class with CopyFrom(this); the caller owns it.
  virtual ktMeshBase* Clone();
  // Lays out fvf on a cleared mesh; false (logged, mesh left cleared) for a refused layout.
  virtual bool SetFVF(uint32_t fvf);
  virtual void SetPrimitiveType(uint32_t type);

  // Vertex i's bytes, or null out of range (reads the arrays; for a DXMesh, the locked data).
  unsigned char* VertexData(uint32_t i);

 protected:
  // The data Lock hands out; a DXMesh answers with its locked buffer pointers.
  virtual unsigned char* LockedVertices();
  virtual unsigned char* LockedIndices();
  // Sets counts and byte sizes after SetFVF; false (logged) above 2^31 bytes.
  bool SetCounts(uint32_t vertexCount, uint32_t indexCount);
};
