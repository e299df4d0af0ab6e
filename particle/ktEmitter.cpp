/*
 * Picks random birth points for particles on several shapes, and saves and loads the two emitters
 * that carry arrays. The shapes turn draws of Raw into offsets, which Place adds to the centre.
 * The order of the draws matters: changing it changes the points that a given seed produces. The
 * mesh emitter stores its triangles through WriteMeshChunk and ReadMeshChunk, which must agree on
 * the field order, and loading checks sizes and indices before a mesh is filled.
 */
#include "particle/ktEmitter.h"

#include <cmath>
#include <cstring>

#include "core/ktLog.h"

#include "particle/ktParticleTypes.h"

namespace {

// Raw gives 0 to 32765, so Raw() * kK runs from 0 to about 0.99994 and stays below 1. The other
// two scale the same draw to 0 up to 4 and, less 1, to -1 up to 1.
const float kK = 3.0518509e-5f;    // the float nearest 1/32767
const float kK4 = 1.2207404e-4f;   // 4/32767
const float kK2 = 6.103702e-5f;    // 2/32767
float Raw() { return float(rand() % 32766); }

const ktParamSpec kLineSpecs[] = {{"Vec", 3}};
const char* kLineNames[] = {"Vec"};
const ktParamSpec kRectSpecs[] = {{"VecU", 3}, {"VecV", 3}};
const char* kRectNames[] = {"VecU", "VecV"};
const ktParamSpec kPlaneSpecs[] = {{"VecU", 3}, {"VecV", 3}, {"RU", 1}, {"RV", 1}};
const char* kPlaneNames[] = {"VecU", "VecV", "RU", "RV"};
const ktParamSpec kDiskSpecs[] = {{"Normal", 3}, {"Radius", 1}, {"Width", 1}};
const char* kDiskNames[] = {"Normal", "Radius", "Width"};
const ktParamSpec kSphereSpecs[] = {{"Radius", 1}, {"Width", 1}};
const char* kSphereNames[] = {"Radius", "Width"};
const ktParamSpec kFileSpecs[] = {{"File", 0}};
const char* kFileNames[] = {"File"};

float* Place(float out[3], const float c[3], double x, double y, double z) {
  out[0] = float(c[0] + x);
  out[1] = float(c[1] + y);
  out[2] = float(c[2] + z);
  return out;
}

// (r3 - 0.5, r2 - 0.5, r1 - 0.5) from three draws made in the order r1, r2, r3.
void DrawDirection(double d[3]) {
  // Separate declarators run left to right; as arguments of one call the draws could come in
  // another order.
  float r1 = Raw() * kK, r2 = Raw() * kK, r3 = Raw() * kK;
  d[0] = r3 - 0.5f, d[1] = r2 - 0.5f, d[2] = r1 - 0.5f;
}

void Normalise(double d[3]) {
  double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A zero vector stays zero instead of turning into NaN, and the point then lands on the centre,
  // as for a disk whose Normal is zero.
  if (len > 0)
    for (int i = 0; i < 3; ++i) d[i] /= len;
}

// Along direction d (normalised here) at a random distance from radius to radius + width,
// drawn after the direction.
float* PlaceInShell(float out[3], const float c[3], double d[3], float radius, float width) {
  Normalise(d);
  // The draw is even over the distance, not over area or volume: Radius 2, Width 2 and a draw of
  // 0.5 give 3.
  double distance = double(radius) + double(Raw() * kK) * width;
  return Place(out, c, d[0] * distance, d[1] * distance, d[2] * distance);
}

// The constructor of T hands the copy's own p to the base, and then the values are copied over. T
// must be the real class, so each shape has its own Clone.
template <typename T>
ktEmitter* CloneOf(const T* self) {
  T* copy = new T;
  memcpy(copy->p, self->p, sizeof(self->p));
  return copy;
}

}  // namespace

ktEmitterLine::ktEmitterLine() : ktEmitter(kLineSpecs, kLineNames, 1, p) {}
float* ktEmitterLine::GetPoint(float out[3], const float c[3]) {
  float r = Raw() * kK;
  return Place(out, c, p[0] * r, p[1] * r, p[2] * r);
}
ktEmitter* ktEmitterLine::Clone() { return CloneOf(this); }

