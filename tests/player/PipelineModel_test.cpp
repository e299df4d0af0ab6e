// The CPU model of the pipeline shaders on tiny pictures whose results are known by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "player/gKernels.h"
#include "tests/support/PipelineModel.h"

namespace {

const int W = 16, H = 12;

ModelPicture Constant(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  ModelPicture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      p.At(x, y)[0] = r;
      p.At(x, y)[1] = g;
      p.At(x, y)[2] = b;
    }
  return p;
}

class Model : public ::testing::Test {
 protected:
  void SetUp() override {
    k.SetSize(W, H, 0);
    k.ComputeKernels();
  }
  // A pass over a W x H target with the pipeline's quarter-texel bias.
  ModelPass Pass(ModelEntry e, const ModelPicture* s0, const ModelPicture* s1 = nullptr) {
    ModelPass p;
    p.entry = e;
    p.w = W;
    p.h = H;
    p.bu = 1.0 / (4 * W);
    p.bv = 1.0 / (4 * H);
    p.stage[0] = s0;
    p.stage[1] = s1;
    p.u.offset = k.offset;
    p.u.Offsetw = k.Offsetw;
    p.u.Offseth = k.Offseth;
    p.u.offsetw = k.offsetw;
    p.u.offseth = k.offseth;
    p.u.w = k.BilateralWeight;
    p.u.uv = k.uv;
    p.u.edgeWeight = k.EdgeWeight;
    p.u.quantd = k.quantd;
    p.u.quantd2 = k.quantd2;
    p.u.colormul = k.CartoonColorMul;
    p.u.colorpow = k.CartoonColorPower;
    return p;
  }
  // Exact model output (lo == hi everywhere), as one picture.
  ModelPicture Exact(const ModelPass& p) {
    ModelOutput o = RunModel(p);
    EXPECT_EQ(o.lo.rgb, o.hi.rgb) << ModelEntryName(p.entry) << " should have one outcome";
    return o.lo;
  }
  gKernels k;
};

TEST_F(Model, ConstantColourLuminanceIsExactGradientZeroAndEveryBlurKeepsTheInput) {
  ModelPicture in = Constant(W, H, 200, 100, 50);
  ModelPicture lumn = Exact(Pass(kModelRgb2Lumn, &in));
  EXPECT_EQ(lumn.rgb, Constant(W, H, 124, 124, 124).rgb) << "0.299*200+0.587*100+0.114*50 = 124.2";
  ModelPicture grad = Exact(Pass(kModelGradient, &lumn));
  EXPECT_EQ(grad.rgb, Constant(W, H, 0, 0, 0).rgb);
  ModelPicture edge = Exact(Pass(kModelEdge, &lumn));
  EXPECT_EQ(edge.rgb, Constant(W, H, 0, 0, 0).rgb);
  for (ModelEntry e : {kModelGauss, kModelBilateral, kModelGauss2Pass, kModelBilateral2Pass})
    EXPECT_EQ(Exact(Pass(e, &in, &grad)).rgb, in.rgb) << ModelEntryName(e);
}

TEST_F(Model, OneBrightPixelSpreadsByTheTapWeightsAndOffsets) {
  ModelPicture in(W, H);
  in.At(7, 5)[0] = 255;
  double sum = 0;
  for (auto& t : k.Offsetw) sum += t[2];
  // Pixel (i, j) reads (i+a-3, j+b-3) with weight w[a] w[b]: the light lands at (10-a, 8-b).
  ModelPicture gauss = Exact(Pass(kModelGauss, &in));
  ModelPicture h = Exact(Pass(kModelGauss2Pass, &in));
  ModelPass vp = Pass(kModelGauss2Pass, &in);
  vp.u.Offsetw = k.Offseth;  // the vertical pass gets the vertical taps under the same name
  ModelPicture v = Exact(vp);
  for (int j = 0; j < H; ++j) {
    for (int i = 0; i < W; ++i) {
      int a = 10 - i, b = 8 - j;
      bool ina = a >= 0 && a < 7, inb = b >= 0 && b < 7;
      double g2 = ina && inb ? 255 * k.Offsetw[a][2] * k.Offseth[b][2] / (sum * sum) : 0;
      EXPECT_EQ(gauss.At(i, j)[0], int(std::floor(g2 + 0.5))) << "gauss at (" << i << "," << j << ")";
      double g1 = ina && j == 5 ? 255 * k.Offsetw[a][2] / sum : 0;
      EXPECT_EQ(h.At(i, j)[0], int(std::floor(g1 + 0.5))) << "horizontal at (" << i << "," << j << ")";
      double gv = inb && i == 7 ? 255 * k.Offseth[b][2] / sum : 0;
      EXPECT_EQ(v.At(i, j)[0], int(std::floor(gv + 0.5))) << "vertical at (" << i << "," << j << ")";
      EXPECT_EQ(gauss.At(i, j)[1], 0);
    }
  }
}

