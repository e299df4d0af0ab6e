/*
 * Checks the frame timer on a hand-moved counter, then the timer and the processor record on the
 * real machine. FakeClock replaces the process-wide counter source and must be created before the
 * ktTimer that reads it.
 */
#include "core/ktTimer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/ktCPU.h"
#include "platform/win32/clocks.h"

namespace {

// A counter the test moves by hand, in nanoseconds like the real one.
LONGLONG g_fakeNow = 0;
LONGLONG FakeCounter() { return g_fakeNow; }

struct FakeClock {
  FakeClock() {
    g_fakeNow = 5000000000LL;
    ktwin32::SetCounterSourceForTest(FakeCounter);
  }
  ~FakeClock() { ktwin32::SetCounterSourceForTest(nullptr); }
  void Advance(double seconds) { g_fakeNow += static_cast<LONGLONG>(seconds * 1e9); }
};

TEST(ktTimer, RateChangesOncePerSecondAndCarriesTheRest) {
  FakeClock clock;
  ktTimer timer;
  clock.Advance(0.25);
  EXPECT_NEAR(timer.Tick(), 0.25, 1e-9) << "the first tick counts from construction";
  // Drops the first 0.25 s. If it still counted, 0.25 + 0.4 + 0.4 = 1.05 would end the second one
  // tick early.
  timer.Reset();
  struct {
    double wantFps;
  } const steps[] = {{0}, {0}, {3}};
  // The sums are 0.4, 0.8 and 1.2, so only the third tick passes one second. The rate is then the
  // 3 frames counted, not 3 / 1.2 = 2.5.
  for (const auto& s : steps) {
    clock.Advance(0.4);
    EXPECT_NEAR(timer.Tick(), 0.4, 1e-9);
    EXPECT_EQ(timer.fps, s.wantFps);
  }
  EXPECT_NEAR(timer.accumulated, 0.2, 1e-9) << "0.2 s carried into the next second";
  EXPECT_EQ(timer.frames, 0u);
  EXPECT_NEAR(timer.frameTime, 0.4, 1e-9);

  timer.startCounter = g_fakeNow - 1500000000LL;
  double elapsed = 0;
  timer.GetElapsed(elapsed);
  EXPECT_NEAR(elapsed, 1.5, 1e-9);
}

TEST(ktTimer, ReadingTheCounterKeepsTheThreadsMask) {
  SetThreadAffinityMask(GetCurrentThread(), 6);
  ktTimer timer;
  timer.Tick();
  // SetThreadAffinityMask returns the previous mask, so setting it again reads back what Tick
  // left.
  EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), 6), 6u) << "the pin was not undone";
  double a = timer.Tick(), b = timer.Tick();
  EXPECT_GE(a, 0);
  EXPECT_GE(b, 0);
}

TEST(ktCPU, DetectFillsTheRecord) {
  ktCPU cpu;  // measures for 100 ms
  EXPECT_EQ(strlen(cpu.vendor), 12u) << cpu.vendor;
  EXPECT_EQ(cpu.vendor[12], 0);
  EXPECT_TRUE(cpu.features & KTCPU_CPUID);
  EXPECT_TRUE(cpu.features & KTCPU_TSC);
  EXPECT_TRUE(cpu.features & KTCPU_SSE2);
  EXPECT_EQ(cpu.features & KTCPU_EXTENDED, 0);
  EXPECT_EQ(cpu.simdLevel, 1);
  // Bit 4 of EDX in CPUID leaf 1 reports the time-stamp counter, so it must agree with KTCPU_TSC
  // above.
  EXPECT_EQ((cpu.leaf1Edx >> 4) & 1, 1u);
  EXPECT_GT(cpu.mhz, 0);
  EXPECT_GE(cpu.info.dwNumberOfProcessors, 1u);
  cpu.features &= static_cast<uint8_t>(~KTCPU_TSC);
  EXPECT_EQ(cpu.MeasureMHz(), -1) << "no time-stamp counter: unknown";
}

}  // namespace
