// Panels and text on the real device, read back: fill, line border and bevels on their exact
// pixels, a four-corner gradient under a border against the interpolation model, the columns
// of Begin2D's slightly stretched projection, and glyph coverage.
#include "ui/ktUIPanel.h"

#include <cmath>
#include <string>
#include <vector>

#include "render/ktFontFile.h"
#include "tests/render/DeviceFixture.h"
#include "tests/render/FontBuilder.h"
#include "tests/ui/UITestKit.h"

namespace {

int Diff(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s < 32; s += 8) d = std::max(d, std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)));
  return d;
}

class PanelProbe : public DeviceTest {
 protected:
  // A panel with no owner placed at (x, y, w, h) of the screen, border width 0.
  static void Place(ktUIPanel* p, float x, float y, float w, float h) {
    p->borderWidth = 0;
    p->SetRectWH(x, y, w, h);
  }
};

TEST_F(PanelProbe, FillLineAndBevelsLightTheirPixels) {
  ScreenSize screen(12, 10);
  const int target = MakeTarget(12, 10);
  ASSERT_GT(target, 0);
  dev->SetRenderTarget(target, 0, 0);
  ktUIPanel p(nullptr);
  Place(&p, 2, 2, 8, 6);  // (2, 2, 10, 8)
  p.SetColor(0xFFFFFFFF);
  p.borderColor = dev->MakeColor(128, 128, 128, 255);  // dark 78, light 178
  struct Row {
    const char* what;
    uint8_t flags, bevel;
    std::vector<std::string> map;  // '#' fill, 'g' the border colour, 'd' dark, 'l' light
  } rows[] = {
      {"fill: l..r-1 x t..b-1", ktUIPanel::kDrawClient, ktUIPanel::kBevelNone,
       {"............", "............", "..########..", "..########..", "..########..", "..########..",
        "..########..", "..########..", "............", "............"}},
      {"line: the whole perimeter l..r x t..b", ktUIPanel::kDrawBorder, ktUIPanel::kBevelLine,
       {"............", "............", "..ggggggggg.", "..g.......g.", "..g.......g.", "..g.......g.",
        "..g.......g.", "..g.......g.", "..ggggggggg.", "............"}},
      {"lower: the light strip last, (r, t) and (l, b) light", ktUIPanel::kDrawBorder, ktUIPanel::kBevelLower,
       {"............", "............", "..ddddddddl.", "..d.......l.", "..d.......l.", "..d.......l.",
        "..d.......l.", "..d.......l.", "..lllllllll.", "............"}},
      {"raise: the same pixels, shades swapped", ktUIPanel::kDrawBorder, ktUIPanel::kBevelRaise,
       {"............", "............", "..lllllllld.", "..l.......d.", "..l.......d.", "..l.......d.",
        "..l.......d.", "..l.......d.", "..ddddddddd.", "............"}},
  };
  // Drawn twice: free, then clipped to the panel's own rect, whose planes its lines lie on (the
  // clip is inclusive: a line on a plane keeps its last pixel).
  for (int clipped = 0; clipped < 2; ++clipped) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.what) + (clipped ? ", clipped to its rect" : ""));
      Start2D(12, 10);
      ClearTo(0xFF000000);
      const float clip[4] = {2, 2, 10, 8};
      if (clipped) dev->SetClipRect(clip);
      p.panelFlags = r.flags;
      p.bevel = r.bevel;
      p.DrawPanel();
      dev->EnableClipPlanes(false);
      Picture pic = Target(target);
      ASSERT_EQ(pic.width, 12);
      std::vector<std::string> got;
      for (int y = 0; y < 10; ++y) {
        std::string row;
        for (int x = 0; x < 12; ++x) {
          const int v = pic.R(x, y);
          row += v == 0 ? '.' : v == 255 ? '#' : std::abs(v - 128) <= 2 ? 'g' : std::abs(v - 78) <= 2 ? 'd'
                                                                             : std::abs(v - 178) <= 2 ? 'l' : '?';
        }
        got.push_back(row);
      }
      EXPECT_EQ(got, r.map);
    }
  }
}

TEST_F(PanelProbe, FourCornerGradientUnderABorder) {
  ScreenSize screen(kW, kH);
  ktUIPanel p(nullptr);
  Place(&p, 4, 4, 56, 40);  // (4, 4, 60, 44)
  // Affine corner colours: both triangles of the quad interpolate them alike, so the model is
  // exact at every pixel centre.
  const uint32_t c[4] = {dev->MakeColor(0, 0, 200, 255), dev->MakeColor(224, 0, 200, 255),
                         dev->MakeColor(224, 160, 200, 255), dev->MakeColor(0, 160, 200, 255)};
  p.SetColor4(c);
  p.bevel = ktUIPanel::kBevelLine;
  p.borderColor = dev->MakeColor(255, 255, 255, 255);
  Start2D(kW, kH);
  ClearTo(0xFF000000);
  p.DrawPanel();
  Picture pic = BackBuffer();
  ASSERT_EQ(pic.width, kW);
  for (int y = 5; y < 44; y += 3)
    for (int x = 5; x < 60; x += 3) {
      const float u = (x + 0.5f - 4) / 56, v = (y + 0.5f - 4) / 40;
      const uint32_t want = 0xFF000000u | uint32_t(std::lround(224 * u)) << 16 | uint32_t(std::lround(160 * v)) << 8 | 200u;
      EXPECT_LE(Diff(pic.At(x, y), want), 2) << x << "," << y << " read " << Hex(pic.At(x, y)) << " model " << Hex(want);
    }
  for (auto xy : {std::pair<int, int>{4, 4}, {60, 4}, {60, 44}, {4, 44}, {30, 4}, {60, 20}})
    EXPECT_EQ(Hex(pic.At(xy.first, xy.second)), Hex(0xFFFFFFFF)) << "border at " << xy.first << "," << xy.second;
  EXPECT_EQ(Hex(pic.At(61, 20)), Hex(0xFF000000));
  EXPECT_EQ(Hex(pic.At(20, 45)), Hex(0xFF000000));
}

