// ktFontFile: a bitmap font read from a ".fon" file (the pack's "font01.fon").
//
// File layout, little-endian: u32 n; n records {u16 code, u8 w, u8 h, w x h coverage bytes, rows
// top-down}; u32 cell width, u32 cell height; 256 x u32 single-byte advances. The last record
// gives the DBCS advance (its w) and the line height (its h).
#pragma once

#include "render/ktFontBase.h"

class ktFontFile : public ktFontBase {
 public:
  enum : int { kNone = -1 };  // glyph-table entry of a code the file does not hold

  kt::List<int> textures;           // glyph textures made so far
  kt::List<unsigned char*> bitmaps;  // coverage per record (malloc'd), freed once its glyph is made
  kt::List<uint16_t> sizes;          // w | h << 8 of each record
  int bitmapWidth = 0;               // of the last record
  int bitmapHeight = 0;
  kt::List<uint16_t> scratch;  // one cell of A4R4G4B4 pixels

  ktFontFile() { ClearGlyphs(kNone); }
  ~ktFontFile() override;

  void Release() override;
  // Parses ".fon" bytes. Every record and the trailer must lie inside the data, 1 <= w <= cell
  // width, 1 <= h <= cell height, 1 <= cells <= 256, n >= 1; otherwise false, font empty.
  bool Create(const void* source, int size) override;
  bool CreateFont(const char*, int, int) override { return false; }
  // A code the file does not hold makes no texture; every bitmap is converted with its own size.
  int MakeGlyph(uint16_t code) override;
  // Opens name through the file-open hook (from packName when given) and creates the font from
  // it; false when it is found nowhere or is malformed.
  virtual bool Load(const char* name, const char* packName);
};
