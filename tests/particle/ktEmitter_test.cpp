/*
 * Checks the particle emitters by the points they give, the random numbers they take for each
 * point and the bytes they save. The points come from the shared C generator, so the tests seed it
 * first and can replay its values to predict a point. The save tests take an emitter to bytes,
 * load those into a new one made by type name, and save again to compare. Damaged input is made
 * from a good save of a mesh emitter with one thing spoiled, and must leave both the reader and
 * the emitter as they were.
 */
#include "particle/ktEmitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "particle/ktParticleTypes.h"
#include "tests/particle/ParticleTestKit.h"
#include "tests/support/LogCapture.h"

namespace {

double Dist(const float a[3], const float b[3]) {
  return std::sqrt(double(a[0] - b[0]) * (a[0] - b[0]) + double(a[1] - b[1]) * (a[1] - b[1]) +
                   double(a[2] - b[2]) * (a[2] - b[2]));
}

// The emitters draw in turn from one seeded sequence, so a failure repeats, but adding or moving
// an emitter here changes the points of the others.
TEST(ktEmitter, SeededShapesStayOnTheirShapes) {
  RegisterParticleTypes();
  const float c[3] = {0, 5, 0};
  srand(99);
  ktEmitterLine line;
  ktEmitterRect rect;
  ktEmitterDisk disk;
  ktEmitterSphere sphere;
  // With this property at 0 the sphere's points are expected at distance 2 from the centre, within
  // rounding, which the distance check below needs.
  sphere.SetValue(1, "0");
  ktEmitterPoints points;
  ktEmitterPoints none;
  points.points.SetSize(3);
  points.points[0] = KTVEC3(1, 0, 0), points.points[1] = KTVEC3(0, 2, 0),
  points.points[2] = KTVEC3(0, 0, 3);
  ktEmitterMesh mesh;
  MakeQuadMesh(&mesh.mesh);
  bool edges[4] = {};
  for (int i = 0; i < 1000; ++i) {
    float o[3];
    line.GetPoint(o, c);
    ASSERT_EQ(o[1], 5.0f);
    ASSERT_GE(o[0], 0.0f);
    ASSERT_LT(o[0], 2.0f);
    rect.GetPoint(o, c);
    // The outline of (-1, 5, -1) .. (1, 5, 1): one coordinate at +-1.
    bool onX = std::fabs(o[0]) == 1.0f, onZ = std::fabs(o[2]) == 1.0f;
    ASSERT_TRUE(onX || onZ) << o[0] << " " << o[2];
    ASSERT_LE(std::fabs(o[0]), 1.0f);
    ASSERT_LE(std::fabs(o[2]), 1.0f);
    // A corner point counts for two edges. The flags show that all four sides are reached, which
    // the outline check alone would not notice.
    if (o[0] == 1) edges[0] = true;
    if (o[0] == -1) edges[1] = true;
    if (o[2] == 1) edges[2] = true;
    if (o[2] == -1) edges[3] = true;
    disk.GetPoint(o, c);
    ASSERT_NEAR(o[1], 5.0f, 1e-6);
    // The disk is a flat ring: its points keep the centre's height and lie between 2 and 4 units
    // from it.
    ASSERT_GE(Dist(o, c), 2 - 1e-5);
    ASSERT_LT(Dist(o, c), 4 + 1e-5);
    sphere.GetPoint(o, c);
    ASSERT_NEAR(Dist(o, c), 2, 1e-5);
    points.GetPoint(o, c);
    // Exact comparison works here because the points and the centre are small whole numbers: 2 + 5
    // - 5 gives exactly 2 in float.
    float d[3] = {o[0] - c[0], o[1] - c[1], o[2] - c[2]};
    bool isOne = false;
    for (int k = 0; k < 3; ++k)
      isOne |= d[0] == points.points[k].x && d[1] == points.points[k].y && d[2] == points.points[k].z;
    ASSERT_TRUE(isOne);
    // An emitter without points gives the centre itself.
    none.GetPoint(o, c);
    ASSERT_EQ(Dist(o, c), 0);
    mesh.GetPoint(o, c);
    ASSERT_NEAR(o[1], 5.0f, 1e-6);
    ASSERT_GE(o[0], -1e-6f);
    ASSERT_LE(o[0], 1 + 1e-6f);
    ASSERT_GE(o[2], -1e-6f);
    ASSERT_LE(o[2], 1 + 1e-6f);
  }
  for (bool e : edges) EXPECT_TRUE(e);
}

// All emitters share one generator, so an extra or missing draw in one would shift every random
// value taken after it. The two empty emitters must draw nothing.
TEST(ktEmitter, DrawsPerPoint) {
  const float c[3] = {0, 0, 0};
  float o[3];
  ktEmitterLine line;
  ktEmitterRect rect;
  ktEmitterPlane plane;
  ktEmitterDisk disk;
  ktEmitterSphere sphere;
  ktEmitterPoints points, empty;
  points.points.SetSize(2);
  ktEmitterMesh mesh, noMesh;
  MakeQuadMesh(&mesh.mesh);
  struct Case {
    const char* name;
    ktEmitter* e;
    int draws;
  };
  const Case cases[] = {{"Line", &line, 1},     {"Rect", &rect, 2},     {"Plane", &plane, 2},
                        {"Disk", &disk, 4},     {"Sphere", &sphere, 4}, {"Points", &points, 1},
                        {"no points", &empty, 0}, {"Mesh", &mesh, 4},   {"no mesh", &noMesh, 0}};
  for (const auto& c2 : cases)
    EXPECT_EQ(DrawsMade([&] { c2.e->GetPoint(o, c); }), c2.draws) << c2.name;

  // The sphere's first draw goes to z.
  std::vector<float> r = ReplayRand(3, 4);
  sphere.SetValue(1, "0");
  sphere.GetPoint(o, c);
  // The draws fill z, y, x in that order, each less 0.5 so that both signs occur. Dividing by the
  // length and multiplying by 2 puts the point on the sphere. The fourth value is drawn too but
  // has no effect while property 1 is 0.
  double d[3] = {r[2] - 0.5, r[1] - 0.5, r[0] - 0.5};
  double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(o[i], 2 * d[i] / len, 1e-5);
}

TEST(ktEmitter, SaveSizesAndRoundTrips) {
  ktEmitterPlane plane;
  plane.SetValue(2, "7");
  ktEmitterPoints points;
  points.points.SetSize(3);
  for (int i = 0; i < 3; ++i) points.points[i] = KTVEC3(float(i), 1, 2);
  ktEmitterMesh mesh, empty;
  MakeQuadMesh(&mesh.mesh);
  struct Case {
    ktEmitter* e;
    int size;
  };
  // Each size includes the type name and its terminator. Points is 7 + 4 for the count + 3 x 12 =
  // 47; the quad mesh is 5 + a 136-byte chunk = 141; the empty mesh is 5 + 8 + 20 = 33.
  const Case cases[] = {{&plane, 38}, {&points, 47}, {&mesh, 141}, {&empty, 33}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.e->GetTypeName());
    EXPECT_EQ(c.e->GetSaveSize(), c.size);
    // The spare bytes let a Save that writes slightly too much fail the cursor check instead of
    // running past the buffer.
    std::vector<char> buf(size_t(c.size) + 4);
    char* cursor = buf.data();
    c.e->Save(cursor);
    ASSERT_EQ(cursor - buf.data(), c.size);
    std::unique_ptr<ktEmitter> back(g_EmitterRegister.Create(c.e->GetTypeName()));
    ASSERT_NE(back, nullptr);
    ktChunkReader r{buf.data(), buf.data() + c.size};
    ASSERT_TRUE(back->Load(&r));
    EXPECT_EQ(r.at, buf.data() + c.size);
    std::vector<char> again(size_t(c.size) + 4);
    cursor = again.data();
    back->Save(cursor);
    // Comparing the second save with the first covers the whole saved state, including what
    // GetValue does not show.
    EXPECT_EQ(0, memcmp(buf.data(), again.data(), size_t(c.size)));
    std::unique_ptr<ktEmitter> copy(c.e->Clone());
    EXPECT_EQ(copy->GetSaveSize(), c.size);
  }
  EXPECT_STREQ(plane.GetValue(2, nullptr), "7.000");
  EXPECT_EQ(points.GetValue(0, nullptr), nullptr);
  EXPECT_EQ(points.SetValue(0, "x"), nullptr);
}

