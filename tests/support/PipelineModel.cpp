#include "tests/support/PipelineModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const int kTaps = 7;  // RANGE of the shader files

struct V3 {
  double r = 0, g = 0, b = 0;
};
V3 operator+(V3 a, V3 b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
V3 operator*(double s, V3 a) { return {s * a.r, s * a.g, s * a.b}; }

// Samples one stage the way the device does, recording the texel when tracing.
class Sampler {
 public:
  Sampler(const ModelPass& pass, std::string* trace) : pass_(pass), trace_(trace) {}

  V3 Tex(int stage, const char* name, double u, double v) const {
    const ModelPicture* p = pass_.stage[stage];
    if (!p || p->w <= 0 || p->h <= 0) {
      if (trace_) *trace_ += std::string(name) + "(unbound)=(0,0,0) ";
      return V3{};
    }
    int x = Wrap(std::floor(u * p->w), p->w);
    int y = Wrap(std::floor(v * p->h), p->h);
    const uint8_t* c = p->At(x, y);
    if (trace_) {
      char buf[96];
      snprintf(buf, sizeof buf, "%s(%d,%d)=(%d,%d,%d) ", name, x, y, c[0], c[1], c[2]);
      *trace_ += buf;
    }
    return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0};
  }

 private:
  static int Wrap(double t, int n) {
    if (!std::isfinite(t)) return 0;
    double m = std::fmod(t, static_cast<double>(n));
    if (m < 0) m += n;
    return static_cast<int>(m);
  }
  const ModelPass& pass_;
  std::string* trace_;
};

void Out(V3 c, double lo[3], double hi[3]) {
  lo[0] = hi[0] = c.r;
  lo[1] = hi[1] = c.g;
  lo[2] = hi[2] = c.b;
}

// --- yuv2rgb.ps ---
void Rgb2Lumn(const ModelPass& p, const Sampler& s, double tu, double tv, double lo[3], double hi[3]) {
  const float* offset = p.u.offset;
  V3 c = s.Tex(0, "tex0", tu + offset[0], tv + offset[1]);
  double l = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
  Out({l, l, l}, lo, hi);
}

// --- gradient.ps ---
void Gradient(const ModelPass& p, const Sampler& s, double tu, double tv, double lo[3], double hi[3]) {
  const ModelUniforms& u = p.u;
  double I = s.Tex(0, "tex0", tu + u.offset[0], tv + u.offset[1]).r;
  double g = 0.0;
  for (int i = 0; i < kTaps; ++i) {
    for (int j = 0; j < kTaps; ++j) {
      double d = std::fabs(I - s.Tex(0, "tex0", tu + u.offseth[i][0] + u.offsetw[j][0],
                                     tv + u.offseth[i][1] + u.offsetw[j][1]).r);
      g += d * u.offseth[i][2] * u.offsetw[j][2];
    }
  }
  Out({g * u.w, 0.0, 0.0}, lo, hi);
}

// --- gauss.ps ---
void Gauss(const ModelPass& p, const Sampler& s, double tu, double tv, double lo[3], double hi[3]) {
  const ModelUniforms& u = p.u;
  V3 c;
  double sum = 0.0;
  for (int i = 0; i < kTaps; ++i) {
    for (int j = 0; j < kTaps; ++j) {
      double z = double(u.Offsetw[i][2]) * u.Offseth[j][2];
      c = c + z * s.Tex(0, "tex0", tu + u.Offsetw[i][0] + u.Offseth[j][0],
                        tv + u.Offsetw[i][1] + u.Offseth[j][1]);
      sum += z;
    }
  }
  Out((1.0 / sum) * c, lo, hi);
}

void Bilateral(const ModelPass& p, const Sampler& s, double tu, double tv, double lo[3], double hi[3]) {
  const ModelUniforms& u = p.u;
  V3 c;
  double sum = 0.0;
  for (int i = 0; i < kTaps; ++i) {
    for (int j = 0; j < kTaps; ++j) {
      double pu = tu + u.Offsetw[i][0] + u.Offseth[j][0];
      double pv = tv + u.Offsetw[i][1] + u.Offseth[j][1];
      double wt = double(u.Offsetw[i][2]) * u.Offseth[j][2] * (1.0 - s.Tex(1, "grad", pu, pv).r);
      c = c + wt * s.Tex(0, "tex0", pu, pv);
      sum += wt;
    }
  }
  c = c + (1.0 - sum) * s.Tex(0, "tex0", tu + u.offset[0], tv + u.offset[1]);
  Out(c, lo, hi);
}