ktEmitterRect::ktEmitterRect() : ktEmitter(kRectSpecs, kRectNames, 2, p) {}
float* ktEmitterRect::GetPoint(float out[3], const float c[3]) {
  // Picks one of the four edges with about equal chance, whatever their lengths. A raw draw of
  // 20000 gives 2.44, so edge 2, the +VecV side.
  int edge = int(Raw() * kK4);
  float t = Raw() * kK2 - 1;
  const float* u = p;
  const float* v = p + 3;
  double q[3];
  for (int i = 0; i < 3; ++i) {
    switch (edge) {
      case 0: q[i] = u[i] + double(t) * v[i]; break;
      case 1: q[i] = -u[i] + double(t) * v[i]; break;
      case 2: q[i] = v[i] + double(t) * u[i]; break;
      default: q[i] = -v[i] + double(t) * u[i]; break;
    }
  }
  return Place(out, c, q[0], q[1], q[2]);
}
ktEmitter* ktEmitterRect::Clone() { return CloneOf(this); }

ktEmitterPlane::ktEmitterPlane() : ktEmitter(kPlaneSpecs, kPlaneNames, 4, p) {}
float* ktEmitterPlane::GetPoint(float out[3], const float c[3]) {
  float s = (Raw() * kK2 - 1) * p[6];
  float t = (Raw() * kK2 - 1) * p[7];
  return Place(out, c, double(p[0]) * s + double(p[3]) * t, double(p[1]) * s + double(p[4]) * t,
               double(p[2]) * s + double(p[5]) * t);
}
ktEmitter* ktEmitterPlane::Clone() { return CloneOf(this); }

ktEmitterDisk::ktEmitterDisk() : ktEmitter(kDiskSpecs, kDiskNames, 3, p) {}
float* ktEmitterDisk::GetPoint(float out[3], const float c[3]) {
  double w[3];
  DrawDirection(w);
  const float* n = p;
  // The cross product of a random vector and Normal lies in the plane across Normal: (0.3, 0.1,
  // 0.4) with (0, 1, 0) gives (-0.4, 0, 0.3), which PlaceInShell normalises to (-0.8, 0, 0.6).
  double d[3] = {w[1] * n[2] - w[2] * n[1], w[2] * n[0] - w[0] * n[2], w[0] * n[1] - w[1] * n[0]};
  return PlaceInShell(out, c, d, p[3], p[4]);
}
ktEmitter* ktEmitterDisk::Clone() { return CloneOf(this); }

ktEmitterSphere::ktEmitterSphere() : ktEmitter(kSphereSpecs, kSphereNames, 2, p) {}
float* ktEmitterSphere::GetPoint(float out[3], const float c[3]) {
  double d[3];
  DrawDirection(d);
  return PlaceInShell(out, c, d, p[0], p[1]);
}
ktEmitter* ktEmitterSphere::Clone() { return CloneOf(this); }

ktEmitterFromFile::ktEmitterFromFile() : ktEmitter(kFileSpecs, kFileNames, 1, nullptr) {}

float* ktEmitterPoints::GetPoint(float out[3], const float c[3]) {
  if (points.count == 0) return Place(out, c, 0, 0, 0);
  int i = int(Raw() * float(points.count) * kK);
  if (i >= points.count) i = points.count - 1;
  const KTVEC3& q = points[i];
  return Place(out, c, q.x, q.y, q.z);
}

ktEmitter* ktEmitterPoints::Clone() {
  auto* copy = new ktEmitterPoints;
  copy->points = points;
  return copy;
}

// Two points take 7 + 4 + 24 = 35 bytes. Save must write exactly this much, as the caller sizes
// the memory from it.
int ktEmitterPoints::GetSaveSize() { return int(strlen(GetTypeName())) + 1 + 4 + 12 * points.count; }

void ktEmitterPoints::Save(char*& cursor) {
  WriteText(cursor, GetTypeName());
  WriteU32(cursor, uint32_t(points.count));
  WriteBytes(cursor, points.data, 12 * size_t(points.count));
}

bool ktEmitterPoints::Load(ktChunkReader* reader) {
  // Reads through a copy, so a failed load leaves the caller's cursor where it was.
  ktChunkReader r = *reader;
  uint32_t count;
  if (!r.ReadText() || !r.ReadU32(&count)) return false;
  // The product is taken in 64 bits: a count of 357913942 would wrap to 8 in 32 bits and pass the
  // check.
  if (uint64_t(count) * 12 > r.Left()) {
    Log(255, "Points emitter: %u points do not fit in %u bytes", count, unsigned(r.Left()));
    return false;
  }
  points.SetSize(int(count));
  r.Read(points.data, 12 * size_t(count));
  *reader = r;
  return true;
}

