/*
 * Checks the particle forces by applying each to one particle, by setting and reading their
 * properties as text, and by saving and loading them. Apply changes the position and velocity
 * arrays in place, so the table gives both as they must be after one step. The save test makes its
 * forces by type name from the global register. The last test empties the registers through the
 * engine's shutdown and must fill them again, because they are shared by the whole program.
 */
#include "particle/ktForce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ktIFace.h"
#include "core/ktStrUtil.h"
#include "particle/ktEmitter.h"
#include "particle/ktParticleTypes.h"

namespace {

// A power of two is exact in binary, so products such as 10 * dt = 0.15625 carry no rounding of
// their own.
const float dt = 1.0f / 64;

// One application to a particle at rest. The make function returns a new force that the loop owns,
// and a null target means none is set.
struct ApplyCase {
  const char* name;
  std::function<ktForce*()> make;
  std::vector<float> position;
  float weight, time;
  const float* target;
  std::vector<float> velocityAfter, positionAfter;
};

TEST(ktForce, ApplyTable) {
  static const float kTarget[3] = {5, 0, 0};
  auto push = [] { return new ktForcePush; };
  // Moving the centre to the origin makes the pull easy to read: a particle at x = 10 gains -dt
  // along x.
  auto gravity = [] {
    auto* g = new ktForceGravity;
    g->SetValue(0, "0 0 0");
    return g;
  };
  auto wave = [] {
    auto* w = new ktForceWave;
    w->SetValue(2, "1");  // frequency 1: sin(pi/2) = 1 at time pi/2
    return w;
  };
  const float halfPi = 1.5707964f;
  // Push divides by weight, 10 * dt at weight 1 and 5 * dt at weight 2, and weight 0 means no push
  // instead of a division by zero. Gravity ignores weight and gives nothing at its own centre,
  // where there is no direction. With the target at 5, the particle at 15 is again 10 units away.
  // Rotate moves the position and leaves the velocity alone, by the same 10 * dt at radius 1 and
  // 2.
  std::vector<ApplyCase> cases = {
      {"Acc", [] { return new ktForceAcceler; }, {0, 0, 0}, 1, 0, nullptr, {0, -dt, 0}, {0, 0, 0}},
      {"Push w1", push, {0, 0, 0}, 1, 0, nullptr, {0, -10 * dt, 0}, {0, 0, 0}},
      {"Push w2", push, {0, 0, 0}, 2, 0, nullptr, {0, -5 * dt, 0}, {0, 0, 0}},
      {"Push w0", push, {0, 0, 0}, 0, 0, nullptr, {0, 0, 0}, {0, 0, 0}},
      {"Gravity at 10", gravity, {10, 0, 0}, 1, 0, nullptr, {-dt, 0, 0}, {10, 0, 0}},
      {"Gravity heavy", gravity, {10, 0, 0}, 5, 0, nullptr, {-dt, 0, 0}, {10, 0, 0}},
      {"Gravity at Pos", gravity, {0, 0, 0}, 1, 0, nullptr, {0, 0, 0}, {0, 0, 0}},
      {"Gravity target", gravity, {15, 0, 0}, 1, 0, kTarget, {-dt, 0, 0}, {15, 0, 0}},
      {"Twirl", [] { return new ktForceTwirl; }, {1, 0, 0}, 1, 0, nullptr, {0, 0, 10 * dt},
       {1, 0, 0}},
      {"Rotate at 1", [] { return new ktForceRotate; }, {1, 0, 0}, 1, 0, nullptr, {0, 0, 0},
       {1, 0, 10 * dt}},
      {"Rotate at 2", [] { return new ktForceRotate; }, {2, 0, 0}, 1, 0, nullptr, {0, 0, 0},
       {2, 0, 10 * dt}},
      {"Wave at 0", wave, {0, 0, 0}, 1, 0, nullptr, {0, 0, 0}, {0, 0, 0}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ktForce> f(c.make());
    f->target = c.target;
    float v[3] = {0, 0, 0};
    float p[3] = {c.position[0], c.position[1], c.position[2]};
    EXPECT_TRUE(f->Apply(dt, p, v, c.weight, c.time));
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(v[i], c.velocityAfter[size_t(i)]) << i;
      EXPECT_FLOAT_EQ(p[i], c.positionAfter[size_t(i)]) << i;
    }
  }
  // Wave offsets the position on every application, whatever the dt.
  std::unique_ptr<ktForce> w(wave());
  // At this time the sine is 1, so each call adds the full 0.05 and two calls give 0.1, for the
  // small step and the large one alike.
  for (float step : {dt, 1.0f}) {
    float v[3] = {0, 0, 0}, p[3] = {0, 0, 0};
    w->Apply(step, p, v, 1, halfPi);
    w->Apply(step, p, v, 1, halfPi);
    EXPECT_FLOAT_EQ(p[0], 2 * 0.05f);
    EXPECT_EQ(v[0], 0.0f);
  }
}

TEST(ktForce, ValueTexts) {
  ktForceTwirl t;
  // SetValue returns the stored value as text, with three decimals; a component left out becomes
  // 0.
  EXPECT_STREQ(t.SetValue(0, "1 2"), "1.000 2.000 0.000");
  EXPECT_STREQ(t.SetValueByName("force", "3"), "3.000");
  EXPECT_STREQ(t.SetValueByName("FORCE", "1+1"), "2.000");  // float properties evaluate
  EXPECT_STREQ(t.SetValue(1, "1+1 5"), "1.000 5.000 0.000");  // vector components do not
  // An unknown name and an index past the last property both give null.
  EXPECT_EQ(t.SetValueByName("Speed", "1"), nullptr);
  EXPECT_EQ(t.SetValue(3, "1"), nullptr);
  int type = 0;
  EXPECT_STREQ(t.GetValue(1, &type), "1.000 5.000 0.000");
  EXPECT_EQ(type, 34);
  EXPECT_STREQ(t.GetValue(2, &type), "2.000");
  EXPECT_EQ(type, 10);
  EXPECT_EQ(t.GetValue(3, &type), nullptr);
  ktForceAcceler acc;
  EXPECT_STREQ(acc.GetValue(0, &type), "0.000 -1.000 0.000");
  int count = 0;
  const char** names = t.GetNames(&count);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(names[2], "Force");

  // A literal text and an outer tokenizer walk both survive a vector setting.
  char line[] = "first second third";
  char* first = ktStrTok(line, " ");
  EXPECT_STREQ(t.SetValue(0, "4 5 6"), "4.000 5.000 6.000");
  EXPECT_STREQ(first, "first");
  // A null argument continues the walk begun on line, which works only if SetValue has not
  // disturbed the tokenizer's remembered place.
  EXPECT_STREQ(ktStrTok(nullptr, " "), "second");
  const char* literal = "7\t8 9";
  t.SetValue(0, literal);
  // A string literal may not be written to, so SetValue must split the text without putting
  // terminators into it.
  EXPECT_STREQ(literal, "7\t8 9");
}

TEST(ktForce, SaveSizesAndRoundTrips) {
  struct Case {
    const char* type;
    int size;
    const char* text;
  };
  // Each size is the type name, its terminator and 4 bytes per float: Acc is 4 + 12 = 16, and
  // Twirl, with two vectors and a float, is 6 + 28 = 34.
  const Case cases[] = {{"Acc", 16, "1 2 3"},     {"Push", 21, "4 5 6"}, {"Gravity", 24, "7 8 9"},
                        {"Twirl", 34, "1 1 1"},   {"Rotate", 35, "2 2 2"}, {"Wave", 25, "3 3 3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::unique_ptr<ktForce> f(g_ForceRegister.Create(c.type));
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetTypeName(), c.type);
    f->SetValue(0, c.text);
    int count = 0;
    f->GetNames(&count);
    // Property 0 is a vector in every type and the last is a single number. The count check keeps
    // a type with one property from having its vector overwritten.
    if (count > 1) f->SetValue(count - 1, "0.25");
    ASSERT_EQ(f->GetSaveSize(), c.size);
    std::vector<char> buf(size_t(c.size) + 8, 'x');
    char* cursor = buf.data();
    f->Save(cursor);
    EXPECT_EQ(cursor - buf.data(), c.size);
    std::unique_ptr<ktForce> back(g_ForceRegister.Create(c.type));
    ktChunkReader r{buf.data(), buf.data() + c.size};
    ASSERT_TRUE(back->Load(&r));
    EXPECT_EQ(r.at, buf.data() + c.size);
    // Each text is copied into a string before the other is fetched, so the comparison holds even
    // if the calls share one buffer.
    for (int i = 0; i < count; ++i) EXPECT_STREQ(std::string(back->GetValue(i, nullptr)).c_str(),
                                                 std::string(f->GetValue(i, nullptr)).c_str());
    // One byte short: nothing read.
    ktChunkReader shortReader{buf.data(), buf.data() + c.size - 1};
    EXPECT_FALSE(back->Load(&shortReader));
    // A failed Load must leave the reader at the start, so that a caller can still skip the chunk.
    EXPECT_EQ(shortReader.at, buf.data());
    std::unique_ptr<ktForce> copy(f->Clone());
    EXPECT_STREQ(copy->GetTypeName(), c.type);
    EXPECT_EQ(copy->target, nullptr);
    EXPECT_STREQ(std::string(copy->GetValue(0, nullptr)).c_str(),
                 std::string(f->GetValue(0, nullptr)).c_str());
  }
  EXPECT_EQ(g_ForceRegister.Create("acc"), nullptr);  // register names are exact
}

TEST(ParticleRegisters, ShutdownEmptiesThemOnce) {
  RegisterParticleTypes();
  ASSERT_NE(g_ClearParticlesHook, nullptr);
  g_IFace.Shutdown();
  EXPECT_EQ(g_ForceRegister.names.count, 0);
  EXPECT_EQ(g_EmitterRegister.names.count, 0);
  EXPECT_EQ(g_ForceRegister.Create("Acc"), nullptr);
  EXPECT_EQ(g_EmitterRegister.Create("Line"), nullptr);
  EXPECT_EQ(g_ClearParticlesHook, nullptr);
  g_IFace.Shutdown();  // harmless
  // Filling the registers again lets tests that run later in the same program create forces and
  // emitters. The exact counts below also show that nothing was registered twice.
  RegisterParticleTypes();
  std::unique_ptr<ktForce> f(g_ForceRegister.Create("Wave"));
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(g_ForceRegister.names.count, 6);
  EXPECT_EQ(g_EmitterRegister.names.count, 7);
}

}  // namespace
