// The UI on a real window and a real device: input that SDL delivers goes through the window
// layer's translation, the window procedure and g_MsgMgr to the manager; a child that overhangs
// its parent is clipped on the device.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ktApp.h"
#include "platform/win32/sdlwindow.h"
#include "tests/render/DeviceFixture.h"
#include "tests/ui/RealWindow.h"
#include "tests/ui/UITestKit.h"
#include "ui/ktUIMgr.h"

namespace {

using Log = std::vector<std::string>;

std::vector<UINT> g_mouse;  // the mouse messages the hooks saw, in order
// A hook is a plain function with no object passed to it, which is why the list it fills is
// global.
void MouseHook(HWND, UINT msg, WPARAM, LPARAM) {
  // The range runs over the move, the left press, release and double click, and the right press
  // and release. A right double click and the wheel have higher numbers and stay out.
  if (msg >= WM_MOUSEMOVE && msg <= WM_RBUTTONUP) g_mouse.push_back(msg);
}

class RealInput : public RealWindowTest {
 protected:
  void SetUp() override {
    // A fatal failure inside Open returns only from Open. The macro makes SetUp return as well,
    // before mgr is used.
    ASSERT_NO_FATAL_FAILURE(Open("UIInput"));
    mgr->GetRoot()->name = "Root";
    rec.WatchManager(mgr);
    button = Add("Btn", 20, 20, 60, 30);
    button->SetFocusable(true);
    mover = Add("Mover", 100, 100, 50, 50);
    mover->SetFocusable(true);
    mover->SetDrag(true);
    Add("Other", 200, 20, 60, 30);
    g_MsgMgr.hooks.AddUnique(MouseHook);
    g_mouse.clear();
  }
  void TearDown() override {
    // The hook list is global and outlives the test, so the hook goes before the base class takes
    // down the window and manager.
    g_MsgMgr.hooks.Remove(MouseHook);
    RealWindowTest::TearDown();
  }
  // A null parent puts the window directly under the root; watching it at once lets its events
  // join the manager's in one ordered list.
  ktUIWin* Add(const char* n, float x, float y, float w, float h) {
    ktUIWin* win = Place(mgr, nullptr, n, x, y, w, h);
    rec.Watch(win);
    return win;
  }

  Recorder rec;
  ktUIWin *button = nullptr, *mover = nullptr;
};

TEST_F(RealInput, AClickThenADoubleClickReachTheWindowUnderThePointer) {
  // The pointer arrives first, so enter and hover are already reported and the press below adds
  // only the mouse-down.
  Motion(30, 30);
  EXPECT_EQ(rec.Take(), (Log{"mgr:enter Btn", "Btn:enter", "mgr:hover Btn", "Btn:hover"}));
  Button(true, 30, 30);
  Button(false, 30, 30);
  EXPECT_EQ(rec.Take(), (Log{"Btn:down"}));
  EXPECT_EQ(mgr->GetFocus(), button);
  // One pixel aside and without a pause, which still counts as the second half of a double click.
  // No move message comes with it, as the list below shows.
  Button(true, 31, 30);
  Button(false, 31, 30);
  EXPECT_TRUE(rec.Take().empty()) << "the second press comes as a double click";
  EXPECT_EQ(g_mouse, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP,
                                        WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
  EXPECT_EQ(mgr->GetFocus(), button);
}

TEST_F(RealInput, ADragMovesTheDraggableWindowAndRaisesIt) {
  Motion(110, 110);
  // The press is 10 pixels right of and below Mover's corner. The drag keeps that distance, so the
  // release at (170, 150) leaves the corner at (160, 140).
  Button(true, 110, 110);
  EXPECT_EQ(mgr->GetFocus(), mover);
  EXPECT_TRUE(mover->IsDragging());
  ktUIWin* root = mgr->GetRoot();
  EXPECT_EQ(root->children[root->children.count - 1], mover) << "raised by the focus";
  Motion(150, 130);
  Motion(170, 150);
  Button(false, 170, 150);
  EXPECT_FALSE(mover->IsDragging());
  EXPECT_EQ(mover->rect.left, 160);
  EXPECT_EQ(mover->rect.top, 140);
  EXPECT_EQ(mgr->GetHover(), mover) << "the pointer stayed on it";
  Motion(300, 200);
  EXPECT_EQ(mover->rect.left, 160) << "no drag after the release";
}

// --- Clipping on the device ---

struct Fill {
  void Draw(ktUIWin* w) {
    // The whole screen rect is drawn, with no clipping here, so any cut seen in the picture comes
    // from the manager's drawing.
    const ktRectF& r = w->GetScreenRect();
    const float rect[4] = {r.left, r.top, r.right, r.bottom};
    g_RDevice.device->DrawRect(rect);
  }
};

class UIClip : public DeviceTest {};

TEST_F(UIClip, AChildIsClippedToItsParentsInnerRectGrownByOne) {
  ScreenSize screen(kW, kH);
  ktUIMgr mgr;
  mgr.Init();
  ktUIWin* parent = new ktUIWin(&mgr);
  mgr.AddWindow(parent);
  parent->borderWidth = 2;
  parent->SetRectWH(10, 10, 20, 20);  // inner (12, 12, 28, 28)
  ktUIWin* child = new ktUIWin(&mgr);
  parent->AddChild(child);
  child->SetRectWH(10, 10, 30, 30);  // screen (22, 22, 52, 52): overhangs
  Fill fill;
  child->DrawCall.Bind<Fill, &Fill::Draw>(&fill);
  Start2D(kW, kH);
  // The background is black, so each lit pixel must come from the child's fill.
  ClearTo(0xFF000000);
  mgr.Draw();
  Picture p = BackBuffer();
  ASSERT_EQ(p.width, kW);
  int lit = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // The alpha byte is masked off because the cleared background has it set and would count as
      // lit.
      bool on = (p.At(x, y) & 0xFFFFFF) != 0;
      lit += on;
      if (on) {
        // The child begins at 22, and the parent's inner edge of 28 grown by one is 29, so 22 to
        // 29 is the widest span allowed in both directions.
        EXPECT_TRUE(x >= 22 && x <= 29 && y >= 22 && y <= 29)
            << "lit at " << x << ", " << y << p.Map();
      }
    }
  }
  // The part strictly inside the inner rect is 22 to 28, six pixels each way. The grown edge may
  // or may not light, so only these 36 are demanded.
  EXPECT_GE(lit, 6 * 6) << "the part inside the parent is drawn" << p.Map();
  EXPECT_EQ(p.At(25, 25) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