void ktEmitterPoints::SetFromMesh(ktMeshBase* mesh) {
  if (!mesh) return;
  void* data = nullptr;
  mesh->Lock(&data, nullptr);
  if (data) {
    points.SetSize(int(mesh->vertexCount));
    // Relies on the position being the first 12 bytes of a vertex, and steps by stride over
    // whatever follows it.
    for (uint32_t i = 0; i < mesh->vertexCount; ++i)
      memcpy(&points[int(i)], static_cast<unsigned char*>(data) + size_t(i) * mesh->stride, 12);
  }
  mesh->Unlock();
}

float* ktEmitterMesh::GetPoint(float out[3], const float c[3]) {
  const uint32_t triangles = mesh.triangleCount;
  if (triangles == 0) return Place(out, c, 0, 0, 0);
  uint32_t t = uint32_t(Raw() * float(triangles) * kK);
  if (t >= triangles) t = triangles - 1;
  void *v = nullptr, *idx = nullptr;
  mesh.Lock(&v, &idx);
  if (!v || !idx) {
    mesh.Unlock();
    return Place(out, c, 0, 0, 0);
  }
  float pos[3][3];
  bool inside = true;
  for (int k = 0; k < 3; ++k) {
    uint32_t i = mesh.GetIndex(3 * t + uint32_t(k));
    // Once an index is out of range no further corner is copied, and the half-filled pos is not
    // read, since the return below comes first.
    inside &= i < mesh.vertexCount;
    if (inside) memcpy(pos[k], static_cast<unsigned char*>(v) + size_t(i) * mesh.stride, 12);
  }
  mesh.Unlock();
  // The weights b and cc are not negative and sum to less than 1, which keeps the point in the
  // triangle: three draws of 0.5 make both 0.25 and leave 0.5 for the first corner. The draws come
  // before the test of inside, so a bad index uses up as many as a good one.
  float a = Raw() * kK;
  float b = Raw() * (1 - a) * kK;
  float cc = Raw() * a * kK;
  if (!inside) return Place(out, c, 0, 0, 0);
  double q[3];
  for (int i = 0; i < 3; ++i)
    q[i] = double(pos[0][i]) + double(pos[1][i] - pos[0][i]) * cc + double(pos[2][i] - pos[0][i]) * b;
  return Place(out, c, q[0], q[1], q[2]);
}

ktEmitter* ktEmitterMesh::Clone() {
  auto* copy = new ktEmitterMesh;
  copy->mesh.CopyFrom(&mesh);
  return copy;
}

int ktEmitterMesh::GetSaveSize() {
  // The 8 is the chunk's id and size, the 20 its five 4-byte fields; an empty mesh takes 5 + 28 =
  // 33 bytes.
  return int(strlen(GetTypeName())) + 1 + 8 + 20 + int(mesh.vertexBytes + mesh.indexBytes);
}

void ktEmitterMesh::Save(char*& cursor) {
  WriteText(cursor, GetTypeName());
  WriteMeshChunk(&mesh, cursor);
}

bool ktEmitterMesh::Load(ktChunkReader* reader) {
  ktChunkReader r = *reader;
  uint32_t id, size;
  if (!r.ReadText() || !r.ReadU32(&id) || !r.ReadU32(&size) || size > r.Left()) return false;
  // Ends the payload at the chunk's own size, so a wrong array length inside cannot reach into the
  // next chunk.
  ktChunkReader payload{r.at, r.at + size};
  if (!ReadMeshChunk(&mesh, &payload, false)) return false;
  r.at = payload.end;  // whatever the chunk holds past the arrays is its own, not the next chunk
  *reader = r;
  return true;
}

