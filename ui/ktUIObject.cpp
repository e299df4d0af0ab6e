/*
 * Keeps the window tree consistent and walks it for drawing and for searching by name. A node owns
 * its children, and the parent pointer and the parent's list have to agree, because the destructor
 * uses the pointer to leave the list. List order is drawing order, so moving a child to the end
 * puts it on top of its siblings.
 */
#include "ui/ktUIObject.h"

#include <cassert>

#include "core/ktStrUtil.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"
#include "ui/ktUIWin.h"

ktUIObject::ktUIObject(ktUIMgr* owner) : owner(owner) {}

ktUIObject::~ktUIObject() {
  if (parent) parent->children.Remove(this);
  // Last to first; each child takes itself out of this list, so the count is read anew.
  while (children.count > 0) delete children[children.count - 1];
}

void ktUIObject::CopyChildren(ktUIObject* src) {
  while (children.count > 0) delete children[children.count - 1];
  for (int i = 0; i < src->children.count; ++i) {
    ktUIWin* copy = src->children[i]->Clone();
    // A child whose Clone returns null is skipped, so the copy can have fewer children than src.
    if (copy) AddChild(copy);
  }
}

void ktUIObject::AddChild(ktUIObject* child) {
  assert(!child->parent && "a window has one parent");
  child->parent = this;
  children.Add(child);
  Relayout();
}

void ktUIObject::AddChildUnique(ktUIObject* child) {
  child->parent = this;
  children.AddUnique(child);
  Relayout();
}

void ktUIObject::Draw() {
  DrawCall.Invoke(static_cast<ktUIWin*>(this));
  ktRDevBase* device = g_RDevice.device;
  for (int i = 0; i < children.count; ++i) {
    ktUIObject* child = children[i];
    if (!child->IsVisible()) continue;
    if (device) {
      // Set anew for each child, since drawing the previous one may have changed the clip rect for
      // its own children.
      ktRectF c = child->GetParentClipRect();
      const float clip[4] = {c.left, c.top, c.right, c.bottom};
      device->SetClipRect(clip);
    }
    child->PreDrawCall.Invoke(static_cast<ktUIWin*>(child));
    child->Draw();
  }
}

ktUIWin* ktUIObject::FindByName(const char* n) {
  if (!n || !*n) return nullptr;
  if (name.text && ktStrICmp(name.text, n) == 0) return static_cast<ktUIWin*>(this);
  for (int i = 0; i < children.count; ++i)
    if (ktUIWin* found = children[i]->FindByName(n)) return found;
  return nullptr;
}

void ktUIObject::BringToFront() {
  if (parent) parent->MoveChildToEnd(this);
}

int ktUIObject::MoveChildToEnd(ktUIObject* child) {
  int i = children.Find(child);
  if (i < 0) return children.count;
  // Closes the gap by shifting: moving B in [A, B, C, D] gives [A, C, D, B] and returns 3.
  for (; i < children.count - 1; ++i) children[i] = children[i + 1];
  children[i] = child;
  return i;
}
