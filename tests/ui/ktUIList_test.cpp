// Lists: items stacked down the list's height, the scroll range, selecting by clicks through
// the manager's dispatch, removing items around the selection, Clear, copies, and the
// selection drawn over its item.
#include "ui/ktUIList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/messages.h"
#include "tests/ui/UITestKit.h"
#include "tests/ui/WidgetFixture.h"

namespace {

// Drives a ktUIList through mouse messages and direct calls and checks which items show, what is
// selected and what is drawn. MakeList ties both callbacks to the fixture, and each handler notes
// the index at the moment it is called, so events gives both the order of the calls and the
// selection they saw. The geometry is shared: in the 98 high inner rect four whole 20 high items
// fit, and the expected numbers follow from that.
class List : public WidgetTest {
 protected:
  std::vector<std::string> events;
  void Select(ktUIWin* w) { events.push_back("select " + std::to_string(static_cast<ktUIList*>(w)->selectedIndex)); }
  void DBSelect(ktUIWin* w) { events.push_back("dbselect " + std::to_string(static_cast<ktUIList*>(w)->selectedIndex)); }
  void Msg(UINT msg, int x, int y) { mgr->OnMessage(nullptr, msg, 0, XY(x, y)); }

  // A 100 x 100 list at (0, 0), inner rect 1..99, with n items 20 high.
  ktUIList* MakeList(int n) {
    ktUIList* l = Make<ktUIList>("List");
    l->SetRectWH(0, 0, 100, 100);
    l->SelectCall.Bind<List, &List::Select>(this);
    l->DBSelectCall.Bind<List, &List::DBSelect>(this);
    for (int i = 0; i < n; ++i) l->AddItem(Item(i));
    return l;
  }
  // Only the height of 20 lasts: the list sets the place and the width, which ends as 82 and not
  // 10.
  ktUIPanel* Item(int i) {
    ktUIPanel* p = new ktUIPanel(mgr);
    p->SetRectWH(0, 0, 10, 20);
    p->name = ("item" + std::to_string(i)).c_str();
    return p;
  }
  std::string Shown(ktUIList* l) {
    std::string s;
    for (int i = 0; i < l->GetCount(); ++i) s += l->GetItem(i)->IsVisible() ? 'x' : '.';
    return s;
  }
};

TEST_F(List, ItemsStackDownTheHeightAndSetTheScrollRange) {
  struct Row {
    int items;
    std::string shown;
    bool enabled;
    float max;
  };
  // Max is the number of items less the four that fit: 5 gives 1 and 8 gives 4. ScrollH is the bar
  // that runs this range, and its Max is compared only while it is enabled.
  const Row rows[] = {{0, "", false, 100}, {4, "xxxx", false, 100}, {5, "xxxx.", true, 1}, {8, "xxxx....", true, 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.items);
    ktUIList* l = MakeList(row.items);
    EXPECT_EQ(Shown(l), row.shown);
    EXPECT_EQ(l->ScrollH->IsEnabled(), row.enabled);
    EXPECT_EQ(l->ScrollH->Value, 0);
    if (row.enabled) {
      EXPECT_EQ(l->ScrollH->Max, row.max);
    }
    if (row.items >= 4) {
      EXPECT_EQ(l->GetItem(3)->GetScreenRect().top, 61) << "inner coordinates";
      EXPECT_EQ(l->GetItem(3)->GetWidth(), 98 - 16) << "the inner width less the scroll bar";
    }
    EXPECT_EQ(l->children[l->children.count - 1], l->ScrollW) << "the scroll bars stay last";
    delete l;
  }
  ktUIList* l = MakeList(8);
  l->ScrollH->SetValue(2);
  EXPECT_EQ(l->topIndex, 2);
  EXPECT_EQ(Shown(l), "..xxxx..");
  l->SetTopIndex(99);
  EXPECT_EQ(l->topIndex, 4) << "clamped to Max";
  EXPECT_EQ(Shown(l), "....xxxx");
  l->SetTopIndex(-3);
  EXPECT_EQ(Shown(l), "xxxx....");
}

TEST_F(List, ClicksSelectAndDoubleClicksSelectTwice) {
  ktUIList* l = MakeList(5);
  Msg(WM_MOUSEMOVE, 20, 30);
  Msg(WM_LBUTTONDOWN, 20, 30);
  Msg(WM_LBUTTONUP, 20, 30);
  // Windows sends WM_LBUTTONDBLCLK in place of the second button-down, so a double click is down,
  // up, double click, up. The y of 30 lies in item 1, which spans 21 to 41.
  Msg(WM_LBUTTONDBLCLK, 20, 30);
  Msg(WM_LBUTTONUP, 20, 30);
  EXPECT_EQ(events, (std::vector<std::string>{"select 1", "select 1", "dbselect 1"}));
  EXPECT_EQ(l->GetSelectedItem(), l->GetItem(1));
  events.clear();
  Msg(WM_LBUTTONDOWN, 20, 95);  // where the hidden fifth item lies
  EXPECT_EQ(l->selectedIndex, -1);
  EXPECT_TRUE(events.empty()) << "empty space deselects and calls nobody";
}

TEST_F(List, RemovingAndClearing) {
  ktUIList* l = MakeList(5);
  ktUIWin* fourth = l->GetItem(4);
  l->selectedIndex = 3;
  // Item 4 moves into place 3 and the index stays 3, so the selection passes from one item to the
  // next.
  l->RemoveAt(1);
  EXPECT_EQ(l->GetCount(), 4);
  EXPECT_EQ(l->selectedIndex, 3) << "the number is kept";
  EXPECT_EQ(l->GetSelectedItem(), fourth);
  EXPECT_FALSE(l->ScrollH->IsEnabled()) << "four items fit";
  l->RemoveAt(3);
  EXPECT_EQ(l->selectedIndex, -1) << "the selected item went";
  l->RemoveAt(7);
  l->RemoveAt(-1);
  EXPECT_EQ(l->GetCount(), 3);

  // Not an item: left in the tree and still drawn with the list.
  l->RemoveItem(l->ScrollH);
  EXPECT_GE(l->children.Find(l->ScrollH), 0);
  EXPECT_EQ(l->ScrollH->parent, l);

  l->selectedIndex = 0;
  l->Clear();
  EXPECT_EQ(l->GetCount(), 0);
  EXPECT_EQ(l->selectedIndex, -1);
  EXPECT_EQ(l->children.count, 2) << "only the scroll bars are left";
  Calls().clear();
  l->Draw();
  l->AddItem(Item(9));
  EXPECT_EQ(Shown(l), "x");
}

TEST_F(List, SelectionIsDrawnOverItsItem) {
  ktUIList* l = MakeList(2);
  l->selectedIndex = 1;
  Calls().clear();
  l->Draw();
  // Taking end() - 4 below needs at least four calls.
  ASSERT_GE(Calls().size(), 4u);
  std::vector<std::string> tail(Calls().end() - 4, Calls().end());
  // The rect is that of item 1: left 1, top 1 + 20, right 1 + 82, bottom 41.
  EXPECT_EQ(tail, (std::vector<std::string>{"EnableClipPlanes 0", "SetTexture 0 0",
                                            "SetQuadColors 32000064 32000064 64320064 64320064",
                                            "DrawRect 1 21 83 41"}));
  l->selectedIndex = 1;
  // SetTopIndex decides which items show, so the item is hidden after it and not before.
  l->SetTopIndex(0);
  l->GetItem(1)->SetVisible(false);
  Calls().clear();
  l->Draw();
  for (const std::string& c : Calls()) EXPECT_NE(c, "EnableClipPlanes 0") << "a hidden selection is not drawn";
}

TEST_F(List, ClonesCopyItemsAndKeepTheScrollBarsLast) {
  ktUIList* l = MakeList(5);
  ktUIPanel* extra = new ktUIPanel(mgr);
  l->AddChild(extra);
  ktUIWin* c = l->Clone();
  auto* copy = dynamic_cast<ktUIList*>(c);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetCount(), 5);
  EXPECT_NE(copy->GetItem(0), l->GetItem(0));
  // Five items, the extra child and two bars. The extra child is not an item, so GetCount stays 5.
  EXPECT_EQ(copy->children.count, 5 + 1 + 2);
  EXPECT_EQ(copy->children[copy->children.count - 2], copy->ScrollW);
  // ScrollH comes last in the copy, while a fresh list ends with ScrollW; only the pair's place at
  // the end is common to both.
  EXPECT_EQ(copy->children[copy->children.count - 1], copy->ScrollH);
  EXPECT_EQ(copy->ScrollH->Max, 1);
  delete c;
}

}  // namespace
