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
V3 operator-(V3 a, V3 b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
V3 operator*(double s, V3 a) { return {s * a.r, s * a.g, s * a.b}; }

// How far, in texels of the sampled picture, the device's texel position u w may lie from the
// model's along one axis of a pass whose target is `target` pixels long on it:
// - the device evaluates pixel i up to 1/128 of a target pixel past i (the layer places Direct3D's
//   pixel centres 63/128 pixel along rather than 1/2, for the top-left fill rule; a rasterizer's
//   subpixel snapping is of the same order), which is n / (128 target) texels;
// - the coordinate is a float below 2 rounded a few times (interpolation, bias, one or two
//   offsets added, the product u n): 2^-20 in u (eight units in the last place) bounds them all,
//   n 2^-20 texels.
// At the chains' sizes this is 0.008 texels at full size and 0.016 per level of reduction (0.03 at
// shift 2): far below the quarter texel that separates a sample from the neighbouring texel when
// the device reads a tap or a bias wrong.
double EdgeMargin(int n, int target) { return n * (1.0 / (128.0 * target) + std::ldexp(1.0, -20)); }

// One sample: the texel the device reads, or both texels of an axis whose edge it lies within the
// margin of (up to four candidates when it lies near a corner).
struct Sample {
  double u = 0, v = 0;  // where it was taken
  int w = 0, h = 0;     // the size of the picture sampled (0 unbound)
  int n = 1;
  int x[4] = {}, y[4] = {};
  V3 c[4];
};

// Two candidates the device can read together: where both samples lie at the same coordinate
// along an axis on pictures of the same length, the device works out the same texel index
// (the same float arithmetic) and reads the same column (row).
bool Agree(const Sample& a, int ka, const Sample& b, int kb) {
  if (a.u == b.u && a.w == b.w && a.x[ka] != b.x[kb]) return false;
  if (a.v == b.v && a.h == b.h && a.y[ka] != b.y[kb]) return false;
  return true;
}

// A running [lo, hi]; a NaN anywhere makes it NaN (the device may then give anything).
struct Span {
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  void Take(double v) {
    if (std::isnan(lo)) return;
    if (std::isnan(v)) {
      lo = hi = v;
      return;
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
};

struct Span3 {
  Span s[3];
  void Take(V3 v) {
    s[0].Take(v.r);
    s[1].Take(v.g);
    s[2].Take(v.b);
  }
  void Out(double lo[3], double hi[3]) const {
    for (int k = 0; k < 3; ++k) {
      lo[k] = s[k].lo;
      hi[k] = s[k].hi;
    }
  }
};

// Samples one stage the way the device does, recording the texels when tracing.
class Sampler {
 public:
  Sampler(const ModelPass& pass, std::string* trace) : pass_(pass), trace_(trace) {}

  Sample Tex(int stage, const char* name, double u, double v) const {
    Sample s;
    s.u = u;
    s.v = v;
    const ModelPicture* p = pass_.stage[stage];
    if (!p || p->w <= 0 || p->h <= 0) {
      if (trace_) *trace_ += std::string(name) + "(unbound)=(0,0,0) ";
      return s;
    }
    s.w = p->w;
    s.h = p->h;
    int xs[2], ys[2];
    int nx = Texels(u, p->w, pass_.w, xs);
    int ny = Texels(v, p->h, pass_.h, ys);
    s.n = 0;
    for (int b = 0; b < ny; ++b) {
      for (int a = 0; a < nx; ++a) {
        const uint8_t* c = p->At(xs[a], ys[b]);
        s.x[s.n] = xs[a];
        s.y[s.n] = ys[b];
        s.c[s.n++] = {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0};
      }
    }
    if (trace_) {
      // "tex0(3,4)=(10,20,30)", candidates joined by '|' where the sample lies on an edge.
      *trace_ += name;
      for (int k = 0; k < s.n; ++k) {
        const uint8_t* c = p->At(s.x[k], s.y[k]);
        char buf[96];
        snprintf(buf, sizeof buf, "%s(%d,%d)=(%d,%d,%d)", k ? "|" : "", s.x[k], s.y[k], c[0], c[1], c[2]);
        *trace_ += buf;
      }
      *trace_ += " ";
    }
    return s;
  }

 private:
  // The texel index along an axis of n texels, or both indices either side of an edge within
  // the margin; returns how many.
  static int Texels(double t, int n, int target, int out[2]) {
    double x = t * n;
    double e = std::round(x);
    if (std::isfinite(x) && std::fabs(x - e) <= EdgeMargin(n, target)) {
      out[0] = Wrap(e - 1.0, n);
      out[1] = Wrap(e, n);
      return out[0] == out[1] ? 1 : 2;
    }
    out[0] = Wrap(std::floor(x), n);
    return 1;
  }
  static int Wrap(double t, int n) {
    if (!std::isfinite(t)) return 0;
    double m = std::fmod(t, static_cast<double>(n));
    if (m < 0) m += n;
    return static_cast<int>(m);
  }
  const ModelPass& pass_;
  std::string* trace_;
};

// --- yuv2rgb.ps ---
void Rgb2Lumn(const ModelPass& p, const Sampler& s, double tu, double tv, double lo[3], double hi[3]) {
  const float* offset = p.u.offset;
  Sample c = s.Tex(0, "tex0", tu + offset[0], tv + offset[1]);
  Span3 out;
  for (int k = 0; k < c.n; ++k) {
    double l = 0.299 * c.c[k].r + 0.587 * c.c[k].g + 0.114 * c.c[k].b;
    out.Take({l, l, l});
  }
  out.Out(lo, hi);
}

// --- gradient.ps ---
// Once the centre I is chosen the taps' terms |I - tap| x weight are independent: the sum's
// range is the sum of each term's. The centre's candidates are tried in turn.
void Gradient(const ModelPass& p, const Sampler& s, double tu, double tv, double lo[3], double hi[3]) {
  const ModelUniforms& u = p.u;
  Sample centre = s.Tex(0, "tex0", tu + u.offset[0], tv + u.offset[1]);
  Sample taps[kTaps * kTaps];
  for (int i = 0; i < kTaps; ++i)
    for (int j = 0; j < kTaps; ++j)
      taps[i * kTaps + j] = s.Tex(0, "tex0", tu + u.offseth[i][0] + u.offsetw[j][0],
                                  tv + u.offseth[i][1] + u.offsetw[j][1]);
  Span g;
  for (int k = 0; k < centre.n; ++k) {
    double I = centre.c[k].r;
    double glo = 0.0, ghi = 0.0;
    for (int i = 0; i < kTaps; ++i) {
      for (int j = 0; j < kTaps; ++j) {
        const Sample& t = taps[i * kTaps + j];
        Span d;
        for (int m = 0; m < t.n; ++m)
          if (Agree(t, m, centre, k)) d.Take(std::fabs(I - t.c[m].r) * u.offseth[i][2] * u.offsetw[j][2]);
        glo += d.lo;
        ghi += d.hi;
      }
    }
    g.Take(glo * u.w);
    g.Take(ghi * u.w);
  }
  lo[0] = g.lo;
  hi[0] = g.hi;
  lo[1] = hi[1] = lo[2] = hi[2] = 0.0;
}

// --- gauss.ps ---
// A tap of a blur window: where it samples and its kernel weight.
struct Tap {
  double u, v, z;
};

// The 7 x 7 window, i outside, as the programs run it.
int Window(const ModelUniforms& u, double tu, double tv, Tap* taps) {
  int n = 0;
  for (int i = 0; i < kTaps; ++i)
    for (int j = 0; j < kTaps; ++j)
      taps[n++] = {tu + u.Offsetw[i][0] + u.Offseth[j][0], tv + u.Offsetw[i][1] + u.Offseth[j][1],
                   double(u.Offsetw[i][2]) * u.Offseth[j][2]};
  return n;
}

// The seven taps of a separable pass.
int Line(const ModelUniforms& u, double tu, double tv, Tap* taps) {
  for (int i = 0; i < kTaps; ++i) taps[i] = {tu + u.Offsetw[i][0], tv + u.Offsetw[i][1], u.Offsetw[i][2]};
  return kTaps;
}

// sum z tex / sum z: the weights are fixed, so each tap's least and greatest term add up.
void Blur(const Sampler& s, const Tap* taps, int n, double lo[3], double hi[3]) {
  V3 clo, chi;
  double sum = 0.0;
  for (int t = 0; t < n; ++t) {
    Sample x = s.Tex(0, "tex0", taps[t].u, taps[t].v);
    Span3 term;
    for (int k = 0; k < x.n; ++k) term.Take(taps[t].z * x.c[k]);
    clo = clo + V3{term.s[0].lo, term.s[1].lo, term.s[2].lo};
    chi = chi + V3{term.s[0].hi, term.s[1].hi, term.s[2].hi};
    sum += taps[t].z;
  }
  Span3 out;
  out.Take((1.0 / sum) * clo);
  out.Take((1.0 / sum) * chi);
  out.Out(lo, hi);
}

// centre + sum wt (tex - centre), wt = z (1 - grad): what the programs compute (the centre takes
// the weight the taps leave). With the centre chosen each tap's term is independent of the
// others, so their ranges add up; the centre's candidates are tried in turn. A tap at the
// centre's own coordinates reads the centre's texel.
void BilateralBlur(const ModelPass& p, const Sampler& s, const Tap* taps, int n, double tu, double tv,
                   double lo[3], double hi[3]) {
  Sample grad[kTaps * kTaps], tex[kTaps * kTaps];
  for (int t = 0; t < n; ++t) {
    grad[t] = s.Tex(1, "grad", taps[t].u, taps[t].v);
    tex[t] = s.Tex(0, "tex0", taps[t].u, taps[t].v);
  }
  Sample centre = s.Tex(0, "tex0", tu + p.u.offset[0], tv + p.u.offset[1]);
  Span3 out;
  for (int k = 0; k < centre.n; ++k) {
    V3 C = centre.c[k];
    V3 clo = C, chi = C;
    for (int t = 0; t < n; ++t) {
      Span3 term;
      for (int a = 0; a < grad[t].n; ++a) {
        if (!Agree(grad[t], a, centre, k)) continue;
        double wt = taps[t].z * (1.0 - grad[t].c[a].r);
        for (int b = 0; b < tex[t].n; ++b)
          if (Agree(tex[t], b, centre, k) && Agree(tex[t], b, grad[t], a)) term.Take(wt * (tex[t].c[b] - C));
      }
      clo = clo + V3{term.s[0].lo, term.s[1].lo, term.s[2].lo};
      chi = chi + V3{term.s[0].hi, term.s[1].hi, term.s[2].hi};
    }
    out.Take(clo);
    out.Take(chi);
  }
  out.Out(lo, hi);
}

void Gauss(const ModelPass& p, const Sampler& s, double tu, double tv, double lo[3], double hi[3]) {
  Tap taps[kTaps * kTaps];
  Blur(s, taps, Window(p.u, tu, tv, taps), lo, hi);
}

void Bilateral(const ModelPass& p, const Sampler& s, double tu, double tv, double lo[3], double hi[3]) {
  Tap taps[kTaps * kTaps];
  BilateralBlur(p, s, taps, Window(p.u, tu, tv, taps), tu, tv, lo, hi);
}

void Gauss2Pass(const ModelPass& p, const Sampler& s, double tu, double tv, double lo[3], double hi[3]) {
  Tap taps[kTaps];
  Blur(s, taps, Line(p.u, tu, tv, taps), lo, hi);
}

void Bilateral2Pass(const ModelPass& p, const Sampler& s, double tu, double tv, double lo[3],
                    double hi[3]) {
  Tap taps[kTaps];
  BilateralBlur(p, s, taps, Line(p.u, tu, tv, taps), tu, tv, lo, hi);
}

// --- cartoon.ps ---
// |a - b| over every pair of candidates the device can read together.
Span AbsDifference(const Sample& a, const Sample& b) {
  Span d;
  for (int i = 0; i < a.n; ++i)
    for (int j = 0; j < b.n; ++j)
      if (Agree(a, i, b, j)) d.Take(std::fabs(a.c[i].r - b.c[j].r));
  return d;
}

void Edge(const ModelPass& p, const Sampler& s, double tu, double tv, double lo[3], double hi[3]) {
  const ModelUniforms& u = p.u;
  double ou = u.offset[0], ov = u.offset[1];
  Span Ix = AbsDifference(s.Tex(0, "tex0", tu + u.uv[0] + ou, tv + u.uv[1] + ov),
                          s.Tex(0, "tex0", tu - u.uv[0] + ou, tv - u.uv[1] + ov));
  Span Iy = AbsDifference(s.Tex(0, "tex0", tu + u.uv[2] + ou, tv + u.uv[3] + ov),
                          s.Tex(0, "tex0", tu - u.uv[2] + ou, tv - u.uv[3] + ov));
  Span3 out;
  out.Take({(Ix.lo + Iy.lo) * u.edgeWeight, 0.0, 0.0});
  out.Take({(Ix.hi + Iy.hi) * u.edgeWeight, 0.0, 0.0});
  out.Out(lo, hi);
}

// One channel of quant after the power: the soft step for step index n.
double QuantStep(double c, double n, const ModelUniforms& u) {
  double q = n * u.quantd;
  return q + u.quantd2 * std::tanh(c - q);
}

void Quant(const ModelPass& p, const Sampler& s, double tu, double tv, double lo[3], double hi[3]) {
  const ModelUniforms& u = p.u;
  double ou = u.offset[0], ov = u.offset[1];
  Sample t0 = s.Tex(0, "tex0", tu + ou, tv + ov);
  Sample edge = s.Tex(1, "tex1", tu + ou, tv + ov);
  Span3 out;
  for (int m = 0; m < t0.n; ++m) {
    double in[3] = {t0.c[m].r, t0.c[m].g, t0.c[m].b};
    for (int k = 0; k < 3; ++k) {
      double c = std::pow(in[k] * u.colormul, static_cast<double>(u.colorpow));
      double x = c / u.quantd;
      double a = QuantStep(c, std::floor(x), u);
      double b = a;
      double nearest = std::round(x);
      if (std::fabs(x - nearest) < 1e-4) {  // the device may floor to either side of the integer
        a = QuantStep(c, nearest, u);
        b = QuantStep(c, nearest - 1.0, u);
      }
      for (int e = 0; e < edge.n; ++e) {
        if (!Agree(t0, m, edge, e)) continue;
        out.s[k].Take(a * (1.0 - edge.c[e].r));
        out.s[k].Take(b * (1.0 - edge.c[e].r));
      }
    }
  }
  out.Out(lo, hi);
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
  char buf[512];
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
               "[unclamped %.6f..%.6f,%.6f..%.6f,%.6f..%.6f]; sampled: ",
               ModelEntryName(pass.entry), i, j, g[0], g[1], g[2], lo[0], hi[0], lo[1], hi[1],
               lo[2], hi[2], flo[0], fhi[0], flo[1], fhi[1], flo[2], fhi[2]);
      return buf + trace;
    }
  }
  return "";
}
