// Inside the GDI layer: what its handles point at. Not for engine code.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

#include "platform/gdi/gdi.h"

namespace ktgdi {

enum Kind { kFont = 1, kBitmap, kBrush };

// The largest font height, and the largest DIB side, the layer makes.
const int kMaxFontHeight = 16384;

struct Object {
  Kind kind;
  bool stock = false;
  int selected = 0;  // DCs holding it
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
};

struct Font : Object {
  FT_Face face = nullptr;  // shared, cached per file and index
  FT_Size size = nullptr;  // this font's own scale on the face
  bool bold = false;
  int ascent = 0;   // pixels from the top of the cell to the baseline
  int height = 0;   // cell height in pixels
  Font() : Object(kFont) {}
  ~Font() override;
  // Makes this font's size the face's active one.
  void Activate() const;
};

struct Bitmap : Object {
  int width = 0, height = 0;
  bool topDown = true;
  uint32_t* bits = nullptr;  // calloc'd, B, G, R, X
  Bitmap() : Object(kBitmap) {}
  ~Bitmap() override;
  // The pixel of row y counted from the top.
  uint32_t* Row(int y) const { return bits + static_cast<size_t>(topDown ? y : height - 1 - y) * width; }
};

struct Brush : Object {
  COLORREF colour = 0;
  Brush() : Object(kBrush) {}
};

struct DC {
  Font* font = nullptr;
  Bitmap* bitmap = nullptr;
  Brush* brush = nullptr;
  int bkMode = OPAQUE;
  COLORREF bkColour = RGB(255, 255, 255);
  COLORREF textColour = RGB(0, 0, 0);
};

// The layer's FreeType library, made on first use; asserts the calling thread owns it.
FT_Library Library(const char* call);
// A font of the face fontconfig gives for a UTF-8 family name; height as CreateFontA's.
Font* OpenFont(const char* family, int height, int weight);
// Loads the glyph of a code point (the default glyph for 0) with the font's size active; NULL
// when FreeType fails.
FT_GlyphSlot LoadGlyph(const Font* font, unsigned codePoint);
// Coverage 0..255 of a rendered or strike bitmap at (col, row), rows counted from the top.
int Coverage(const FT_Bitmap& bitmap, int col, int row);
// Advance of a loaded glyph in whole pixels.
int Advance(FT_GlyphSlot slot);

inline Object* ToObject(HGDIOBJ h) { return reinterpret_cast<Object*>(h); }
inline DC* ToDC(HDC h) { return reinterpret_cast<DC*>(h); }

}  // namespace ktgdi
