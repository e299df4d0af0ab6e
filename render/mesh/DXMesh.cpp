/*
 * Keeps a mesh in a Direct3D 9 vertex buffer and index buffer and draws it from them. Create works
 * out the sizes from the format and counts, allocates the buffers and fills them with zeros; Lock
 * and Unlock give the CPU access, and Draw binds, draws and unbinds. The owner's sceneLock is
 * entered by each Lock and left by the matching Unlock, so the calls must pair up on one thread,
 * and other threads that want the lock wait in between. Clear and the destructor end open locks
 * before releasing the buffers.
 */
#include "render/mesh/DXMesh.h"

#include <cstring>

#include "core/ktLog.h"
#include "render/DXRDev.h"

// Writes an end marker after the last element, so e needs room for one more than the returned
// count.
int BuildMeshDecl(const ktMeshLayout& layout, D3DVERTEXELEMENT9* e) {
  int n = 0;
  auto add = [&](uint32_t offset, BYTE type, BYTE usage, BYTE index) {
    e[n++] = {0, WORD(offset), type, D3DDECLMETHOD_DEFAULT, usage, index};
  };
  if (layout.mask & kMeshPosition) add(layout.positionOffset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
  if (layout.mask & kMeshNormal) add(layout.normalOffset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
  if (layout.mask & kMeshPointSize) add(layout.pointSizeOffset, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
  if (layout.mask & kMeshDiffuse) add(layout.diffuseOffset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
  if (layout.mask & kMeshSpecular) add(layout.specularOffset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
  for (int i = 0; i < layout.texCount; ++i) {
    // The tangent and binormal sets are also declared as ordinary texture coordinates at the same
    // offset by the last add in the loop. With tangentSet 1, set 1 appears as both TANGENT 0 and
    // TEXCOORD 1.
    if ((layout.mask & kMeshTangent) && i == layout.tangentSet)
      add(layout.texOffset[i], D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0);
    if ((layout.mask & kMeshBinormal) && i == layout.tangentSet + 1)
      add(layout.texOffset[i], D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0);
    // texSize is in bytes: 4, 12 and 16 mean one, three and four floats, and any other size is
    // taken as two.
    BYTE type = layout.texSize[i] == 4    ? D3DDECLTYPE_FLOAT1
                : layout.texSize[i] == 12 ? D3DDECLTYPE_FLOAT3
                : layout.texSize[i] == 16 ? D3DDECLTYPE_FLOAT4
                                          : D3DDECLTYPE_FLOAT2;
    add(layout.texOffset[i], type, D3DDECLUSAGE_TEXCOORD, BYTE(i));
  }
  e[n] = D3DDECL_END();
  return n;
}

DXMesh::DXMesh(DXRDev* dev) : owner(dev) { kind = 1; }

DXMesh::~DXMesh() {
  while (lockDepth > 0) Unlock();
  ReleaseBuffers();
}

void DXMesh::ReleaseBuffers() {
  if (decl) decl->Release();
  if (vertexBuffer) vertexBuffer->Release();
  if (indexBuffer) indexBuffer->Release();
  // Null pointers make a second release harmless, as when Clear is followed by the destructor.
  decl = nullptr;
  vertexBuffer = nullptr;
  indexBuffer = nullptr;
}

void DXMesh::Clear() {
  // Buffers are released unlocked: a lock taken through this mesh ends here.
  while (lockDepth > 0) Unlock();
  ReleaseBuffers();
  ktMeshBase::Clear();
}

bool DXMesh::Create(uint32_t format, uint32_t vertexTotal, uint32_t indexTotal) {
  state |= kMeshDeviceBuffers;
  Clear();
  if (!SetFVF(format) || !SetCounts(vertexTotal, indexTotal)) return false;
  d3dFVF = fvf & ~uint32_t(kMeshEngineBits);
  IDirect3DDevice9* device = owner ? owner->device : nullptr;
  if (!device) {
    Log(255, "DXMesh.Create(0x%X): no device", format);
    return false;
  }
  EnterCriticalSection(&owner->sceneLock);
  bool ok = true;
  // A size of zero asks for no buffer and is not a failure; BindStreams then returns false and
  // nothing is drawn.
  if (vertexBytes &&
      FAILED(device->CreateVertexBuffer(vertexBytes, 0, d3dFVF, D3DPOOL_MANAGED, &vertexBuffer,
                                        nullptr)))
    ok = false;
  if (indexBytes &&
      FAILED(device->CreateIndexBuffer(indexBytes, 0,
                                       indexSize == 4 ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                       D3DPOOL_MANAGED, &indexBuffer, nullptr)))
    ok = false;
  decl = CreateVertexDecl(d3dFVF);
  LeaveCriticalSection(&owner->sceneLock);
  if (!ok) {
    Log(255, "DXMesh.Create(0x%X, %u, %u): the device refused a buffer", format, vertexTotal,
        indexTotal);
    Clear();
    return false;
  }
  // Fresh buffers read as zero, as a memory mesh does.
  void *v = nullptr, *i = nullptr;
  Lock(&v, &i);
  if (v) memset(v, 0, vertexBytes);
  if (i) memset(i, 0, indexBytes);
  Unlock();
  return true;
}

IDirect3DVertexDeclaration9* DXMesh::CreateVertexDecl(uint32_t format) {
  IDirect3DDevice9* device = owner ? owner->device : nullptr;
  if (!device) return nullptr;
  ktMeshLayout layout;
  // The mesh's own layout (fvf holds the index bit, which the layout only reads for its size).
  if (!layout.Compute(format | (fvf & kMeshIndex32))) return nullptr;
  D3DVERTEXELEMENT9 elements[kMeshDeclMax + 1];
  BuildMeshDecl(layout, elements);
  IDirect3DVertexDeclaration9* out = nullptr;
  if (FAILED(device->CreateVertexDeclaration(elements, &out))) {
    Log(255, "CreateVertexDeclaration(%d) Failed", int(format));
    return nullptr;
  }
  return out;
}

void DXMesh::Lock(void** vertexData, void** indexData) {
  // A critical section can be entered again by the thread that holds it, so nested locks do not
  // block themselves, but each entry needs its own leave.
  if (owner) EnterCriticalSection(&owner->sceneLock);
  ++lockDepth;
  if (vertexData) {
    // A buffer already mapped is not locked again; the nested caller gets the same pointer. If the
    // device refuses the lock, the caller gets null.
    if (vertexBuffer && !lockedVertices) {
      void* p = nullptr;
      if (SUCCEEDED(vertexBuffer->Lock(0, 0, &p, 0))) lockedVertices = static_cast<unsigned char*>(p);
    }
    *vertexData = lockedVertices;
  }
  if (indexData) {
    if (indexBuffer && !lockedIndices) {
      void* p = nullptr;
      if (SUCCEEDED(indexBuffer->Lock(0, 0, &p, 0))) lockedIndices = static_cast<unsigned char*>(p);
    }
    *indexData = lockedIndices;
  }
  state |= kMeshLocked;
}

void DXMesh::Unlock() {
  if (lockDepth <= 0) return;  // an unlock without a lock holds nothing to give back
  // Both buffers are unmapped at the first Unlock whatever the depth, so pointers from an outer
  // Lock must not be used after an inner Unlock.
  if (lockedVertices) vertexBuffer->Unlock();
  if (lockedIndices) indexBuffer->Unlock();
  lockedVertices = nullptr;
  lockedIndices = nullptr;
  state &= uint8_t(~kMeshLocked);
  --lockDepth;
  if (owner) LeaveCriticalSection(&owner->sceneLock);
}

unsigned char* DXMesh::LockedVertices() { return lockedVertices; }
unsigned char* DXMesh::LockedIndices() { return lockedIndices; }

uint32_t DXMesh::GetIndex(uint32_t i) { return ktMeshBase::GetIndex(i); }
void DXMesh::SetIndex(uint32_t i, uint32_t value) { ktMeshBase::SetIndex(i, value); }
void DXMesh::GetVertex(uint32_t i, KTVEC3** position, KTVEC3** normal, uint32_t** diffuse,
                       KTVEC2** texCoord) {
  ktMeshBase::GetVertex(i, position, normal, diffuse, texCoord);
}

bool DXMesh::BindStreams(int stream) {
  IDirect3DDevice9* device = owner ? owner->device : nullptr;
  if (!device || !vertexBuffer || !indexBuffer) return false;
  device->SetFVF(d3dFVF);
  // Comes after SetFVF because in Direct3D 9 the later of the two calls decides the vertex format.
  device->SetVertexDeclaration(decl);
  device->SetStreamSource(UINT(stream), vertexBuffer, 0, stride);
  device->SetIndices(indexBuffer);
  return true;
}

void DXMesh::UnbindStreams(int stream) {
  IDirect3DDevice9* device = owner ? owner->device : nullptr;
  if (!device) return;
  device->SetStreamSource(UINT(stream), nullptr, 0, 0);
  device->SetIndices(nullptr);
}

void DXMesh::Draw() {
  uint32_t count = PrimitiveCount(primitiveType, indexCount);
  // A true result from BindStreams also proves that owner and its device are set, which the draw
  // call relies on without a test.
  if (!count || !BindStreams(0)) return;
  if (FAILED(owner->device->DrawIndexedPrimitive(D3DPRIMITIVETYPE(primitiveType), 0, 0, vertexCount,
                                                 0, count)))
    Log(255, "DXMesh.Draw: the device refused the draw (locked, or an index past %u vertices)",
        vertexCount);
  UnbindStreams(0);
}

ktMeshBase* DXMesh::Clone() {
  // The copy uses the same device owner as this mesh, and the caller must delete it.
  DXMesh* copy = new DXMesh(owner);
  copy->CopyMesh(this);
  return copy;
}

void DXMesh::CopyMesh(ktMeshBase* source) { CopyFrom(source); }
