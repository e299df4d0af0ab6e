/*
 * Forwards single-mesh calls to the current sub-mesh and runs the normal, tangent and flip passes
 * over the whole list, working on raw vertex and index bytes through each sub-mesh's stride and
 * offsets. A pass locks a sub-mesh, uses the pointers Lock gave and unlocks it before moving on.
 * ComputeNormal and ComputeTangent may first call ConvertFVF, which can delete and replace every
 * sub-mesh, so they walk the list only after it. The current pointer refers to an entry of that
 * list, so code that empties or replaces the list must reset it too.
 */
#include "render/mesh/ktMesh.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/ktLog.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"
#include "render/mesh/ktMeshBase.h"

namespace {

// Copied rather than cast, because a component can start at any byte offset and the copy makes no
// demand on alignment.
KTVEC3 ReadVec3(const unsigned char* p) {
  KTVEC3 v;
  memcpy(&v, p, sizeof(v));
  return v;
}

void WriteVec3(unsigned char* p, const KTVEC3& v) { memcpy(p, &v, sizeof(v)); }

void Add(KTVEC3* sum, const KTVEC3& v) {
  sum->x += v.x;
  sum->y += v.y;
  sum->z += v.z;
}

// Locks s for an operation over its triangles; false (and unlocked) when it has no vertex or
// index data.
bool LockData(ktMeshBase* s, unsigned char** v, unsigned char** i) {
  void *vd = nullptr, *id = nullptr;
  s->Lock(&vd, &id);
  *v = static_cast<unsigned char*>(vd);
  *i = static_cast<unsigned char*>(id);
  // On success the lock stays held, so the caller must Unlock on every way out, including an early
  // continue.
  if (*v && *i) return true;
  s->Unlock();
  return false;
}

}  // namespace

// During destruction this call reaches ktMesh::Clear even when a derived class overrides it, so a
// derived class has to release its own data in its own destructor.
ktMesh::~ktMesh() { Clear(); }

void ktMesh::Clear() {
  current = nullptr;
  meshes.DeleteAll();
}

ktMeshBase* ktMesh::SelectMesh(int i) {
  if (meshes.count == 0) {
    current = nullptr;
    return nullptr;
  }
  // Out-of-range requests land on the nearest end: with 3 sub-meshes, 7 gives 2 and -1 gives 0.
  // The empty list had to be handled first, as no index is valid there.
  if (i >= meshes.count) i = meshes.count - 1;
  if (i < 0) i = 0;
  current = meshes[i];
  return current;
}

int ktMesh::AddMesh(ktMeshBase* mesh) {
  if (!mesh) return meshes.count;
  current = mesh;
  meshes.Add(mesh);
  if (meshes.count >= 2) flags |= kMeshMany;
  else flags &= ~uint32_t(kMeshMany);
  meshCount = meshes.count;
  return meshes.count;
}

bool ktMesh::CreateMesh(uint32_t format, uint32_t vertexCount, uint32_t indexCount,
                        bool hardware) {
  // Clearing comes first, so a failure below leaves the mesh without sub-meshes instead of with
  // its old ones.
  Clear();
  ktRDevBase* device = g_RDevice.device;
  ktMeshBase* mesh = device ? device->CreateMesh(hardware) : nullptr;
  if (!mesh) {
    Log(255, "ktMesh[%s].CreateMesh: the device made no mesh", name.text ? name.text : "");
    return false;
  }
  if (!mesh->Create(format, vertexCount, indexCount)) {
    // Not in the list yet, so Clear would not free it.
    delete mesh;
    return false;
  }
  current = mesh;
  meshes.Add(mesh);
  return true;
}

void ktMesh::ConvertFVF(uint32_t format) {
  if (!current || current->fvf == format) return;
  // Conversions are gathered in a second list before any old sub-mesh is deleted. One refusal can
  // then drop the new ones and return with meshes and current untouched.
  kt::List<ktMeshBase*> fresh;
  for (int i = 0; i < meshes.count; ++i) {
    ktMeshBase* converted = meshes[i]->ConvertFVF(format);
    if (!converted) {
      fresh.DeleteAll();
      return;
    }
    fresh.Add(converted);
  }
  // The index has to be found before DeleteAll, while current is still in the list; the converted
  // sub-mesh at the same index then becomes current. Pointers to the old sub-meshes held elsewhere
  // are dangling after this.
  int at = meshes.Find(current);
  meshes.DeleteAll();
  meshes = fresh;
  current = meshes.count ? meshes[at < 0 ? 0 : at] : nullptr;
}

