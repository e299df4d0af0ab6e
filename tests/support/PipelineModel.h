// A CPU model of the pack's pipeline shaders: one function per entry, written after the GLSL line
// by line, over 8-bit RGB pictures with row 0 on top. The tests and the benchmark check each pass
// of the real device against it.
//
// Sampling is what the device does with filter "none" and wrap addressing: a sample at (u, v)
// reads texel (floor(u w), floor(v h)) modulo the size. The pass's pixel (i, j) has the texture
// coordinate t = (i / Wt + bu, j / Ht + bv), where (bu, bv) is the bias the pipeline gives the
// quad's coordinates. Outputs are clamped to [0, 1] and rounded to 8 bits.
//
// The device's t is not the model's to the last bit: it places its pixel centres up to 1/128 of a
// pixel further along and rounds in float. A sample whose texel position u w (or v h) lies that
// close to a texel edge may read the texel on either side: the model takes both candidates there
// and widens each entry's range to cover every choice the device can make (exactly: each entry's
// sum splits into independent terms once its centre sample is chosen). A sample further from an
// edge, a quarter texel in the chains, reads its one texel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ModelPicture {
  int w = 0;
  int h = 0;
  std::vector<uint8_t> rgb;  // w * h * 3, rows top first

  ModelPicture() = default;
  ModelPicture(int width, int height) : w(width), h(height), rgb(size_t(width) * height * 3, 0) {}
  uint8_t* At(int x, int y) { return &rgb[(size_t(y) * w + x) * 3]; }
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * w + x) * 3]; }
};

// The uniforms of the shader files, by their names there. Arrays hold 7 (x, y, z, w) entries.
struct ModelUniforms {
  const float* offset = nullptr;
  const float (*offsetw)[4] = nullptr;  // gradient.ps
  const float (*offseth)[4] = nullptr;
  float w = 0.0f;
  const float (*Offsetw)[4] = nullptr;  // gauss.ps
  const float (*Offseth)[4] = nullptr;
  const float* uv = nullptr;  // cartoon.ps
  float edgeWeight = 0.0f;
  float quantd = 0.0f;
  float quantd2 = 0.0f;
  float colormul = 0.0f;
  float colorpow = 0.0f;
};

enum ModelEntry {
  kModelRgb2Lumn,        // yuv2rgb.ps
  kModelGradient,        // gradient.ps
  kModelGauss,           // gauss.ps
  kModelBilateral,
  kModelGauss2Pass,
  kModelBilateral2Pass,
  kModelEdge,            // cartoon.ps
  kModelQuant,
};

const char* ModelEntryName(ModelEntry entry);

// One pass: its target size, the coordinate bias, the pictures on stages 0..2 (NULL reads
// (0, 0, 0), as an unbound stage does in a pixel shader) and the uniforms.
struct ModelPass {
  ModelEntry entry = kModelRgb2Lumn;
  int w = 0;
  int h = 0;
  double bu = 0.0;
  double bv = 0.0;
  const ModelPicture* stage[3] = {nullptr, nullptr, nullptr};
  ModelUniforms u;
};

// What the model allows at every pixel: lo <= GPU value <= hi per channel. They differ where the
// result turns on a float comparison the GPU may decide either way (a sample on a texel edge;
// quant's step where c/quantd is within 1e-4 of an integer) and for non-finite results (anything).
struct ModelOutput {
  ModelPicture lo;
  ModelPicture hi;
};

// Runs the pass's entry over every pixel of its target.
ModelOutput RunModel(const ModelPass& pass);

// The entry at one pixel, before clamping, as (r, g, b) pairs lo/hi; `trace` (optional) gets
// every texel sampled, e.g. "tex0(3,4)=(10,20,30)", and both candidates of a sample on an edge,
// e.g. "tex0(234,0)=(71,71,71)|(235,0)=(72,72,72)".
void ModelPixel(const ModelPass& pass, int i, int j, double lo[3], double hi[3], std::string* trace);

// "" when every channel of `gpu` lies within `tolerance` of the allowed range; else a
// description of the first pixel that does not: the entry, the pixel, the device's value, the
// model's and every texel the pixel sampled.
std::string CheckPass(const ModelPass& pass, const ModelPicture& gpu, int tolerance);

// The largest distance of `gpu` outside the allowed range, over every pixel and channel.
int LargestDifference(const ModelOutput& model, const ModelPicture& gpu);
