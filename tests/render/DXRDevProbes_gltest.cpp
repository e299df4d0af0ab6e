// Engine-level pixel probes: what the device's 2D drawing puts into a target, read back.
// Each case draws through ktRDevBase slots only, as the engine's callers do.
#include "tests/render/DeviceFixture.h"

namespace {

const uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

class Probe : public DeviceTest {
 protected:
  // Draws into a fresh w x h target cleared to black and returns what it holds.
  template <typename Draw>
  Picture InTarget(int w, int h, Draw draw) {
    int t = MakeTarget(w, h);
    EXPECT_NE(t, 0);
    dev->SetRenderTarget(t, 0, 0);
    ClearTo(kBlack);
    draw();
    dev->SetRenderTarget(0, 0, 0);
    Picture p = Target(t);
    dev->ReleaseTexture(t);
    return p;
  }
  // The lit pixels of a picture as "x,y" texts.
  static std::vector<std::string> Lit(const Picture& p) {
    std::vector<std::string> out;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        if ((p.At(x, y) & 0xFFFFFF) != 0) out.push_back(std::to_string(x) + "," + std::to_string(y));
    return out;
  }
};

TEST_F(Probe, PixelCentresAtIntegersWithTheTopLeftRule) {
  struct Case {
    const char* name;
    float orthoW, orthoH;
    float rect[4];
    std::vector<std::string> lit;  // empty = every pixel
  } cases[] = {
      {"a unit rect at (0.25, 0.25) lights only (1,1)", 8, 8, {0.25f, 0.25f, 1.25f, 1.25f}, {"1,1"}},
      {"a rect on integer edges keeps its left and top pixels", 8, 8, {2, 3, 4, 4}, {"2,3", "3,3"}},
      {"the full rect under Ortho(W,H) writes row 0 and column 0", 8, 8, {0, 0, 8, 8}, {}},
      {"the full rect under Begin2D's (W-1,H-1) writes row 0 and column 0", 7, 7, {0, 0, 8, 8}, {}},
  };
  for (const Case& c : cases) {
    Picture p = InTarget(8, 8, [&] {
      Start2D(c.orthoW, c.orthoH);
      dev->DrawRect(c.rect);
    });
    ASSERT_EQ(p.width, 8) << c.name;
    if (c.lit.empty())
      EXPECT_EQ(Lit(p).size(), 64u) << c.name << p.Map();
    else
      EXPECT_EQ(Lit(p), c.lit) << c.name << p.Map();
  }
}

TEST_F(Probe, MissingInputsAndColourLayout) {
  // Stage 0 empty reads white in fixed function, so the quad's own colour shows.
  Picture p = InTarget(4, 4, [&] {
    Start2D(4, 4);
    dev->SetQuadColor(kBlue);
    const float all[4] = {0, 0, 4, 4};
    dev->DrawRect(all);
    dev->SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    dev->SetQuadColor(0x80FF0000);
    dev->DrawRect(all);
  });
  ASSERT_EQ(p.width, 4);
  EXPECT_NEAR(p.R(1, 1), 128, 1) << "half red over blue: " << Hex(p.At(1, 1));
  EXPECT_EQ(p.G(1, 1), 0) << Hex(p.At(1, 1));
  EXPECT_NEAR(p.B(1, 1), 127, 1) << Hex(p.At(1, 1));

  // 0xFFFF0000 is red; a line strip without vertex colours is white.
  p = InTarget(8, 8, [&] {
    Start2D(8, 8);
    dev->SetQuadColor(kRed);
    const float r[4] = {0, 0, 8, 2};
    dev->DrawRect(r);
    const float strip[3][3] = {{0, 5, 0}, {8, 5, 0}, {8, 7, 0}};
    dev->DrawLineStrip(strip, 3, 0);
  });
  ASSERT_EQ(p.width, 8);
  EXPECT_EQ(p.At(3, 0), kRed) << p.Map();
  EXPECT_EQ(p.At(3, 5), kWhite) << "line strip row 5" << p.Map();
}

TEST_F(Probe, LinesTakeTheQuadColourAndDrawWhatTheirCountsAllow) {
  // DrawLine through five points: four segments round a square, in the quad's colour.
  const float square[5][3] = {{1, 1, 0}, {6, 1, 0}, {6, 6, 0}, {1, 6, 0}, {1, 1, 0}};
  Picture p = InTarget(8, 8, [&] {
    Start2D(8, 8);
    dev->SetQuadColor(kRed);
    dev->DrawLine(&square[0][0], 5, 0, 1.0f);
  });
  for (auto xy : {std::make_pair(3, 1), std::make_pair(6, 3), std::make_pair(3, 6), std::make_pair(1, 3)})
    EXPECT_EQ(p.At(xy.first, xy.second), kRed) << "side through (" << xy.first << "," << xy.second << ")" << p.Map();
  EXPECT_EQ(p.At(3, 3), kBlack) << p.Map();

  // DrawLineList of five vertices: two lines; the fifth vertex starts none.
  const float list[5][3] = {{1, 1, 0}, {7, 1, 0}, {1, 3, 0}, {7, 3, 0}, {1, 5, 0}};
  p = InTarget(8, 8, [&] {
    Start2D(8, 8);
    dev->DrawLineList(list, 5, 0);
    dev->DrawLineList(list, 1, 0);  // no line at all
  });
  EXPECT_EQ(p.At(4, 1), kWhite) << p.Map();
  EXPECT_EQ(p.At(4, 3), kWhite) << p.Map();
  for (int x = 0; x < 8; ++x) EXPECT_EQ(p.At(x, 5), kBlack) << "row 5, x " << x << p.Map();
}

TEST_F(Probe, ClipRectIsInclusiveAndPlanesSwitchOffForGood) {
  const float clip[4] = {2, 2, 5, 5};
  const float all[4] = {0, 0, 8, 8};
  Picture p = InTarget(8, 8, [&] {
    Start2D(8, 8);
    dev->SetClipRect(clip);
    dev->DrawRect(all);
    dev->EnableClipPlanes(false);
  });
  std::vector<std::string> expect;
  for (int y = 2; y <= 4; ++y)
    for (int x = 2; x <= 4; ++x) expect.push_back(std::to_string(x) + "," + std::to_string(y));
  EXPECT_EQ(Lit(p), expect) << p.Map();

  // Off then on again: the mask was cleared, so nothing clips.
  p = InTarget(8, 8, [&] {
    Start2D(8, 8);
    dev->SetClipRect(clip);
    dev->EnableClipPlanes(false);
    dev->EnableClipPlanes(true);
    dev->DrawRect(all);
  });
  EXPECT_EQ(Lit(p).size(), 64u) << p.Map();
  EXPECT_EQ(dev->clipMask, 0u);
}

TEST_F(Probe, OneOrientationThroughTargetsCopiesAndTextures) {
  // A red band at y 0..1 into A.
  int a = MakeTarget(8, 8);
  int b = MakeTarget(8, 8);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  dev->SetRenderTarget(a, 0, 0);
  ClearTo(kBlack);
  Start2D(8, 8);
  dev->SetQuadColor(kRed);
  const float band[4] = {0, 0, 8, 1};
  dev->DrawRect(band);
  Picture pa = Target(a);
  EXPECT_EQ(pa.At(0, 0), kRed) << pa.Map();
  EXPECT_EQ(pa.At(0, 7), kBlack) << pa.Map();

  // A drawn into B through its texture lands in B's row 0.
  dev->SetRenderTarget(b, 0, 0);
  ClearTo(kBlack);
  Start2D(8, 8);
  dev->SetTexFilter(D3DTEXF_POINT, 0);
  dev->SetTexture(a, 0);
  const float all[4] = {0, 0, 8, 8};
  dev->DrawRect(all);
  dev->SetTexture(0, 0);
  Picture pb = Target(b);
  EXPECT_EQ(pb.At(4, 0), kRed) << "drawn through a texture" << pb.Map();
  EXPECT_EQ(pb.At(4, 7), kBlack) << pb.Map();

  // CopyRenderTarget keeps the orientation, both between targets and into the back buffer.
  dev->SetRenderTarget(b, 0, 0);
  ClearTo(kBlack);
  dev->SetRenderTarget(0, 0, 0);
  dev->CopyRenderTarget(b, a);
  pb = Target(b);
  EXPECT_EQ(pb.At(4, 0), kRed) << "target copy" << pb.Map();
  EXPECT_EQ(pb.At(4, 7), kBlack) << pb.Map();
  ClearTo(kBlack);
  dev->CopyRenderTarget(0, a);
  Picture bb = BackBuffer();
  ASSERT_EQ(bb.width, kW);
  EXPECT_EQ(bb.At(kW / 2, 0), kRed) << "copy into the back buffer: top row";
  EXPECT_EQ(bb.At(kW / 2, kH - 1), kBlack) << "copy into the back buffer: bottom row";
  // And back: the back buffer's top rows land in the target's row 0.
  ClearTo(kBlack);
  Start2D(kW, kH);
  dev->SetQuadColor(kRed);
  const float top[4] = {0, 0, kW, kH / 4};
  dev->DrawRect(top);
  dev->CopyRenderTarget(b, 0);
  pb = Target(b);
  EXPECT_EQ(pb.At(4, 0), kRed) << "back buffer copied into a target" << pb.Map();
  EXPECT_EQ(pb.At(4, 7), kBlack) << pb.Map();
  dev->ReleaseTexture(a);
  dev->ReleaseTexture(b);
}

TEST_F(Probe, UploadedRowZeroIsTheTopRow) {
  std::vector<uint32_t> texels(4 * 4, kBlue);
  for (int x = 0; x < 4; ++x) texels[size_t(x)] = kRed;
  int t = MakeTexture(4, 4, texels);
  ASSERT_EQ(t, 1) << "the first texture handle";
  Picture p = InTarget(4, 4, [&] {
    Start2D(4, 4);
    dev->SetTexFilter(D3DTEXF_NONE, 0);
    dev->SetTexture(t, 0);
    const float all[4] = {0, 0, 4, 4};
    dev->DrawRect(all);
  });
  EXPECT_EQ(p.At(2, 0), kRed) << p.Map();
  EXPECT_EQ(p.At(2, 3), kBlue) << p.Map();
}

TEST_F(Probe, BindingTargetZeroResetsTheViewportAndClearFollowsIt) {
  int t = MakeTarget(64, 32);
  dev->SetViewport(0, 0, 4, 4);
  dev->SetRenderTarget(t, 0, 0);
  ClearTo(kRed);
  Picture p = Target(t);
  ASSERT_EQ(p.width, 64);
  EXPECT_EQ(p.At(63, 31), kRed) << "the whole target is cleared after binding it";
  ClearTo(kBlack);
  dev->SetViewport(8, 8, 4, 4);
  ClearTo(kBlue);
  p = Target(t);
  EXPECT_EQ(p.At(8, 8), kBlue);
  EXPECT_EQ(p.At(11, 11), kBlue);
  EXPECT_EQ(p.At(12, 11), kBlack);
  EXPECT_EQ(p.At(8, 20), kBlack) << "Y counts from the top";
  dev->SetRenderTarget(0, 0, 0);
  dev->ReleaseTexture(t);
}

}  // namespace
