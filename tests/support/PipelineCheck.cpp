/*
 * Records what each pass of a pipeline draws and compares it with a software model of the same
 * pass. While a checker exists, the pipeline's probe hands every reported pass to it, and the
 * target's picture is read back and appended to the shots in drawing order. Check then walks the
 * shots, builds each pass's model inputs from the movie picture and earlier shots, and collects
 * the mismatches as text. Kernels, view and target numbers are read from the pipeline at that
 * moment, so they must still be those the shots were drawn with.
 */
#include "tests/support/PipelineCheck.h"

PipelineChecker::PipelineChecker(gPipeline* pipe, ReadTargetFn read) : pipe_(pipe), read_(read) {
  pipe_->probe = Probe;
  pipe_->probeUser = this;
}

PipelineChecker::~PipelineChecker() {
  // Another checker may have taken over the probe since; its hook must survive this one's end.
  if (pipe_->probeUser == this) {
    pipe_->probe = nullptr;
    pipe_->probeUser = nullptr;
  }
}

void PipelineChecker::Probe(void* user, int pass, int target) {
  PipelineChecker* self = static_cast<PipelineChecker*>(user);
  self->shots.push_back({pass, target, self->read_(target)});
}

std::string PipelineChecker::Passes() const {
  std::string s;
  for (const PassShot& p : shots) s += std::string(PassName(p.pass)) + " ";
  return s;
}

ModelPass PipelineChecker::ModelOf(size_t shot, const ModelPicture& movie) const {
  const gKernels& k = pipe_->kernels;
  const PassShot& s = shots[shot];
  // What a target held when this pass drew: the last earlier pass that drew into it.
  auto in = [&](int target) -> const ModelPicture* {
    // Starts below the shot itself: for shot 3 it tries 2, 1, 0, and for shot 0 nothing, giving
    // null.
    for (size_t i = shot; i-- > 0;)
      if (shots[i].target == target) return &shots[i].out;
    return nullptr;
  };
  ModelPass m;
  m.w = s.out.w;
  m.h = s.out.h;
  // A width of 320 gives 1/1280; the 4.0 keeps the division out of integers.
  m.bu = 1.0 / (4.0 * k.width);
  m.bv = 1.0 / (4.0 * k.height);
  ModelUniforms& u = m.u;
  u.offset = k.offset;
  bool gaussView = pipe_->view == 1;
  switch (s.pass) {
    case kPassL:
      m.entry = kModelRgb2Lumn;
      m.stage[0] = &movie;
      break;
    case kPassG:
      m.entry = kModelGradient;
      m.stage[0] = in(pipe_->luminanceTarget);
      u.offsetw = k.offsetw;
      u.offseth = k.offseth;
      // Replaces the offset set for all passes above.
      u.offset = k.reducedOffset;
      u.w = k.BilateralWeight;
      break;
    case kPassS1:
      m.entry = gaussView ? kModelGauss : kModelBilateral;
      m.stage[0] = &movie;
      m.stage[1] = in(pipe_->gradientTarget);
      u.Offsetw = k.Offsetw;
      u.Offseth = k.Offseth;
      break;
    case kPassH:
      m.entry = gaussView ? kModelGauss2Pass : kModelBilateral2Pass;
      m.stage[0] = &movie;
      m.stage[1] = in(pipe_->gradientTarget);
      u.Offsetw = k.Offsetw;
      break;
    case kPassV:
      m.entry = gaussView ? kModelGauss2Pass : kModelBilateral2Pass;
      // The horizontal pass just before is what the vertical one reads.
      m.stage[0] = shot > 0 && shots[shot - 1].pass == kPassH ? &shots[shot - 1].out : nullptr;
      m.stage[1] = in(pipe_->gradientTarget);
      u.Offsetw = k.Offseth;  // the vertical taps, handed over under the same name
      break;
    case kPassE:
      m.entry = kModelEdge;
      m.stage[0] = in(pipe_->luminanceTarget);
      u.uv = k.uv;
      u.edgeWeight = k.EdgeWeight;
      break;
    case kPassQ:
      m.entry = kModelQuant;
      m.stage[0] = in(pipe_->temporaryTarget);
      m.stage[1] = in(pipe_->gradientTarget);
      u.quantd = k.quantd;
      u.quantd2 = k.quantd2;
      u.colormul = k.CartoonColorMul;
      u.colorpow = k.CartoonColorPower;
      break;
  }
  return m;
}

std::string PipelineChecker::Check(const ModelPicture& movie, int tolerance, const std::string& what,
                                   std::vector<PassDifference>* largest) const {
  std::string failures;
  for (size_t i = 0; i < shots.size(); ++i) {
    ModelPass m = ModelOf(i, movie);
    // Appended for passing shots too, and never cleared here.
    if (largest) largest->push_back({shots[i].pass, LargestDifference(RunModel(m), shots[i].out)});
    std::string why = CheckPass(m, shots[i].out, tolerance);
    if (!why.empty()) failures += what + " pass " + PassName(shots[i].pass) + ": " + why + "\n";
  }
  // Empty when every shot agrees, but also when none was recorded.
  return failures;
}
