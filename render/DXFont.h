// DXFont: a font rasterised from a system face through the GDI layer, one glyph texture per
// character on first use (the facade's start-up font).
#pragma once

#include "platform/gdi/gdi.h"
#include "render/ktFontBase.h"

class DXFont : public ktFontBase {
 public:
  HFONT font = nullptr;         // NULL when no face was made (the DC's system font then draws)
  HGDIOBJ oldFont = nullptr;    // what the font replaced in the DC
  HDC dc = nullptr;
  int cellSize = 0;             // a power of two, at least 2
  kt::List<int> textures;       // glyph textures made so far
  kt::List<uint16_t> scratch;   // one cell of A4R4G4B4 pixels

  DXFont() = default;
  ~DXFont() override;

  // Textures released, the font deselected and deleted, the DC deleted.
  void Release() override;
  // CreateFont (source as a face name, 12, weight 1); size is not read.
  bool Create(const void* source, int size) override;
  // A memory DC with the face (NULL: the system font) at size pixels of cell height; advances of
  // the 256 single-byte characters from the face; cells of the smallest power of two >= size.
  // False (font empty) when no DC can be made.
  bool CreateFont(const char* face, int size, int weight) override;
  int MakeGlyph(uint16_t code) override;
  void SetGDIFont(HFONT f) { font = f; }
  // Writes every pixel of a w x h cell from 32-bit DIB pixels (B, G, R, X; rows w apart) into
  // A4R4G4B4 rows pitch bytes apart: ink (any non-zero pixel) takes its blue byte's high nibble
  // as alpha over white; empty pixels 0 or the outline style's 0x9000.
  virtual void ConvertDIB(void* level, int pitch, const uint32_t* dib, int w, int h);
};
