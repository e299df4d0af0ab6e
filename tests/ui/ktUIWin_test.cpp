// Windows on their own: layout, setter order, drag and resize, hit tests, the tree, copies and
// events. Rects are screen rects unless a case says otherwise.
#include "ui/ktUIWin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/ktSound.h"
#include "render/ktRDevice.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/MemoryFiles.h"
#include "tests/support/RecordingSound.h"
#include "tests/ui/UITestKit.h"
#include "ui/ktUIMgr.h"

namespace {

::testing::AssertionResult RectIs(const ktRectF& r, float l, float t, float rt, float b) {
  if (r.left == l && r.top == t && r.right == rt && r.bottom == b)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "rect (" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
         << "), wanted (" << l << ", " << t << ", " << rt << ", " << b << ")";
}

// A parent with no parent of its own at (10, 20), 300 x 200, on a 640 x 480 screen.
class Parent : public ::testing::Test {
 protected:
  // screen is declared before parent, so it is built first and destroyed last, and its size is in
  // force for the parent's whole life.
  Parent() : screen(640, 480), parent(nullptr, "P") {}
  void SetUp() override {
    // Written before SetRectWH, whose layout reads it. With no border the inner rect equals the
    // outer one, and a child's position is simply offset by (10, 20).
    parent.borderWidth = 0;
    parent.SetRectWH(10, 20, 300, 200);
  }
  CountingWin* Child(const char* n, uint8_t align, float x, float y, float w, float h) {
    CountingWin* c = new CountingWin(nullptr, n);
    // Size and align are set while the window has no parent, so the layout that AddChild triggers
    // already sees the final values.
    c->SetRectWH(x, y, w, h);
    c->align = align;
    parent.AddChild(c);
    return c;
  }
  ScreenSize screen;
  CountingWin parent;
};

// --- Layout ---

struct Placed {
  const char* name;
  uint8_t align;
  float x, y, w, h;
  bool hidden;
  float want[4];  // screen rect
};
struct LayoutCase {
  const char* why;
  int border;  // the parent's
  std::vector<Placed> children;
};

TEST_F(Parent, AlignRulesPlaceEveryChildRectByRect) {
  // Docked children take strips from the remaining area in list order, and the border is used
  // again as a gap after each. In the border 2 case the area is (12, 22, 308, 218). The top child
  // ends at y 52, so the left one starts at y 54; it ends at x 52, the right one begins at x 268
  // and the bottom one at y 198, which leaves (54, 54, 266, 196) for the client.
  const LayoutCase cases[] = {
      {"none keeps its own rect", 0, {{"N", kAlignNone, 5, 6, 50, 40, false, {15, 26, 65, 66}}}},
      {"center 100x50 in 300x200 sits at (100, 75)",
       0,
       {{"C", kAlignCenter, 0, 0, 100, 50, false, {110, 95, 210, 145}}}},
      {"top", 0, {{"T", kAlignTop, 0, 0, 0, 30, false, {10, 20, 310, 50}}}},
      {"left", 0, {{"L", kAlignLeft, 0, 0, 40, 0, false, {10, 20, 50, 220}}}},
      {"right", 0, {{"R", kAlignRight, 0, 0, 40, 0, false, {270, 20, 310, 220}}}},
      {"bottom", 0, {{"B", kAlignBottom, 0, 0, 0, 30, false, {10, 190, 310, 220}}}},
      {"client", 0, {{"F", kAlignClient, 0, 0, 0, 0, false, {10, 20, 310, 220}}}},
      {"an unknown code keeps the rect it had",
       0,
       {{"U", 9, 5, 6, 50, 40, false, {15, 26, 65, 66}}}},
      {"zero and negative sizes are stored as given",
       0,
       {{"Z", kAlignNone, 5, 5, -10, 0, false, {15, 25, 5, 25}}}},
      {"none sits in the inner rect of a bordered parent",
       3,
       {{"N", kAlignNone, 0, 0, 10, 10, false, {13, 23, 23, 33}}}},
      {"top, top, client with border 0",
       0,
       {{"T1", kAlignTop, 0, 0, 0, 30, false, {10, 20, 310, 50}},
        {"T2", kAlignTop, 0, 0, 0, 20, false, {10, 50, 310, 70}},
        {"F", kAlignClient, 0, 0, 0, 0, false, {10, 70, 310, 220}}}},
      {"top, top, client with border 3: each docked child leaves a gap",
       3,
       {{"T1", kAlignTop, 0, 0, 0, 30, false, {13, 23, 307, 53}},
        {"T2", kAlignTop, 0, 0, 0, 20, false, {13, 56, 307, 76}},
        {"F", kAlignClient, 0, 0, 0, 0, false, {13, 79, 307, 217}}}},
      {"client first covers the whole inner rect and shrinks nothing",
       0,
       {{"F", kAlignClient, 0, 0, 0, 0, false, {10, 20, 310, 220}},
        {"T1", kAlignTop, 0, 0, 0, 30, false, {10, 20, 310, 50}}}},
      {"first come, first served: left gets the height a top left over",
       2,
       {{"T", kAlignTop, 0, 0, 0, 30, false, {12, 22, 308, 52}},
        {"L", kAlignLeft, 0, 0, 40, 0, false, {12, 54, 52, 218}},
        {"R", kAlignRight, 0, 0, 40, 0, false, {268, 54, 308, 218}},
        {"B", kAlignBottom, 0, 0, 0, 20, false, {54, 198, 266, 218}},
        {"F", kAlignClient, 0, 0, 0, 0, false, {54, 54, 266, 196}}}},
      {"left then top: the top strip gets the width the left one leaves",
       0,
       {{"L", kAlignLeft, 0, 0, 40, 0, false, {10, 20, 50, 220}},
        {"T", kAlignTop, 0, 0, 0, 30, false, {50, 20, 310, 50}}}},
      {"bottom then right: the right strip stops above the bottom one",
       0,
       {{"B", kAlignBottom, 0, 0, 0, 30, false, {10, 190, 310, 220}},
        {"R", kAlignRight, 0, 0, 40, 0, false, {270, 20, 310, 190}}}},
      {"center after a top is centred in what is left",
       0,
       {{"T", kAlignTop, 0, 0, 0, 50, false, {10, 20, 310, 70}},
        {"C", kAlignCenter, 0, 0, 100, 50, false, {110, 120, 210, 170}}}},
      {"a zero-height top still leaves the border's gap",
       2,
       {{"T0", kAlignTop, 0, 0, 0, 0, false, {12, 22, 308, 22}},
        {"T1", kAlignTop, 0, 0, 0, 10, false, {12, 24, 308, 34}}}},
      {"a negative width docks backwards",
       0,
       {{"L", kAlignLeft, 0, 0, -10, 0, false, {10, 20, 0, 220}},
        {"L2", kAlignLeft, 0, 0, 20, 0, false, {0, 20, 20, 220}}}},
      {"a hidden docked child still takes its strip",
       0,
       {{"T1", kAlignTop, 0, 0, 0, 30, true, {10, 20, 310, 50}},
        {"F", kAlignClient, 0, 0, 0, 0, false, {10, 50, 310, 220}}}},
      {"none ignores the docked children",
       0,
       {{"T", kAlignTop, 0, 0, 0, 30, false, {10, 20, 310, 50}},
        {"N", kAlignNone, 0, 0, 10, 10, false, {10, 20, 20, 30}}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.why);
    while (parent.children.count) delete parent.children[parent.children.count - 1];
    // By now the loop above has emptied the list: a deleted child takes itself out of its parent,
    // and going from the back leaves the remaining indices alone. The border must be set before
    // the new children are laid out.
    parent.borderWidth = uint16_t(c.border);
    std::vector<ktUIWin*> made;
    for (const Placed& p : c.children) {
      ktUIWin* w = Child(p.name, p.align, p.x, p.y, p.w, p.h);
      w->SetVisible(!p.hidden);
      made.push_back(w);
    }
    // borderWidth was written directly and visibility changed after adding, so one last layout
    // puts the children in place under the final state.
    parent.Relayout();
    for (size_t i = 0; i < made.size(); ++i) {
      const float* r = c.children[i].want;
      EXPECT_TRUE(RectIs(made[i]->screenRect, r[0], r[1], r[2], r[3])) << c.children[i].name;
    }
  }
}

TEST_F(Parent, AnUnknownAlignCodeKeepsTheRectWhenTheSizeChanges) {
  ktUIWin* u = Child("U", 9, 5, 6, 50, 40);
  // The new width is stored although code 9 does not apply it to the rect; SetAlign(kAlignNone)
  // then builds the rect from it, 5 + 80 = 85.
  u->SetWidth(80);
  EXPECT_TRUE(RectIs(u->rect, 5, 6, 55, 46)) << "code 9 leaves the rect alone";
  u->SetAlign(kAlignNone);
  EXPECT_TRUE(RectIs(u->rect, 5, 6, 85, 46));
}

TEST_F(Parent, NestedClientsInsetByEachBorder) {
  parent.borderWidth = 2;
  ktUIWin* outer = Child("O", kAlignClient, 0, 0, 0, 0);
  outer->borderWidth = 5;
  CountingWin* inner = new CountingWin(nullptr, "I");
  inner->align = kAlignClient;
  outer->AddChild(inner);
  // Needed because both borders were written to the fields directly. The left edges then go 10 + 2
  // = 12, 12 + 5 = 17 and 17 + 1 = 18.
  parent.Relayout();
  EXPECT_TRUE(RectIs(outer->screenRect, 12, 22, 308, 218));
  EXPECT_TRUE(RectIs(outer->innerRect, 17, 27, 303, 213));
  EXPECT_TRUE(RectIs(inner->screenRect, 17, 27, 303, 213));
  EXPECT_TRUE(RectIs(inner->innerRect, 18, 28, 302, 212)) << "its own border of 1";
}

TEST_F(Parent, KeepInsideShiftsTheWholeRectBackIntoTheArea) {
  ktUIWin* w = Child("K", kAlignNone, 0, 0, 50, 40);
  w->SetKeepInside(true);
  w->SetPos(-20, -5);
  EXPECT_TRUE(RectIs(w->rect, 0, 0, 50, 40)) << "from a negative position";
  // The shift keeps the size: at 280 a width of 50 would end at 330, so the window moves back by
  // 30 to 250.
  w->SetPos(280, 190);
  EXPECT_TRUE(RectIs(w->rect, 250, 160, 300, 200)) << "past the far edges";
  // Both sides cannot fit, so the far edges win: 300 - 400 = -100 and 200 - 300 = -100.
  w->SetRectWH(0, 0, 400, 300);
  EXPECT_TRUE(RectIs(w->rect, -100, -100, 300, 200))
      << "larger than its area: right and bottom on the area's";
}

TEST_F(Parent, TheClipRectIsTheParentsCutToTheInnerRectGrownByOne) {
  EXPECT_TRUE(RectIs(parent.clipRect, 9, 19, 311, 221)) << "the screen, cut";
  ktUIWin* in = Child("In", kAlignNone, 5, 6, 50, 40);
  // The default border of 1 and the growth of 1 cancel out, so the clip rect equals the window's
  // own screen rect.
  EXPECT_TRUE(RectIs(in->clipRect, 15, 26, 65, 66));
  ktUIWin* over = Child("Over", kAlignNone, 280, 180, 50, 40);
  EXPECT_TRUE(RectIs(over->clipRect, 290, 200, 311, 221)) << "the parent's edges hold";
  EXPECT_TRUE(RectIs(over->GetParentClipRect(), 9, 19, 311, 221));
}

TEST(AlignNames, LookUpWithoutCaseAndWriteTheFirstName) {
  // Several names can stand for one code, so reading a name and writing it back may change it:
  // down comes back as Bottom. A name that is not known reads as kAlignNone.
  EXPECT_EQ(AlignFromName("down"), kAlignBottom);
  EXPECT_EQ(AlignFromName("CENTER"), kAlignCenter);
  EXPECT_EQ(AlignFromName("Middle"), kAlignNone);
  EXPECT_EQ(AlignFromName(nullptr), kAlignNone);
  EXPECT_STREQ(AlignToName(kAlignBottom), "Bottom");
  EXPECT_STREQ(AlignToName(kAlignClient), "Client");
  EXPECT_EQ(AlignToName(7), nullptr);
}

// --- Setter order ---

TEST_F(Parent, GeometrySettersLayOutTheParentFirstButTopAndLeftDoNot) {
  // When the parent is laid out it relayouts the child, and the setter then relayouts the child
  // once more, hence 1 and 2. SetTop and SetLeft skip the parent and leave a single relayout.
  CountingWin* c = Child("C", kAlignNone, 0, 0, 10, 10);
  struct Case {
    const char* setter;
    void (*call)(ktUIWin*);
    int parentLayouts, ownRelayouts;
  } cases[] = {
      {"SetPos", [](ktUIWin* w) { w->SetPos(1, 2); }, 1, 2},
      {"SetAlign", [](ktUIWin* w) { w->SetAlign(kAlignNone); }, 1, 2},
      {"SetRectWH", [](ktUIWin* w) { w->SetRectWH(1, 2, 3, 4); }, 1, 2},
      {"SetRect", [](ktUIWin* w) { w->SetRect(ktRectF(1, 2, 3, 4)); }, 1, 2},
      {"SetWidth", [](ktUIWin* w) { w->SetWidth(5); }, 1, 2},
      {"SetHeight", [](ktUIWin* w) { w->SetHeight(5); }, 1, 2},
      {"SetTop", [](ktUIWin* w) { w->SetTop(7); }, 0, 1},
      {"SetLeft", [](ktUIWin* w) { w->SetLeft(7); }, 0, 1},
  };
  for (const Case& k : cases) {
    parent.layouts = 0;
    c->relayouts = 0;
    k.call(c);
    EXPECT_EQ(parent.layouts, k.parentLayouts) << k.setter;
    EXPECT_EQ(c->relayouts, k.ownRelayouts) << k.setter;
  }
  parent.relayouts = 0;
  parent.AddChildUnique(c);
  EXPECT_EQ(parent.children.count, 1) << "not appended twice";
  EXPECT_EQ(parent.relayouts, 1) << "but laid out again";
}

// --- Drag and resize ---

TEST_F(Parent, AnAlignedWindowDoesNotDrag) {
  ktUIWin* w = Child("T", kAlignTop, 0, 0, 0, 30);
  // The drag flag is on, so the refusal can come from the align alone: a docked rect is set by the
  // parent's layout.
  w->SetDrag(true);
  w->BeginDrag(50, 30);
  EXPECT_FALSE(w->IsDragging());
}

TEST_F(Parent, DragToFollowsThePointerInsideTheLayoutArea) {
  ktUIWin* w = Child("D", kAlignNone, 0, 0, 50, 40);
  // SetDrag was not called: BeginDrag does not ask for the flag. It keeps the grab offset (5, 5),
  // so at (100, 80) the window's screen corner is (95, 75), which is (85, 55) within the parent.
  w->BeginDrag(15, 25);  // 5 pixels into the window
  ASSERT_TRUE(w->IsDragging());
  w->DragTo(100, 80);
  EXPECT_TRUE(RectIs(w->rect, 85, 55, 135, 95));
  w->DragTo(400, 25);
  EXPECT_TRUE(RectIs(w->rect, 250, 0, 300, 40)) << "clamped to the right and the top";
  // Unclamped this would be (-15, 475); the limits are 0 on the left and 200 - 40 = 160 at the
  // bottom.
  w->DragTo(0, 500);
  EXPECT_TRUE(RectIs(w->rect, 0, 160, 50, 200));
  w->EndDrag();
  EXPECT_FALSE(w->IsDragging());

  ktUIWin* wide = Child("W", kAlignNone, 0, 0, 400, 40);
  wide->BeginDrag(10, 20);
  wide->DragTo(50, 20);
  EXPECT_EQ(wide->rect.left, -100) << "too wide: it sticks to the far edge";
}

TEST_F(Parent, BeginResizeGrabsTheEdgesOfTheBandUnderThePointer) {
  ktUIWin* w = Child("R", kAlignNone, 100, 100, 100, 80);  // screen (110, 120, 210, 200)
  w->borderWidth = 4;
  w->SetResize(true);
  // Refreshes innerRect after the direct write to borderWidth; the band is the 4 pixels between it
  // and screenRect.
  w->Relayout();
  // Corner points set two bits: (112, 121) is less than 4 from both the left edge 110 and the top
  // edge 120.
  struct Case {
    float x, y;
    uint8_t edges;
  } cases[] = {{111, 150, kEdgeLeft},
               {112, 121, kEdgeLeft | kEdgeTop},
               {209, 199, kEdgeRight | kEdgeBottom},
               {150, 197, kEdgeBottom},
               {150, 150, 0}};
  for (const Case& c : cases) {
    w->BeginResize(c.x, c.y);
    EXPECT_EQ(w->resizeEdges, c.edges) << "at " << c.x << ", " << c.y;
    w->EndResize();
    EXPECT_EQ(w->resizeEdges, 0);
  }
  w->BeginResize(209, 150);  // right edge, grabbed 1 pixel inside it
  // The grab distance is kept during the resize: pointer 250 puts the edge at 251, and 251 - 110 =
  // 141.
  w->ResizeTo(250, 150);
  EXPECT_EQ(w->width, 141);
  w->ResizeTo(0, 150);
  EXPECT_EQ(w->width, 8) << "never below two borders";
  w->EndResize();
}

TEST_F(Parent, APressOnTheBandOfAHoveredResizableWindowResizesItThroughItsMessages) {
  // The manager's hover search stops at the inner rect, so only a window already marked hovered
  // sees a press on its band.
  ktUIWin* w = Child("R", kAlignNone, 100, 100, 100, 80);  // screen (110, 120, 210, 200)
  w->borderWidth = 4;
  w->SetResize(true);
  w->SetDrag(true);
  w->Relayout();
  w->SetMouseOver(true);
  // Sent to the parent, which passes mouse messages down. x 208 is 2 inside the right edge at 210,
  // so moving to 238 makes the width 240 - 110 = 130.
  parent.OnMessage(nullptr, WM_LBUTTONDOWN, 0, XY(208, 160));
  EXPECT_EQ(w->resizeEdges, kEdgeRight);
  EXPECT_FALSE(w->IsDragging()) << "the band resizes instead of dragging";
  parent.OnMessage(nullptr, WM_MOUSEMOVE, 0, XY(238, 160));
  EXPECT_EQ(w->width, 130);
  parent.OnMessage(nullptr, WM_LBUTTONUP, 0, XY(238, 160));
  EXPECT_EQ(w->resizeEdges, 0);
  parent.OnMessage(nullptr, WM_MOUSEMOVE, 0, XY(260, 160));
  EXPECT_EQ(w->width, 130) << "the release ended it";
  parent.OnMessage(nullptr, WM_LBUTTONDOWN, 0, XY(150, 160));
  EXPECT_TRUE(w->IsDragging()) << "inside the inner rect the press drags";
}

TEST(ktUIWinQuad, ScalesAroundTheAnchorAndRotatesClockwiseOnScreen) {
  ScreenSize screen(640, 480);
  ktUIWin w(nullptr);
  w.SetRectWH(10, 20, 100, 50);
  // The anchor defaults to the middle, here (60, 45). Doubling the half size (50, 25) gives 60 -
  // 100 = -40 and 45 - 50 = -5 for the first corner. The corners are top left, top right, bottom
  // right, bottom left, each as x, y, z.
  w.scale[0] = w.scale[1] = 2;
  float q[12];
  w.GetQuad(q);
  const float flat[12] = {-40, -5, 0, 160, -5, 0, 160, 95, 0, -40, 95, 0};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(q[i], flat[i]) << "corner value " << i;
  w.scale[0] = w.scale[1] = 1;
  // A quarter turn takes an offset (x, y) from the anchor to (y, -x), so the first corner's (-50,
  // -25) becomes (-25, 50), which is the point (35, 95).
  w.rotation = 90;
  w.GetQuad(q);
  const float turned[12] = {35, 95, 0, 35, -5, 0, 85, -5, 0, 85, 95, 0};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(q[i], turned[i], 1e-4) << "corner value " << i;
}

// --- Hit tests and the tree ---

TEST_F(Parent, HitsIncludeTheInnerEdgesButNotTheBorderBand) {
  ktUIWin* w = Child("H", kAlignNone, 0, 0, 100, 50);  // screen (10, 20, 110, 70)
  w->borderWidth = 2;
  w->Relayout();
  EXPECT_TRUE(w->HitTest(12, 22));
  EXPECT_TRUE(w->HitTest(108, 68)) << "right and bottom inner edges";
  EXPECT_FALSE(w->HitTest(109, 40)) << "the band";
  EXPECT_FALSE(w->HitTest(11, 40));
  w->SetVisible(false);
  EXPECT_FALSE(w->HitTest(50, 40));
}

TEST_F(Parent, HiddenSubtreesAndChildrenOutsideTheirParentAreNeverFound) {
  parent.SetFocusable(true);
  ktUIWin* box = Child("Box", kAlignNone, 0, 0, 100, 100);  // screen (10, 20, 110, 120)
  CountingWin* in = new CountingWin(nullptr, "In");
  // Box has the default border of 1, which is why In starts at 10 + 1 + 10 = 21.
  in->SetRectWH(10, 10, 20, 20);  // screen (21, 31, 41, 51)
  in->SetFocusable(true);
  box->AddChild(in);
  CountingWin* out = new CountingWin(nullptr, "Out");
  out->SetRectWH(150, 10, 20, 20);  // outside Box
  out->SetFocusable(true);
  box->AddChild(out);
  Recorder rec;
  rec.Watch(in);
  EXPECT_EQ(parent.FindHoverAt(30, 40), in);
  // The point lies within Out but outside Box, so the search does not get as far as Out and
  // answers with the parent.
  EXPECT_EQ(parent.FindHoverAt(170, 40), &parent) << "the parent's hit test stops the descent";
  EXPECT_EQ(parent.FindFocusAt(170, 40), &parent);
  box->SetVisible(false);
  parent.ClearHover();
  EXPECT_EQ(parent.FindHoverAt(30, 40), &parent);
  EXPECT_EQ(parent.FindFocusAt(30, 40), &parent);
  // Hover is forced on, so the hidden Box is the one thing left to stop the press from reaching
  // In.
  in->SetMouseOver(true);
  parent.OnMessage(nullptr, WM_LBUTTONDOWN, 0, XY(30, 40));
  EXPECT_TRUE(rec.Take().empty()) << "no mouse message reaches a hidden subtree";
}

TEST_F(Parent, FocusRaisesADraggableWindowHoverRaisesNothing) {
  ktUIWin* a = Child("A", kAlignNone, 0, 0, 50, 50);
  ktUIWin* b = Child("B", kAlignNone, 100, 0, 50, 50);
  a->SetFocusable(true);
  a->SetDrag(true);
  EXPECT_EQ(parent.FindHoverAt(20, 30), a);
  EXPECT_TRUE(a->IsMouseOver());
  EXPECT_EQ(parent.children[0], a) << "hovering keeps the order";
  // The end of the child list is drawn last, so raising means moving there; it applies to a
  // draggable window that gains focus.
  EXPECT_EQ(parent.FindFocusAt(20, 30), a);
  EXPECT_TRUE(a->HasFocus());
  EXPECT_EQ(parent.children[1], a) << "focusing raised it";
  EXPECT_EQ(parent.children[0], b);
  b->SetFocusable(true);
  parent.FindFocusAt(120, 30);
  EXPECT_EQ(parent.children[0], b) << "a window that does not drag stays where it is";
}

TEST_F(Parent, FindByNameIsPreOrderWithoutCase) {
  ktUIWin* x = Child("X", kAlignNone, 0, 0, 10, 10);
  // Placed under X so that the depth-first walk meets it before the sibling back, although it is
  // deeper in the tree.
  CountingWin* deep = new CountingWin(nullptr, "Back");
  x->AddChild(deep);
  Child("back", kAlignNone, 0, 0, 10, 10);
  // A child without a name, to show that an empty search text does not match it.
  Child(nullptr, kAlignNone, 0, 0, 10, 10);
  EXPECT_EQ(parent.FindByName("BACK"), deep) << "met first in a depth-first walk";
  EXPECT_EQ(parent.FindByName("p"), &parent);
  EXPECT_EQ(parent.FindByName(""), nullptr) << "an unnamed window is never matched";
  EXPECT_EQ(parent.FindByName(nullptr), nullptr);
  EXPECT_EQ(parent.FindByName("Front"), nullptr);
}

TEST_F(Parent, MoveChildToEndOfAStrangerChangesNothing) {
  ktUIWin* a = Child("A", kAlignNone, 0, 0, 10, 10);
  Child("B", kAlignNone, 0, 0, 10, 10);
  ktUIWin stranger(nullptr);
  // The result 2 is the child count, which is no valid index with two children; a real move
  // returns the index the child ends up at, here 1.
  EXPECT_EQ(parent.MoveChildToEnd(&stranger), 2);
  EXPECT_EQ(parent.children[0], a);
  EXPECT_EQ(parent.MoveChildToEnd(a), 1);
  EXPECT_EQ(parent.children[1], a);
}

TEST_F(Parent, AlphaOverwritesTheWholeSubtree) {
  ktUIWin* a = Child("A", kAlignNone, 0, 0, 10, 10);
  ktUIWin* aa = new CountingWin(nullptr, "AA");
  a->AddChild(aa);
  a->SetAlpha(0.25f);
  // The value is assigned, not multiplied, so a's 0.25 is lost and both levels read 0.5.
  parent.SetAlpha(0.5f);
  EXPECT_EQ(a->alpha, 0.5f);
  EXPECT_EQ(aa->alpha, 0.5f);
}

TEST(ktUIWinClone, CopiesStateAndChildrenButNotPoseOrLinks) {
  ScreenSize screen(640, 480);
  Recorder rec;  // outlives the manager, whose tree it hears closing
  ktUIMgr mgr;
  mgr.Init();
  ktUIWin* src = new ktUIWin(&mgr);
  mgr.AddWindow(src);
  src->name = "Src";
  src->SetRectWH(5, 6, 70, 80);
  src->borderWidth = 3;
  src->SetDrag(true);
  src->SetMouseOver(true);
  src->SetKeepInside(true);
  src->hint = "tip";
  src->soundEnter = "in.wav";
  src->soundLeave = "out.wav";
  // These fields are moved off their defaults, so the checks below can tell what is copied
  // (cloneOffset) from what starts fresh (rotation, anchor, scale, popup).
  src->cloneOffset[0] = 12;
  src->cloneOffset[3] = 4;
  src->rotation = 30;
  src->anchor[0] = 0;
  src->scale[1] = 2;
  src->popup = mgr.GetRoot();
  rec.Watch(src);
  for (const char* n : {"K1", "K2"}) {
    ktUIWin* k = new ktUIWin(&mgr);
    k->name = n;
    src->AddChild(k);
  }
  // Clone leaves attaching to the caller, so the test has to delete the copy itself.
  ktUIWin* copy = src->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->parent, nullptr) << "returned unattached";
  EXPECT_STREQ(copy->name.text, "Src");
  EXPECT_EQ(copy->flags, src->flags) << "state bits included";
  EXPECT_EQ(copy->flags2, src->flags2);
  EXPECT_EQ(copy->borderWidth, 3);
  EXPECT_TRUE(RectIs(copy->rect, 5, 6, 75, 86));
  EXPECT_STREQ(copy->hint.text, "tip");
  EXPECT_STREQ(copy->soundEnter.text, "in.wav");
  EXPECT_STREQ(copy->soundLeave.text, "out.wav");
  EXPECT_EQ(copy->cloneOffset[0], 12);
  EXPECT_EQ(copy->cloneOffset[3], 4);
  EXPECT_EQ(copy->rotation, 0);
  EXPECT_EQ(copy->anchor[0], 0.5f);
  EXPECT_EQ(copy->scale[1], 1);
  EXPECT_EQ(copy->popup, nullptr);
  // src has a handler since rec.Watch; handlers are links to other objects and are not copied.
  EXPECT_FALSE(copy->ClickCall.IsSet());
  ASSERT_EQ(copy->children.count, 2);
  EXPECT_STREQ(static_cast<ktUIWin*>(copy->children[1])->name.text, "K2");
  EXPECT_EQ(copy->children[0]->parent, copy);
  delete copy;  // an owned window outside the tree
  EXPECT_NE(mgr.GetRoot(), nullptr) << "deleting an unattached window keeps the manager's Root";
  EXPECT_EQ(mgr.FindByName("K1"), src->children[0]);
}

// --- Events ---

TEST(ktUIWinEvents, TheManagersHookRunsBeforeTheWindowsOwnAndOnlyWithAnOwner) {
  ScreenSize screen(640, 480);
  ktUIMgr mgr;
  Recorder rec;
  rec.WatchManager(&mgr);
  ktUIWin owned(&mgr), free(nullptr);
  owned.name = "A";
  free.name = "F";
  rec.Watch(&owned);
  rec.Watch(&free);
  struct Case {
    // Pointers to members let one loop run all five handlers on both windows. Each Take is
    // compared with a complete list, so an extra or misplaced call fails.
    void (ktUIWin::*event)();
    std::vector<std::string> owned, free;
  } cases[] = {
      {&ktUIWin::OnClick, {"mgr:click A", "A:click"}, {"F:click"}},
      {&ktUIWin::OnDBClick, {"mgr:dblclick A", "A:dblclick"}, {"F:dblclick"}},
      {&ktUIWin::OnMouseEnter, {"mgr:enter A", "A:enter"}, {"F:enter"}},
      {&ktUIWin::OnMouseLeave, {"mgr:leave A", "A:leave"}, {"F:leave"}},
      {&ktUIWin::OnHover, {"mgr:hover A", "A:hover"}, {"F:hover"}},
  };
  for (const Case& c : cases) {
    (owned.*c.event)();
    EXPECT_EQ(rec.Take(), c.owned);
    (free.*c.event)();
    EXPECT_EQ(rec.Take(), c.free);
  }
}

TEST(ktUIWinEvents, OnCloseReachesTheChildrenFirst) {
  Recorder rec;
  ktUIWin p(nullptr);
  p.name = "P";
  rec.Watch(&p);
  const char* names[] = {"A", "B"};
  for (const char* n : names) {
    ktUIWin* c = new ktUIWin(nullptr);
    c->name = n;
    rec.Watch(c);
    p.AddChild(c);
  }
  // A grandchild, to show that the order is depth first: A closes after A1 and before B.
  ktUIWin* a1 = new ktUIWin(nullptr);
  a1->name = "A1";
  rec.Watch(a1);
  static_cast<ktUIWin*>(p.children[0])->AddChild(a1);
  p.OnClose();
  EXPECT_EQ(rec.Take(), (std::vector<std::string>{"A1:close", "A:close", "B:close", "P:close"}));
}

TEST(ktUIWinEvents, SoundEnterPlaysOnceAtFullVolumeAndOnlyWithAnOwner) {
  ScreenSize screen(640, 480);
  MemoryFiles files;
  // The length 12 is passed because the text holds zero bytes; without it the string would end
  // after RIFF.
  files.files["enter.wav"] = std::string("RIFF\0\0\0\0WAVE", 12);
  ASSERT_TRUE(g_IFace.sound.SetDriver(new RecordingSoundDriver));
  SoundCalls().clear();
  {
    // The inner scope destroys the windows and the manager before the sound system is cleared.
    ktUIMgr mgr;
    ktUIWin w(&mgr), free(nullptr);
    w.soundEnter = free.soundEnter = "enter.wav";
    w.OnMouseEnter();
    // free has the same sound set but no owner, so it must add nothing to the log.
    free.OnMouseEnter();
    w.OnMouseLeave();  // no leave sound set
  }
  EXPECT_EQ(SoundCalls(), (std::vector<std::string>{"CreateFromWav(10)", "Set3DParams(mode 1)",
                                                     "SetVolume(99)", "Play(once)"}));
  EXPECT_EQ(files.opens["enter.wav"], 1);
  g_IFace.sound.Clear();
}

// --- Drawing and update ---

class DrawnWin : public ktUIWin {
 public:
  DrawnWin(ktUIMgr* owner, const char* n, RecordingDevice* dev) : ktUIWin(owner), dev_(dev) {
    name = n;
  }
  void Update(float dt) override {
    // Reads the view in force at the moment of the update, which is how the last test sees that
    // the manager's camera is set around it. Element 14 holds the z translation.
    KTMATRIX v;
    dev_->GetView(&v);
    dev_->calls.push_back(std::string("update ") + name.text + " view z " +
                          std::to_string(int(std::lround(v[14]))));
    ktUIWin::Update(dt);
  }

