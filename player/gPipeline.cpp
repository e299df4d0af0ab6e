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
void SetVector(ktHWShader* s, const char* name, const float v[4]) {
  if (s) s->SetVector(name, v);
}
void SetVectorArray(ktHWShader* s, const char* name, const float (*v)[4]) {
  if (s) s->SetVectorArray(name, &v[0][0], kKernelTaps);
}
void SetFloat(ktHWShader* s, const char* name, float v) {
  if (s) s->SetFloat(name, v);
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

void gPipeline::Draw(int pass, int target) {
  Device()->DrawRect(kUnitRect);
  if (probe) probe(probeUser, pass, target);
}

bool gPipeline::UsesRows() const { return rowTarget && rgb2lumnRow && gradientRow; }

void gPipeline::PassLuminance() {
  ktRDevBase* dev = Device();
  ktHWShader* s = UsesRows() ? rgb2lumnRow : rgb2lumn;
  dev->SetRenderTarget(luminanceTarget, 0, 0);
  if (s == rgb2lumnRow) dev->SetRenderTarget(rowTarget, 0, 1);
  dev->SetTexture(movieTexture, 0);
  Bind(s);
  SetVector(s, "offset", kernels.offset);
  Draw(kPassL, luminanceTarget);
  Unbind(s);
  if (s == rgb2lumnRow) dev->SetRenderTarget(0, 0, 1);
}

void gPipeline::PassGradient() {
  ktRDevBase* dev = Device();
  const bool rows = UsesRows();
  ktHWShader* g = rows ? gradientRow : gradient;
  dev->SetRenderTarget(gradientTarget, 0, 0);
  dev->SetTexture(rows ? rowTarget : luminanceTarget, 0);
  Bind(g);
  SetVectorArray(g, "offsetw", kernels.offsetw);
  SetVectorArray(g, "offseth", kernels.offseth);
  if (!rows) SetVector(g, "offset", kernels.reducedOffset);  // the row program reads the centre
  SetFloat(g, "w", kernels.BilateralWeight);
  Draw(kPassG, gradientTarget);
  Unbind(g);
}

void gPipeline::FilterOnePass() {
  ktRDevBase* dev = Device();
  BeginChain(3);
  PassLuminance();
  PassGradient();
  ktHWShader* s = view == kViewGaussian ? gauss : bilateral;
  dev->SetRenderTarget(resultTarget, 0, 0);
  dev->SetTexture(movieTexture, 0);
  dev->SetTexture(gradientTarget, 1);
  dev->SetTexture(luminanceTarget, 2);
  Bind(s);
  SetVectorArray(s, "Offsetw", kernels.Offsetw);
  SetVectorArray(s, "Offseth", kernels.Offseth);
  SetVector(s, "offset", kernels.offset);
  Draw(kPassS1, resultTarget);
  Unbind(s);
  EndChain();
}

void gPipeline::FilterTwoPass(int target, int temporary) {
  ktRDevBase* dev = Device();
  BeginChain(3);
  PassLuminance();
  PassGradient();
  ktHWShader* s = view == kViewGaussian ? gauss2pass : bilateral2pass;
  Bind(s);  // one program for both passes
  dev->SetRenderTarget(temporary, 0, 0);
  dev->SetTexture(movieTexture, 0);
  dev->SetTexture(gradientTarget, 1);
  dev->SetTexture(luminanceTarget, 2);
  SetVectorArray(s, "Offsetw", kernels.Offsetw);
  SetVector(s, "offset", kernels.offset);
  Draw(kPassH, temporary);
  dev->SetRenderTarget(target, 0, 0);
  dev->SetTexture(temporary, 0);
  SetVectorArray(s, "Offsetw", kernels.Offseth);  // the vertical taps, under the same name
  SetVector(s, "offset", kernels.offset);
  Draw(kPassV, target);
  Unbind(s);
  EndChain();
}

void gPipeline::FilterCartoon() {
  ktRDevBase* dev = Device();
  FilterTwoPass(temporaryTarget, resultTarget);
  BeginChain(2);

  // The edge map overwrites the gradient, which must not stay bound while it is drawn into.
  dev->SetRenderTarget(gradientTarget, 0, 0);
  dev->SetTexture(luminanceTarget, 0);
  dev->SetTexture(0, 1);
  Bind(edge);
  SetVector(edge, "uv", kernels.uv);
  SetVector(edge, "offset", kernels.offset);
  SetFloat(edge, "edgeWeight", kernels.EdgeWeight);
  Draw(kPassE, gradientTarget);
  Unbind(edge);

  dev->SetRenderTarget(resultTarget, 0, 0);
  dev->SetTexture(temporaryTarget, 0);
  dev->SetTexture(gradientTarget, 1);
  Bind(quant);
  SetVector(quant, "offset", kernels.offset);
  SetFloat(quant, "quantd", kernels.quantd);
  SetFloat(quant, "quantd2", kernels.quantd2);
  SetFloat(quant, "colormul", kernels.CartoonColorMul);
  SetFloat(quant, "colorpow", kernels.CartoonColorPower);
  Draw(kPassQ, resultTarget);
  Unbind(quant);
  EndChain();
}
