#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "particle/ktEmitter.h"
#include "particle/ktForce.h"
#include "particle/ktParticle.h"
#include "particle/ktParticleTypes.h"
#include "render/ktRDevice.h"
#include "tests/particle/ParticleFileWriter.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace particlefile;

// A system with parameters, an Acc and a Wave force, a Disk emitter and the given settings.
std::unique_ptr<ktParticle> Sample() {
  auto s = std::make_unique<ktParticle>();
  s->SetProperty(0, "1 2 3");
  s->SetProperty(5, "spark.png");
  s->SetProperty(6, "12");
  s->SetProperty(11, "2.5");
  s->SetProperty(24, "2");
  s->keys[0] = 0xFF0000FF, s->keys[1] = 0x8000FF00;
  s->SetProperty(22, "5");
  s->SetProperty(23, "6");
  s->forces.Add(new ktForceAcceler);
  s->forces.Add(new ktForceWave);
  s->SetEmitter(new ktEmitterDisk);
  return s;
}

ktParticle* Load(const std::vector<char>& bytes, const char* name = "dir/fire.kps") {
  return LoadParticleData(bytes.data(), bytes.size(), name, nullptr);
}

TEST(ParticleFile, LoadsWhatWasWritten) {
  RegisterParticleTypes();
  auto s = Sample();
  std::string path = Write("fire.kps", File(*s));
  std::unique_ptr<ktParticle> back(LoadParticleFile(path.c_str(), nullptr));
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->name.text, "fire.kps");
  ASSERT_EQ(back->forces.count, 2);
  EXPECT_STREQ(back->forces[0]->GetTypeName(), "Acc");
  EXPECT_STREQ(back->forces[1]->GetTypeName(), "Wave");
  ASSERT_NE(back->emitter, nullptr);
  EXPECT_STREQ(back->emitter->GetTypeName(), "Disk");
  for (int i = 0; i <= 40; ++i)
    EXPECT_EQ(std::string(back->GetProperty(i, nullptr)), std::string(s->GetProperty(i, nullptr)))
        << i;
  EXPECT_EQ(LoadParticleFile("no/such/file.kps", nullptr), nullptr);
}

TEST(ParticleFile, Cases) {
  auto s = Sample();
  {  // An unknown chunk of 8 bytes first.
    std::vector<char> f = Chunk(0x12345, std::vector<char>(8, 'z'));
    Append(f, File(*s));
    std::unique_ptr<ktParticle> p(Load(f));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count, 12);
  }
  {  // Only the terminator.
    std::vector<char> f;
    U32(f, 0xFFFFFFFFu);
    EXPECT_EQ(Load(f), nullptr);
    EXPECT_EQ(Load({}), nullptr);
  }
  {  // Values kept from a file: blend 99, key count 20, an unknown emitter skipped.
    s->blendSource = 99;
    s->keyCount = 20;
    std::vector<char> body = Chunk(0x20001, Parameters(*s));
    std::vector<char> cone = {'C', 'o', 'n', 'e', 0, 1, 2, 3};
    Append(body, Chunk(0x20100, cone));
    Append(body, Chunk(0x20200, Saved(s->forces[1])));
    U32(body, 0xFFFFFFFFu);
    std::vector<char> f = Chunk(0x20000, body);
    U32(f, 0xFFFFFFFFu);
    LogCapture log;
    std::unique_ptr<ktParticle> p(Load(f));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->blendSource, 99u);
    EXPECT_STREQ(p->GetProperty(22, nullptr), "99");
    EXPECT_EQ(p->keyCount, 16u);
    EXPECT_EQ(p->emitter, nullptr);
    ASSERT_EQ(p->forces.count, 1);
    EXPECT_STREQ(p->forces[0]->GetTypeName(), "Wave");
    EXPECT_EQ(log.Count("Particle file: emitter \"Cone\" skipped"), 1);
    s->keyCount = 0xFFFFFFFFu;  // compared unsigned
    f = File(*s);
    std::unique_ptr<ktParticle> q(Load(f));
    EXPECT_EQ(q->keyCount, 16u);
  }
}

