// Pass animation: wave colours, texture-coordinate modifiers and flip-book frames, driven through
// the manager's per-frame update at 20 frames a second.
#include "render/ktShaderPass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "render/ktRDevice.h"
#include "render/ktShader.h"
#include "render/ktShaderMgr.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/MemoryFiles.h"

namespace {

// Checks how passes move with time by stepping the manager in frames of a twentieth of a second
// and reading the pass fields afterwards. Pass builds a one-pass material from script text and
// loads it, since materials that are not loaded do not animate. RunTo then advances every material
// in the manager together, and the tests compare colours, texture matrices and flip-book frames
// with values worked out from the script. The clock kept by the fixture counts only the steps made
// through RunTo.
const float kDt = 0.05f;

class Animation : public ::testing::Test {
 protected:
  void SetUp() override {
    g_RDevice.device = &dev;
    for (const char* f : {"a.png", "b.png", "c.png"}) files.files[f] = "PNG";
  }
  void TearDown() override {
    mgr.Clear();
    g_RDevice.device = nullptr;
  }
  // The first pass of a one-pass material holding body, loaded (so animated) unless told not.
  ktShaderPass* Pass(const std::string& body, bool load = true) {
    files.files["t.shd"] = "Shader m\n{\n{\n" + body + "\n}\n}\n";
    EXPECT_TRUE(ktShaderMgr::LoadScript("t.shd", &mgr, 0, nullptr));
    // Each call adds another material and keeps the earlier ones, so a test can hold several
    // passes and step them together. shader points to the newest.
    shader = mgr.shaders[mgr.shaders.count - 1];
    if (load) mgr.LoadResources(shader);
    return shader->passes[0];
  }
  // Steps until the clock reaches t seconds (rounded to whole steps from where it is).
  void RunTo(float t) {
    // The half step absorbs rounding in the summed clock. Without it a clock of 0.4999999 would
    // take one step too many on the way to 0.5.
    while (clock + kDt / 2 < t) {
      mgr.Update(kDt);
      clock += kDt;
    }
  }
  static KTVEC3 Apply(const KTMATRIX& m, float x, float y) {
    KTVEC3 p = {x, y, 0}, out;
    Vec3TransformCoord(&out, &p, &m);
    return out;
  }
  RecordingDevice dev;
  MemoryFiles files;
  ktShaderMgr mgr;
  ktShader* shader = nullptr;
  float clock = 0;
};

std::string Hex(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "%08X", v);
  return b;
}

TEST_F(Animation, SquareWaveAlternatesEveryHalfSecond) {
  // Base 0.5, amplitude 0.5, phase 0, one turn a second: 0.5 + 0.5 gives full white for half a
  // second, then 0.5 - 0.5 gives 0.
  ktShaderPass* p = Pass("RGBGen Wave Square 0.5 0.5 0 1");
  for (int k = 1; k <= 60; ++k) {
    RunTo(k * kDt);
    double phase = std::fmod(k * kDt, 0.5);
    // At multiples of 0.5 s rounding may put the wave on either side of the switch. This skips 6
    // of the 60 steps.
    if (phase < 0.03 || phase > 0.47) continue;  // away from the switch points
    bool firstHalf = std::fmod(k * kDt, 1.0) < 0.5;
    EXPECT_EQ(Hex(p->colour), firstHalf ? "FFFFFFFF" : "00000000") << "at t = " << k * kDt;
  }
}

TEST_F(Animation, ProgramRampsHoldsAndFadesEveryFourSeconds) {
  // One second up, two held, one down, nothing after: a period of 4 s. At 0.5 s the level is half,
  // 127.5 cut to 7F; at 3.5 s it is half way down; 4.5 s is 0.5 s into the next round.
  ktShaderPass* p = Pass("RGBGen Wave Program 1 2 1 0");
  const struct {
    float t;
    const char* colour;
  } samples[] = {{0.5f, "7F7F7F7F"}, {2.0f, "FFFFFFFF"}, {3.5f, "7F7F7F7F"}, {4.5f, "7F7F7F7F"}};
  for (const auto& s : samples) {
    RunTo(s.t);
    EXPECT_EQ(Hex(p->colour), s.colour) << "at t = " << s.t;
  }
}

