/*
 * Turns Big5 text into 16-bit codes and draws them one textured rectangle at a time. The glyph
 * table is filled lazily: drawing, GetGlyph and Preload call MakeGlyph for a code not yet marked
 * as made, then use the texture handle in its entry. ToCodes writes into one shared buffer, so its
 * result lasts only until the next call.
 */
#include "render/ktFontBase.h"

#include <cstring>

#include "core/ktIFace.h"
#include "render/ktRDevBase.h"

ktFontBase::ktFontBase() : glyphs(new int[kCodes]) {
  ClearGlyphs(0);
  for (float& a : advances) a = 0;
}

ktFontBase::~ktFontBase() { delete[] glyphs; }

void ktFontBase::ClearGlyphs(int fill) {
  for (int i = 0; i < kCodes; ++i) glyphs[i] = fill;
  memset(made, 0, sizeof(made));
}

// The first byte goes into the low half of the code: bytes A4 40 become 0x40A4, and a plain 'A'
// becomes 0x0041. A lead byte at the very end of the text gets 0 as its second byte. The buffer
// has one slot per input byte, which is the most codes there can be.
int ktFontBase::ToCodes(const char* text, int length) {
  codes.SetSize(length > 0 ? length : 0);
  int n = 0;
  for (int i = 0; i < length; ++i) {
    unsigned first = static_cast<unsigned char>(text[i]);
    unsigned second = 0;
    if (first >= 0x80 && i + 1 < length) second = static_cast<unsigned char>(text[++i]);
    codes[n++] = static_cast<uint16_t>(first | second << 8);
  }
  return n;
}

void ktFontBase::DrawGlyph(const float pos[2], uint16_t code) {
  if (!device) return;
  if (!IsMade(code)) MakeGlyph(code);
  device->SetTexture(glyphs[code], 0);
  const float rect[4] = {pos[0], pos[1], pos[0] + cellWidth, pos[1] + cellHeight};
  device->DrawRect(rect);
}

void ktFontBase::DrawText(int x, int y, const char* text, int length) {
  if (!text || length <= 0 || !ready || !device) return;
  int n = ToCodes(text, length);
  float pen[2] = {static_cast<float>(x), static_cast<float>(y)};
  for (int i = 0; i < n; ++i) {
    uint16_t code = codes[i];
    // The low byte is the first byte of the text character, so a two-byte character cannot match
    // here. A line feed moves the pen down without returning it to x; the carriage return does
    // that.
    if ((code & 0xFF) == 10) {
      pen[1] += lineHeight;
    } else if ((code & 0xFF) == 13) {
      pen[0] = static_cast<float>(x);
    } else {
      DrawGlyph(pen, code);
      pen[0] += Advance(code);
    }
  }
}

int ktFontBase::GetGlyph(uint16_t code, int* width, int* height) {
  if (width) *width = static_cast<int>(Advance(code));
  if (height) *height = static_cast<int>(lineHeight);
  if (!ready || !device) return 0;
  if (!IsMade(code)) MakeGlyph(code);
  return glyphs[code];
}

void ktFontBase::ConvertGlyph(uint16_t* pixels, const uint8_t* coverage, int w, int h) {
  ConvertCell(
      pixels, static_cast<int>(cellWidth), w, h, [&](int x, int y) { return coverage[y * w + x] != 0; },
      [&](int x, int y) { return coverage[y * w + x]; });
}

// Softens the edges of a white glyph by counting white neighbours: left and upper ones, or all
// four with kGlowFour. A lone white pixel scores 4 and becomes 0xCFFF (2 and 0x6FFF with
// kGlowFour); an empty pixel beside one white neighbour becomes 0x3FFF. In-between values stay.
// Neighbours are read from a copy, so pixels already rewritten do not affect later ones.
void ktFontBase::GlowGlyph(uint16_t* pixels, int width, int height) {
  static const uint16_t kLevels[6] = {0, 0x3FFF, 0x6FFF, 0x9FFF, 0xCFFF, 0xFFFF};
  kt::List<uint16_t> copy;
  copy.SetSize(width * height);
  if (!copy.count) return;
  memcpy(copy.data, pixels, sizeof(uint16_t) * static_cast<size_t>(copy.count));
  bool four = style & kGlowFour;
  auto white = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < width && y < height && copy[y * width + x] == 0xFFFF;
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint16_t v = copy[y * width + x];
      if (v != 0 && v != 0xFFFF) continue;
      int count = v == 0xFFFF ? (four ? 2 : 4) : 0;
      count += white(x - 1, y) + white(x, y - 1);
      if (four) count += white(x + 1, y) + white(x, y + 1);
      pixels[y * width + x] = kLevels[count > 5 ? 5 : count];
    }
}

void ktFontBase::Preload(const char* fileName) {
  if (!ready || !device) return;
  ktFile* file = OpenFile(fileName);
  if (!file) return;
  int n = ToCodes(reinterpret_cast<const char*>(file->base), static_cast<int>(file->size));
  for (int i = 0; i < n; ++i)
    if (!IsMade(codes[i])) MakeGlyph(codes[i]);
  delete file;
}
