// Inside the d3dx9 layer: image files decoded into pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ktd3dx9 {

// A decoded picture: rows top first, B,G,R(,A) bytes per pixel, or one grey byte.
struct Picture {
  int width = 0, height = 0;
  int channels = 0;  // 1 grey, 3 BGR, 4 BGRA
  std::vector<uint8_t> pixels;
  int fileFormat = 0;  // D3DXIFF_*
};

// Detects BMP, TGA, JPEG or PNG by content and decodes it. False, with the reason in *why, for
// anything corrupt, short, hostile or unsupported; never reads outside [data, data + size).
bool DecodeImage(const void* data, size_t size, Picture* out, std::string* why);

}  // namespace ktd3dx9
