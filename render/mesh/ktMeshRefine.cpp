// The ktMesh operations that build on mesh information (clean-up), progressive meshes (levels
// of detail) and curved-triangle tessellation. Those classes are not part of the engine yet:
// until they are, each operation says so in the log and leaves the mesh as it is.
#include "core/ktIFace.h"
#include "render/mesh/ktMesh.h"

void ktMesh::Optimize(ktMeshProgress) {
  Log(255, "ktMesh[%s].Optimize: mesh information is not available", name.text ? name.text : "");
}

void ktMesh::ComputeLOD(int, ktMeshProgress) {
  Log(255, "ktMesh[%s].ComputeLOD: progressive meshes are not available",
      name.text ? name.text : "");
}

ktMesh* ktMesh::Tessellate(int, bool) {
  Log(255, "ktMesh[%s].Tessellate: tessellation is not available", name.text ? name.text : "");
  return nullptr;
}
