// What composite widgets (scroll bars, consoles, memos, lists, forms) share about their built-in
// parts. Each widget names its parts once, in a table of defUIPart; its "Param" loader, its
// writer, its CopyFrom and its clone all walk that table. A part is written back as a
// "Param <name>" block of its properties, never as an object of its own, so a script that reads
// the block configures the part the constructor made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ui/ktUIWin.h"

// How a part stands in its widget.
enum : uint8_t {
  kPartChild,   // a child of the widget: written back as a "Param" block, kept after the
                // cloned extra children by a clone
  kPartNested,  // a child of another part (the form's icon and close button): loaded by its
                // "Param" block and copied, but neither written nor moved
};

struct defUIPart {
  const char* name;                      // of its "Param" block, found without regard to case
  ktUIWin* (*get)(const ktUIWin& self);  // NULL while a part made on demand is missing
  uint8_t kind = kPartChild;
  void (*make)(ktUIWin& self) = nullptr;  // makes a part made on demand
};

// The accessor of a part held in the pointer member M: PartOf<&ktUIScroll::Arrow1>.
template <class M>
struct defPartMember;
template <class W, class P>
struct defPartMember<P* W::*> {
  typedef W Widget;
};
template <auto M>
ktUIWin* PartOf(const ktUIWin& self) {
  return static_cast<const typename defPartMember<decltype(M)>::Widget&>(self).*M;
}

// A widget's table as its helpers take it.
struct defUIPartTable {
  const defUIPart* parts;
  size_t count;
  template <size_t N>
  defUIPartTable(const defUIPart (&table)[N]) : parts(table), count(N) {}  // NOLINT: implicit
};

// "Param name": the part of that name (made first when it is made on demand) loads the block
// that follows. False when no part has the name.
bool LoadPart(ktUIWin* self, defUIPartTable parts, const char* name, ktReader* reader);

// "Object <type>" with the window's properties, then its children in list order: the parts as
// "Param" blocks, every other child by its own Save.
void SaveWithParts(ktUIWin* self, FILE* file, defUIPartTable parts);

// Each part copies the source's (made first when only the source has it), in table order.
void CopyPartsFrom(ktUIWin* self, const ktUIWin& src, defUIPartTable parts);

// What a composite's CopyFrom starts with, after its base's: the source as a T, its parts
// copied; NULL (nothing copied) for a source of another class or the widget itself.
template <class T>
const T* CopyParts(T* self, const ktUIWin& src, defUIPartTable parts) {
  const T* s = dynamic_cast<const T*>(&src);
  if (!s || s == self) return nullptr;
  CopyPartsFrom(self, *s, parts);
  return s;
}

// Which children of a widget are its items (a list's), kept in place of deleted by a clone.
typedef bool (*IsItemFn)(const ktUIWin& self, const ktUIObject* child);

// What a composite's clone does with its children: its own parts are taken out (kept), the
// other children deleted (when deleteOthers; items stay), a clone of each child of src that is
// neither one of src's parts nor one of its items appended, and the parts appended again in
// table order, so they end the list.
void CopyChildrenAroundParts(ktUIWin* self, const ktUIWin& src, defUIPartTable parts,
                             bool deleteOthers, IsItemFn isItem = nullptr);

// A composite's Clone: a new T of the same owner, CopyFrom (self), CopyExtraChildren (self).
template <class T>
ktUIWin* CloneWithParts(T* self) {
  T* copy = new T(self->owner);
  copy->CopyFrom(*self);
  copy->CopyExtraChildren(*self);
  return copy;
}

// What every composite widget does the same way, from its table (Widget::Parts ()): "Param"
// blocks for its parts, then the base's lookup of the name; Save with the parts as "Param"
// blocks; Clone through CopyFrom and CopyExtraChildren. Widget derives from
// ktUIComposite<Widget, Base> in place of Base.
template <class Widget, class Base>
class ktUIComposite : public Base {
 public:
  using Base::Base;

  void LoadParam(char* name, ktReader* reader) override {
    if (!LoadPart(this, Widget::Parts(), name, reader)) Base::LoadParam(name, reader);
  }
  void Save(FILE* file) override { SaveWithParts(this, file, Widget::Parts()); }
  ktUIWin* Clone() override { return CloneWithParts(static_cast<Widget*>(this)); }
};

// Registers a built-in white-on-transparent picture (an arrow, a cross) with the owner's
// texture cache from rows of '#' (opaque) and '.'; a skin that cached the name first keeps its
// own picture. At most 64 pixels.
void RegisterMaskImage(ktUIMgr* owner, const char* name, const char* rows, int w, int h);