TEST(ParticleFile, ANestedSystemBecomesAChildWithItsOwnBuffers) {
  RecordingDevice dev;
  g_RDevice.device = &dev;
  auto s = Sample();
  s->blendSource = 5;
  s->keyCount = 2;
  auto* child = new ktParticle;
  child->SetProperty(6, "3");
  child->SetProperty(0, "0 1 0");
  s->AddChild(child);
  std::unique_ptr<ktParticle> p(Load(File(*s)));
  g_RDevice.device = nullptr;
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->children.count, 1);
  ktParticle* c = p->children[0];
  EXPECT_EQ(c->parent, p.get());
  EXPECT_EQ(c->target, p->world);
  ASSERT_NE(c->current, nullptr);
  EXPECT_EQ(c->current->vertexCount, 12u);
  ASSERT_NE(p->current, nullptr);
  EXPECT_EQ(p->current->vertexCount, 48u);
  EXPECT_NE(c->current, p->current);
}

// A small file of nested systems each asking for the largest count: the systems share one
// system's budget, so the file cannot claim gigabytes of particles and buffers.
TEST(ParticleFile, NestedSystemsShareOneSystemsParticleBudget) {
  auto s = std::make_unique<ktParticle>();
  s->count = kParticleMaxCount - 10;
  ktParticle* parent = s.get();
  for (int depth = 0; depth < 3; ++depth) {
    auto* child = new ktParticle;
    child->count = kParticleMaxCount;
    parent->AddChild(child);
    parent = child;
  }
  LogCapture log;
  std::unique_ptr<ktParticle> p(Load(File(*s)));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->count, kParticleMaxCount - 10);
  ASSERT_EQ(p->children.count, 1);
  ktParticle* c = p->children[0];
  EXPECT_EQ(c->count, 10);
  ASSERT_EQ(c->children.count, 1);
  EXPECT_EQ(c->children[0]->count, 0);
  EXPECT_EQ(log.Count("Particle file: a system's 1048576 particles cut to 10 (a file holds at most "
                      "1048576)"),
            1);
  EXPECT_EQ(log.Count("Particle file: a system's 1048576 particles cut to 0 (a file holds at most "
                      "1048576)"),
            2);
}

// A float that is infinite or NaN in a file would reach the arithmetic of every update (a NaN
// life made the colour-key index an integer conversion of NaN): the parameters holding one are
// refused whole, a force or emitter holding one is skipped, and the rest of the list still loads.
TEST(ParticleFile, InfiniteOrNaNValuesAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    void (*spoil)(ktParticle&, float);
    float value;
  } cases[] = {
      {"life", [](ktParticle& s, float v) { s.params[kLife] = v; }, nan},
      {"speed", [](ktParticle& s, float v) { s.params[kSpeed] = v; }, inf},
      {"start time", [](ktParticle& s, float v) { s.params[kStartTime] = v; }, -inf},
      {"offset", [](ktParticle& s, float v) { s.offset[1] = v; }, nan},
      {"spin", [](ktParticle& s, float v) { s.spin = v; }, inf},
  };
  RegisterParticleTypes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = Sample();
    s->params[kLife] = 1;
    c.spoil(*s, c.value);
    LogCapture log;
    std::unique_ptr<ktParticle> p(Load(File(*s)));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(log.Count("Particle file: parameters holding an infinite or NaN value refused"), 1);
    EXPECT_EQ(p->count, 0);
    EXPECT_EQ(p->params[kLife], 0);
    EXPECT_EQ(p->forces.count, 2);  // the chunks after the parameters still load
    ASSERT_NE(p->emitter, nullptr);
  }
  {  // A force whose strength is NaN is skipped; the system runs with the other one.
    auto s = Sample();
    s->params[kLife] = 1;
    s->params[kSpeed] = 2;
    s->keyCount = 3;
    s->SetStagger(true);
    static_cast<ktForceAcceler*>(s->forces[0])->p[1] = nan;
    LogCapture log;
    std::unique_ptr<ktParticle> p(Load(File(*s)));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(log.Count("Acc: an infinite or NaN parameter refused"), 1);
    EXPECT_EQ(log.Count("Particle file: force \"Acc\" skipped"), 1);
    ASSERT_EQ(p->forces.count, 1);
    EXPECT_STREQ(p->forces[0]->GetTypeName(), "Wave");
    EXPECT_EQ(p->count, 12);
  }
}