 private:
  RecordingDevice* dev_;
};

struct DrawLog {
  RecordingDevice* dev;
  void Draw(ktUIWin* w) { dev->calls.push_back(std::string("draw ") + w->name.text); }
  void PreDraw(ktUIWin* w) { dev->calls.push_back(std::string("predraw ") + w->name.text); }
};

class UIDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    // dev has to be in place before the manager is created, and TearDown takes it out after the
    // manager is deleted.
    saved_ = g_RDevice.device;
    g_RDevice.device = &dev;
    mgr = new ktUIMgr;
    mgr->Init();
    log.dev = &dev;
    for (const char* n : {"A", "B", "C"}) {
      DrawnWin* w = new DrawnWin(mgr, n, &dev);
      w->SetRectWH(10, 10, 50, 50);
      w->DrawCall.Bind<DrawLog, &DrawLog::Draw>(&log);
      w->PreDrawCall.Bind<DrawLog, &DrawLog::PreDraw>(&log);
      mgr->AddWindow(w);
    }
    // B is hidden and sits between A and C, so skipping it must not stop the loop over the rest.
    mgr->FindByName("B")->SetVisible(false);
    mgr->GetRoot()->DrawCall.Bind<DrawLog, &DrawLog::Draw>(&log);
    dev.calls.clear();
  }
  void TearDown() override {
    delete mgr;
    g_RDevice.device = saved_;
  }
  ScreenSize screen{640, 480};
  RecordingDevice dev;
  DrawLog log;
  ktUIMgr* mgr = nullptr;
  ktRDevBase* saved_ = nullptr;
};

