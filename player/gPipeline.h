// gPipeline: the abstraction pipelines. It holds the parameters and shader constants (gKernels),
// the compiled programs, the render targets and the three pass chains that turn each new movie
// picture into the result target. gUI owns one and forwards its operations to it;
// tests and the benchmark drive it directly. Everything runs on the main thread through the
// current render device.
#pragma once

#include <cstdint>

#include "core/ktList.h"
#include "player/gKernels.h"
#include "render/ktRDevTypes.h"

class ktHWShader;

// Pass ids handed to the pass probe.
enum gPass {
  kPassL,   // luminance
  kPassG,   // gradient, at the reduced size
  kPassS1,  // one-pass smoothing
  kPassH,   // horizontal smoothing
  kPassV,   // vertical smoothing
  kPassE,   // cartoon edge map (into the gradient target)
  kPassQ,   // cartoon quantisation
};
// "L", "G", "S1", "H", "V", "E", "Q"; "?" for anything else.
const char* PassName(int pass);

// Called after each pass has drawn, with the pass id and the target it drew into.
typedef void (*gPassProbe)(void* user, int pass, int target);

// Render-target requests: a 2D target with its own depth surface, in X8R8G8B8, and R32F for the
// gradient (a device reset turns every target into the back buffer's 8-bit format).
const uint32_t kPipeTargetFlags = kTexDepth | kTex2D;

// What the picture area shows, in the order of gTexts::kViewNames; M steps through the first
// five. Every view but the Gaussian one smooths bilaterally.
enum gView : int {
  kViewResult,
  kViewGaussian,
  kViewOriginal,
  kViewGradient,
  kViewCompare,
  kViewBilateral,
  kViewCount,
};
// The smoothing chains, in the order of gTexts::kPipelineNames.
enum gChain : int {
  kChainOnePass,
  kChainTwoPass,
  kChainCartoon,
  kChainCount,
};

class gPipeline {
 public:
  gKernels kernels;
  int view = kViewResult;        // a gView
  int pipeline = kChainTwoPass;  // a gChain

  // The programs, one per entry, in compile order. NULL only when no device could make a
  // shader; a missing file or a failed compile leaves an empty one, which draws fixed function.
  ktHWShader* rgb2lumn = nullptr;
  ktHWShader* gradient = nullptr;
  ktHWShader* gauss = nullptr;
  ktHWShader* bilateral = nullptr;
  ktHWShader* gradient2pass = nullptr;  // compiled and kept, never bound
  ktHWShader* gauss2pass = nullptr;
  ktHWShader* bilateral2pass = nullptr;
  ktHWShader* edge = nullptr;
  ktHWShader* quant = nullptr;
  // At full size (shift 0) the luminance pass also writes the row target, each texel holding the
  // luminance of its pixel and of the next two in the row, and the gradient reads that: three
  // texels a row of its window instead of seven, the same gradient.
  ktHWShader* rgb2lumnRow = nullptr;
  ktHWShader* gradientRow = nullptr;
  kt::List<ktHWShader*> shaders;  // all of them, owned

  // Render targets (texture handles, 0 = none): W x H but the gradient, W' x H'.
  int luminanceTarget = 0;
  int gradientTarget = 0;
  int resultTarget = 0;
  int temporaryTarget = 0;
  int rowTarget = 0;  // W x H at shift 0, else 0; no view shows it

  int movieTexture = 0;  // what the chain being run reads
  gPassProbe probe = nullptr;
  void* probeUser = nullptr;

  gPipeline() = default;
  gPipeline(const gPipeline&) = delete;
  gPipeline& operator=(const gPipeline&) = delete;
  // Deletes the programs; the targets belong to the device and go with ReleaseTargets.
  ~gPipeline();

  // Compiles the eleven entries from the pack's files, each file opened afresh through the
  // file-open hook.
  void CompileShaders();
  void ReleaseShaders();

  // Takes the picture size and the wanted Approximation shift (clamped, see gKernels::SetSize)
  // and makes the four targets, and the row target at shift 0; a failed one stays 0, logged by
  // the device. Releases the old targets first.
  void CreateTargets(int width, int height, int wantedShift);
  void ReleaseTargets();
  void ComputeKernels() { kernels.ComputeKernels(); }

  // Whether the chain can run over texture: it and all four targets exist, with a device.
  bool CanRun(int texture) const;
  // Runs the selected pipeline's chain over texture; false, touching nothing, when it cannot.
  bool Run(int texture);

  // The chains, over movieTexture. Each sets the whole frame up and restores the back buffer.
  void FilterOnePass();
  void FilterTwoPass(int target, int temporary);
  void FilterCartoon();

 private:
  struct Pass;
  // Sets the chain's frame up for `stages` stages, runs the passes in order and restores the
  // back buffer.
  void RunChain(int stages, const Pass* passes, int count);
  void BeginChain(int stages);
  void EndChain();
  bool UsesRows() const;  // the row target and both its programs are there
  Pass LuminancePass() const;
  Pass GradientPass() const;
};

// A new shader on the current device compiled from the entry of a file opened through the
// file-open hook. A missing file leaves the shader empty (it then draws fixed function); NULL
// only when the device makes no shader.
// `compiled`, when given, says whether the compile succeeded.
ktHWShader* CompileShaderFile(const char* file, const char* entry, const char* profile,
                              bool* compiled = nullptr);