// A particle file whose life is NaN, loaded, reset and updated as a window does with its systems:
// the sanitizer build ends here on an integer conversion of NaN unless the file is refused.
TEST(ParticleFile, ANaNLifeNeverReachesAnUpdate) {
  auto s = Sample();
  s->keyCount = 4;
  s->params[kLife] = std::numeric_limits<float>::quiet_NaN();
  LogCapture log;
  std::unique_ptr<ktParticle> p(Load(File(*s)));
  ASSERT_NE(p, nullptr);
  p->SetCount(12);  // as if the count had been kept
  p->SetStagger(true);
  p->Reset();
  for (int step = 0; step < 4; ++step) p->Update(0.1f);
  for (int i = 0; i < p->particles.count; ++i) EXPECT_FALSE(std::isnan(p->particles[i].life)) << i;
}

// The mesh-data chunk inside a mesh emitter is read to its own end: bytes its size covers past
// the arrays belong to it, and are never taken for the chunks that follow the emitter.
TEST(ParticleFile, AMeshEmitterIsReadToItsChunksEnd) {
  RegisterParticleTypes();
  ktEmitterMesh empty;
  std::vector<char> emitter = Saved(&empty);  // "Mesh", id, size 20, 20 bytes of zero sizes
  ktForceGravity gravity;
  const std::vector<char> hidden = Chunk(0x20200, Saved(&gravity));
  const uint32_t size = 20 + uint32_t(hidden.size());
  memcpy(emitter.data() + 5 + 4, &size, 4);
  Append(emitter, hidden);
  std::vector<char> body = Chunk(0x20001, Parameters(*Sample()));
  Append(body, Chunk(0x20100, emitter));
  U32(body, 0xFFFFFFFFu);
  std::vector<char> f = Chunk(0x20000, body);
  U32(f, 0xFFFFFFFFu);
  std::unique_ptr<ktParticle> p(Load(f));
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->emitter, nullptr);
  EXPECT_STREQ(p->emitter->GetTypeName(), "Mesh");
  EXPECT_EQ(p->forces.count, 0);
  EXPECT_EQ(p->count, 12);
}

TEST(ParticleFile, DamagedFilesEndCleanly) {
  auto s = Sample();
  auto* child = new ktParticle;
  child->SetEmitter(new ktEmitterMesh);
  s->AddChild(child);
  const std::vector<char> good = File(*s);
  LogCapture log;  // keeps the skipped-chunk lines out of the output
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<char> cut(good.begin(), good.begin() + long(n));
    std::unique_ptr<ktParticle> p(Load(cut));
    if (p) {
      EXPECT_LE(p->forces.count, 2);
    }
  }
  srand(21);
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<char> bad = good;
    for (int k = 0; k < 1 + trial % 6; ++k) bad[size_t(rand()) % bad.size()] = char(rand());
    std::unique_ptr<ktParticle> p(Load(bad));
  }
  {  // An unknown chunk whose size points past the end.
    std::vector<char> f;
    U32(f, 0x30000);
    U32(f, 0x7FFFFFF0);
    U32(f, 0);
    EXPECT_EQ(Load(f), nullptr);
    std::vector<char> body = Chunk(0x20001, Parameters(*s));
    U32(body, 0x777);
    U32(body, 0xFFFFFF00u);
    std::vector<char> g = Chunk(0x20000, body);
    std::unique_ptr<ktParticle> p(Load(g));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count, 12);
  }
  {  // 10,000 nested systems: cut off at 32 levels.
    std::vector<char> f;
    for (int i = 0; i < 10000; ++i) {
      U32(f, 0x20000);
      U32(f, 0);
    }
    std::unique_ptr<ktParticle> p(Load(f));
    ASSERT_NE(p, nullptr);
    int depth = 0;
    for (ktParticle* c = p.get(); c->children.count; c = c->children[0]) ++depth;
    EXPECT_EQ(depth, 31);
  }
  {  // A count beyond any sensible size is clamped.
    s->count = 0x7FFFFFFF;
    std::unique_ptr<ktParticle> p(Load(File(*s)));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count, kParticleMaxCount);
  }
}

}  // namespace
