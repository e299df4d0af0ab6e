// The image targets: one reader, chosen by the name's extension, then what the engine does with
// a loaded picture before it becomes a texture.
#pragma once

#include "render/ktImage.h"
#include "tests/fuzz/FuzzInput.h"

inline int FuzzImage(const uint8_t* data, size_t size, const char* name) {
  QuietLog();
  ktImage image;
  if (image.Load(data, name, static_cast<int>(size))) {
    image.SetOpaque();
    ktImage::FlipV(image.pixels, image.width, image.height, image.bpp);
  }
  return 0;
}