TEST_F(Model, GradientTapsReachFourColumnsLeftTwoRightAndThreeRowsEachWay) {
  ModelPicture lumn(W, H);
  lumn.At(7, 5)[0] = lumn.At(7, 5)[1] = lumn.At(7, 5)[2] = 255;
  ModelPicture g = Exact(Pass(kModelGradient, &lumn));
  for (int j = 0; j < H; ++j) {
    for (int i = 0; i < W; ++i) {
      if (i == 7 && j == 5) continue;
      // offsetw[a] steps a-4 columns, offseth[b] b-3 rows: (7,5) is tap (11-i, 8-j).
      int a = 11 - i, b = 8 - j;
      double expect = a >= 0 && a < 7 && b >= 0 && b < 7
                          ? 255 * k.BilateralWeight * k.offsetw[a][2] * k.offseth[b][2] : 0;
      EXPECT_NEAR(g.At(i, j)[0], expect, 0.5001) << "gradient at (" << i << "," << j << ")";
    }
  }
  EXPECT_EQ(g.At(7, 5)[0], 255) << "the bright pixel differs from nearly all its taps: clamped";
}

TEST_F(Model, EdgeMarksBothSidesOfAStepAndTheWrappedBorder) {
  ModelPicture lumn(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 8; x < W; ++x) lumn.At(x, y)[0] = 255;
  ModelPicture e = Exact(Pass(kModelEdge, &lumn));
  for (int x = 0; x < W; ++x) {
    bool edge = x == 7 || x == 8 || x == 0 || x == 15;  // 0 and 15 see each other through WRAP
    EXPECT_EQ(e.At(x, 4)[0], edge ? 255 : 0) << "column " << x;
  }
}

TEST_F(Model, QuantStepsSoftlyAndTheEdgeMapBlackens) {
  ModelPicture in = Constant(W, H, 100, 0, 255);
  ModelPicture noEdge(W, H), fullEdge = Constant(W, H, 255, 0, 0);
  ModelPass p = Pass(kModelQuant, &in, &noEdge);
  p.u.colormul = 1.0f;
  p.u.colorpow = 1.0f;
  p.u.quantd = 0.25f;
  p.u.quantd2 = 0.125f;
  // 100/255 = 0.3922: step 0.25, lifted by 0.125 tanh(0.1422) = 0.0177 -> 0.2677 -> 68.
  ModelOutput o = RunModel(p);
  EXPECT_EQ(o.lo.At(3, 3)[0], 68);
  EXPECT_EQ(o.hi.At(3, 3)[0], 68);
  EXPECT_EQ(o.lo.At(3, 3)[1], 0);
  // 1.0 / 0.25 is exactly 4: the step may be 4 (255) or 3 (0.75 + 0.125 tanh 0.25 = 0.7806 -> 199).
  EXPECT_EQ(o.lo.At(3, 3)[2], 199);
  EXPECT_EQ(o.hi.At(3, 3)[2], 255);
  p.stage[1] = &fullEdge;
  ModelOutput black = RunModel(p);
  EXPECT_EQ(black.hi.rgb, Constant(W, H, 0, 0, 0).rgb) << "an edge of 1 turns the pixel black";
}