void Gauss2Pass(const ModelPass& p, const Sampler& s, double tu, double tv, double lo[3], double hi[3]) {
  const ModelUniforms& u = p.u;
  V3 c;
  double sum = 0.0;
  for (int i = 0; i < kTaps; ++i) {
    c = c + double(u.Offsetw[i][2]) * s.Tex(0, "tex0", tu + u.Offsetw[i][0], tv + u.Offsetw[i][1]);
    sum += u.Offsetw[i][2];
  }
  Out((1.0 / sum) * c, lo, hi);
}

void Bilateral2Pass(const ModelPass& p, const Sampler& s, double tu, double tv, double lo[3],
                    double hi[3]) {
  const ModelUniforms& u = p.u;
  V3 c;
  double sum = 0.0;
  for (int i = 0; i < kTaps; ++i) {
    double pu = tu + u.Offsetw[i][0];
    double pv = tv + u.Offsetw[i][1];
    double wt = u.Offsetw[i][2] * (1.0 - s.Tex(1, "grad", pu, pv).r);
    c = c + wt * s.Tex(0, "tex0", pu, pv);
    sum += wt;
  }
  c = c + (1.0 - sum) * s.Tex(0, "tex0", tu + u.offset[0], tv + u.offset[1]);
  Out(c, lo, hi);
}

// --- cartoon.ps ---
void Edge(const ModelPass& p, const Sampler& s, double tu, double tv, double lo[3], double hi[3]) {
  const ModelUniforms& u = p.u;
  double ou = u.offset[0], ov = u.offset[1];
  double Ix = std::fabs(s.Tex(0, "tex0", tu + u.uv[0] + ou, tv + u.uv[1] + ov).r -
                        s.Tex(0, "tex0", tu - u.uv[0] + ou, tv - u.uv[1] + ov).r);
  double Iy = std::fabs(s.Tex(0, "tex0", tu + u.uv[2] + ou, tv + u.uv[3] + ov).r -
                        s.Tex(0, "tex0", tu - u.uv[2] + ou, tv - u.uv[3] + ov).r);
  Out({(Ix + Iy) * u.edgeWeight, 0.0, 0.0}, lo, hi);
}

// One channel of quant after the power: the soft step for step index n.
double QuantStep(double c, double n, const ModelUniforms& u) {
  double q = n * u.quantd;
  return q + u.quantd2 * std::tanh(c - q);
}

void Quant(const ModelPass& p, const Sampler& s, double tu, double tv, double lo[3], double hi[3]) {
  const ModelUniforms& u = p.u;
  double ou = u.offset[0], ov = u.offset[1];
  V3 t0 = s.Tex(0, "tex0", tu + ou, tv + ov);
  double edge = s.Tex(1, "tex1", tu + ou, tv + ov).r;
  double in[3] = {t0.r, t0.g, t0.b};
  for (int k = 0; k < 3; ++k) {
    double c = std::pow(in[k] * u.colormul, static_cast<double>(u.colorpow));
    double x = c / u.quantd;
    double n = std::floor(x);
    double a = QuantStep(c, n, u);
    double b = a;
    double nearest = std::round(x);
    if (std::fabs(x - nearest) < 1e-4) {  // the device may floor to either side of the integer
      a = QuantStep(c, nearest, u);
      b = QuantStep(c, nearest - 1.0, u);
    }
    a *= 1.0 - edge;
    b *= 1.0 - edge;
    lo[k] = std::min(a, b);
    hi[k] = std::max(a, b);
  }
}

typedef void (*EntryFn)(const ModelPass&, const Sampler&, double, double, double*, double*);