TEST(ktEmitter, MeshChunkOfAQuad) {
  ktMeshBase m;
  MakeQuadMesh(&m);
  std::vector<char> buf(136 + 8, 0);
  LogCapture log;
  char* cursor = buf.data();
  ASSERT_TRUE(WriteMeshChunk(&m, cursor));
  // 136 is the 8-byte header plus 128 of payload: 20 bytes of sizes, 4 vertices of 24 bytes and 6
  // indices of 2.
  EXPECT_EQ(cursor - buf.data(), 136);
  EXPECT_EQ(log.Count("Write Mesh Data (128)"), 1);
  uint32_t head[6];
  memcpy(head, buf.data(), sizeof head);
  EXPECT_EQ(head[0], 0x10011u);
  EXPECT_EQ(head[1], 128u);
  EXPECT_EQ(head[2], 0x142u);
  EXPECT_EQ(head[5], 96u);
  ktMeshBase back;
  // ReadMeshChunk starts after the id and size, which its caller has already read.
  ktChunkReader r{buf.data() + 8, buf.data() + 136};
  ASSERT_TRUE(ReadMeshChunk(&back, &r, false));
  EXPECT_EQ(back.vertexCount, 4u);
  EXPECT_EQ(back.indexCount, 6u);
  EXPECT_EQ(0, memcmp(back.vertices.data, m.vertices.data, 96));
  EXPECT_EQ(0, memcmp(back.indices.data, m.indices.data, 12));
}