TEST_F(UIDraw, RootDrawsItselfThenEachVisibleChildClippedToRootsClip) {
  mgr->Draw();
  const std::string clip = "SetClipRect -1 -1 641 481";  // Root's clip: the screen grown by 1
  // Root's clip is set again before each visible child, as the child before may have changed it.
  // Root has no PreDrawCall bound, so it logs just its draw.
  EXPECT_EQ(dev.calls, (std::vector<std::string>{"draw Root", clip, "predraw A", "draw A", clip,
                                                 "predraw C", "draw C", "EnableClipPlanes 0"}));
}

TEST_F(UIDraw, UpdateRunsUnderTheManagersViewAndPutsTheOldOneBack) {
  KTMATRIX before;
  // 7 is a marker that differs from the manager's -20, so the final check proves that the second
  // SetView restored this very matrix.
  before[14] = 7;
  dev.SetView(&before);
  dev.calls.clear();
  mgr->Update(0.1f);
  EXPECT_EQ(dev.calls, (std::vector<std::string>{"SetView", "update A view z -20",
                                                 "update C view z -20", "SetView"}))
      << "the camera sits 20 units out; the hidden B is not updated";
  KTMATRIX after;
  dev.GetView(&after);
  EXPECT_EQ(after[14], 7);
}

}  // namespace