TEST_F(Animation, WavesWithoutAPeriodOrAFunctionStayDefined) {
  ktShaderPass* none = Pass("RGBGen Wave Program 0 0 0 0");
  ktShaderPass* unknown = Pass("RGBGen Wave 9 0.5 0.5 0 1");
  ktShaderPass* noise = Pass("RGBGen Wave Noise 0.5 0.5 0 1");
  // 1e38 turns a second times 2 pi is beyond the range of a float, and the amplitude is close to
  // its limit, so the result must be clamped to stay a valid colour.
  ktShaderPass* wild = Pass("RGBGen Wave Sin 0.5 3e38 0 1e38");
  for (int k = 0; k < 40; ++k) {
    mgr.Update(kDt);
    EXPECT_EQ(Hex(none->colour), "FFFFFFFF") << "a period of 0 stays full";
    EXPECT_EQ(none->wavePosition, 0.0f);
    EXPECT_EQ(Hex(unknown->colour), "FFFFFFFF") << "no wave function: the colour stays";
    uint32_t c = noise->colour;
    // Noise has no fixed value to expect, so the test asks only that the compared channels agree.
    EXPECT_TRUE((c & 0xFF) == (c >> 8 & 0xFF) && (c & 0xFF) == (c >> 24)) << Hex(c) << ": a grey level";
    EXPECT_TRUE(wild->colour == 0 || wild->colour == 0xFFFFFFFF) << Hex(wild->colour) << ": clamped";
  }
}

TEST_F(Animation, ModifierMatrices) {
  ktShaderPass* rotate = Pass("tcMod Rotate");
  ktShaderPass* scroll = Pass("tcMod Scroll 0.5 0.25");
  ktShaderPass* scale = Pass("tcMod Scale 2 2");
  ktShaderPass* grow = Pass("tcMod Grow 1 0 1");
  ktShaderPass* outside = Pass("tcMod 9 1 2\ntcMod -1");
  // A single step of one second makes each scroll offset equal its speed: 0.5 and 0.25, found in
  // the translation elements 12 and 13.
  mgr.Update(1.0f);
  EXPECT_EQ(memcmp(rotate->texMatrix[1].m, KTMATRIX().m, sizeof(KTMATRIX::m)), 0)
      << "a rotation by 0 radians leaves the exact identity";
  EXPECT_FLOAT_EQ(scroll->texMatrix[1][12], 0.5f);
  EXPECT_FLOAT_EQ(scroll->texMatrix[1][13], 0.25f);
  // Each coordinate becomes (u - 0.5) * 2 + 0.5, so 0.5 stays in place and 0 goes to -0.5.
  KTVEC3 centre = Apply(scale->texMatrix[1], 0.5f, 0.5f), corner = Apply(scale->texMatrix[1], 0, 0);
  EXPECT_FLOAT_EQ(centre.x, 0.5f);
  EXPECT_FLOAT_EQ(centre.y, 0.5f);
  EXPECT_FLOAT_EQ(corner.x, -0.5f) << "scaled about the texture centre";
  EXPECT_FLOAT_EQ(corner.y, -0.5f);
  for (float v : grow->texMatrix[1].m) EXPECT_TRUE(std::isfinite(v)) << "Grow with no period";
  EXPECT_FLOAT_EQ(grow->texMatrix[1][0], 2.0f) << "1 + p0";
  EXPECT_EQ(memcmp(outside->texMatrix[1].m, KTMATRIX().m, sizeof(KTMATRIX::m)), 0)
      << "kinds outside the table are skipped";
}

TEST_F(Animation, MatrixNineteenOnlyWithTwentyMatrices) {
  ktShaderPass* p = Pass("tcMod Scroll 1 0");
  mgr.Update(0.25f);
  EXPECT_EQ(shader->matrices.count, 5) << "a block of 5 is left alone";
  // Index 19 exists only from a size of 20 on; from then on Update copies the pass's texture
  // matrix there.
  shader->matrices.SetSize(20);
  mgr.Update(0.25f);
  // Two steps of 0.25 s at speed 1: the scroll also advanced while the block was still small.
  EXPECT_FLOAT_EQ(p->texMatrix[1][12], 0.5f);
  EXPECT_EQ(memcmp(shader->matrices[19].m, p->texMatrix[1].m, sizeof(KTMATRIX::m)), 0);
}

