// A button on the real device: its up, hover and down pictures, reached through the UI
// manager's dispatch, read back texel by texel.
#include "ui/ktUIButton.h"

#include <string>
#include <vector>

#include "tests/ui/WidgetProbe.h"

namespace {

class ButtonProbe : public WidgetProbe {};

TEST_F(ButtonProbe, UpHoverAndDownPictures) {
  const std::vector<uint32_t> up = Pattern(4, 2, 2), hover = Pattern(4, 2, 3), down = Pattern(4, 2, 4);
  AddImage(mgr, "b.up.png", 4, 2, up);
  AddImage(mgr, "b.hover.png", 4, 2, hover);
  AddImage(mgr, "b.down.png", 4, 2, down);
  ktUIButton* b = static_cast<ktUIButton*>(mgr->CreateObject("Button"));
  mgr->AddWindow(b);
  ParseLine(b, "Image b.up.png");
  ParseLine(b, "ImageUp b.hover.png");
  ParseLine(b, "ImageDown b.down.png");
  b->SetRectWH(20, 10, 6, 4);  // border 1: the image fills the inner 4 x 2 at (21, 11)
  auto Send = [&](UINT msg, int x, int y) { mgr->OnMessage(nullptr, msg, 0, MAKELPARAM(x, y)); };
  auto Shot = [&]() {
    ClearTo(0xFF000000);
    mgr->Draw();
    return BackBuffer();
  };
  Picture pic = Shot();
  ASSERT_EQ(pic.width, kW);
  {
    SCOPED_TRACE("up");
    ExpectBlock(pic, 21, 11, 4, 2, up);
  }
  Send(WM_MOUSEMOVE, 22, 12);
  ASSERT_TRUE(b->IsMouseOver());
  pic = Shot();
  {
    SCOPED_TRACE("hover");
    ExpectBlock(pic, 21, 11, 4, 2, hover);
  }
  Send(WM_LBUTTONDOWN, 22, 12);
  ASSERT_EQ(b->pressed, 1);
  pic = Shot();
  {
    SCOPED_TRACE("down: one pixel right and down");
    ExpectBlock(pic, 22, 12, 4, 2, down);
    EXPECT_EQ(Hex(pic.At(21, 11)), Hex(0xFF000000));
  }
  Send(WM_LBUTTONUP, 22, 12);
  pic = Shot();
  {
    SCOPED_TRACE("released, still hovered");
    ExpectBlock(pic, 21, 11, 4, 2, hover);
  }
}

}  // namespace
