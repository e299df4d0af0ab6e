// The pipelines' constants and the reduced size they are computed for.
#include <gtest/gtest.h>

#include <cmath>

#include "player/gKernels.h"

namespace {

// The size goes in before the kernels are computed, because the texel steps are fractions of it.
// `s` is only the wanted shift; SetSize may lower it.
gKernels Made(int w, int h, int s) {
  gKernels k;
  k.SetSize(w, h, s);
  k.ComputeKernels();
  return k;
}

// The seven weights of a set need not sum to 1: the full ones add up to about 1.052, the reduced
// ones to about 0.989. The full set peaks equally at taps 4 and 5, the reduced set at tap 5 alone,
// so neither is symmetric about the middle tap.
TEST(Kernels, DefaultWeightsAreTheUnnormalisedGaussianOfEachTap) {
  const double full[kKernelTaps] = {0.0647588, 0.1009993, 0.1409559, 0.1760327,
                                    0.1967199, 0.1967199, 0.1760327};
  const double reduced[kKernelTaps] = {0.0497386, 0.0820050, 0.1209854, 0.1597240,
                                       0.1886916, 0.1994711, 0.1886916};
  gKernels k = Made(640, 480, 1);
  for (int i = 0; i < kKernelTaps; ++i) {
    EXPECT_NEAR(k.Offsetw[i][2], full[i], 1e-6) << "Offsetw[" << i << "]";
    EXPECT_EQ(k.Offseth[i][2], k.Offsetw[i][2]) << "Offseth[" << i << "]";
    EXPECT_NEAR(k.offsetw[i][2], reduced[i], 1e-6) << "offsetw[" << i << "]";
    EXPECT_EQ(k.offseth[i][2], k.offsetw[i][2]) << "offseth[" << i << "]";
  }
  // With the first two arguments equal the exponent is zero, which leaves the peak alone: 1 / (1.5
  // * sqrt(2 pi)) = 0.26596.
  EXPECT_NEAR(Gaussian(1.0f, 1.0f, 1.5f), 0.2659615, 1e-6);
}

// `expected` is a double so that a fraction such as 1.0 / 480 isn't rounded to float before the
// comparison.
struct StepCase {
  const char* what;
  float value;
  double expected;
};

// Full steps count in 1/640 and 1/480, reduced ones at shift 1 in 1/320 and 1/240: -2.5 / 640 =
// -0.00390625, but -4 / 320 = -0.0125. The tolerance of 1e-8 leaves room for float rounding at
// these magnitudes.
TEST(Kernels, StepsAndOffsetsAt640x480) {
  gKernels k0 = Made(640, 480, 0);
  gKernels k1 = Made(640, 480, 1);
  ASSERT_EQ(k1.reducedWidth, 320);
  ASSERT_EQ(k1.reducedHeight, 240);
  const StepCase cases[] = {
      {"uv.x = 1/W", k0.uv[0], 0.0015625},
      {"uv.y", k0.uv[1], 0.0},
      {"uv.z", k0.uv[2], 0.0},
      {"uv.w = 1/H", k0.uv[3], 1.0 / 480},
      {"offset.x half a texel", k0.offset[0], 0.00078125},
      {"offset.y half a texel", k0.offset[1], 0.5 / 480},
      {"Offsetw[0].x = -2.5 texels", k0.Offsetw[0][0], -0.00390625},
      {"Offsetw[6].x = 3.5 texels", k0.Offsetw[6][0], 0.00546875},
      {"Offsetw[3].y", k0.Offsetw[3][1], 0.0},
      {"Offseth[0].y = -2.5 texels", k0.Offseth[0][1], -2.5 / 480},
      {"Offseth[0].x", k0.Offseth[0][0], 0.0},
      {"s=0 reduced offset.x is the full one", k0.reducedOffset[0], 0.00078125},
      {"s=1 reduced offset.x", k1.reducedOffset[0], 0.0015625},
      {"s=1 reduced offset.y", k1.reducedOffset[1], 1.0 / 480},
      {"s=1 offsetw[0].x = -4 reduced texels", k1.offsetw[0][0], -0.0125},
      {"s=1 offsetw[6].x = +2 reduced texels", k1.offsetw[6][0], 0.00625},
      {"s=1 offseth[0].y = -3 reduced texels", k1.offseth[0][1], -0.0125},
      {"s=1 offseth[6].y = +3 reduced texels", k1.offseth[6][1], 0.0125},
      {"s=1 offsetw[3].y", k1.offsetw[3][1], 0.0},
      {"s=1 full steps unchanged by the shift", k1.uv[0], 0.0015625},
  };
  for (const StepCase& c : cases) EXPECT_NEAR(c.value, c.expected, 1e-8) << c.what;
}

TEST(Kernels, QuantisationStepOfZeroCountsAsOne) {
  struct {
    float q;
    float quantd, quantd2;
  } cases[] = {{32.0f, 0.03125f, 0.015625f}, {0.0f, 1.0f, 0.5f}, {255.0f, 1.0f / 255, 0.5f / 255}};
  for (auto& c : cases) {
    gKernels k;
    k.SetSize(16, 12, 0);
    // Set between the two calls, since ComputeKernels derives both steps from it.
    k.Quantization = c.q;
    k.ComputeKernels();
    EXPECT_FLOAT_EQ(k.quantd, c.quantd) << "Quantization " << c.q;
    EXPECT_FLOAT_EQ(k.quantd2, c.quantd2) << "Quantization " << c.q;
  }
}

TEST(Kernels, UnguardedInputsGiveNonFiniteConstantsWithoutATrap) {
  gKernels k;
  k.SetSize(16, 12, 0);
  k.GaussStdDev = 0.0f;
  k.ComputeKernels();
  for (int i = 0; i < kKernelTaps; ++i) {
    // isfinite rejects NaN as well as infinity, so either outcome passes.
    EXPECT_FALSE(std::isfinite(k.Offsetw[i][2])) << "Offsetw[" << i << "].z with GaussStdDev 0";
    EXPECT_FALSE(std::isfinite(k.offsetw[i][2])) << "offsetw[" << i << "].z with GaussStdDev 0";
  }
  gKernels empty = Made(0, 0, 0);  // a sound-only file: no picture
  EXPECT_TRUE(std::isinf(empty.uv[0]));
  EXPECT_TRUE(std::isinf(empty.reducedOffset[0]));
}

// The smaller side sets the limit: 12 >> 3 is 1, so 16x12 stops at shift 3 and becomes 2x1. If
// either side is zero, both reduced sides are zero.
TEST(Kernels, ShiftIsClampedSoTheReducedSizeKeepsAPixel) {
  struct {
    int w, h, wanted;
    int shift, rw, rh;
  } cases[] = {
      {640, 480, 0, 0, 640, 480},  {640, 480, 1, 1, 320, 240},
      {16, 12, 2, 2, 4, 3},        {16, 12, 5, 3, 2, 1},  // 12 >> 4 would be 0
      {16, 12, 40, 3, 2, 1},       // no shift by 32 or more
      {16, 12, 1000000, 3, 2, 1},  {1, 1, 7, 0, 1, 1},
      {16, 12, -1, 0, 16, 12},     {0, 0, 1, 0, 0, 0},    // no picture: no reduced size
      {0, 12, 40, 0, 0, 0},
  };
  for (auto& c : cases) {
    gKernels k;
    // SetSize returns the shift it settled on and fills in the reduced size itself, so
    // ComputeKernels isn't needed here.
    EXPECT_EQ(k.SetSize(c.w, c.h, c.wanted), c.shift) << c.w << "x" << c.h << " s=" << c.wanted;
    EXPECT_EQ(k.reducedWidth, c.rw) << c.w << "x" << c.h << " s=" << c.wanted;
    EXPECT_EQ(k.reducedHeight, c.rh) << c.w << "x" << c.h << " s=" << c.wanted;
  }
}

}  // namespace
