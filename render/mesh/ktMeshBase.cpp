/*
 * Turns a vertex format code into offsets and sizes, allocates arrays to match, and copies or
 * converts data by that layout. Create works in a fixed order: SetFVF stores what
 * ktMeshLayout::Compute found, SetCounts multiplies the stride and index size by the counts, and
 * then the arrays are sized and zeroed. CopyFrom and ConvertFVF build on Create and reach both
 * meshes through virtual Lock calls, so either side may keep its data elsewhere. A refused mesh
 * ends with zero counts, which the range checks in the accessors turn into null, zero or no
 * effect.
 */
#include "render/mesh/ktMeshBase.h"

#include <cstring>

#include "core/ktLog.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"

namespace {
// Larger buffers are refused: every count and byte size of the mesh is a u32, and a chunk file
// must not make the engine allocate without bound.
const uint64_t kMeshMaxBytes = uint64_t(1) << 31;
}  // namespace

// Incomplete primitives are dropped: 7 indices make 2 listed triangles. Strips and fans test n
// first because the unsigned subtraction would wrap to a huge count for short input.
uint32_t PrimitiveCount(uint32_t type, uint32_t n) {
  switch (type) {
    case kPrimPointList: return n;
    case kPrimLineList: return n / 2;
    case kPrimLineStrip: return n >= 2 ? n - 1 : 0;
    case kPrimTriangleList: return n / 3;
    case kPrimTriangleStrip:
    case kPrimTriangleFan: return n >= 3 ? n - 2 : 0;
    default: return 0;
  }
}

bool ktMeshLayout::Compute(uint32_t format) {
  *this = ktMeshLayout();
  uint8_t* pointers[kFVFSlots];
  int sizes[kFVFSlots];
  // With a null base only the sizes matter here; a size of 0 marks a component the format lacks.
  if (!FVFLayout(format, nullptr, pointers, sizes)) return false;
  // FVFLayout places the components in the order below; the offsets are its running sum.
  uint32_t* offsets[5] = {&positionOffset, &normalOffset, &pointSizeOffset, &diffuseOffset,
                          &specularOffset};
  static const uint32_t kBits[5] = {KTFVF_XYZ, KTFVF_NORMAL, KTFVF_PSIZE, KTFVF_DIFFUSE,
                                    KTFVF_SPECULAR};
  static const uint32_t kMasks[5] = {kMeshPosition, kMeshNormal, kMeshPointSize, kMeshDiffuse,
                                     kMeshSpecular};
  // Each component present takes the running stride as its offset. Position and normal of 12 bytes
  // each and one 8-byte texture set give offsets 0, 12 and 24 and a stride of 32.
  for (int c = 0; c < 5; ++c) {
    if (!sizes[c]) continue;
    *offsets[c] = stride;
    stride += uint32_t(sizes[c]);
    fvf |= kBits[c];
    mask |= kMasks[c];
  }
  fvf |= format & KTFVF_TEXCOUNT_MASK;
  texCount = uint8_t((format & KTFVF_TEXCOUNT_MASK) >> KTFVF_TEXCOUNT_SHIFT);
  // Only the size fields of counted sets are kept in fvf, so stray bits for higher sets disappear.
  // ktMesh::ComputeTangent relies on this when it ORs sizes into the fields of new sets.
  for (int i = 0; i < texCount; ++i) {
    texOffset[i] = stride;
    texSize[i] = uint8_t(sizes[5 + i]);
    stride += texSize[i];
    fvf |= format & (3u << (16 + 2 * i));
  }
  // The set count decides the meaning: one or two sets are plain coordinates and must be two
  // floats each to get their bits, while three or four sets always end in tangent and binormal,
  // whatever their sizes.
  if (texCount == 1 && texSize[0] == 8) mask |= kMeshTexCoord0;
  if (texCount == 2 && texSize[0] == 8 && texSize[1] == 8) mask |= kMeshTexCoord0 | kMeshTexCoord1;
  if (texCount == 3) {
    mask |= kMeshTexCoord0 | kMeshTangent | kMeshBinormal;
    tangentSet = 1;
  }
  if (texCount == 4) {
    mask |= kMeshTexCoord0 | kMeshTexCoord1 | kMeshTangent | kMeshBinormal;
    tangentSet = 2;
  }
  fvf |= format & kMeshIndex32;
  indexSize = (format & kMeshIndex32) ? 4 : 2;
  return true;
}

ktMeshBase::~ktMeshBase() = default;

