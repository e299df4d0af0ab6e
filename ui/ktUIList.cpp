/*
 * Stacks child windows by whole items from a top index, and keeps a scroll bar, a selection and
 * the item windows' lifetimes in step with that stack. Adding or removing an item goes through
 * LayoutItems, which places and hides windows, and UpdateScrollRange, which finds the last useful
 * top index; the bar's change call comes back through OnScroll to lay out again. Mouse messages go
 * to the panel first and then to SelectAt, whose callbacks may delete the list, so a watch guards
 * what follows.
 */
#include "ui/ktUIList.h"

#include <cstdio>

#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"
#include "ui/ktScriptArgs.h"
#include "ui/ktUIScript.h"
#include "ui/ktUIWatch.h"

ktUIWin* CreateUIList(ktUIMgr* owner) { return new ktUIList(owner); }

ktUIList::ktUIList(ktUIMgr* owner) : ktUIComposite(owner) {
  bevel = kBevelLower;
  ScrollH = new ktUIScrollH(owner);
  ScrollH->SetWidth(16);
  ScrollH->SetAlign(kAlignRight);
  ScrollH->ChangeCall.Bind<ktUIList, &ktUIList::OnScroll>(this);
  ScrollH->SetEnabled(false);
  AddChild(ScrollH);
  ScrollW = new ktUIScrollW(owner);
  ScrollW->SetHeight(16);
  ScrollW->SetAlign(kAlignBottom);
  ScrollW->SetEnabled(false);
  AddChild(ScrollW);
  ScrollW->SetVisible(false);
  ScrollH->SetVisible(true);
  const uint32_t top = g_RDevice.MakeColor(0, 0, 100, 50), bottom = g_RDevice.MakeColor(50, 0, 100, 100);
  const uint32_t colours[4] = {top, top, bottom, bottom};
  SetSelectColor4(colours);
}

void ktUIList::SetSelectColor4(const uint32_t colours[4]) {
  for (int i = 0; i < 4; ++i) selectColors[i] = colours[i];
}

void ktUIList::SetSelectColor(uint32_t colour) {
  const uint32_t four[4] = {colour, colour, colour, colour};
  SetSelectColor4(four);
}

void ktUIList::SetScrollBars(int mode) {
  if (mode < 0 || mode > 3) return;
  ScrollW->SetVisible(mode & 1);
  ScrollH->SetVisible(mode & 2);
}

// --- Items ---

void ktUIList::AddItem(ktUIWin* window) {
  if (!window) return;
  window->SetWidth(itemWidth);
  items.Add(window);
  LayoutItems();
  AddChild(window);
  // Keeps both bars above the window just added as a child.
  ScrollH->BringToFront();
  ScrollW->BringToFront();
  UpdateScrollRange();
}

void ktUIList::LayoutItems() {
  float y = 0;
  for (int i = 0; i < items.count; ++i) {
    ktUIWin* item = items.data[i];
    // With height 100, items of 40 and topIndex 1, item 1 lands at 0 and item 2 at 40; item 3
    // would end at 120 and is hidden, as is item 0.
    if (i >= topIndex && y < height) {
      item->SetPos(0, y);
      y += item->GetHeight();
      // An item reaching the bottom edge is hidden with the rest.
      item->SetVisible(y < height);
    } else {
      item->SetVisible(false);
    }
  }
}

// Sums heights from the last item up. With height 100 and five items of 40 the sum passes at item
// 2 (120), so Max is 3 and items 3 and 4 show. The test is >= because LayoutItems also hides an
// item that ends exactly on the bottom edge.
bool ktUIList::UpdateScrollRange() {
  ScrollH->SetEnabled(true);
  float sum = 0;
  for (int i = items.count - 1; i >= 0; --i) {
    sum += items.data[i]->GetHeight();
    if (sum >= height) {
      ScrollH->SetMax(float(i + 1));
      return true;
    }
  }
  ScrollH->SetValue(0);
  ScrollH->SetEnabled(false);
  return false;
}

void ktUIList::OnScroll(ktUIWin*) {
  topIndex = SaturateToInt(ScrollH->Value);
  LayoutItems();
}

void ktUIList::SetTopIndex(int i) {
  if (i < 0) i = 0;
  const int max = SaturateToInt(ScrollH->Max);
  if (i > max) i = max;
  // Assigned without SetValue, so topIndex and the layout are brought up to date here and not
  // through OnScroll.
  ScrollH->Value = float(i);
  topIndex = i;
  LayoutItems();
}

void ktUIList::RemoveAt(int index) {
  if (ktUIWin* item = GetItem(index)) RemoveItem(item);
}

