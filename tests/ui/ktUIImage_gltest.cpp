// Images on the real device, read back and compared texel by texel with the pictures they were
// given: 1:1 point sampling, FlipW, a turned image cut by its parent's clip box, a refused blend
// pair.
#include "ui/ktUIImage.h"

#include <string>
#include <vector>

#include "tests/ui/WidgetProbe.h"

namespace {

class ImageProbe : public WidgetProbe {};

TEST_F(ImageProbe, OneToOnePointSampled) {
  const std::vector<uint32_t> texels = Pattern(5, 3, 1);
  ASSERT_GT(AddImage(mgr, "pic.png", 5, 3, texels), 0);
  ktUIImage* m = static_cast<ktUIImage*>(mgr->CreateObject("Image"));
  mgr->AddWindow(m);
  m->borderWidth = 0;
  ParseLine(m, "Image pic.png");
  m->SetRectWH(10, 7, 5, 3);
  mgr->Draw();
  Picture pic = BackBuffer();
  ASSERT_EQ(pic.width, kW);
  ExpectBlock(pic, 10, 7, 5, 3, texels);
  EXPECT_EQ(Hex(pic.At(9, 7)), Hex(0xFF000000));
  EXPECT_EQ(Hex(pic.At(15, 9)), Hex(0xFF000000));
  EXPECT_EQ(Hex(pic.At(10, 10)), Hex(0xFF000000));

  // FlipW: red|blue reads blue|red.
  AddImage(mgr, "rb.png", 2, 1, {0xFFFF0000, 0xFF0000FF});
  ParseLine(m, "Image rb.png");
  m->SetRectWH(20, 20, 2, 1);
  m->FlipW();
  ClearTo(0xFF000000);
  mgr->Draw();
  pic = BackBuffer();
  EXPECT_EQ(Hex(pic.At(20, 20)), Hex(0xFF0000FF));
  EXPECT_EQ(Hex(pic.At(21, 20)), Hex(0xFFFF0000));
}

TEST_F(ImageProbe, ATurnedImageIsCutByItsParentsClipBox) {
  // 8 x 8 white: the linear filter a turned image is drawn with fades only its outer half texel.
  AddImage(mgr, "white.png", 8, 8, std::vector<uint32_t>(64, 0xFFFFFFFF));
  ktUIWin* parent = new ktUIWin(mgr);
  mgr->AddWindow(parent);
  parent->borderWidth = 0;
  parent->SetRectWH(10, 10, 20, 20);  // inner 10..30
  ktUIImage* m = static_cast<ktUIImage*>(mgr->CreateObject("Image"));
  parent->AddChild(m);
  ParseLine(m, "Image white.png");
  m->SetRectWH(-10, -10, 40, 40);  // centred on the parent, far larger
  m->rotation = 45;
  mgr->Draw();
  Picture pic = BackBuffer();
  ASSERT_EQ(pic.width, kW);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool inside = x >= 9 && x <= 30 && y >= 9 && y <= 30;
      ASSERT_EQ(pic.R(x, y) > 127, inside) << x << "," << y << pic.Map();
    }
}

TEST_F(ImageProbe, ARefusedBlendPairKeepsThePreviousOne) {
  AddImage(mgr, "grey.png", 1, 1, {0xFF404040});
  ktUIImage* a = static_cast<ktUIImage*>(mgr->CreateObject("Image"));
  mgr->AddWindow(a);
  ParseLine(a, "Image grey.png");
  ParseLine(a, "Blend One One");
  a->SetRectWH(4, 4, 2, 2);
  ktUIImage* b = static_cast<ktUIImage*>(a->Clone());
  mgr->AddWindow(b);
  ParseLine(b, "Blend 0 16");
  dev->EnableBlend(true);
  mgr->Draw();  // a adds 0x40 once; b's pair is refused, so it adds again
  Picture pic = BackBuffer();
  EXPECT_NEAR(pic.R(4, 4), 0x80, 1) << Hex(pic.At(4, 4));
}

}  // namespace
