// ktUIObject: the abstract node of a UI manager's window tree: owner, parent, ordered children,
// name and the two drawing hooks, with the operations that walk the tree. Every concrete node is
// a ktUIWin; this class declares the whole window interface so a child can be driven through
// its base pointer.
//
// Main thread only. Coordinates are floats in screen pixels, x to the right, y down.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/KTSTR.h"
#include "core/ktList.h"
#include "platform/win32/messages.h"
#include "ui/ktUICall.h"

class ktReader;
class ktUIMgr;
class ktUIWin;

// left, top, right, bottom.
struct ktRectF {
  float left = 0, top = 0, right = 0, bottom = 0;
  ktRectF() = default;
  ktRectF(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
};

// Every edge inclusive.
inline bool PtInRectF(const ktRectF& r, float x, float y) {
  return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

class ktUIObject {
 public:
  ktUIMgr* owner;          // not owned; may be NULL
  ktUICall DrawCall;       // (this) by Draw, before the children
  ktUICall PreDrawCall;    // (this) by the parent's Draw, just before this window's Draw
  ktUIObject* parent = nullptr;  // not owned
  kt::List<ktUIObject*> children;  // owned; drawn first to last, hit-tested last to first
  KTSTR name;              // found without regard to case

  explicit ktUIObject(ktUIMgr* owner);
  ktUIObject(const ktUIObject&) = delete;
  ktUIObject& operator=(const ktUIObject&) = delete;
  // Leaves the parent's list (the others keep their order) and deletes the children, last to
  // first. The owner is told by ktUIWin's destructor, while the window is still whole.
  virtual ~ktUIObject();

  virtual const char* GetTypeName() = 0;
  // Script reading and writing.
  virtual char* ReadCommand(ktReader* reader);
  virtual int ParseCommand(char* token) = 0;
  virtual void LoadParam(char* name, ktReader* reader) = 0;
  virtual ktUIWin* Clone() = 0;
  // Deletes every own child, then adds a clone of each child of src, in order.
  virtual void CopyChildren(ktUIObject* src);
  // child's parent := this, appended, then this window's Relayout. The child must not have a
  // parent already.
  virtual void AddChild(ktUIObject* child);
  // As AddChild, but a child already in the list is not appended again (Relayout runs anyway).
  virtual void AddChildUnique(ktUIObject* child);
  virtual void OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual void Load(ktReader* reader) = 0;
  virtual void SaveProperties(FILE* file) = 0;
  virtual void Save(FILE* file);
  virtual void Update(float dt) = 0;
  // DrawCall (this); then for each visible child: the device's clip rect := the child's parent
  // clip rect, the child's PreDrawCall (child), the child's Draw.
  virtual void Draw();
  // Depth-first, pre-order; NULL or "" finds nothing.
  virtual ktUIWin* FindByName(const char* name);
  // The parent's MoveChildToEnd (this).
  virtual void BringToFront();
  // The child's new index; the number of children (and no change) for a stranger.
  virtual int MoveChildToEnd(ktUIObject* child);

  virtual void Relayout() = 0;
  virtual void LayoutChildren() = 0;
  virtual void DockChild(float w, float h, uint8_t align) = 0;
  virtual ktRectF GetLayoutArea() = 0;
  virtual ktRectF GetClientRect() = 0;
  virtual ktRectF GetInnerRect() = 0;
  virtual ktRectF GetFreeClientRect() = 0;
  virtual ktRectF GetParentClipRect() = 0;
  virtual ktRectF GetClipRect() = 0;
  virtual ktRectF GetRect() = 0;
  virtual void ScalePos(float sx, float sy) = 0;
  virtual void ScaleSize(float sx, float sy) = 0;
  virtual void Scale(float sx, float sy) = 0;
  virtual bool HasFocus() = 0;
  virtual bool IsMouseOver() = 0;
  virtual bool IsVisible() = 0;
  virtual bool IsEnabled() = 0;
  virtual ktUIWin* FindFocusAt(float x, float y) = 0;
  virtual ktUIWin* FindHoverAt(float x, float y) = 0;
  virtual float* GetCloneOffset() = 0;
  virtual ktRectF* GetPos() = 0;
  virtual uint8_t GetAlign() = 0;
  virtual float GetWidth() = 0;
  virtual float GetHeight() = 0;
  virtual const char* GetHint() = 0;
  virtual uint32_t GetColor() = 0;
  virtual void SetPos(float x, float y) = 0;
  virtual void SetAlign(uint8_t align) = 0;
  virtual void SetScreenRect(const ktRectF& r) = 0;
  virtual void SetVisible(bool on) = 0;
  virtual void SetEnabled(bool on) = 0;
  virtual void SetFocus(bool on) = 0;
  virtual bool SetImage(const char* name) = 0;
  virtual void SetAlpha(float alpha) = 0;
  virtual void SetColor(uint32_t colour) = 0;
  virtual void ClearHover() = 0;
  virtual void ClearFocus() = 0;
  virtual void OnClose() = 0;
  virtual void OnHover() = 0;
  virtual void OnClick() = 0;
  virtual void OnDBClick() = 0;
  virtual void OnMouseEnter() = 0;
  virtual void OnMouseLeave() = 0;
};
