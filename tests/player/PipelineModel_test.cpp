// The CPU model of the pipeline shaders on tiny pictures whose results are known by hand.
#include <gtest/gtest.h>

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

}  // namespace