class Begin2DProbe : public PanelProbe {
 protected:
  void SetUp() override { Open(640, 480); }
};

TEST_F(Begin2DProbe, FillAndBorderColumnsFollowTheProjection) {
  ScreenSize screen(640, 480);
  g_IFace.Begin2D();  // ortho over (639, 479): one unit is 640/639 pixels
  dev->EnableBlend(false);
  ClearTo(0xFF000000);
  for (float x : {100.0f, 400.0f}) {
    ktUIPanel p(nullptr);
    Place(&p, x, 100, 50, 50);
    p.SetColor(dev->MakeColor(0, 0, 255, 255));
    p.bevel = ktUIPanel::kBevelLine;
    p.borderColor = dev->MakeColor(255, 0, 0, 255);
    p.DrawPanel();
  }
  Picture pic = BackBuffer();
  ASSERT_EQ(pic.width, 640);
  const double k = 640.0 / 639.0;
  for (double left : {100.0, 400.0}) {
    const int fill = int(std::ceil(left * k)), line = int(std::lround(left * k));
    const int fillEnd = int(std::ceil((left + 50) * k)) - 1, lineEnd = int(std::lround((left + 50) * k));
    SCOPED_TRACE("panel at x " + std::to_string(int(left)));
    EXPECT_EQ(pic.R(line, 125), 255) << "left border in column " << line;
    EXPECT_EQ(pic.R(lineEnd, 125), 255) << "right border in column " << lineEnd;
    EXPECT_EQ(Hex(pic.At(std::min(line, fill) - 1, 125)), Hex(0xFF000000));
    EXPECT_EQ(Hex(pic.At(std::max(lineEnd, fillEnd) + 1, 125)), Hex(0xFF000000));
    for (int col = fill; col <= fillEnd; ++col)
      if (col != line && col != lineEnd) {
        EXPECT_EQ(Hex(pic.At(col, 125)), Hex(0xFF0000FF)) << "fill column " << col;
      }
  }
  // At 100 the border lies just left of the fill; at 400 on its first column.
  EXPECT_EQ(std::lround(100 * k), 100);
  EXPECT_EQ(std::ceil(100 * k), 101);
  EXPECT_EQ(std::lround(400 * k), 401);
  EXPECT_EQ(std::ceil(400 * k), 401);
}

TEST_F(PanelProbe, GlyphCoverageInTheTextColour) {
  ScreenSize screen(kW, kH);
  std::string cover(16 * 16, '\0');
  cover[0] = '\xFF', cover[1] = '\x80';
  const std::string fon = FonBytes({{'A', 16, 16, cover}}, 16, 16, [](int) { return 8u; });
  ktFontFile* f = new ktFontFile;
  ASSERT_TRUE(f->Create(fon.data(), int(fon.size())));
  const int index = dev->AddFont(f);
  Start2D(kW, kH);
  dev->EnableBlend(true);
  dev->SetBlend(5, 6);
  dev->SetTexFilter(0, 0);
  ClearTo(0xFF000000);
  ktText t;
  const float box[4] = {4, 4, 20, 24};  // the second A (12..20) fits, a third would not
  t.SetText("AAA", index, box, false);
  t.SetColor(dev->MakeColor(255, 0, 0, 255));
  EXPECT_EQ(t.visible.count, 2);
  t.Draw();
  Picture pic = BackBuffer();
  ASSERT_EQ(pic.width, kW);
  EXPECT_EQ(Hex(pic.At(4, 4)), Hex(0xFFFF0000)) << "coverage 255";
  EXPECT_NEAR(pic.R(5, 4), 136, 1) << "coverage 0x80: alpha 8/15";
  EXPECT_EQ(pic.G(5, 4), 0);
  EXPECT_EQ(Hex(pic.At(6, 4)), Hex(0xFF000000)) << "coverage 0";
  EXPECT_EQ(Hex(pic.At(12, 4)), Hex(0xFFFF0000)) << "the second glyph";
  EXPECT_EQ(Hex(pic.At(20, 4)), Hex(0xFF000000)) << "the third lies partly outside: not drawn at all";
}

}  // namespace
