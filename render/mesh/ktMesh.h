// ktMesh: a model made of vertex/index buffers (sub-meshes, owned), one of them current, with a
// name, a texture, an optional material and a bounding box. It offers the engine's geometry
// operations: normals, tangent space, bounds, face and normal flips, and (ktMeshRefine.cpp)
// clean-up, level of detail and tessellation. Particle systems are ktMesh objects.
//
// Every operation on "the current sub-mesh" does nothing (or gives null / 0) on a mesh without
// sub-meshes. Main thread only.
#pragma once

#include <cstdint>

#include "core/KTSTR.h"
#include "core/ktList.h"
#include "core/ktMath.h"

class ktMeshBase;
class ktShader;

// Progress of a long operation: a stage name and a percentage.
typedef void (*ktMeshProgress)(const char* text, int percent);

// ktMesh flags.
enum : uint32_t {
  kMeshMany = 0x100,         // more than one sub-mesh
  kMeshHasTangents = 0x2000,  // ComputeTangent ran
};

class ktMesh {
 public:
  uint32_t flags = 0;
  KTSTR name;
  KTSTR textureName;  // used by particle systems
  uint32_t texture = 0;
  int32_t meshCount = 0;  // as last recorded by AddMesh or ComputeLOD
  KTVEC3 boundsMin = {0, 0, 0};
  KTVEC3 boundsMax = {0, 0, 0};
  ktShader* material = nullptr;  // not owned
  ktMeshBase* current = nullptr;
  kt::List<ktMeshBase*> meshes;  // owned

  ktMesh() = default;
  ktMesh(const ktMesh&) = delete;
  ktMesh& operator=(const ktMesh&) = delete;
  virtual ~ktMesh();

  // No current sub-mesh; deletes every sub-mesh.
  virtual void Clear();
  // The sub-mesh i clamped to the list, which becomes current; null without sub-meshes.
  virtual ktMeshBase* SelectMesh(int i);
  // Appends mesh (now owned) and makes it current; returns the new count. Null adds nothing.
  virtual int AddMesh(ktMeshBase* mesh);
  // Clear, then one sub-mesh from the current device's CreateMesh(hardware) created with
  // (fvf, vertexCount, indexCount). False (logged) without a device or when Create refuses.
  virtual bool CreateMesh(uint32_t fvf, uint32_t vertexCount, uint32_t indexCount,
                          bool hardware);
  // Every sub-mesh replaced by its conversion to fvf; nothing when the current one already has
  // it. A conversion that fails leaves the mesh as it was.
  virtual void ConvertFVF(uint32_t fvf);
  // Those of the current sub-mesh; without one, what each says.
  virtual void Lock(void** vertexData, void** indexData);  // nulls
  virtual void Unlock();                                   // nothing
  virtual uint32_t GetIndex(uint32_t i);                   // 0
  virtual void SetIndex(uint32_t i, uint32_t value);       // nothing
  virtual void GetVertex(uint32_t i, KTVEC3** position, KTVEC3** normal, uint32_t** diffuse,
                         KTVEC2** texCoord);               // nulls
  virtual void Unused11(int);
  // With a material: the device's UpdateShaderParams and DrawMeshShader; without: the texture
  // on stage 0 and the current sub-mesh's Draw.
  virtual void Draw();
  virtual void SetPrimitiveType(uint32_t type);  // on every sub-mesh
  virtual void ComputeBounds();                  // of the current sub-mesh
  virtual void Optimize(ktMeshProgress progress);
  virtual void ComputeLOD(int levels, ktMeshProgress progress);
  // Face normals summed per corner (and per repeated position with merge), normalised, written
  // at the layout's normal offset. Adds a normal to the format when it has none.
  virtual void ComputeNormal(bool merge, ktMeshProgress progress);
  // Tangent and binormal per vertex into the layout's tangent sets, widening the format to
  // hold them when it has none.
  virtual void ComputeTangent();
  virtual void FlipNormal();  // sub-meshes with a normal only
  virtual void FlipFace();    // swaps the second and third index of every triangle
  virtual void Unused21(int);
  // A new mesh (owned by the caller) holding the current sub-mesh tessellated; null when there
  // is none.
  virtual ktMesh* Tessellate(int level, bool linearNormals);
};
