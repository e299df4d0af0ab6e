// Writing icon and cursor files (".ico", ".cur"): the player's icon, and the tests' fixtures.
// An image is a DIB without its file header (height doubled: colour rows, then the 1-bit AND
// mask, both bottom row first) or the bytes of a PNG file; the directory lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace iconfile {

inline void Put(std::string* s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s->push_back(char((v >> (8 * i)) & 0xFF));
}

// A DIB of w x h at 1, 4, 8, 24 or 32 bits. pixels: w x h values, top row first: palette
// indices up to 8 bits, else 0xAARRGGBB (alpha kept at 32 bits). masked: w x h flags, set where
// the AND mask hides the pixel (empty: none hidden). palette: 0x00RRGGBB entries.
inline std::string Dib(int w, int h, int bits, const std::vector<uint32_t>& pixels,
                       const std::vector<bool>& masked = {},
                       const std::vector<uint32_t>& palette = {}) {
  std::string s;
  Put(&s, 40, 4);
  Put(&s, uint32_t(w), 4);
  Put(&s, uint32_t(h * 2), 4);
  Put(&s, 1, 2);
  Put(&s, uint32_t(bits), 2);
  Put(&s, 0, 4);  // BI_RGB
  Put(&s, 0, 4);
  Put(&s, 0, 4);
  Put(&s, 0, 4);
  Put(&s, uint32_t(palette.size()), 4);
  Put(&s, 0, 4);
  for (uint32_t c : palette) Put(&s, c, 4);
  const size_t stride = (size_t(w) * bits + 31) / 32 * 4, maskStride = (size_t(w) + 31) / 32 * 4;
  for (int y = h - 1; y >= 0; --y) {
    std::string row(stride, '\0');
    for (int x = 0; x < w; ++x) {
      const uint32_t v = pixels[size_t(y) * w + x];
      if (bits >= 24) {
        for (int k = 0; k < bits / 8; ++k) row[size_t(x) * (bits / 8) + k] = char((v >> (8 * k)) & 0xFF);
      } else {
        const size_t bit = size_t(x) * bits;
        row[bit / 8] = char(uint8_t(row[bit / 8]) | v << (8 - bits - bit % 8));
      }
    }
    s += row;
  }
  for (int y = h - 1; y >= 0; --y) {
    std::string row(maskStride, '\0');
    for (int x = 0; x < w && !masked.empty(); ++x)
      if (masked[size_t(y) * w + x]) row[size_t(x) / 8] = char(uint8_t(row[size_t(x) / 8]) | 0x80 >> (x % 8));
    s += row;
  }
  return s;
}

struct Image {
  int width, height;            // as the directory lists them (256 is written as 0)
  int hotX = 0, hotY = 0;       // cursors only
  std::string bytes;            // a DIB or a PNG file
};

// An icon (type 1) or cursor (type 2) file of the images, in order.
inline std::string Directory(int type, const std::vector<Image>& images) {
  std::string s;
  Put(&s, 0, 2);
  Put(&s, uint32_t(type), 2);
  Put(&s, uint32_t(images.size()), 2);
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (const Image& i : images) {
    Put(&s, uint32_t(i.width & 0xFF), 1);
    Put(&s, uint32_t(i.height & 0xFF), 1);
    Put(&s, 0, 2);
    Put(&s, uint32_t(type == 2 ? i.hotX : 1), 2);
    Put(&s, uint32_t(type == 2 ? i.hotY : 32), 2);
    Put(&s, uint32_t(i.bytes.size()), 4);
    Put(&s, offset, 4);
    offset += uint32_t(i.bytes.size());
  }
  for (const Image& i : images) s += i.bytes;
  return s;
}

}  // namespace iconfile
