// Emitters give a particle system the birth point of each new particle: a random point of a
// line, a rectangle outline, a plane patch, a ring, a spherical shell, a stored point list or
// the surface of a mesh, around the system's world position. Made by type name through
// g_EmitterRegister and saved as the type name followed by their data. Every random number is
// one ParticleRand-style draw, in a fixed order per shape.
#pragma once

#include "core/ktList.h"
#include "core/ktMath.h"
#include "core/ktRegister.h"
#include "particle/ktValue.h"
#include "render/mesh/ktMeshBase.h"

class ktEmitter : public ktParamValue {
 public:
  // A random birth position around centre, written to out and returned.
  virtual float* GetPoint(float out[3], const float centre[3]) = 0;
  virtual ktEmitter* Clone() = 0;

 protected:
  using ktParamValue::ktParamValue;
};

class ktEmitterLine : public ktEmitter {
 public:
  float p[3] = {2, 0, 0};  // Vec
  ktEmitterLine();
  const char* GetTypeName() override { return "Line"; }
  float* GetPoint(float out[3], const float centre[3]) override;
  ktEmitter* Clone() override;
};

// The outline of centre +- VecU +- VecV.
class ktEmitterRect : public ktEmitter {
 public:
  float p[6] = {1, 0, 0, 0, 0, 1};  // VecU, VecV
  ktEmitterRect();
  const char* GetTypeName() override { return "Rect"; }
  float* GetPoint(float out[3], const float centre[3]) override;
  ktEmitter* Clone() override;
};

class ktEmitterPlane : public ktEmitter {
 public:
  float p[8] = {1, 0, 0, 0, 0, 1, 2, 2};  // VecU, VecV, RU, RV
  ktEmitterPlane();
  const char* GetTypeName() override { return "Plane"; }
  float* GetPoint(float out[3], const float centre[3]) override;
  ktEmitter* Clone() override;
};

// The ring between Radius and Radius + Width in the plane through the centre across Normal.
class ktEmitterDisk : public ktEmitter {
 public:
  float p[5] = {0, 1, 0, 2, 2};  // Normal, Radius, Width
  ktEmitterDisk();
  const char* GetTypeName() override { return "Disk"; }
  float* GetPoint(float out[3], const float centre[3]) override;
  ktEmitter* Clone() override;
};

class ktEmitterSphere : public ktEmitter {
 public:
  float p[2] = {2, 2};  // Radius, Width
  ktEmitterSphere();
  const char* GetTypeName() override { return "Sphere"; }
  float* GetPoint(float out[3], const float centre[3]) override;
  ktEmitter* Clone() override;
};

// Emitters whose data come from a file: they list "File" but neither read nor set it.
class ktEmitterFromFile : public ktEmitter {
 public:
  const char* SetValue(int, const char*) override { return nullptr; }
  const char* GetValue(int, int*) override { return nullptr; }

 protected:
  ktEmitterFromFile();
};

// One of a stored list of offsets; the centre itself (no draw) when the list is empty.
class ktEmitterPoints : public ktEmitterFromFile {
 public:
  kt::List<KTVEC3> points;
  const char* GetTypeName() override { return "Points"; }
  float* GetPoint(float out[3], const float centre[3]) override;
  ktEmitter* Clone() override;
  int GetSaveSize() override;
  void Save(char*& cursor) override;
  // False when the count's points do not fit in the payload.
  bool Load(ktChunkReader* reader) override;
  // The positions of every vertex of mesh; nothing changes without vertex data.
  virtual void SetFromMesh(ktMeshBase* mesh);
};

// A point inside a random triangle of its mesh; the centre without triangles.
class ktEmitterMesh : public ktEmitterFromFile {
 public:
  ktMeshBase mesh;
  const char* GetTypeName() override { return "Mesh"; }
  float* GetPoint(float out[3], const float centre[3]) override;
  ktEmitter* Clone() override;
  int GetSaveSize() override;
  void Save(char*& cursor) override;
  // False, mesh cleared, for a chunk that does not hold a valid mesh.
  bool Load(ktChunkReader* reader) override;
};

// The mesh-data chunk: id 0x10011, size, format, vertex count, index count, vertex bytes, the
// vertices, index bytes, the indices. Writing logs "Write Mesh Data (size)".
const uint32_t kMeshDataChunk = 0x10011;
bool WriteMeshChunk(ktMeshBase* mesh, char*& cursor);
// Reads from just past the 8-byte header to the end of the reader. False (logged, mesh left
// empty) unless the format has a position and at most 8 texture sets, the byte sizes equal the
// counts times the layout's sizes, both arrays lie in the payload and every index names a
// vertex. extraFlag adds the engine bit 0x4000 to the format.
bool ReadMeshChunk(ktMeshBase* mesh, ktChunkReader* reader, bool extraFlag);

typedef ktEmitter* (*ktEmitterFactory)();

// Type names (exact) to factories of emitters with their defaults; Create(name) makes one, NULL
// for a name not registered, and Clear forgets every name.
class ktEmitterRegister : public ktRegister<ktEmitterFactory> {
 public:
  ktEmitterRegister();
  virtual ~ktEmitterRegister() = default;
  // Registers the seven emitters (again, after Clear) and arms the facade's shutdown step that
  // clears them.
  void RegisterAll();
};

extern ktEmitterRegister g_EmitterRegister;
