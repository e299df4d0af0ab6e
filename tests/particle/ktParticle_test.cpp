/*
 * Runs particle systems through spawning, moving, ageing, colouring, drawing and cloning, and
 * compares their fields, vertices or device calls with values worked out by hand. Settings go in
 * as numbered properties with text values, Reset places the particles and repeated Update calls
 * move time on. Births draw from the C random generator, so tests whose results depend on chance
 * seed it or replay its draws first. Tests that need device colours or vertex buffers put a
 * recording device into the global g_RDevice, which the particle code shares.
 */
#include "particle/ktParticle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ktReader.h"
#include "particle/ktEmitter.h"
#include "particle/ktForce.h"
#include "particle/ktParticleTypes.h"
#include "render/ktRDevice.h"
#include "tests/particle/ParticleTestKit.h"
#include "tests/render/RecordingDevice.h"

#include "tests/particle/CountingNew.h"

namespace {

// A power of two, so steps add up without rounding: 64 of them make exactly one second, the life
// that Plain sets.
const float dt = 1.0f / 64;

// The set-up of the trajectory case: one particle, no emitter, speed 2 along +x, life 1, end 10,
// all variances 0.
void Plain(ktParticle* s) {
  s->SetProperty(6, "1");
  s->SetProperty(9, "2");    // speed
  s->SetProperty(11, "1");   // life
  s->SetProperty(8, "10");   // end time
}

// Puts the recording device in the global for one scope. The destructor writes null instead of the
// former value, so scopes must not nest: the end of an inner one would leave the outer without a
// device. Declared before a system, it also outlives that system.
struct DeviceScope {
  RecordingDevice dev;
  DeviceScope() { g_RDevice.device = &dev; }
  ~DeviceScope() { g_RDevice.device = nullptr; }
};

// One particle flies for its whole life of 64 steps under a force that adds -1/64 to its y
// velocity each step. The x speed stays 2, so x grows by 1/32 a step until the particle is reborn
// on the last one.
TEST(ktParticle, TrajectoryUnderAcceleration) {
  ktParticle s;
  Plain(&s);
  s.forces.Add(new ktForceAcceler);
  s.Reset();
  for (int n = 1; n <= 64; ++n) {
    ASSERT_TRUE(s.Update(dt));
    const defParticle& q = s.particles[0];
    if (n < 64) {
      EXPECT_FLOAT_EQ(q.position[0], 2 * n * dt) << n;
      EXPECT_FLOAT_EQ(q.position[1], -dt * dt * n * (n - 1) / 2) << n;
    }
    // The system falls under the same force, one step ahead of its particle: motion after step n
    // equals the particle's y after step n + 1.
    EXPECT_FLOAT_EQ(s.motion[1], -dt * dt * n * (n + 1) / 2) << n;
    if (n == 32) {
      // With n = 32 the sums are 32 * 31 / 2 = 496 and 32 * 33 / 2 = 528. Divided by 64 * 64 they
      // are exact in binary, which allows an exact comparison.
      EXPECT_EQ(q.position[1], -0.12109375f);
      EXPECT_EQ(s.motion[1], -0.12890625f);
    }
  }
  // Reborn at the system's world position, then the force's first step.
  const defParticle& q = s.particles[0];
  EXPECT_EQ(q.position[0], 0.0f);
  // The system's own motion after 64 steps: 64 * 65 / 2 = 2080, over 4096.
  EXPECT_EQ(q.position[1], -0.5078125f);
  EXPECT_EQ(q.velocity[0], 2.0f);
  // Only one step of the force is in the new velocity; nothing carries over from the life before.
  EXPECT_EQ(q.velocity[1], -1.0f / 64);
}

// Pins the order in which a birth uses random numbers: emitter point, size, weight, two angles,
// speed, life. Reordering the draws in Spawn changes what a given seed produces and fails here.
TEST(ktParticle, SpawnDrawsInOrder) {
  ktParticle s;
  auto* line = new ktEmitterLine;
  s.SetEmitter(line);
  s.SetProperty(6, "1");
  const char* sets[][2] = {{"7", "-0.5"}, {"9", "3"},   {"10", "1"},  {"11", "2"},  {"12", "0.5"},
                           {"13", "30"},  {"14", "20"}, {"15", "40"}, {"16", "10"}, {"17", "0.25"},
                           {"18", "0.1"}, {"20", "1.5"}, {"21", "0.5"}};
  for (auto& p : sets) s.SetProperty(atoi(p[0]), p[1]);
  s.world[0] = 1, s.world[1] = 2, s.world[2] = 3;
  // These are the seven numbers Spawn is expected to draw next, so nothing that draws may come
  // between this line and the call.
  std::vector<float> r = ReplayRand(77, 7);
  s.Spawn(0);
  const defParticle& q = s.particles[0];
  // The variance is centred on the base: speed 3 with variance 1 lies between 2.5 and 3.5. The sum
  // is made in double and rounded once, as the exact comparisons below require.
  auto vary = [](float base, float v, float rr) { return float(double(base) + (double(rr) - 0.5) * v); };
  // The birth point is read from previous, because the negative start time has already shifted
  // position.
  EXPECT_FLOAT_EQ(q.previous[0], float(1 + 2.0 * r[0]));
  EXPECT_EQ(q.size, vary(0.25f, 0.1f, r[1]));
  EXPECT_EQ(q.weight, vary(1.5f, 0.5f, r[2]));
  float angles[3] = {vary(30, 20, r[3]), vary(40, 10, r[4]), 1};
  KTVEC3 dir;
  SphericalToVector(&dir, angles);
  float speed = vary(3, 1, r[5]);
  EXPECT_EQ(q.velocity[0], float(double(dir.x) * speed));
  EXPECT_EQ(q.velocity[2], float(double(dir.z) * speed));
  // Life is not centred like the others: its variance only adds, giving 2 to 2.5.
  EXPECT_EQ(q.life, float(2 + double(r[6]) * 0.5));
  EXPECT_EQ(q.age, 0.0f);
  // A negative start time moves the particle back along its flight.
  EXPECT_FLOAT_EQ(q.position[1], float(2 + q.velocity[1] * -0.5));
  // One draw for the line emitter and six for the particle's own values. Stagger adds one more per
  // particle during Reset.
  EXPECT_EQ(DrawsMade([&] { s.Spawn(0); }), 1 + 6);
  s.SetStagger(true);
  EXPECT_EQ(DrawsMade([&] { s.Reset(); }), 1 + 6 + 1);
}

TEST(ktParticle, Timeline) {
  {  // Before the start time nothing moves.
    ktParticle s;
    Plain(&s);
    s.SetProperty(7, "2");
    s.Reset();
    // At time 1 the start at 2 is still ahead, yet the system must report itself alive or its
    // owner would drop it before it began.
    EXPECT_TRUE(s.Update(1));
    EXPECT_EQ(s.particles[0].position[0], 0.0f);
    EXPECT_EQ(s.time, 1.0f);
  }
  {  // Without stagger the system dies out after its end time and keeps the last key.
    ktParticle s;
    Plain(&s);
    s.SetProperty(8, "5");
    s.SetProperty(24, "2");
    s.SetProperty(25, "RGBA(1,2,3,4)");
    s.SetProperty(26, "RGBA(9,9,9,9)");
    s.Reset();
    int updates = 0;
    while (s.Update(0.25f) && updates < 100) ++updates;
    // The twentieth step reaches time 5 and returns false, so it is not counted.
    EXPECT_EQ(updates, 19);  // reborn at 1, 2, 3 and 4; at 5 the end time has come
    EXPECT_FALSE(s.systemFlags & kParticleAlive);
    EXPECT_EQ(s.particles[0].colour, s.keys[1]);
  }
  {  // With stagger it loops and stays alive.
    ktParticle s;
    Plain(&s);
    s.SetProperty(8, "5");
    s.SetStagger(true);
    s.Reset();
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(s.Update(0.25f));
    // The loop covered 25 seconds, five times the end time, so a time below 5 shows that the clock
    // wrapped.
    EXPECT_LT(s.time, 5.0f);
  }
  {  // Stop lets the particles die; Start brings births back.
    ktParticle s;
    Plain(&s);
    s.Reset();
    s.Stop();
    while (s.Update(0.25f)) {
    }
    s.Start();
    s.Update(0.25f);
    EXPECT_TRUE(s.Update(0.25f));
  }
  {  // Staggered ages spread over one life range.
    ktParticle s;
    Plain(&s);
    s.SetProperty(6, "200");
    s.SetProperty(12, "2");
    s.SetStagger(true);
    srand(4);
    s.Reset();
    for (int i = 0; i < 200; ++i) {
      // A negative age is a wait before birth. With life 1 and variance 2 the waits stay under two
      // seconds, and no particle starts already aged.
      EXPECT_GT(s.particles[i].age, -2.0f);
      EXPECT_LE(s.particles[i].age, 0.0f);
    }
  }
}

// Three keys over a life of 1 sit at ages 0, 0.5 and 1. Age 0.25 is halfway from red to green, and
// 127.5 is cut to 127; age 0.5 hits the green key exactly.
TEST(ktParticle, ColourKeysFollowAge) {
  DeviceScope device;
  ktParticle s;
  s.SetProperty(6, "1");
  s.SetProperty(11, "1");
  s.SetProperty(8, "10");
  s.SetProperty(24, "3");
  s.SetProperty(25, "RGBA(255,0,0,255)");
  s.SetProperty(26, "RGBA(0,255,0,255)");
  s.SetProperty(27, "RGBA(0,0,255,255)");
  s.Reset();
  s.Update(0.25f);
  EXPECT_STREQ(FormatDeviceColor(s.particles[0].colour), "RGBA(127,127,0,255)");
  s.Update(0.25f);
  EXPECT_STREQ(FormatDeviceColor(s.particles[0].colour), "RGBA(0,255,0,255)");
}

// SetProperty returns the value as kept, in text form, so each check shows the clamping as well:
// 20 keys become 16, render mode 7 becomes 1 and a negative count becomes 0.
TEST(ktParticle, Properties) {
  ktParticle s;
  int type = 0;
  EXPECT_STREQ(s.SetProperty(24, "20"), "16");
  EXPECT_STREQ(s.SetProperty(4, "7"), "1 Line");
  EXPECT_EQ(s.renderMode, 1);
  EXPECT_STREQ(s.SetProperty(22, "-3"), "0 (null)");
  EXPECT_STREQ(s.SetProperty(6, "-5"), "0");
  EXPECT_EQ(s.GetProperty(41, &type), nullptr);
  const char* text = "unchanged";
  // For an unknown number the caller's own pointer comes back; this compares addresses, not text.
  EXPECT_EQ(s.SetProperty(41, text), text);
  EXPECT_STREQ(s.SetProperty(5, "spark.png"), "spark.png");
  EXPECT_STREQ(s.GetProperty(5, &type), "spark.png");
  EXPECT_EQ(type, 15);
  EXPECT_STREQ(s.SetProperty(15, "1+1"), "2.000");
  // Kept from a file: outside the name tables, printed as numbers.
  s.blendSource = 99;
  s.renderMode = 5;
  EXPECT_STREQ(s.GetProperty(22, &type), "99");
  EXPECT_STREQ(s.GetProperty(4, &type), "5");
  // Colour keys: the device's layout with a device, red lowest without.
  EXPECT_STREQ(s.SetProperty(25, "RGBA(255,0,0,255)"), "RGBA(255,0,0,255)");
  EXPECT_EQ(s.keys[0], 0xFF0000FFu);
  {
    DeviceScope device;
    EXPECT_STREQ(s.SetProperty(26, "RGBA(255,0,0,255)"), "RGBA(255,0,0,255)");
    EXPECT_EQ(s.keys[1], 0xFFFF0000u);
    EXPECT_STREQ(s.SetProperty(26, "RGB(0,0,255)"), "RGBA(0,0,255,255)");  // alpha kept
    // The same word stood for red in keys[0], which was set without a device. A stored key
    // therefore has a meaning only together with the layout it was written in.
    EXPECT_EQ(s.keys[1], 0xFF0000FFu);
    EXPECT_STREQ(s.GetProperty(26, &type), "RGBA(0,0,255,255)");
    EXPECT_EQ(type, 39);
    // Many particles: 32-bit indices, the last particle's four vertices.
    s.SetProperty(6, "16385");
    // 16385 particles need 65540 vertices, so the last indices no longer fit in 16 bits; 16384
    // particles would end at 65535 and still fit.
    ASSERT_NE(s.current, nullptr);
    EXPECT_EQ(s.current->fvf, 0x2142u);
    s.current->Lock(nullptr, nullptr);
    const uint32_t n = s.current->indexCount;
    // Each particle has six indices. The last one's first vertex is 16384 * 4 = 65536, and its
    // fourth, 65539, is the fifth of its six indices.
    EXPECT_EQ(s.current->GetIndex(n - 6), 65536u);
    EXPECT_EQ(s.current->GetIndex(n - 2), 65539u);
    s.current->Unlock();
  }
  s.SetProperty(6, "99999999");
  EXPECT_EQ(s.count, kParticleMaxCount);
}

TEST(ktParticle, BuffersAndDrawing) {
  DeviceScope device;
  ktParticle s;
  s.SetProperty(6, "2");
  s.SetProperty(17, "0.5");  // size
  s.SetProperty(11, "1");
  s.SetProperty(8, "10");
  s.Reset();
  s.particles[0].position[0] = 1, s.particles[0].position[1] = 2, s.particles[0].position[2] = 3;
  s.particles[0].colour = 0x11223344;
  s.particles[1].age = -1;  // not yet born
  KTMATRIX m;  // identity: right = x, up = y
  const float eye[3] = {0, 0, -10};
  s.FillBuffers(eye, &m);
  ktMeshBase* mesh = s.current;
  ASSERT_NE(mesh, nullptr);
  // Copies the vertex out before Unlock, since the pointer is only good while the mesh is locked.
  auto vertex = [&](uint32_t i) {
    KTVEC3* p = nullptr;
    uint32_t* c = nullptr;
    mesh->Lock(nullptr, nullptr);
    mesh->GetVertex(i, &p, nullptr, &c, nullptr);
    KTVEC3 v = *p;
    mesh->Unlock();
    return v;
  };
  // Size is half the edge: 0.5 around x = 1 gives corners at 0.5 and 1.5.
  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (uint32_t i = 0; i < 4; ++i) {
    KTVEC3 v = vertex(i);
    EXPECT_FLOAT_EQ(v.x, 1 + 0.5f * corners[i][0]);
    EXPECT_FLOAT_EQ(v.y, 2 + 0.5f * corners[i][1]);
    EXPECT_FLOAT_EQ(v.z, 3);
  }
  // Lines: a beam |velocity| long across the view, or a square when flying at the eye.
  s.SetRenderMode(1);
  defParticle& q = s.particles[0];
  q.previous[0] = 1, q.previous[1] = 2, q.previous[2] = 3;
  q.velocity[0] = 4, q.velocity[1] = 0, q.velocity[2] = 0;
  s.FillBuffers(eye, &m);
  // Vertices 0 and 1 stay at the beam's tail, x = 1; 2 and 3 lie at its head, 1 + 4 = 5.
  EXPECT_FLOAT_EQ(vertex(2).x, 5);
  EXPECT_FLOAT_EQ(vertex(3).x, 5);
  EXPECT_FLOAT_EQ(vertex(0).x, 1);
  KTVEC3 a = vertex(0), b = vertex(1);  // two sizes apart, across the beam
  EXPECT_NEAR(std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                        (a.z - b.z) * (a.z - b.z)),
              1.0, 1e-5);
  EXPECT_FLOAT_EQ(a.x, b.x);
  // A beam along the view has no direction across it, so the corners fall back to the square: 1 +
  // 0.5 and 2 + 0.5.
  q.velocity[0] = 0, q.velocity[2] = -4;
  s.FillBuffers(eye, &m);
  EXPECT_FLOAT_EQ(vertex(3).x, 1.5f);
  EXPECT_FLOAT_EQ(vertex(3).y, 2.5f);

