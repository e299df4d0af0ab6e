/*
 * Derives the shader constants from a picture size and the slider parameters. SetSize stores the
 * sizes and settles the shift; ComputeKernels then divides by those sizes, so it has to run again
 * after a change of either size or parameters. Nothing here recomputes by itself.
 */
#include "player/gKernels.h"

#include <cmath>

namespace {

// A stddev of 0 makes v 0 and the result NaN: 0 / 0 arises in the exponent when x equals mean,
// otherwise in the final division.
double GaussianD(double x, double mean, double stddev) {
  double d = x - mean;
  double v = stddev * stddev;
  return std::exp(-(d * d) / (2.0 * v)) / std::sqrt(static_cast<double>(6.2831855f) * v);
}

void Set4(float out[4], double x, double y, double z, double w) {
  out[0] = static_cast<float>(x);
  out[1] = static_cast<float>(y);
  out[2] = static_cast<float>(z);
  out[3] = static_cast<float>(w);
}

}  // namespace

float Gaussian(float x, float mean, float stddev) {
  return static_cast<float>(GaussianD(x, mean, stddev));
}

int gKernels::SetSize(int w, int h, int wantedShift) {
  width = w;
  height = h;
  int s = wantedShift < 0 ? 0 : wantedShift;
  if (w <= 0 || h <= 0) {
    reducedWidth = reducedHeight = 0;
    shift = 0;
    return shift;
  }
  // Both sizes are below 2^31, so anything past 30 already gives 0; stepping down from there
  // never shifts an int by 32 or more.
  if (s > 30) s = 30;
  while (s > 0 && ((w >> s) < 1 || (h >> s) < 1)) --s;
  // For 640 x 3 and a wanted shift of 4, the loop steps down to 1, giving 320 x 1.
  reducedWidth = w >> s;
  reducedHeight = h >> s;
  shift = s;
  return shift;
}

void gKernels::ComputeKernels() {
  const double gm = GaussMultiplier;
  const double mean = GaussMean;
  const double sd = GaussStdDev;

  // Full size: IEEE division, so a 0 size gives infinities rather than a trap.
  double tx = 1.0 / static_cast<double>(width);
  double ty = 1.0 / static_cast<double>(height);
  Set4(uv, tx, 0.0, 0.0, ty);
  Set4(offset, tx / 2.0, ty / 2.0, 0.0, 0.0);
  for (int i = 0; i < kKernelTaps; ++i) {
    // Taps sit on half texels. With mean 1, taps 4 and 5 (k / 2 = 0.75 and 1.25) share the largest
    // weight.
    double k = i - 2.5;  // -2.5 .. 3.5 texels
    double g = gm * GaussianD(k / 2.0, mean, sd);
    Set4(Offsetw[i], k * tx, 0.0, g, 0.0);
    Set4(Offseth[i], 0.0, k * ty, g, 0.0);
  }

  double rx = 1.0 / static_cast<double>(reducedWidth);
  double ry = 1.0 / static_cast<double>(reducedHeight);
  Set4(reducedOffset, rx / 2.0, ry / 2.0, 0.0, 0.0);
  for (int i = 0; i < kKernelTaps; ++i) {
    double k = i - 3;  // -3 .. 3; horizontally one further left: -4 .. 2
    double g = gm * GaussianD(k / 2.0, mean, sd);
    Set4(offsetw[i], (k - 1.0) * rx, 0.0, g, 0.0);
    Set4(offseth[i], 0.0, k * ry, g, 0.0);
  }

  // Quantization 0 counts as 1 level; 32 gives steps of 0.03125 and 0.015625.
  double q = Quantization == 0.0f ? 1.0 : static_cast<double>(Quantization);
  double qd = 1.0 / q;
  quantd = static_cast<float>(qd);
  quantd2 = static_cast<float>(qd * 0.5);
}
