// ktUIList: a vertical list of arbitrary child windows ("List"). Items are stacked from the top
// index down the list's height, scrolled by a built-in vertical scroll bar, selected by a
// click and highlighted by a translucent rectangle drawn over the selected item. Items come
// from the program; the list has no script keywords of its own.
#pragma once

#include "ui/ktUIPanel.h"
#include "ui/ktUIParts.h"
#include "ui/ktUIScroll.h"

class ktUIList : public ktUIComposite<ktUIList, ktUIPanel> {
 public:
  enum : uint8_t { kDoubleClick = 0x04 };

  ktUICall SelectCall;    // (this) when a click selected an item
  ktUICall DBSelectCall;  // (this) when a double click selected one
  kt::List<ktUIWin*> items;  // also children: the list deletes them
  ktUIScrollH* ScrollH;
  ktUIScrollW* ScrollW;  // hidden by default; it never moves the items
  float itemWidth = 0;
  int topIndex = 0;
  int selectedIndex = -1;
  uint32_t selectColors[4];
  uint8_t listFlags = 0;

  explicit ktUIList(ktUIMgr* owner);

  // ScrollW and ScrollH.
  static defUIPartTable Parts();

  const char* GetTypeName() override { return "List"; }
  void OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Draw() override;
  void Relayout() override;
  // A list source gives its scroll bars, item width and clones of its items.
  void CopyFrom(const ktUIWin& src) override;

  virtual void CopyExtraChildren(const ktUIList& src);
  virtual void DrawSelection();
  // 0 none, 1 ScrollW, 2 ScrollH, 3 both; visibility only.
  virtual void SetScrollBars(int mode);
  virtual void LayoutItems();
  virtual void SetTopIndex(int i);
  virtual void AddItem(ktUIWin* window);
  virtual void RemoveAt(int index);
  // Deletes an item; a window that is not an item is left where it is.
  virtual void RemoveItem(ktUIWin* window);
  virtual void Clear();
  virtual void SelectAt(float x, float y);
  virtual int GetCount() { return items.count; }
  virtual ktUIWin* GetItem(int index) { return index >= 0 && index < items.count ? items.data[index] : nullptr; }
  virtual ktUIWin* GetSelectedItem() { return GetItem(selectedIndex); }
  // True when the items do not all fit; ScrollH's Max is then the first top index that shows
  // the last item whole.
  virtual bool UpdateScrollRange();
  virtual void OnScroll(ktUIWin* sender);
  virtual void SetSelectColor4(const uint32_t colours[4]);
  virtual void SetSelectColor(uint32_t colour);

 protected:
  bool IsItem(const ktUIObject* o) const;
};

ktUIWin* CreateUIList(ktUIMgr* owner);
