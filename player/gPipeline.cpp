#include "player/gPipeline.h"

#include <initializer_list>

#include "core/ktIFace.h"
#include "render/ktHWShader.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"

namespace {

ktRDevBase* Device() { return g_RDevice.device; }

// Every pass draws this one quad under a unit orthographic projection, so it covers the
// target exactly, whatever the window's size.
const float kUnitRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};

void Bind(ktHWShader* s) {
  if (s) s->Bind();
}
void Unbind(ktHWShader* s) {
  if (s) s->Unbind();
}

}  // namespace

const char* PassName(int pass) {
  static const char* const names[] = {"L", "G", "S1", "H", "V", "E", "Q"};
  return pass >= 0 && pass <= kPassQ ? names[pass] : "?";
}

ktHWShader* CompileShaderFile(const char* file, const char* entry, const char* profile, bool* compiled) {
  if (compiled) *compiled = false;
  ktRDevBase* dev = Device();
  ktHWShader* shader = dev ? dev->CreateShader() : nullptr;
  if (!shader) {
    Log(kLogRed, "No device for shader %s %s", file, entry);
    return nullptr;
  }
  ktFile* f = OpenFile(file);  // a miss is logged by the file-open hook
  if (f) {
    // The file's data is followed by a zero byte.
    bool ok = shader->Compile(reinterpret_cast<const char*>(f->base), entry, profile);
    if (compiled) *compiled = ok;
    delete f;
  }
  return shader;
}

gPipeline::~gPipeline() { ReleaseShaders(); }

void gPipeline::CompileShaders() {
  ReleaseShaders();
  struct {
    ktHWShader** slot;
    const char* file;
    const char* entry;
    const char* profile;
  } table[] = {
      {&rgb2lumn, "yuv2rgb.ps", "rgb2lumn", "ps_2_0"},
      {&gradient, "gradient.ps", "gradient", "ps_3_0"},
      {&gauss, "gauss.ps", "gauss", "ps_3_0"},
      {&bilateral, "gauss.ps", "bilateral", "ps_3_0"},
      {&gradient2pass, "gradient.ps", "gradient2pass", "ps_2_0"},
      {&gauss2pass, "gauss.ps", "gauss2pass", "ps_2_0"},
      {&bilateral2pass, "gauss.ps", "bilateral2pass", "ps_2_0"},
      {&edge, "cartoon.ps", "edge", "ps_2_0"},
      {&quant, "cartoon.ps", "quant", "ps_2_0"},
      {&rgb2lumnRow, "yuv2rgb.ps", "rgb2lumnRow", "ps_3_0"},
      {&gradientRow, "gradient.ps", "gradientRow", "ps_3_0"},
  };
  for (auto& t : table) {
    bool compiled = false;
    *t.slot = CompileShaderFile(t.file, t.entry, t.profile, &compiled);
    // The row programs only speed the full-size gradient up: without both the chains take the
    // plain luminance and gradient programs.
    if (*t.slot && !compiled && (t.slot == &rgb2lumnRow || t.slot == &gradientRow)) {
      delete *t.slot;
      *t.slot = nullptr;
    }
    if (*t.slot) shaders.Add(*t.slot);
  }
}

void gPipeline::ReleaseShaders() {
  for (int i = 0; i < shaders.count; ++i) delete shaders.data[i];
  shaders.SetSize(0);
  rgb2lumn = gradient = gauss = bilateral = gradient2pass = nullptr;
  gauss2pass = bilateral2pass = edge = quant = rgb2lumnRow = gradientRow = nullptr;
}

void gPipeline::CreateTargets(int width, int height, int wantedShift) {
  ReleaseTargets();
  kernels.SetSize(width, height, wantedShift);
  ktRDevBase* dev = Device();
  if (!dev) return;
  const gKernels& k = kernels;
  luminanceTarget = dev->CreateRenderTarget(k.width, k.height, kPipeTargetFlags, 0, kFormatX8R8G8B8);
  gradientTarget = dev->CreateRenderTarget(k.reducedWidth, k.reducedHeight, kPipeTargetFlags, 0,
                                           kFormatR32F);
  resultTarget = dev->CreateRenderTarget(k.width, k.height, kPipeTargetFlags, 0, kFormatX8R8G8B8);
  temporaryTarget = dev->CreateRenderTarget(k.width, k.height, kPipeTargetFlags, 0, kFormatX8R8G8B8);
  if (k.shift == 0)
    rowTarget = dev->CreateRenderTarget(k.width, k.height, kPipeTargetFlags, 0, kFormatX8R8G8B8);
}

