// gKernels: the eight parameters of the abstraction pipelines, the picture sizes they run at and
// the shader constants computed from both. Plain data and arithmetic, no device.
#pragma once

// Taps of every kernel, one side of the 7 x 7 window.
const int kKernelTaps = 7;

// exp(-(x - mean)^2 / (2 stddev^2)) / sqrt(2pi stddev^2), in double, with 2pi the float 6.2831855.
float Gaussian(float x, float mean, float stddev);

class gKernels {
 public:
  // Parameters, tuned by the sliders.
  float GaussMultiplier = 0.75f;
  float GaussMean = 1.0f;
  float GaussStdDev = 1.5f;
  float BilateralWeight = 12.0f;
  float EdgeWeight = 1.5f;
  float Quantization = 32.0f;
  float CartoonColorMul = 2.0f;
  float CartoonColorPower = 1.5f;

  // Sizes: the picture W x H, the reduced gradient size W' x H' and the shift that made it.
  int width = 0;
  int height = 0;
  int reducedWidth = 0;
  int reducedHeight = 0;
  int shift = 0;

  // Constants, each (x, y, z, w). Full size: one texel steps, half-texel offset, the 7 x 7 taps
  // (xy step, z weight). Reduced size: offset and taps of the gradient pass.
  float uv[4] = {};
  float offset[4] = {};
  float Offsetw[kKernelTaps][4] = {};
  float Offseth[kKernelTaps][4] = {};
  float reducedOffset[4] = {};
  float offsetw[kKernelTaps][4] = {};
  float offseth[kKernelTaps][4] = {};
  float quantd = 0.0f;
  float quantd2 = 0.0f;

  // Takes the picture size and the wanted Approximation shift. The reduced size is W >> s, H >> s
  // for the largest s not above the wanted one that keeps both at least 1 (any shift, however
  // large, is safe); a picture without area gets no reduced size (0 x 0) and shift 0. Returns
  // the shift in use.
  int SetSize(int w, int h, int wantedShift);
  // Fills every constant from the sizes and the parameters: double arithmetic, float storage,
  // nothing normalised. A size of 0 or GaussStdDev 0 give non-finite constants, never a trap.
  void ComputeKernels();
};
