// ktFontBase: a font as the render device sees it. The device owns the fonts of its list
// (ktRDevBase::AddFont) and draws text through them; the glyph tables and the file and GDI
// fonts build on this.
#pragma once

class ktRDevBase;

class ktFontBase {
 public:
  ktRDevBase* device = nullptr;  // the device the glyphs are drawn through; set by AddFont

  ktFontBase() = default;
  ktFontBase(const ktFontBase&) = delete;
  ktFontBase& operator=(const ktFontBase&) = delete;
  virtual ~ktFontBase() = default;

  // Draws length bytes of text (Big5) with the pen starting at (x, y).
  virtual void DrawText(int x, int y, const char* text, int length) = 0;
};
