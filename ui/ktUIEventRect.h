// ktUIEventRect: a named screen rectangle that raises event scripts as if it were a window.
#pragma once

#include <cstdint>

#include "core/KTSTR.h"

class ktReader;

class ktUIEventRect {
 public:
  KTSTR name;
  float x = 0, y = 0, w = 0, h = 0;
  float left = 0, top = 0, right = 0, bottom = 0;
  uint8_t inside = 0;  // bit 0: the pointer was inside at the last move

  ktUIEventRect() = default;
  ktUIEventRect(const ktUIEventRect&) = delete;
  ktUIEventRect& operator=(const ktUIEventRect&) = delete;
  virtual ~ktUIEventRect() = default;

  // "Name" and "RectWH" lines up to "}" or the end of the file; other lines are skipped.
  virtual void Load(ktReader* reader);
  // All four edges inclusive.
  bool Contains(float px, float py) const {
    return left <= px && px <= right && top <= py && py <= bottom;
  }
};