TEST_F(Animation, AnimapShowsEachFrameHalfASecondThenWraps) {
  ktShaderPass* p = Pass("Animap 2 a.png b.png c.png");
  // Handles are given out in load order from 1, so frame n has handle n + 1 in the checks below.
  ASSERT_EQ(p->frames[0]->handle, 1u);
  ASSERT_EQ(p->frames[2]->handle, 3u);
  // Two frames a second and three frames make a round of 1.5 s. The samples lie mid-frame, away
  // from the switches: 1.75 s is 0.25 s into the second round, so frame 0 again.
  const struct {
    float t;
    int frame;
  } samples[] = {{0.25f, 0}, {0.75f, 1}, {1.25f, 2}, {1.75f, 0}, {2.25f, 1}};
  for (const auto& s : samples) {
    RunTo(s.t);
    EXPECT_EQ(p->baseMap, p->frames[s.frame]) << "at t = " << s.t;
    EXPECT_EQ(p->currentTexture, uint32_t(s.frame + 1)) << "at t = " << s.t;
  }
}

TEST_F(Animation, AnimapClockRestartsAtTheWrap) {
  ktShaderPass* p = Pass("Animap 2 a.png b.png c.png");
  float before = 0;
  // 40 steps are 2 s, longer than the round of 1.5 s, so a wrap must be met before the loop ends.
  for (int k = 0; k < 40; ++k) {
    before = p->frameClock;
    mgr.Update(kDt);
    // A clock that went down has wrapped. It restarts at exactly 0 instead of carrying the rest
    // over.
    if (p->frameClock < before) {
      EXPECT_EQ(p->frameClock, 0.0f);
      EXPECT_EQ(p->baseMap, p->frames[0]);
      return;
    }
  }
  ADD_FAILURE() << "the clock never wrapped";
}

TEST_F(Animation, HugeAndBrokenFrameRatesStayDefined) {
  ktShaderPass* huge = Pass("Animap 1e30 a.png b.png c.png");
  // 1e39 does not fit a float and becomes infinite, while 1e30 above is finite but gives frame
  // numbers far beyond an int.
  ktShaderPass* infinite = Pass("Animap 1e39 a.png b.png");
  ktShaderPass* backwards = Pass("Animap -3 a.png b.png");
  for (int k = 0; k < 10; ++k) {
    mgr.Update(kDt);
    EXPECT_NE(huge->baseMap, nullptr);
    EXPECT_EQ(infinite->baseMap, infinite->frames[0]) << "a clock that is not finite counts as 0";
    EXPECT_EQ(backwards->baseMap, backwards->frames[0]);
    EXPECT_GE(backwards->frameClock, -1.0f);
  }
}

TEST_F(Animation, MaterialsNotYetLoadedDoNotMove) {
  ktShaderPass* p = Pass("RGBGen Wave Square 0.5 0.5 0 1\ntcMod Scroll 1 1\nAnimap 2 a.png b.png", false);
  // 0.75 s in all. A loaded pass would by then be in the dark half of its square wave, on its
  // second frame and scrolled by 0.75.
  for (int k = 0; k < 15; ++k) mgr.Update(kDt);
  EXPECT_EQ(p->passClock, 0.0f);
  EXPECT_EQ(Hex(p->colour), "FFFFFFFF");
  EXPECT_EQ(p->baseMap, nullptr);
  EXPECT_EQ(memcmp(p->texMatrix[1].m, KTMATRIX().m, sizeof(KTMATRIX::m)), 0);
}

TEST_F(Animation, SetDepthWriteOnEveryPass) {
  files.files["t.shd"] = "Shader m\n{\n{\nBlend SrcAlpha InvSrcAlpha\n}\n{\n}\n}\n";
  ASSERT_TRUE(ktShaderMgr::LoadScript("t.shd", &mgr, 0, nullptr));
  ktShader* s = mgr.shaders[0];
  s->SetDepthWrite(true);
  // Blending had turned depth writes off; this clears that 0x8 and leaves 0x2 for blending beside
  // the default 0x10010. Turning writes off again swaps 0x10 for 0x8, giving 0x1000A.
  EXPECT_EQ(s->passes[0]->flags, 0x10012u);
  EXPECT_EQ(s->passes[1]->flags, 0x10010u);
  s->SetDepthWrite(false);
  EXPECT_EQ(s->passes[0]->flags, 0x1000Au);
  EXPECT_EQ(s->passes[1]->flags, 0x10008u);
}

}  // namespace