void ktMesh::Lock(void** vertexData, void** indexData) {
  if (current) {
    current->Lock(vertexData, indexData);
    return;
  }
  if (vertexData) *vertexData = nullptr;
  if (indexData) *indexData = nullptr;
}

void ktMesh::Unlock() {
  if (current) current->Unlock();
}

uint32_t ktMesh::GetIndex(uint32_t i) { return current ? current->GetIndex(i) : 0; }

void ktMesh::SetIndex(uint32_t i, uint32_t value) {
  if (current) current->SetIndex(i, value);
}

void ktMesh::GetVertex(uint32_t i, KTVEC3** position, KTVEC3** normal, uint32_t** diffuse,
                       KTVEC2** texCoord) {
  if (current) {
    current->GetVertex(i, position, normal, diffuse, texCoord);
    return;
  }
  if (position) *position = nullptr;
  if (normal) *normal = nullptr;
  if (diffuse) *diffuse = nullptr;
  if (texCoord) *texCoord = nullptr;
}

void ktMesh::Unused11(int) {}
void ktMesh::Unused21(int) {}

void ktMesh::Draw() {
  ktRDevBase* device = g_RDevice.device;
  if (!device) return;
  // With a material the device receives the whole ktMesh and current is not consulted; the plain
  // path needs a current sub-mesh.
  if (material) {
    device->UpdateShaderParams(material);
    device->DrawMeshShader(this, material);
    return;
  }
  if (!current) return;
  device->SetTexture(int(texture), 0);
  current->Draw();
}

void ktMesh::SetPrimitiveType(uint32_t type) {
  // Reaches only the sub-meshes present now; one added later keeps its own type.
  for (int i = 0; i < meshes.count; ++i) meshes[i]->SetPrimitiveType(type);
}

void ktMesh::ComputeBounds() {
  // The box starts inverted so that the first vertex sets both ends. Without vertices it stays
  // that way, with the minimum above the maximum.
  const float big = 3.4028235e38f;
  boundsMin = KTVEC3(big, big, big);
  boundsMax = KTVEC3(-big, -big, -big);
  if (!current) return;
  void* data = nullptr;
  current->Lock(&data, nullptr);
  auto* bytes = static_cast<unsigned char*>(data);
  for (uint32_t i = 0; bytes && i < current->vertexCount; ++i) {
    KTVEC3 p = ReadVec3(bytes + size_t(i) * current->stride);
    if (p.x < boundsMin.x) boundsMin.x = p.x;
    if (p.y < boundsMin.y) boundsMin.y = p.y;
    if (p.z < boundsMin.z) boundsMin.z = p.z;
    if (p.x > boundsMax.x) boundsMax.x = p.x;
    if (p.y > boundsMax.y) boundsMax.y = p.y;
    if (p.z > boundsMax.z) boundsMax.z = p.z;
  }
  current->Unlock();
}

