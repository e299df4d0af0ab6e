// ktFontBase: a bitmap font as the render device sees it. Each character is a small glyph
// texture, made on first use and drawn as a cell-sized quad through the device the font was
// added to (ktRDevBase::AddFont). ktFontFile takes its glyphs from a ".fon" file, DXFont
// rasterises them from a system face.
//
// One code everywhere: a character's first byte | its second byte << 8 (0 for a single-byte
// character), as the bytes lie in the text. High byte 0 takes the advance table, any other the
// DBCS advance. Main thread only.
#pragma once

#include <cstdint>

#include "core/ktList.h"

class ktRDevBase;

class ktFontBase {
 public:
  enum : int { kCodes = 65536 };
  // Style bits; nothing in the program sets them.
  enum : int { kOutlineUpLeft = 0x1, kOutlineAround = 0x2, kOutlineDownRight = 0x4, kGlow = 0x10, kGlowFour = 0x20 };

  kt::List<uint16_t> codes;      // scratch: the codes of the text being drawn
  ktRDevBase* device = nullptr;  // the device the glyphs are drawn through; set by AddFont
  int* glyphs;                   // per code: a texture handle once made (0 = none); before, what the font needs
  int ready = 0;                 // 0: nothing is drawn; else the number of glyphs the font can make
  float advances[256];           // of the single-byte characters
  uint8_t made[kCodes / 8];      // bit code & 7 of byte code >> 3: the glyph was made
  int style = 0;
  float dbcsAdvance = 12;  // of every two-byte character
  float lineHeight = 12;
  float cellWidth = 0;  // size of every glyph texture and of the quad drawn for it
  float cellHeight = 0;

  ktFontBase();
  ktFontBase(const ktFontBase&) = delete;
  ktFontBase& operator=(const ktFontBase&) = delete;
  virtual ~ktFontBase();

  // Textures released, glyph table and made bits cleared; ready becomes 0.
  virtual void Release() = 0;
  // Makes the font from its source (".fon" bytes for a file font, a face name for DXFont); false
  // leaves it empty.
  virtual bool Create(const void* source, int size) = 0;
  virtual bool CreateFont(const char* face, int size, int weight) = 0;
  // Makes the glyph when needed, then draws its texture on stage 0 as a cell-sized rectangle
  // with its top-left at pos, in the quad colours and texture coordinates the caller has set.
  // A glyph without a texture draws untextured.
  virtual void DrawGlyph(const float pos[2], uint16_t code);
  // Sets the made bit and makes the glyph's texture; returns its handle (0: none).
  virtual int MakeGlyph(uint16_t code) = 0;
  // Draws length bytes of text with the pen starting at (x, y): CR back to x, LF down one line
  // height keeping x, every other character drawn and advanced past. Nothing without a device,
  // text or glyphs.
  virtual void DrawText(int x, int y, const char* text, int length);
  // The glyph's texture (made when needed); width := its advance, height := the line height,
  // both truncated.
  virtual int GetGlyph(uint16_t code, int* width, int* height);
  // w x h coverage bytes to A4R4G4B4 at the top-left of a cell whose rows are cellWidth pixels
  // apart: covered c -> (c >> 4) << 12 | 0x0FFF; empty pixels 0, or 0x9000 by the outline style.
  virtual void ConvertGlyph(uint16_t* pixels, const uint8_t* coverage, int w, int h);
  // Glow of white pixels into their empty neighbours, for the kGlow style; rows width apart.
  virtual void GlowGlyph(uint16_t* pixels, int width, int height);
  // Makes the glyph of every character of a text file opened through the file-open hook.
  virtual void Preload(const char* fileName);

  // Turns length bytes of Big5 text into `codes` (a lead byte at the end stands alone); returns
  // their count.
  int ToCodes(const char* text, int length);
  float Advance(uint16_t code) const { return code > 0xFF ? dbcsAdvance : advances[code]; }
  bool IsMade(uint16_t code) const { return made[code >> 3] & (1 << (code & 7)); }
  void SetMade(uint16_t code) { made[code >> 3] |= static_cast<uint8_t>(1 << (code & 7)); }

 protected:
  // Every glyph entry := fill, every made bit cleared.
  void ClearGlyphs(int fill);
  // Writes one A4R4G4B4 cell of w x h from a source: covered(x, y) says whether a pixel has
  // ink, level(x, y) gives its 8-bit level. Rows are pitch pixels apart. Shared by the file
  // font's coverage bitmaps and DXFont's DIB pixels.
  template <typename Covered, typename Level>
  void ConvertCell(uint16_t* pixels, int pitch, int w, int h, Covered covered, Level level) const;
};

template <typename Covered, typename Level>
void ktFontBase::ConvertCell(uint16_t* pixels, int pitch, int w, int h, Covered covered, Level level) const {
  auto ink = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && covered(x, y); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint16_t v = 0;
      if (covered(x, y)) {
        v = static_cast<uint16_t>((level(x, y) >> 4) << 12 | 0x0FFF);
      } else if (style & kOutlineUpLeft) {
        if (ink(x - 1, y) || ink(x, y - 1) || ink(x - 1, y - 1)) v = 0x9000;
      } else if (style & kOutlineDownRight) {
        if (ink(x + 1, y) || ink(x, y + 1) || ink(x + 1, y + 1)) v = 0x9000;
      } else if (style & kOutlineAround) {
        if (ink(x - 1, y) || ink(x + 1, y) || ink(x, y - 1) || ink(x, y + 1) || ink(x - 1, y - 1) ||
            ink(x + 1, y + 1))
          v = 0x9000;
      }
      pixels[y * pitch + x] = v;
    }
}