// kind and state survive, so CopyFrom and ConvertFVF can assign them before calling Create.
void ktMeshBase::Clear() {
  fvf = 0;
  mask = 0;
  stride = vertexCount = vertexBytes = 0;
  indexSize = indexCount = indexBytes = triangleCount = 0;
  vertices.SetSize(0);
  indices.SetSize(0);
  texCount = 0;
  memset(texSize, 0, sizeof(texSize));
}

// Computes into a local layout first, so a refusal never leaves old and new fields mixed. Counts
// and arrays are not touched on success; Create follows with SetCounts.
bool ktMeshBase::SetFVF(uint32_t format) {
  ktMeshLayout layout;
  if (!layout.Compute(format)) {
    Clear();
    return false;
  }
  fvf = layout.fvf;
  mask = layout.mask;
  stride = layout.stride;
  positionOffset = layout.positionOffset;
  normalOffset = layout.normalOffset;
  pointSizeOffset = layout.pointSizeOffset;
  diffuseOffset = layout.diffuseOffset;
  specularOffset = layout.specularOffset;
  memcpy(texOffset, layout.texOffset, sizeof(texOffset));
  texCount = layout.texCount;
  memcpy(texSize, layout.texSize, sizeof(texSize));
  tangentSet = layout.tangentSet;
  indexSize = layout.indexSize;
  return true;
}

bool ktMeshBase::SetCounts(uint32_t vertexTotal, uint32_t indexTotal) {
  // Needs the stride and index size from SetFVF. The products are taken in 64 bits because 32
  // would hide an excess: 200,000,000 vertices of 32 bytes are 6,400,000,000 bytes, which would
  // wrap to 2,105,032,704 and pass the limit.
  uint64_t vb = uint64_t(stride) * vertexTotal;
  uint64_t ib = uint64_t(indexSize) * indexTotal;
  if (vb > kMeshMaxBytes || ib > kMeshMaxBytes) {
    Log(255, "Mesh of %u vertices and %u indices is too large (format 0x%X)", vertexTotal,
        indexTotal, fvf);
    Clear();
    return false;
  }
  vertexCount = vertexTotal;
  vertexBytes = uint32_t(vb);
  indexCount = indexTotal;
  indexBytes = uint32_t(ib);
  triangleCount = indexTotal / 3;
  return true;
}

bool ktMeshBase::Create(uint32_t format, uint32_t vertexTotal, uint32_t indexTotal) {
  state &= uint8_t(~kMeshDeviceBuffers);
  Clear();
  if (!SetFVF(format) || !SetCounts(vertexTotal, indexTotal)) return false;
  vertices.SetSize(int(vertexBytes));
  indices.SetSize(int(indexBytes));
  // ConvertFVF counts on these zeros for components the source does not have.
  if (vertices.data) memset(vertices.data, 0, vertexBytes);
  if (indices.data) memset(indices.data, 0, indexBytes);
  return true;
}

// The arrays are always reachable in memory, so here the accessors work without Lock; a subclass
// may return null until it is locked.
unsigned char* ktMeshBase::LockedVertices() { return vertices.data; }
unsigned char* ktMeshBase::LockedIndices() { return indices.data; }

void ktMeshBase::Lock(void** vertexData, void** indexData) {
  if (vertexData) *vertexData = vertices.data;
  if (indexData) *indexData = indices.data;
  // A single bit, not a count: the first Unlock clears it even after two Locks.
  state |= kMeshLocked;
}

void ktMeshBase::Unlock() { state &= uint8_t(~kMeshLocked); }

uint32_t ReadIndex(const unsigned char* data, uint32_t size, uint32_t k) {
  if (size == 4) {
    uint32_t v;
    memcpy(&v, data + 4 * size_t(k), 4);
    return v;
  }
  uint16_t v;
  memcpy(&v, data + 2 * size_t(k), 2);
  return v;
}

uint32_t ktMeshBase::GetIndex(uint32_t i) {
  unsigned char* data = LockedIndices();
  if (!data || i >= indexCount) return 0;
  return ReadIndex(data, indexSize, i);
}

void ktMeshBase::SetIndex(uint32_t i, uint32_t value) {
  unsigned char* data = LockedIndices();
  if (!data || i >= indexCount) return;
  if (indexSize == 4) {
    memcpy(data + 4 * size_t(i), &value, 4);
  } else {
    // Keeps the low 16 bits only, so 70000 would be stored as 4464; larger values need a format
    // with kMeshIndex32.
    uint16_t v = uint16_t(value);
    memcpy(data + 2 * size_t(i), &v, 2);
  }
}