void ktMesh::ComputeNormal(bool merge, ktMeshProgress progress) {
  const char* meshName = name.text ? name.text : "";
  Log(0xC800, "ktMesh[%s].ComputeNormal()", meshName);
  if (!current) return;
  // The target format is built from the current sub-mesh, so the others are converted to its whole
  // layout, not merely given a normal. When the current one already has a normal nothing is
  // converted, and sub-meshes lacking one are skipped below.
  if (!(current->fvf & KTFVF_NORMAL)) ConvertFVF(current->fvf | KTFVF_NORMAL);
  int n = meshes.count;
  for (int s = 0; s < n; ++s) {
    ktMeshBase* mesh = meshes[s];
    if (!mesh->vertexCount) continue;
    if (progress) progress("Mesh List...", s * 100 / n);
    uint32_t count = mesh->vertexCount;
    std::vector<KTVEC3> sums(count);
    unsigned char *v, *ix;
    if (!LockData(mesh, &v, &ix)) continue;
    // A sub-mesh a conversion could not give a normal keeps its bytes.
    if (!(mesh->mask & kMeshNormal) || !(mesh->mask & kMeshPosition)) {
      mesh->Unlock();
      continue;
    }
    auto position = [&](uint32_t i) {
      return ReadVec3(v + size_t(i) * mesh->stride + mesh->positionOffset);
    };
    // For each vertex, the other vertices at exactly the same position. A cube with 24 vertices
    // has three per corner, so each list holds two entries and merging smooths across the edges;
    // without merge each side keeps its own normal. Every pair is compared, so the time grows with
    // the square of the vertex count.
    std::vector<std::vector<uint32_t>> repeats;
    if (merge) {
      repeats.resize(count);
      char* stage = Format("%s.CheckRepeat", meshName);
      std::string stageText(stage);
      for (uint32_t i = 0; i < count; ++i) {
        if (progress) progress(stageText.c_str(), int(uint64_t(i) * 100 / count));
        KTVEC3 a = position(i);
        for (uint32_t j = i + 1; j < count; ++j) {
          KTVEC3 b = position(j);
          if (a.x == b.x && a.y == b.y && a.z == b.z) {
            repeats[i].push_back(j);
            repeats[j].push_back(i);
          }
        }
      }
    }
    std::string stageText(Format("%s.ComputeNormal", meshName));
    // k is the third index of a triangle, so k - 2 cannot wrap below zero and an incomplete last
    // triangle is ignored: 8 indices give k = 2 and 5. The indices are taken as a triangle list
    // whatever primitiveType says.
    for (uint32_t k = 2; k < mesh->indexCount; k += 3) {
      if (progress) progress(stageText.c_str(), int(uint64_t(k) * 100 / mesh->indexCount));
      uint32_t corner[3] = {ReadIndex(ix, mesh->indexSize, k - 2),
                            ReadIndex(ix, mesh->indexSize, k - 1), ReadIndex(ix, mesh->indexSize, k)};
      // Indices come from files: a triangle naming a vertex that does not exist is skipped.
      if (corner[0] >= count || corner[1] >= count || corner[2] >= count) continue;
      KTVEC3 p[3] = {position(corner[0]), position(corner[1]), position(corner[2])};
      KTVEC3 face;
      TriangleNormal(&face, &p[0], &p[1], &p[2]);
      for (uint32_t c : corner) {
        Add(&sums[c], face);
        if (merge)
          for (uint32_t r : repeats[c]) Add(&sums[r], face);
      }
    }
    for (uint32_t i = 0; i < count; ++i) {
      sums[i].Normalize();
      WriteVec3(v + size_t(i) * mesh->stride + mesh->normalOffset, sums[i]);
    }
    mesh->Unlock();
  }
}

