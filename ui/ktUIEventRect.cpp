/*
 * Fills a rectangle from its script block and derives the edges Contains tests: RectWH 10 20 100
 * 50 gives right 110, bottom 70.
 */
#include "ui/ktUIEventRect.h"

#include "core/ktReader.h"
#include "core/ktStrUtil.h"
#include "ui/ktScriptArgs.h"

void ktUIEventRect::Load(ktReader* reader) {
  while (char* t = NextBlockLine(reader)) {
    if (!ktStrICmp(t, "Name")) {
      name = NextName();
    } else if (!ktStrICmp(t, "RectWH")) {
      x = NextFloat();
      y = NextFloat();
      w = NextFloat();
      h = NextFloat();
      left = x;
      top = y;
      right = x + w;
      bottom = y + h;
    }
  }
}