void gPipeline::ReleaseTargets() {
  ktRDevBase* dev = Device();
  for (int* t : {&luminanceTarget, &gradientTarget, &resultTarget, &temporaryTarget, &rowTarget}) {
    if (*t && dev) dev->ReleaseTexture(*t);
    *t = 0;
  }
}

bool gPipeline::CanRun(int texture) const {
  return Device() && texture > 0 && luminanceTarget && gradientTarget && resultTarget &&
         temporaryTarget;
}

bool gPipeline::Run(int texture) {
  if (!CanRun(texture)) return false;
  movieTexture = texture;
  switch (pipeline) {
    case kChainOnePass:
      FilterOnePass();
      break;
    case kChainCartoon:
      FilterCartoon();
      break;
    default:
      FilterTwoPass(resultTarget, temporaryTarget);
      break;
  }
  return true;
}

// Unfiltered stages, the 2D states, a unit projection and texture coordinates biased by a
// quarter of a full-size texel: pixel (i, j) of any target then reads its coordinate at
// (i / Wt, j / Ht) plus the bias, away from every texel edge.
void gPipeline::BeginChain(int stages) {
  ktRDevBase* dev = Device();
  for (int s = 0; s < stages; ++s) dev->SetTexFilter(kFilterNone, s);
  dev->SetOrtho2D(1.0f, 1.0f, 0.0f, 1.0f);
  dev->SetDepthTest(false);
  dev->SetBlend(kBlendSrcAlpha, kBlendInvSrcAlpha);
  // Every program writes alpha 1, so the 2D blending would only replace the target's pixels,
  // after reading each of them: the passes draw unblended, and EndChain gives the 2D state back.
  dev->EnableBlend(false);
  dev->EnableLighting(false);
  dev->SetCull(kCullNone);
  float bu = static_cast<float>(1.0 / (4.0 * kernels.width));
  float bv = static_cast<float>(1.0 / (4.0 * kernels.height));
  const float uv[4] = {bu, bv, 1.0f + bu, 1.0f + bv};
  dev->SetQuadUVRect(uv, 0);
}

void gPipeline::EndChain() {
  ktRDevBase* dev = Device();
  dev->EnableBlend(true);
  dev->SetRenderTarget(0, 0, 0);
  dev->SetTexture(0, 1);
  dev->SetTexture(0, 2);
  dev->ResetQuadUV(0);
}

bool gPipeline::UsesRows() const { return rowTarget && rgb2lumnRow && gradientRow; }

// One pass of a chain: the target it draws into (and a second target drawn at the same time),
// the textures of stages 0, 1, ... in order, its program and the constants the program gets, in
// the order they are set. Built by chaining: Pass(id, target, program).Read({...}).Vector(...).
struct gPipeline::Pass {
  enum Kind { kVector, kTaps, kFloat };
  struct Constant {
    const char* name;
    Kind kind;
    const float* value;  // 4 floats, kKernelTaps x 4 or 1
  };

  Pass(int id, int target, ktHWShader* program) : id(id), target(target), program(program) {}
  Pass& Second(int t) {
    second = t;
    return *this;
  }
  Pass& Read(std::initializer_list<int> textures) {
    for (int t : textures) stages[stageCount++] = t;
    return *this;
  }
  Pass& Vector(const char* name, const float v[4]) { return Add(name, kVector, v); }
  Pass& Taps(const char* name, const float (*v)[4]) { return Add(name, kTaps, &v[0][0]); }
  Pass& Float(const char* name, const float& v) { return Add(name, kFloat, &v); }

  int id;       // a gPass, for the probe
  int target;
  int second = 0;  // drawn into as target 1 during this pass only; 0 none
  ktHWShader* program;
  int stages[3] = {};
  int stageCount = 0;
  Constant constants[5] = {};
  int constantCount = 0;

 private:
  Pass& Add(const char* name, Kind kind, const float* v) {
    constants[constantCount++] = {name, kind, v};
    return *this;
  }
};