// The mesh emitter's saved form with one field changed; `patch` edits the bytes after the type
// name (offsets within the chunk).
std::vector<char> MeshEmitterBytes(const std::function<void(std::vector<char>&)>& patch) {
  ktEmitterMesh e;
  MakeQuadMesh(&e.mesh);
  std::vector<char> buf(size_t(e.GetSaveSize()));
  char* cursor = buf.data();
  e.Save(cursor);
  patch(buf);
  return buf;
}

// The 5 skips "Mesh" and its terminator, so offset 8 is the vertex format, 12 the vertex count and
// 20 the vertex byte count.
void Put(std::vector<char>& b, size_t at, uint32_t v) { memcpy(b.data() + 5 + at, &v, 4); }

TEST(ktEmitter, MalformedDataIsRefused) {
  struct Case {
    const char* name;
    std::function<void(std::vector<char>&)> patch;
    size_t cut;
  };
  const std::vector<Case> cases = {
      {"bytes not count x stride", [](std::vector<char>& b) { Put(b, 20, 95); }, 0},
      {"nine texture sets", [](std::vector<char>& b) { Put(b, 8, 0x942); }, 0},
      {"no position", [](std::vector<char>& b) { Put(b, 8, 0x140); }, 0},
      {"index 7 of 4", [](std::vector<char>& b) { b[5 + 8 + 20 + 96 + 4 + 2] = 7; }, 0},
      {"overflowing counts",
       [](std::vector<char>& b) {
         // 0x0AAAAAAB x 24 is 2^32 + 8, so a 32-bit product would agree with the byte count of 8
         // set next and let the huge vertex count through.
         Put(b, 12, 0x0AAAAAAB);  // x 24 wraps to 8 in 32 bits
         Put(b, 20, 8);
       },
       0},
      {"payload one byte short", [](std::vector<char>&) {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> buf = MeshEmitterBytes(c.patch);
    LogCapture log;
    ktEmitterMesh e;
    ktChunkReader r{buf.data(), buf.data() + buf.size() - c.cut};
    EXPECT_FALSE(e.Load(&r));
    // After a refusal the reader stands where it began and the mesh is empty, so GetPoint falls
    // back to the centre.
    EXPECT_EQ(r.at, buf.data());
    EXPECT_EQ(e.mesh.vertexCount, 0u);
    float o[3];
    const float centre[3] = {1, 2, 3};
    e.GetPoint(o, centre);
    EXPECT_EQ(o[0], 1.0f);
  }
  // A point count whose points cannot be there.
  std::vector<char> pts = {'P', 'o', 'i', 'n', 't', 's', 0, 0, 0, 0, 0x20};
  // The count reads 0x20000000, but only 53 bytes follow it, room for four points of 12 bytes.
  pts.resize(64, 0);
  ktEmitterPoints p;
  ktChunkReader r{pts.data(), pts.data() + pts.size()};
  EXPECT_FALSE(p.Load(&r));
  EXPECT_EQ(p.points.count, 0);
}

}  // namespace
