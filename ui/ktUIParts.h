// What composite widgets (scroll bars, lists, forms) share about their built-in parts: a part
// is written back as a "Param <name>" block of its properties, never as an object of its own,
// so a script that reads the block configures the part the constructor made.
#pragma once

#include <cstdio>

#include "ui/ktUIWin.h"

inline void SaveParamBlock(FILE* file, const char* name, ktUIWin* part) {
  fprintf(file, "Param %s\r\n{\r\n", name);
  part->SaveProperties(file);
  fprintf(file, "}\r\n");
}