  // The buffered path writes every particle; Render draws only born ones.
  device.dev.calls.clear();
  const float right[3] = {1, 0, 0}, up[3] = {0, 1, 0};
  s.SetRenderMode(0);
  s.Render(eye, right, up);
  // Two particles exist, but the second has age -1 and is skipped.
  EXPECT_EQ(device.dev.Calls("DrawQuad").size(), 1u);
  EXPECT_EQ(device.dev.Calls("SetBlend").size(), 1u);
  device.dev.calls.clear();
  s.Draw();
  EXPECT_EQ(device.dev.Calls("SetBlend 0 0").size(), 1u);
  EXPECT_EQ(device.dev.Calls("DrawQuad").size(), 0u);
}

TEST(ktParticle, ChildrenAndClones) {
  DeviceScope device;
  ktParticle s;
  Plain(&s);
  s.SetProperty(1, "1 0 0");  // the system drifts along +x
  auto* child = new ktParticle;
  Plain(child);
  child->SetProperty(0, "0 10 0");
  child->forces.Add(new ktForceWave);
  s.AddChild(child);
  s.forces.Add(new ktForceGravity);
  s.SetEmitter(new ktEmitterDisk);
  s.CreateBuffers();
  s.Reset();
  for (int i = 0; i < 10; ++i) s.Update(dt);
  // The child's offset of 10 along y is added to the parent's world position, which has drifted
  // along x.
  EXPECT_FLOAT_EQ(child->world[0], s.world[0]);  // the child follows the parent
  EXPECT_FLOAT_EQ(child->world[1], s.world[1] + 10);
  EXPECT_GE(s.boundsMax.y, child->boundsMax.y);  // and widens its box

  std::unique_ptr<ktParticle> copy(s.Clone());
  ASSERT_EQ(copy->children.count, 1);
  EXPECT_NE(copy->children[0], child);
  EXPECT_NE(copy->emitter, s.emitter);
  EXPECT_NE(copy->forces[0], s.forces[0]);
  // A child follows its parent through a pointer to the parent's world position. The clone's child
  // must point into the clone, or it would follow the original and dangle once that is gone.
  EXPECT_EQ(copy->children[0]->target, copy->world);
  // Both updates start from the same seed, so equal vertex bytes mean that the clone carried over
  // all the state that shapes them. Without the second srand the copy would draw later numbers.
  srand(8);
  s.Update(dt);
  srand(8);
  copy->Update(dt);
  auto bytes = [](ktMeshBase* m) {
    m->Lock(nullptr, nullptr);
    std::vector<unsigned char> b(m->VertexData(0), m->VertexData(0) + m->vertexBytes);
    m->Unlock();
    return b;
  };
  EXPECT_EQ(bytes(copy->current), bytes(s.current));
  EXPECT_EQ(bytes(copy->children[0]->current), bytes(child->current));
  ktParticle bare;
  std::unique_ptr<ktParticle> bareCopy(bare.Clone());
  EXPECT_EQ(bareCopy->emitter, nullptr);
}

// Updates run for every particle on every frame, so the set-up must reserve all they need. The
// system here has all six forces, an emitter, a child, line mode and stagger.
TEST(ktParticle, UpdatesAllocateNothing) {
#if !defined(KT_COUNTING_NEW)
  GTEST_SKIP() << "allocations are counted only without AddressSanitizer";
#endif
  DeviceScope device;
  ktParticle s;
  Plain(&s);
  s.SetProperty(6, "1000");
  s.SetProperty(4, "1");
  s.SetStagger(true);
  for (const char* f : {"Acc", "Push", "Gravity", "Twirl", "Rotate", "Wave"})
    s.forces.Add(g_ForceRegister.Create(f));
  s.SetEmitter(new ktEmitterSphere);
  auto* child = new ktParticle;
  Plain(child);
  s.AddChild(child);
  s.CreateBuffers();
  s.Reset();
  g_newCount = 0;
  g_countNew = true;
  // About 3.3 seconds at life 1, so rebirths are counted too. The flag goes off before the check,
  // whose own allocations must not be added.
  for (int i = 0; i < 200; ++i) s.Update(1.0f / 60);
  g_countNew = false;
  EXPECT_EQ(g_newCount.load(), 0);
}

}  // namespace