unsigned char* ktMeshBase::VertexData(uint32_t i) {
  unsigned char* data = LockedVertices();
  if (!data || i >= vertexCount) return nullptr;
  return data + size_t(i) * stride;
}

void ktMeshBase::GetVertex(uint32_t i, KTVEC3** position, KTVEC3** normal, uint32_t** diffuse,
                           KTVEC2** texCoord) {
  unsigned char* v = VertexData(i);
  if (position) *position = v && (mask & kMeshPosition) ? (KTVEC3*)(v + positionOffset) : nullptr;
  if (normal) *normal = v && (mask & kMeshNormal) ? (KTVEC3*)(v + normalOffset) : nullptr;
  if (diffuse) *diffuse = v && (mask & kMeshDiffuse) ? (uint32_t*)(v + diffuseOffset) : nullptr;
  // Points at set 0 whatever its size, so a caller reading two floats should know the layout.
  if (texCoord) *texCoord = v && texCount ? (KTVEC2*)(v + texOffset[0]) : nullptr;
}

// Without tangent sets tangentSet is 0 and this gives the offset of set 0, so test kMeshTangent in
// mask first.
uint32_t ktMeshBase::GetTangentOffset() { return texOffset[tangentSet]; }

void ktMeshBase::Draw() {
  if (g_RDevice.device) g_RDevice.device->DrawMeshBuffer(this);
}

void ktMeshBase::CopyFrom(ktMeshBase* source) {
  if (!source || source == this) return;
  kind = source->kind;
  state = source->state;
  // The same format and counts give the same byte sizes, so the copies below fit the destination.
  if (!Create(source->fvf, source->vertexCount, source->indexCount)) return;
  void *dv = nullptr, *di = nullptr, *sv = nullptr, *si = nullptr;
  Lock(&dv, &di);
  source->Lock(&sv, &si);
  if (dv && sv) memcpy(dv, sv, source->vertexBytes);
  if (di && si) memcpy(di, si, source->indexBytes);
  source->Unlock();
  Unlock();
}

ktMeshBase* ktMeshBase::Clone() {
  ktMeshBase* copy = new ktMeshBase;
  copy->CopyFrom(this);
  return copy;
}

ktMeshBase* ktMeshBase::ConvertFVF(uint32_t format) {
  if (format == fvf) return Clone();
  ktMeshBase* out = nullptr;
  // A mesh in device buffers is converted into another one when a device exists; otherwise the
  // result is held in memory.
  if ((state & kMeshDeviceBuffers) && g_RDevice.device) out = g_RDevice.device->CreateMesh(true);
  if (!out) out = new ktMeshBase;
  out->kind = kind;
  out->state = state;
  if (!out->Create(format, vertexCount, indexCount)) {
    delete out;
    return nullptr;
  }
  void *dv = nullptr, *di = nullptr, *sv = nullptr, *si = nullptr;
  out->Lock(&dv, &di);
  Lock(&sv, &si);
  if (dv && sv) {
    uint8_t* sp[kFVFSlots];
    uint8_t* dp[kFVFSlots];
    int ss[kFVFSlots], ds[kFVFSlots];
    FVFLayout(fvf, static_cast<uint8_t*>(sv), sp, ss);
    FVFLayout(out->fvf, static_cast<uint8_t*>(dv), dp, ds);
    // Components are matched by slot, each side stepping by its own stride. Adding a normal to
    // position plus one 8-byte set moves that set from offset 12 to 24 and the stride from 20 to
    // 32, so for vertex 3 it is read at byte 72 and written at 120.
    for (uint32_t v = 0; v < vertexCount; ++v) {
      for (int c = 0; c < kFVFSlots; ++c) {
        if (!ss[c] || !ds[c]) continue;
        // A component that changed size (two floats to three) copies what both hold; the rest
        // of a wider one stays zero from Create.
        int n = ss[c] < ds[c] ? ss[c] : ds[c];
        memcpy(dp[c] + size_t(v) * out->stride, sp[c] + size_t(v) * stride, size_t(n));
      }
    }
  }
  if (di && si) memcpy(di, si, indexBytes < out->indexBytes ? indexBytes : out->indexBytes);
  Unlock();
  out->Unlock();
  return out;
}

void ktMeshBase::SetPrimitiveType(uint32_t type) { primitiveType = type; }
