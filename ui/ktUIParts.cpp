/*
 * Walks a widget's table of parts to load, save, copy and clone it. MadePart turns a table row
 * into a live window, creating it when it can, and ChildPart tells whether a child is listed in
 * the table. Copies and clones follow the order of the table, while saving follows the order of
 * the children.
 */
#include "ui/ktUIParts.h"

#include "core/ktStrUtil.h"
#include "ui/ktUIMgr.h"

namespace {

ktUIWin* MadePart(ktUIWin& self, const defUIPart& p) {
  // A row without a make function can still yield NULL, so callers test the result.
  if (p.make && !p.get(self)) p.make(self);
  return p.get(self);
}

// The child part of the table that c is, NULL when c is none.
const defUIPart* ChildPart(const ktUIWin& self, defUIPartTable parts, const ktUIObject* c) {
  for (size_t i = 0; i < parts.count; ++i)
    if (parts.parts[i].kind == kPartChild && parts.parts[i].get(self) == c) return &parts.parts[i];
  return nullptr;
}

}  // namespace

bool LoadPart(ktUIWin* self, defUIPartTable parts, const char* name, ktReader* reader) {
  for (size_t i = 0; i < parts.count; ++i) {
    const defUIPart& p = parts.parts[i];
    if (ktStrICmp(name, p.name)) continue;
    if (ktUIWin* part = MadePart(*self, p)) part->Load(reader);
    return true;
  }
  return false;
}

void SaveWithParts(ktUIWin* self, FILE* file, defUIPartTable parts) {
  fprintf(file, "Object %s\r\n{\r\n", self->GetTypeName());
  self->SaveProperties(file);
  for (int i = 0; i < self->children.count; ++i) {
    ktUIObject* c = self->children[i];
    if (const defUIPart* p = ChildPart(*self, parts, c)) {
      fprintf(file, "Param %s\r\n{\r\n", p->name);
      c->SaveProperties(file);
      fprintf(file, "}\r\n");
    } else {
      c->Save(file);
    }
  }
  fprintf(file, "}\r\n");
}

void CopyPartsFrom(ktUIWin* self, const ktUIWin& src, defUIPartTable parts) {
  for (size_t i = 0; i < parts.count; ++i) {
    const defUIPart& p = parts.parts[i];
    const ktUIWin* from = p.get(src);
    if (!from) continue;
    if (ktUIWin* to = MadePart(*self, p)) to->CopyFrom(*from);
  }
}

void CopyChildrenAroundParts(ktUIWin* self, const ktUIWin& src, defUIPartTable parts,
                             bool deleteOthers, IsItemFn isItem) {
  // With itself as the source, the loops below would delete the children to be cloned, or clone
  // into the list they walk.
  if (&src == self) return;
  for (size_t i = 0; i < parts.count; ++i) {
    if (parts.parts[i].kind != kPartChild) continue;
    ktUIWin* part = parts.parts[i].get(*self);
    // Detaching the parts first keeps the delete loop from destroying them. Each child part must
    // exist by now, since its pointer is used unchecked.
    self->children.Remove(part);
    part->parent = nullptr;
  }
  if (deleteOthers)
    for (int i = self->children.count - 1; i >= 0; --i)
      if (!isItem || !isItem(*self, self->children[i])) delete self->children[i];
  for (int i = 0; i < src.children.count; ++i) {
    ktUIObject* c = src.children[i];
    if (ChildPart(src, parts, c) || (isItem && isItem(src, c))) continue;
    if (ktUIWin* copy = c->Clone()) self->AddChild(copy);
  }
  // Being last also makes the parts the first ones FindAt asks, as it searches from the end.
  for (size_t i = 0; i < parts.count; ++i)
    if (parts.parts[i].kind == kPartChild) self->AddChild(parts.parts[i].get(*self));
}

void RegisterMaskImage(ktUIMgr* owner, const char* name, const char* rows, int w, int h) {
  // The buffer holds 64 pixels; a larger picture is dropped, not cut. rows must hold w * h
  // characters with nothing between the rows.
  if (!owner || w * h > 64) return;
  uint8_t mask[64];
  for (int i = 0; i < w * h; ++i) mask[i] = rows[i] == '#';
  owner->CreateMaskImage(name, nullptr, mask, w, h);
}