void ktMesh::ComputeTangent() {
  Log(0xC800, "ktMesh[%s].ComputeTangent()", name.text ? name.text : "");
  if (!current || !(current->mask & kMeshTexCoord0)) return;
  if (!(current->mask & (kMeshTangent | kMeshBinormal))) {
    uint32_t f = current->fvf;
    // Two sets become four: the count field turns into 4, and 0x500000 puts code 1, three floats
    // in Direct3D's encoding, into the size fields of sets 2 and 3 at bits 20 and 22. One set
    // becomes three in the same way, with 0x140000 filling the fields of sets 1 and 2 at bits 18
    // and 20.
    if ((current->mask & kMeshTexCoord1) && current->texCount == 2)
      ConvertFVF((f & ~0xB00u) | 0x500400u);
    else if (current->texCount == 1)
      ConvertFVF((f & ~0xC00u) | 0x140300u);
  }
  flags |= kMeshHasTangents;
  for (int s = 0; s < meshes.count; ++s) {
    ktMeshBase* mesh = meshes[s];
    mesh->state |= kMeshTangentSpace;
    uint32_t count = mesh->vertexCount;
    std::vector<KTVEC3> tangents(count), binormals(count);
    unsigned char *v, *ix;
    if (!LockData(mesh, &v, &ix)) continue;
    // Where the two vectors go: two sets of three floats after the texture coordinates.
    int t = -1;
    if (mesh->mask & kMeshTexCoord1) {
      // Sets of 8, 8, 12 and 12 bytes give t = 2, and sets of 8, 12 and 12 give t = 1; the
      // binormal goes to set t + 1.
      if (mesh->texCount > 2 && mesh->texSize[1] == 12) t = 1;
      else if (mesh->texCount > 3 && mesh->texSize[2] == 12) t = 2;
    } else if (mesh->texCount > 2 && mesh->texSize[1] == 12) {
      t = 1;
    }
    // Without a 12-byte destination (and its partner) nothing is written.
    if (t < 0 || mesh->texSize[t + 1] < 12 || !mesh->texCount || mesh->texSize[0] < 8 ||
        !(mesh->mask & kMeshPosition)) {
      mesh->Unlock();
      continue;
    }
    auto at = [&](uint32_t i) { return v + size_t(i) * mesh->stride; };
    for (uint32_t k = 2; k < mesh->indexCount; k += 3) {
      uint32_t c[3] = {ReadIndex(ix, mesh->indexSize, k - 2), ReadIndex(ix, mesh->indexSize, k - 1),
                       ReadIndex(ix, mesh->indexSize, k)};
      if (c[0] >= count || c[1] >= count || c[2] >= count) continue;
      KTVEC3 p[3];
      KTVEC2 uv[3];
      for (int j = 0; j < 3; ++j) {
        p[j] = ReadVec3(at(c[j]) + mesh->positionOffset);
        // Reads 8 bytes, which is why a smaller set 0 was turned away above.
        memcpy(&uv[j], at(c[j]) + mesh->texOffset[0], sizeof(KTVEC2));
      }
      KTVEC3 tangent, binormal;
      AccumulateTangent(&p[0], &p[1], &p[2], &uv[0], &uv[1], &uv[2], &tangent, &binormal);
      // Vertices sharing a position are not merged here, so the two sides of a texture seam keep
      // separate tangents.
      for (uint32_t corner : c) {
        Add(&tangents[corner], tangent);
        Add(&binormals[corner], binormal);
      }
    }
    for (uint32_t i = 0; i < count; ++i) {
      WriteVec3(at(i) + mesh->texOffset[t], tangents[i].Normalize());
      WriteVec3(at(i) + mesh->texOffset[t + 1], binormals[i].Normalize());
    }
    mesh->Unlock();
  }
}

// Leaves the winding alone, as FlipFace leaves the normals alone; turning a model inside out takes
// both.
void ktMesh::FlipNormal() {
  for (int s = 0; s < meshes.count; ++s) {
    ktMeshBase* mesh = meshes[s];
    // Only a layout with a normal has one to flip (0x142 holds a colour and UVs there).
    if (!(mesh->mask & kMeshNormal)) continue;
    void* data = nullptr;
    mesh->Lock(&data, nullptr);
    auto* v = static_cast<unsigned char*>(data);
    // The null test sits in the loop condition so that Unlock still runs when there is no data.
    for (uint32_t i = 0; v && i < mesh->vertexCount; ++i) {
      unsigned char* p = v + size_t(i) * mesh->stride + mesh->normalOffset;
      KTVEC3 n = ReadVec3(p);
      WriteVec3(p, KTVEC3(-n.x, -n.y, -n.z));
    }
    mesh->Unlock();
  }
}

void ktMesh::FlipFace() {
  for (int s = 0; s < meshes.count; ++s) {
    ktMeshBase* mesh = meshes[s];
    void* data = nullptr;
    mesh->Lock(nullptr, &data);
    auto* ix = static_cast<unsigned char*>(data);
    size_t size = mesh->indexSize == 2 ? 2 : 4;
    // Triangle 0, 1, 2 becomes 0, 2, 1, which reverses its winding while keeping its first corner.
    // The entries are swapped as raw bytes, so their width does not matter beyond size.
    for (uint32_t k = 2; ix && k < mesh->indexCount; k += 3) {
      unsigned char tmp[4];
      unsigned char* a = ix + size * (k - 1);
      unsigned char* b = ix + size * k;
      memcpy(tmp, a, size);
      memcpy(a, b, size);
      memcpy(b, tmp, size);
    }
    mesh->Unlock();
  }
}