void gPipeline::RunChain(int stages, const Pass* passes, int count) {
  ktRDevBase* dev = Device();
  BeginChain(stages);
  for (int i = 0; i < count; ++i) {
    const Pass& p = passes[i];
    // Consecutive passes of one program keep it bound throughout: bound before the first one's
    // targets, unbound after the last one's draw.
    const bool bound = i > 0 && passes[i - 1].program == p.program;
    const bool kept = i + 1 < count && passes[i + 1].program == p.program;
    if (kept && !bound) Bind(p.program);
    dev->SetRenderTarget(p.target, 0, 0);
    if (p.second) dev->SetRenderTarget(p.second, 0, 1);
    for (int s = 0; s < p.stageCount; ++s) dev->SetTexture(p.stages[s], s);
    if (!kept && !bound) Bind(p.program);
    if (ktHWShader* s = p.program) {
      for (int c = 0; c < p.constantCount; ++c) {
        const Pass::Constant& k = p.constants[c];
        switch (k.kind) {
          case Pass::kVector: s->SetVector(k.name, k.value); break;
          case Pass::kTaps: s->SetVectorArray(k.name, k.value, kKernelTaps); break;
          case Pass::kFloat: s->SetFloat(k.name, *k.value); break;
        }
      }
    }
    dev->DrawRect(kUnitRect);
    if (probe) probe(probeUser, p.id, p.target);
    if (!kept) Unbind(p.program);
    if (p.second) dev->SetRenderTarget(0, 0, 1);  // the rows are read by the next pass
  }
  EndChain();
}

gPipeline::Pass gPipeline::LuminancePass() const {
  const bool rows = UsesRows();
  return Pass(kPassL, luminanceTarget, rows ? rgb2lumnRow : rgb2lumn)
      .Second(rows ? rowTarget : 0)
      .Read({movieTexture})
      .Vector("offset", kernels.offset);
}

gPipeline::Pass gPipeline::GradientPass() const {
  const gKernels& k = kernels;
  const bool rows = UsesRows();
  Pass p = Pass(kPassG, gradientTarget, rows ? gradientRow : gradient)
               .Read({rows ? rowTarget : luminanceTarget})
               .Taps("offsetw", k.offsetw)
               .Taps("offseth", k.offseth);
  if (!rows) p.Vector("offset", k.reducedOffset);  // the row program reads the centre
  return p.Float("w", k.BilateralWeight);
}

void gPipeline::FilterOnePass() {
  const gKernels& k = kernels;
  const Pass passes[] = {
      LuminancePass(),
      GradientPass(),
      Pass(kPassS1, resultTarget, view == kViewGaussian ? gauss : bilateral)
          .Read({movieTexture, gradientTarget, luminanceTarget})
          .Taps("Offsetw", k.Offsetw)
          .Taps("Offseth", k.Offseth)
          .Vector("offset", k.offset),
  };
  RunChain(3, passes, 3);
}

void gPipeline::FilterTwoPass(int target, int temporary) {
  const gKernels& k = kernels;
  ktHWShader* s = view == kViewGaussian ? gauss2pass : bilateral2pass;  // bound for both passes
  const Pass passes[] = {
      LuminancePass(),
      GradientPass(),
      Pass(kPassH, temporary, s)
          .Read({movieTexture, gradientTarget, luminanceTarget})
          .Taps("Offsetw", k.Offsetw)
          .Vector("offset", k.offset),
      // Stages 1 and 2 stay; the vertical taps go to the same name.
      Pass(kPassV, target, s).Read({temporary}).Taps("Offsetw", k.Offseth).Vector("offset", k.offset),
  };
  RunChain(3, passes, 4);
}

void gPipeline::FilterCartoon() {
  const gKernels& k = kernels;
  FilterTwoPass(temporaryTarget, resultTarget);
  const Pass passes[] = {
      // The edge map overwrites the gradient, which must not stay bound while it is drawn into.
      Pass(kPassE, gradientTarget, edge)
          .Read({luminanceTarget, 0})
          .Vector("uv", k.uv)
          .Vector("offset", k.offset)
          .Float("edgeWeight", k.EdgeWeight),
      Pass(kPassQ, resultTarget, quant)
          .Read({temporaryTarget, gradientTarget})
          .Vector("offset", k.offset)
          .Float("quantd", k.quantd)
          .Float("quantd2", k.quantd2)
          .Float("colormul", k.CartoonColorMul)
          .Float("colorpow", k.CartoonColorPower),
  };
  RunChain(2, passes, 2);
}