TEST_F(Model, UnboundStageReadsBlackAndNonFiniteResultsAllowAnything) {
  ModelPass p = Pass(kModelRgb2Lumn, nullptr);
  EXPECT_EQ(Exact(p).rgb, Constant(W, H, 0, 0, 0).rgb);
  gKernels bad;
  bad.SetSize(W, H, 0);
  bad.GaussStdDev = 0.0f;
  bad.ComputeKernels();
  ModelPicture in = Constant(W, H, 9, 9, 9);
  ModelPass g = Pass(kModelGauss, &in);
  g.u.Offsetw = bad.Offsetw;
  g.u.Offseth = bad.Offseth;
  ModelOutput o = RunModel(g);
  EXPECT_EQ(o.lo.At(0, 0)[0], 0);
  EXPECT_EQ(o.hi.At(0, 0)[0], 255);
}

TEST_F(Model, AMismatchNamesThePixelTheValuesAndTheTexelsSampled) {
  ModelPicture in = Constant(W, H, 200, 100, 50);
  ModelPass p = Pass(kModelRgb2Lumn, &in);
  ModelPicture gpu = Constant(W, H, 124, 124, 124);
  EXPECT_EQ(CheckPass(p, gpu, 1), "");
  gpu.At(3, 2)[1] = 125;
  EXPECT_EQ(CheckPass(p, gpu, 1), "") << "within the tolerance";
  gpu.At(3, 2)[1] = 127;
  std::string why = CheckPass(p, gpu, 1);
  EXPECT_NE(why.find("rgb2lumn pixel (3,2): device (124,127,124)"), std::string::npos) << why;
  EXPECT_NE(why.find("tex0(3,2)=(200,100,50)"), std::string::npos) << why;
  EXPECT_EQ(LargestDifference(RunModel(p), gpu), 3);
  EXPECT_NE(CheckPass(p, ModelPicture(W - 1, H), 1), "") << "a target of the wrong size";
}

