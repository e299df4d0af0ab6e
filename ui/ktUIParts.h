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
