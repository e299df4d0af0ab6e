// What composite widgets (scroll bars, lists, forms) share about their built-in parts: a part
// is written back as a "Param <name>" block of its properties, never as an object of its own,
// so a script that reads the block configures the part the constructor made.
#pragma once

#include <cstdio>

#include "ui/ktUIMgr.h"
#include "ui/ktUIWin.h"

inline void SaveParamBlock(FILE* file, const char* name, ktUIWin* part) {
  fprintf(file, "Param %s\r\n{\r\n", name);
  part->SaveProperties(file);
  fprintf(file, "}\r\n");
}

// Registers a built-in white-on-transparent picture (an arrow, a cross) with the owner's
// texture cache from rows of '#' (opaque) and '.'; a skin that cached the name first keeps its
// own picture. At most 64 pixels.
inline void RegisterMaskImage(ktUIMgr* owner, const char* name, const char* rows, int w, int h) {
  if (!owner || w * h > 64) return;
  uint8_t mask[64];
  for (int i = 0; i < w * h; ++i) mask[i] = rows[i] == '#';
  owner->CreateMaskImage(name, nullptr, mask, w, h);
}

// A part and the name of its "Param" block.
struct defUIPart {
  const char* name;
  ktUIWin* part;
};

// "Object <type>" with the window's properties, then its children in list order: the parts as
// "Param" blocks, every other child by its own Save.
inline void SaveWithParts(ktUIWin* self, FILE* file, const defUIPart* parts, int n) {
  fprintf(file, "Object %s\r\n{\r\n", self->GetTypeName());
  self->SaveProperties(file);
  for (int i = 0; i < self->children.count; ++i) {
    ktUIObject* c = self->children[i];
    int p = 0;
    while (p < n && parts[p].part != c) ++p;
    if (p < n)
      SaveParamBlock(file, parts[p].name, parts[p].part);
    else
      c->Save(file);
  }
  fprintf(file, "}\r\n");
}

// What a composite's clone does with its children: its own parts are taken out (kept), the
// other children deleted (when deleteOthers), a clone of each child of src that is not one of
// src's parts appended, and the parts appended again in the order given, so they end the list.
inline void CopyChildrenAroundParts(ktUIWin* self, ktUIWin* const* parts, const ktUIObject& src,
                                    ktUIWin* const* srcParts, int n, bool deleteOthers) {
  if (&src == self) return;
  for (int p = 0; p < n; ++p) {
    self->children.Remove(parts[p]);
    parts[p]->parent = nullptr;
  }
  if (deleteOthers)
    while (self->children.count) delete self->children[self->children.count - 1];
  for (int i = 0; i < src.children.count; ++i) {
    ktUIObject* c = src.children[i];
    bool isPart = false;
    for (int p = 0; p < n; ++p) isPart = isPart || c == srcParts[p];
    if (isPart) continue;
    if (ktUIWin* copy = c->Clone()) self->AddChild(copy);
  }
  for (int p = 0; p < n; ++p) self->AddChild(parts[p]);
}
