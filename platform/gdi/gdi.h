// Our stand-in for the GDI calls the engine's rasterised font makes: a memory DC with one font
// and one 32-bit DIB section, glyph advances, and drawing one CP950 character into the DIB.
//
// Faces come from fontconfig and are rasterised by FreeType. All calls are main thread only: the
// layer holds one FT_Library, owned by the thread that first used it (asserted). Constant values
// are ours; only their names matter to the engine.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

typedef DWORD COLORREF;  // 0x00BBGGRR
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // < 0: rows top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the DIB header is 40 bytes");

struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// Stock objects.
#define BLACK_BRUSH 4
#define SYSTEM_FONT 13
// Font creation arguments (accepted and otherwise ignored).
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define PROOF_QUALITY 2
#define VARIABLE_PITCH 2
#define FW_NORMAL 400
#define FW_BOLD 700
// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2
// DIB sections.
#define BI_RGB 0
#define DIB_RGB_COLORS 0

// A memory DC: one selected font (the system font at first), one selected bitmap (a shared
// 1 x 1 one at first, so that selecting back what SelectObject returned frees a DIB section),
// the black brush, OPAQUE background mode, white background and black text, as GDI starts a DC.
// The argument is ignored (there is no screen DC). NULL only when the system font cannot open.
HDC CreateCompatibleDC(HDC compatible);
// Frees the DC; the objects selected into it become free to delete. FALSE for NULL.
BOOL DeleteDC(HDC dc);

// SYSTEM_FONT (fontconfig's "sans-serif" at 16 px cell height) or BLACK_BRUSH (0x00000000).
// Shared for the life of the program: DeleteObject on them returns FALSE. NULL for other ids or
// when the system font cannot open.
HGDIOBJ GetStockObject(int object);

// A font of a face named in CP950 bytes. height > 0: cell height (ascent + descent) in pixels;
// height < 0: em height; 0: 16 px. weight >= 600 is emboldened. The face names 新細明體, 細明體,
// PMingLiU and MingLiU mean "AR PL UMing TW"; an unknown face gets fontconfig's nearest match,
// so a font is made whenever any face opens. NULL only when no face opens or the height is
// beyond 16384 pixels either way. Other arguments are accepted and ignored.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face);

// Selects a font, a DIB section or a brush into the DC; returns the object of that kind it
// replaces (never NULL: a DC starts with one of each). NULL dc or object: NULL, nothing changes.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

// widths[i - first] := the advance in whole pixels of byte i taken as a CP950 character with the
// selected font, for first <= i <= last. Control bytes and 0x80..0xFF (lead bytes, no character
// alone) get the advance of the face's default glyph. FALSE (nothing written) for a NULL dc or
// widths, or last < first.
BOOL GetCharWidth32A(HDC dc, UINT first, UINT last, INT* widths);

// A 32-bit BI_RGB DIB of |biHeight| rows (top-down when biHeight < 0), pixels B, G, R, X, all
// zero; *bits (when given) receives them, valid until DeleteObject. NULL for any other format, a
// size of 0 or over 16384 a side, or a NULL info.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);

// DC state; each returns the previous value (0 for a NULL dc).
int SetBkMode(HDC dc, int mode);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF SetTextColor(HDC dc, COLORREF colour);

// Fills rect (clipped to the selected bitmap) with the brush's colour as B, G, R, 0. Nonzero on
// success; 0 without a bitmap or brush.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// Draws the CP950 characters of bytes[0..count) with the selected font into the selected bitmap:
// the top of each character's cell at y, its baseline at y + the font's ascent, x advancing by
// each advance. Each pixel becomes mix(background, text colour, coverage) with byte 3 (X) 0; in
// OPAQUE mode the cells are first filled with the background colour, in TRANSPARENT mode the
// pixel's own colour is the background. Clipped to the bitmap. Bytes forming no character
// (a lone lead byte, an unmapped pair) draw nothing: FALSE. FALSE also without a bitmap.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR bytes, int count);

// Frees a font, DIB section or brush. FALSE for stock objects, objects still selected into a
// DC, and NULL.
BOOL DeleteObject(HGDIOBJ object);

namespace ktgdi {

// The Unicode code point of one CP950 character (1 or 2 bytes), or 0 when the bytes form none.
// Used by the font maker as well, so the whole program converts with one code page.
unsigned Cp950CharToUnicode(const char* bytes, int count);

// Family name and file of the face the layer opens for a CP950 face name (after the aliases
// above); empty when fontconfig gives nothing. For tests and the font maker.
struct FaceMatch {
  std::string family;
  std::string file;
  int index = 0;
};
FaceMatch MatchFace(const char* cp950Face);

// One glyph of a face at a pixel size (FT_Set_Pixel_Sizes (0, size)): its embedded bitmap strike
// when it has one for the glyph, else rendered from the outline. Coverage 0..255 (1-bit strikes
// give 0 or 255), rows top-down; left and top are FreeType's bitmap_left and bitmap_top.
struct GlyphBitmap {
  int left = 0, top = 0, width = 0, rows = 0;
  bool fromStrike = false;
  std::vector<unsigned char> coverage;
};
// False when the face does not open or has no glyph for the code point. For the font maker.
bool RasterGlyph(const FaceMatch& face, int pixelSize, unsigned codePoint, GlyphBitmap* out);

}  // namespace ktgdi
