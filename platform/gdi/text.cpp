// TextOutA: CP950 characters rasterised by FreeType into the selected DIB section.
#include <vector>

#include "platform/gdi/objects.h"

namespace ktgdi {
namespace {

// Blends one 8-bit channel, with 127 added to round to nearest. Coverage 0 gives the background
// and 255 the text; background 0, text 255 and coverage 128 give 32767 / 255 = 128.
uint8_t Mix(uint32_t background, uint32_t text, int shift, int coverage) {
  int b = static_cast<int>(background >> shift & 0xFF), t = static_cast<int>(text >> shift & 0xFF);
  return static_cast<uint8_t>((b * (255 - coverage) + t * coverage + 127) / 255);
}

// B, G, R, X pixel of a COLORREF.
uint32_t Pixel(COLORREF c) { return (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16; }

// Draws one glyph with its cell's top-left at (x, y); returns its advance.
int DrawChar(const DC& dc, int x, int y, unsigned codePoint) {
  FT_GlyphSlot slot = LoadGlyph(dc.font, codePoint);
  if (!slot) return 0;
  // A glyph that is already a bitmap skips rendering. A nonzero result is a FreeType error, and
  // returning 0 leaves the pen where it was.
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return 0;
  Bitmap* b = dc.bitmap;
  int advance = Advance(slot);
  uint32_t text = Pixel(dc.textColour);
  // The cell must be filled before the ink, which blends with whatever the bitmap holds. In other
  // modes the existing pixels show through.
  if (dc.bkMode == OPAQUE) {
    uint32_t bk = Pixel(dc.bkColour);
    for (int py = y; py < y + dc.font->height; ++py)
      for (int px = x; px < x + advance; ++px)
        if (px >= 0 && py >= 0 && px < b->width && py < b->height) b->Row(py)[px] = bk;
  }
  const FT_Bitmap& bm = slot->bitmap;
  // bitmap_top counts upwards from the baseline, hence the subtraction: y 10, ascent 12 and
  // bitmap_top 9 put the first row at 13.
  int left = x + slot->bitmap_left, top = y + dc.font->ascent - slot->bitmap_top;
  for (int r = 0; r < static_cast<int>(bm.rows); ++r) {
    int py = top + r;
    if (py < 0 || py >= b->height) continue;
    for (int c = 0; c < static_cast<int>(bm.width); ++c) {
      int px = left + c;
      int a = Coverage(bm, c, r);
      if (px < 0 || px >= b->width || a == 0) continue;
      uint32_t& dst = b->Row(py)[px];
      // All three channels are read from the old pixel before the store; the X byte ends up 0.
      dst = Mix(dst, text, 0, a) | Mix(dst, text, 8, a) << 8 | static_cast<uint32_t>(Mix(dst, text, 16, a)) << 16;
    }
  }
  return advance;
}

}  // namespace
}  // namespace ktgdi

using namespace ktgdi;

BOOL TextOutA(HDC handle, int x, int y, LPCSTR bytes, int count) {
  DC* dc = ToDC(handle);
  if (!dc || !dc->font || !dc->bitmap || !bytes || count <= 0) return FALSE;
  // Every character must convert before anything is drawn.
  std::vector<unsigned> chars;
  for (int i = 0; i < count;) {
    int n = static_cast<unsigned char>(bytes[i]) >= 0x80 ? 2 : 1;
    // A lead byte with no second byte left yields 0, which fails the whole call with nothing
    // drawn.
    unsigned cp = i + n <= count ? Cp950CharToUnicode(bytes + i, n) : 0;
    if (!cp) return FALSE;
    chars.push_back(cp);
    i += n;
  }
  for (unsigned cp : chars) x += DrawChar(*dc, x, y, cp);
  return TRUE;
}