EntryFn Fn(ModelEntry e) {
  switch (e) {
    case kModelRgb2Lumn: return Rgb2Lumn;
    case kModelGradient: return Gradient;
    case kModelGauss: return Gauss;
    case kModelBilateral: return Bilateral;
    case kModelGauss2Pass: return Gauss2Pass;
    case kModelBilateral2Pass: return Bilateral2Pass;
    case kModelEdge: return Edge;
    case kModelQuant: return Quant;
  }
  return Rgb2Lumn;
}

// Clamped to [0, 1] and rounded to 8 bits; a non-finite value may come out as anything.
void To8(double lo, double hi, uint8_t* outLo, uint8_t* outHi) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    *outLo = 0;
    *outHi = 255;
    return;
  }
  auto q = [](double v) {
    v = std::min(1.0, std::max(0.0, v));
    return static_cast<uint8_t>(std::floor(v * 255.0 + 0.5));
  };
  *outLo = q(lo);
  *outHi = q(hi);
}

}  // namespace

const char* ModelEntryName(ModelEntry entry) {
  static const char* const names[] = {"rgb2lumn",   "gradient",       "gauss", "bilateral",
                                      "gauss2pass", "bilateral2pass", "edge",  "quant"};
  return names[entry];
}

void ModelPixel(const ModelPass& pass, int i, int j, double lo[3], double hi[3], std::string* trace) {
  Sampler s(pass, trace);
  double tu = double(i) / pass.w + pass.bu;
  double tv = double(j) / pass.h + pass.bv;
  Fn(pass.entry)(pass, s, tu, tv, lo, hi);
}

ModelOutput RunModel(const ModelPass& pass) {
  ModelOutput out{ModelPicture(pass.w, pass.h), ModelPicture(pass.w, pass.h)};
  for (int j = 0; j < pass.h; ++j) {
    for (int i = 0; i < pass.w; ++i) {
      double lo[3], hi[3];
      ModelPixel(pass, i, j, lo, hi, nullptr);
      for (int k = 0; k < 3; ++k) To8(lo[k], hi[k], &out.lo.At(i, j)[k], &out.hi.At(i, j)[k]);
    }
  }
  return out;
}

namespace {
int Distance(int v, int lo, int hi) { return v < lo ? lo - v : v > hi ? v - hi : 0; }
}  // namespace

int LargestDifference(const ModelOutput& model, const ModelPicture& gpu) {
  if (gpu.w != model.lo.w || gpu.h != model.lo.h) return 256;
  int worst = 0;
  for (size_t n = 0; n < gpu.rgb.size(); ++n)
    worst = std::max(worst, Distance(gpu.rgb[n], model.lo.rgb[n], model.hi.rgb[n]));
  return worst;
}

std::string CheckPass(const ModelPass& pass, const ModelPicture& gpu, int tolerance) {
  char buf[256];
  if (gpu.w != pass.w || gpu.h != pass.h) {
    snprintf(buf, sizeof buf, "%s: device target %dx%d, model %dx%d", ModelEntryName(pass.entry),
             gpu.w, gpu.h, pass.w, pass.h);
    return buf;
  }
  ModelOutput model = RunModel(pass);
  for (int j = 0; j < pass.h; ++j) {
    for (int i = 0; i < pass.w; ++i) {
      const uint8_t* g = gpu.At(i, j);
      const uint8_t* lo = model.lo.At(i, j);
      const uint8_t* hi = model.hi.At(i, j);
      bool bad = false;
      for (int k = 0; k < 3; ++k) bad |= Distance(g[k], lo[k], hi[k]) > tolerance;
      if (!bad) continue;
      std::string trace;
      double flo[3], fhi[3];
      ModelPixel(pass, i, j, flo, fhi, &trace);
      snprintf(buf, sizeof buf,
               "%s pixel (%d,%d): device (%d,%d,%d), model (%d..%d,%d..%d,%d..%d) "
               "[unclamped %.6f,%.6f,%.6f]; sampled: ",
               ModelEntryName(pass.entry), i, j, g[0], g[1], g[2], lo[0], hi[0], lo[1], hi[1],
               lo[2], hi[2], flo[0], flo[1], flo[2]);
      return buf + trace;
    }
  }
  return "";
}