bool ktUIList::IsItem(const ktUIObject* o) const {
  for (int i = 0; i < items.count; ++i)
    if (items.data[i] == o) return true;
  return false;
}

// Unlinks the window from the children and the items before layout runs, then deletes it; the
// caller's pointer is dead afterwards.
void ktUIList::RemoveItem(ktUIWin* window) {
  const int i = items.Find(window);
  if (i < 0) return;  // the scroll bars and other children are not the list's to remove
  children.Remove(window);
  window->parent = nullptr;
  items.Remove(window);
  if (!UpdateScrollRange() && topIndex > 0) --topIndex;
  LayoutItems();
  delete window;
  if (selectedIndex == i) selectedIndex = -1;
}

void ktUIList::Clear() {
  topIndex = 0;
  selectedIndex = -1;
  // The list is emptied before the windows go, so nothing below walks a deleted item.
  kt::List<ktUIWin*> old = items;
  items.SetSize(0);
  for (int i = 0; i < old.count; ++i) delete old.data[i];
  LayoutItems();
  UpdateScrollRange();
}

void ktUIList::SelectAt(float x, float y) {
  for (int i = topIndex < 0 ? 0 : topIndex; i < items.count; ++i) {
    ktUIWin* item = items.data[i];
    if (!item->IsVisible() || !item->HitTest(x, y)) continue;
    // The index is set first so a handler can read the selected item. The handler may delete the
    // list, so listFlags is read only once the watch says it is alive.
    selectedIndex = i;
    ktUIWatch self(owner, this);
    SelectCall.Invoke(this);
    if (self.Alive() && (listFlags & kDoubleClick)) DBSelectCall.Invoke(this);
    return;
  }
  // A click that hits no visible item clears the selection and calls no handler.
  selectedIndex = -1;
}

// --- Layout, messages, drawing ---

void ktUIList::Relayout() {
  ktUIPanel::Relayout();
  float w = innerRect.right - innerRect.left;
  if (w < 0) w = -w;
  if (ScrollH->IsVisible()) w -= ScrollH->GetWidth();
  itemWidth = w;
  LayoutItems();
}

void ktUIList::OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  ktUIWatch self(owner, this);
  ktUIPanel::OnMessage(window, msg, wParam, lParam);
  if (!self.Alive()) return;
  const float x = LowWord(lParam), y = HighWord(lParam);
  if (msg == WM_LBUTTONDOWN) {
    if (HitTest(x, y)) SelectAt(x, y);
  } else if (msg == WM_LBUTTONDBLCLK) {
    // The flag lasts for this one SelectAt, which then calls DBSelectCall after SelectCall.
    listFlags |= kDoubleClick;
    if (HitTest(x, y)) SelectAt(x, y);
    if (self.Alive()) listFlags &= ~kDoubleClick;
  }
}

void ktUIList::Draw() {
  ktUIPanel::Draw();
  if (GetSelectedItem()) DrawSelection();
}

void ktUIList::DrawSelection() {
  ktUIWin* item = GetSelectedItem();
  ktRDevBase* dev = g_RDevice.device;
  if (!item || !item->IsVisible() || !dev) return;
  dev->EnableClipPlanes(false);
  dev->SetTexture(0, 0);
  dev->SetQuadColors(selectColors);
  const ktRectF& r = item->GetScreenRect();
  const float rect[4] = {r.left, r.top, r.right, r.bottom};
  dev->DrawRect(rect);
}

// --- Script and copies ---

defUIPartTable ktUIList::Parts() {
  // A clone puts the horizontal bar and after it the vertical one last.
  static const defUIPart kParts[] = {{"ScrollW", PartOf<&ktUIList::ScrollW>},
                                     {"ScrollH", PartOf<&ktUIList::ScrollH>}};
  return kParts;
}

void ktUIList::CopyFrom(const ktUIWin& src) {
  ktUIPanel::CopyFrom(src);
  const ktUIList* l = CopyParts(this, src, Parts());
  if (!l) return;
  // Set before the clones are added, since AddItem gives each one this width.
  itemWidth = l->itemWidth;
  Clear();
  for (int i = 0; i < l->items.count; ++i)
    if (ktUIWin* c = l->items.data[i]->Clone()) AddItem(c);
}

void ktUIList::CopyExtraChildren(const ktUIList& src) {
  // The items stay where they are; the source's items were cloned by CopyFrom.
  CopyChildrenAroundParts(this, src, Parts(), true, [](const ktUIWin& list, const ktUIObject* c) {
    return static_cast<const ktUIList&>(list).IsItem(c);
  });
}