// Column x of the picture is grey 15 x. The luminance sample of pixel (i, j) lies at u w = i + d:
// on the edge between columns i - 1 and i when d = 0. The device places its pixel centres up to
// 1/128 of a pixel further along and rounds in float, so within that (at this size 1/128 texel)
// of the edge it may read either column; further in, a fiftieth or a quarter of a texel, only its
// own, and the neighbour's value is a fault.
TEST_F(Model, ASampleWithinTheDevicesReachOfATexelEdgeMayReadEitherTexelAndNoFurther) {
  ModelPicture columns(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) columns.At(x, y)[0] = columns.At(x, y)[1] = columns.At(x, y)[2] = uint8_t(15 * x);
  // What the device draws reading column i - 1 + c at pixel i.
  auto reading = [](int c) {
    ModelPicture p(W, H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        p.At(x, y)[0] = p.At(x, y)[1] = p.At(x, y)[2] = uint8_t(15 * ((x - 1 + c + W) % W));
    return p;
  };
  const ModelPicture left = reading(0), right = reading(1);
  struct {
    double d;  // texels past the edge
    bool left, right;
  } cases[] = {
      {0.0, true, true},     {1e-3, true, true},    {-1e-3, true, true},   {0.007, true, true},
      {-0.007, true, true},  {0.02, false, true},   {-0.02, true, false},  {0.25, false, true},
      {-0.25, true, false},
  };
  for (const auto& c : cases) {
    ModelPass p = Pass(kModelRgb2Lumn, &columns);
    p.bu = (c.d - 0.5) / W;  // the sample adds half a texel
    ModelOutput o = RunModel(p);
    EXPECT_EQ(o.lo.At(5, 3)[0], c.left ? 60 : 75) << "d = " << c.d;
    EXPECT_EQ(o.hi.At(5, 3)[0], c.right ? 75 : 60) << "d = " << c.d;
    EXPECT_EQ(CheckPass(p, left, 1) == "", c.left) << "d = " << c.d << ": the left column everywhere";
    EXPECT_EQ(CheckPass(p, right, 1) == "", c.right) << "d = " << c.d << ": the right column everywhere";
  }
  ModelPass onEdge = Pass(kModelRgb2Lumn, &columns);
  onEdge.bu = -0.5 / W;
  ModelPicture wrong = left;
  wrong.At(5, 3)[0] = 200;
  std::string why = CheckPass(onEdge, wrong, 1);
  EXPECT_NE(why.find("model (60..75,"), std::string::npos) << why;
  EXPECT_NE(why.find("tex0(4,3)=(60,60,60)|(5,3)=(75,75,75)"), std::string::npos) << "both candidates: " << why;
}

// Every entry with its samples moved onto texel edges (u, v or both: up to four candidates a
// sample) allows whatever the device reads on either side of each edge: every reading of the
// same pass a quarter texel to either side lies within its range. Where one sample decides the
// result (the luminance, the gradient's centre, quant's colour and its edge read with it) the
// range is exactly those readings. A quarter texel in, the neighbour's reading is refused.
TEST_F(Model, EveryEntryAllowsEitherTexelOfItsSamplesOnEdgesAndNothingElse) {
  ModelPicture in(W, H), grad(W, H);
  uint32_t seed = 77;
  for (ModelPicture* p : {&in, &grad})
    for (uint8_t& c : p->rgb) {
      seed = seed * 1664525u + 1013904223u;
      c = uint8_t(seed >> 24);
    }
  const double quarterU = 0.25 / W, quarterV = 0.25 / H;
  for (ModelEntry e : {kModelRgb2Lumn, kModelGradient, kModelGauss, kModelBilateral, kModelGauss2Pass,
                       kModelBilateral2Pass, kModelEdge, kModelQuant}) {
    auto at = [&](double bu, double bv) {
      ModelPass p = Pass(e, &in, &grad);
      p.bu = bu;
      p.bv = bv;
      p.u.w = 1.0f;  // a gradient of noise at the chains' weight is 255 nearly everywhere
      return p;
    };
    // Which axes lie on edges: u, v, both.
    for (int axes : {1, 2, 3}) {
      double eu = axes & 1 ? 2 * quarterU : quarterU, ev = axes & 2 ? 2 * quarterV : quarterV;
      ModelOutput edge = RunModel(at(eu, ev));
      ModelPicture unionLo = edge.lo, unionHi = edge.hi;
      std::fill(unionLo.rgb.begin(), unionLo.rgb.end(), 255);
      std::fill(unionHi.rgb.begin(), unionHi.rgb.end(), 0);
      for (int su : {-1, 1}) {
        for (int sv : {-1, 1}) {
          if ((!(axes & 1) && su > 0) || (!(axes & 2) && sv > 0)) continue;
          ModelPass side = at(eu + (axes & 1 ? su : 0) * quarterU, ev + (axes & 2 ? sv : 0) * quarterV);
          ModelOutput o = RunModel(side);
          for (size_t n = 0; n < o.lo.rgb.size(); ++n) {
            unionLo.rgb[n] = std::min(unionLo.rgb[n], o.lo.rgb[n]);
            unionHi.rgb[n] = std::max(unionHi.rgb[n], o.hi.rgb[n]);
          }
          EXPECT_EQ(LargestDifference(edge, o.lo), 0) << ModelEntryName(e) << " axes " << axes << " side " << su << sv;
          EXPECT_EQ(LargestDifference(edge, o.hi), 0) << ModelEntryName(e) << " axes " << axes << " side " << su << sv;
        }
      }
      bool oneSample = e == kModelRgb2Lumn || e == kModelQuant || (e == kModelGradient && axes == 1);
      if (oneSample) {
        EXPECT_EQ(edge.lo.rgb, unionLo.rgb) << ModelEntryName(e) << " axes " << axes;
        EXPECT_EQ(edge.hi.rgb, unionHi.rgb) << ModelEntryName(e) << " axes " << axes;
      }
      // The horizontal blur steps across only: its taps stay a quarter texel in down.
      if (!(e == kModelGauss2Pass && axes == 2)) {
        EXPECT_NE(edge.lo.rgb, edge.hi.rgb) << ModelEntryName(e) << " axes " << axes << ": some sample is on an edge";
      }
    }
    // The chains' bias: a quarter texel in, one reading; the next texel's reading is a fault.
    ModelPicture own = Exact(at(quarterU, quarterV));
    ModelPicture next = Exact(at(3 * quarterU, quarterV));
    EXPECT_NE(CheckPass(at(quarterU, quarterV), next, 1), "") << ModelEntryName(e);
    EXPECT_EQ(CheckPass(at(quarterU, quarterV), own, 1), "") << ModelEntryName(e);
  }
}

}  // namespace