bool WriteMeshChunk(ktMeshBase* mesh, char*& cursor) {
  const uint32_t vertexBytes = mesh->vertexBytes, indexBytes = mesh->indexBytes;
  // Counts what follows the 8-byte header: 36 vertex bytes and 6 index bytes give 62, with 70
  // written in all.
  const uint32_t size = 20 + vertexBytes + indexBytes;
  Log(0x9B37, "Write Mesh Data (%d)", int(size));
  char* start = cursor;
  WriteU32(cursor, kMeshDataChunk);
  WriteU32(cursor, size);
  WriteU32(cursor, mesh->fvf);
  WriteU32(cursor, mesh->vertexCount);
  WriteU32(cursor, mesh->indexCount);
  WriteU32(cursor, vertexBytes);
  void *v = nullptr, *i = nullptr;
  mesh->Lock(&v, &i);
  // An empty mesh (the default mesh emitter) has no arrays and writes zero sizes.
  bool ok = true;
  if (vertexBytes && !v) {
    Log(255, "Lock Vertex Buffer Failed!!!");
    ok = false;
  } else if (indexBytes && !i) {
    Log(255, "Lock Index Buffer Failed!!!");
    ok = false;
  }
  if (ok) {
    WriteBytes(cursor, v, vertexBytes);
    WriteU32(cursor, indexBytes);
    WriteBytes(cursor, i, indexBytes);
  }
  mesh->Unlock();
  if (!ok) return false;
  uint32_t written = uint32_t(cursor - start - 8);
  if (written != size) {
    Log(255, "%s Size Error!", "Z_CHUNKID_MESH_DATA");
    Log(255, "Measure Size:%d", int(size));
    Log(255, "Real Size:%d", int(written));
    return false;
  }
  return true;
}

bool ReadMeshChunk(ktMeshBase* mesh, ktChunkReader* reader, bool extraFlag) {
  ktChunkReader r = *reader;
  uint32_t fvf, vertexCount, indexCount, vertexBytes, indexBytes;
  if (!r.ReadU32(&fvf) || !r.ReadU32(&vertexCount) || !r.ReadU32(&indexCount) ||
      !r.ReadU32(&vertexBytes)) {
    Log(255, "Mesh data: the header is cut short");
    return false;
  }
  if (extraFlag) fvf |= kMeshEngineBit;
  const char* vertexData = r.at;
  if (!r.Skip(vertexBytes) || !r.ReadU32(&indexBytes)) {
    Log(255, "Mesh data: %u vertex bytes pass the end of the chunk", vertexBytes);
    return false;
  }
  const char* indexData = r.at;
  if (!r.Skip(indexBytes)) {
    Log(255, "Mesh data: %u index bytes pass the end of the chunk", indexBytes);
    return false;
  }
  // The checks that fail between here and Create leave the mesh empty.
  mesh->Clear();
  if (vertexCount == 0 && indexCount == 0 && vertexBytes == 0 && indexBytes == 0) {
    *reader = r;  // an empty mesh, as the default mesh emitter writes it
    return true;
  }
  ktMeshLayout layout;
  if (!(fvf & KTFVF_XYZ) || !layout.Compute(fvf)) {
    Log(255, "Mesh data: format 0x%X has no position or too many texture sets", fvf);
    return false;
  }
  if (uint64_t(vertexCount) * layout.stride != vertexBytes ||
      uint64_t(indexCount) * layout.indexSize != indexBytes) {
    Log(255, "Mesh data: %u vertices and %u indices do not make %u and %u bytes", vertexCount,
        indexCount, vertexBytes, indexBytes);
    return false;
  }
  for (uint32_t k = 0; k < indexCount; ++k) {
    // Starts at zero because a 2-byte index fills just the low half: the bytes 05 01 become 261.
    uint32_t index = 0;
    memcpy(&index, indexData + size_t(k) * layout.indexSize, layout.indexSize);
    if (index >= vertexCount) {
      Log(255, "Mesh data: index %u names vertex %u of %u", k, index, vertexCount);
      return false;
    }
  }
  if (!mesh->Create(fvf, vertexCount, indexCount)) return false;
  void *v = nullptr, *i = nullptr;
  mesh->Lock(&v, &i);
  if (v && vertexBytes) memcpy(v, vertexData, vertexBytes);
  if (i && indexBytes) memcpy(i, indexData, indexBytes);
  mesh->Unlock();
  *reader = r;
  return true;
}

namespace {
using R = ktEmitterRegister;
// Each name must equal the class's GetTypeName, since saved emitters begin with that text.
const R::Row kEmitters[] = {
    {"Line", &R::Make<ktEmitterLine>},     {"Rect", &R::Make<ktEmitterRect>},
    {"Plane", &R::Make<ktEmitterPlane>},   {"Disk", &R::Make<ktEmitterDisk>},
    {"Sphere", &R::Make<ktEmitterSphere>}, {"Points", &R::Make<ktEmitterPoints>},
    {"Mesh", &R::Make<ktEmitterMesh>},
};
}  // namespace

ktEmitterRegister::ktEmitterRegister() { RegisterAll(); }

void ktEmitterRegister::RegisterAll() {
  Register(kEmitters);
  ArmParticleShutdown();
}
