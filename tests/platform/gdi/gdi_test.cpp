/*
 * Checks text drawing, fonts, objects and DIBs by calling the GDI functions and reading the pixels
 * back from memory. The text tests share a small cell that pairs a DC with a 16 x 16 bitmap and
 * sums up what was drawn as a pixel count and a bounding box. They keep to GDI's ownership order:
 * select an object, hold on to the one it replaced, select that back, and only then delete. Other
 * tests look at face matching, refused calls, the previous values that setters return and the
 * decoding of two-byte characters.
 */
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

const char kStartupFace[] = "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9";  // the start-up font's Big5 name

// A DC with a 16 x 16 top-down DIB selected, black background, white text: the glyph maker's set-up.
struct Cell {
  // Member initialisers run before the constructor's body, so the DC already exists when the DIB
  // is created and selected into it.
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP dib = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  Cell() {
    BITMAPINFO info = {};
    // A height of -16 puts the top row first in memory, and at 32 bits a pixel a row is exactly 64
    // bytes with no padding. At relies on both: pixel (3, 2) is element 2 * 16 + 3 = 35.
    info.bmiHeader = {40, 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    oldBitmap = SelectObject(dc, reinterpret_cast<HGDIOBJ>(dib));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextColor(dc, RGB(255, 255, 255));
  }
  ~Cell() {
    // A bitmap cannot be deleted while a DC holds it, so the DC's first bitmap goes back in before
    // DeleteObject. The DC goes last because deselecting needs it.
    SelectObject(dc, oldBitmap);
    EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(dib))) << "the DIB is free once deselected";
    DeleteDC(dc);
  }
  void Clear() {
    RECT all = {0, 0, 16, 16};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  // There is no bounds check: x and y must both be in 0 to 15.
  uint32_t At(int x, int y) const { return static_cast<const uint32_t*>(bits)[y * 16 + x]; }
  // "count in [x0, x1) x [y0, y1)" of the pixels that are not 0.
  std::string Marked() const {
    // The box starts inside out, so the first marked pixel sets all four sides. The upper sides
    // are exclusive: a lone pixel at (5, 3) gives "1 in [5,6)x[3,4)".
    int n = 0, x0 = 16, y0 = 16, x1 = 0, y1 = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (At(x, y)) {
          ++n;
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
        }
    return n ? std::to_string(n) + " in [" + std::to_string(x0) + "," + std::to_string(x1) + ")x[" +
                   std::to_string(y0) + "," + std::to_string(y1) + ")"
             : "nothing";
  }
};

// A positive height asks for the height of the character cell, not of the glyph alone, so Ming(12)
// fits the 12 x 12 cell checked below. The caller must delete the font.
HFONT Ming(int height) {
  return CreateFontA(height, 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     PROOF_QUALITY, VARIABLE_PITCH, kStartupFace);
}

TEST(gdi, StartupFaceIsTheMingFace) {
  ktgdi::FaceMatch m = ktgdi::MatchFace(kStartupFace);
  EXPECT_EQ(m.family, "AR PL UMing TW") << m.file;
  EXPECT_EQ(ktgdi::MatchFace("PMingLiU").family, "AR PL UMing TW");
  HFONT font = Ming(12);
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(font)));
}

TEST(gdi, TextOutDrawsInsideTheCell) {
  HFONT font = Ming(12);
  ASSERT_NE(font, nullptr);
  {
    // The inner scope destroys the cell and its DC before the font is deleted at the end of the
    // test.
    Cell cell;
    HGDIOBJ oldFont = SelectObject(cell.dc, reinterpret_cast<HGDIOBJ>(font));
    EXPECT_EQ(oldFont, GetStockObject(SYSTEM_FONT)) << "a DC starts with the system font";
    cell.Clear();
    ASSERT_TRUE(TextOutA(cell.dc, 0, 0, "\xA4\xA4", 2));  // 中
    std::string marked = cell.Marked();
    EXPECT_NE(marked, "nothing");
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        uint32_t p = cell.At(x, y);
        if (p) {
          EXPECT_TRUE(x < 12 && y < 12) << "pixel (" << x << ", " << y << ") outside the 12 x 12 cell: " << marked;
        }
        EXPECT_EQ(p >> 24, 0u) << "X byte of (" << x << ", " << y << ")";
        EXPECT_TRUE((p & 0xFF) == (p >> 8 & 0xFF) && (p & 0xFF) == (p >> 16 & 0xFF)) << "white text on black is grey";
      }
    // The vertical stroke of 中 runs through the middle column from top to bottom.
    int stroke = 0;
    // Columns 5 and 6 are the middle pair of a 12-pixel cell. A row counts if either is lit, so
    // the stroke may fall on one side or spread over both, and 9 of the 12 rows are enough.
    for (int y = 0; y < 12; ++y) stroke += (cell.At(5, y) | cell.At(6, y)) != 0;
    EXPECT_GE(stroke, 9) << marked;

    // Red text lands in byte 2 (B, G, R, X).
    cell.Clear();
    SetTextColor(cell.dc, RGB(255, 0, 0));
    ASSERT_TRUE(TextOutA(cell.dc, 2, 3, "A", 1));
    uint32_t any = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) any |= cell.At(x, y);
    // A COLORREF holds red in its lowest byte, so RGB(255, 0, 0) is 0x000000FF, while the same red
    // in a 32-bit DIB pixel is 0x00FF0000. Text drawn without swapping the two would show up as
    // blue here.
    EXPECT_EQ(any & 0xFF00FFFFu, 0u) << "only the red byte is set";
    EXPECT_NE(any & 0x00FF0000u, 0u);
    int x0 = 16, y0 = 16;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (cell.At(x, y)) x0 = std::min(x0, x), y0 = std::min(y0, y);
    // The box's corner may sit a little right of and below (2, 3), because a glyph need not touch
    // the left and top edges of its cell.
    EXPECT_TRUE(x0 >= 2 && x0 <= 3 && y0 >= 3 && y0 <= 5) << "'A' at (2, 3): " << cell.Marked();

    // The refused deletion must leave the font intact, since the same handle is deleted with
    // success once it is deselected.
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(font))) << "still selected";
    SelectObject(cell.dc, oldFont);
  }
  EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(font)));
}

TEST(gdi, BytesFormingNoCharacterDrawNothing) {
  HFONT font = Ming(12);
  ASSERT_NE(font, nullptr);
  {
    Cell cell;
    HGDIOBJ oldFont = SelectObject(cell.dc, reinterpret_cast<HGDIOBJ>(font));
    // In order: a lead byte alone, a lead byte with a second byte that cannot follow it, a whole
    // character followed by a stray byte, a pair that is no character, and no bytes at all. The
    // third case shows that one bad byte refuses the whole string, valid start included.
    const struct {
      const char* bytes;
      int count;
    } cases[] = {{"\xA4", 1}, {"\xA4\x20", 2}, {"\xA4\xA4\xFF", 3}, {"\xFF\xFF", 2}, {"", 0}};
    for (const auto& c : cases) {
      EXPECT_FALSE(TextOutA(cell.dc, 0, 0, c.bytes, c.count)) << c.count << " bytes";
      EXPECT_EQ(cell.Marked(), "nothing") << c.count << " bytes";
    }
    ASSERT_TRUE(TextOutA(cell.dc, 20, 0, "A", 1)) << "a character off the bitmap is clipped, not refused";
    EXPECT_EQ(cell.Marked(), "nothing");
    SelectObject(cell.dc, oldFont);
  }
  DeleteObject(reinterpret_cast<HGDIOBJ>(font));
}

TEST(gdi, UnknownFaceStillMakesAFont) {
  HFONT font = CreateFontA(16, 0, 0, 0, 700, 0, 0, 0, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY, VARIABLE_PITCH,
                           "No Such Face At All");
  ASSERT_NE(font, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
  int widths[256];
  ASSERT_TRUE(GetCharWidth32A(dc, 0, 255, widths));
  EXPECT_GT(widths['A'], 0);
  EXPECT_FALSE(ktgdi::MatchFace("No Such Face At All").family.empty()) << "fontconfig's nearest face";
  // INT_MIN is here because negating it overflows an int, so a size check has to cope with it
  // before taking the absolute value. The other pair lies just past 2^14 in both directions.
  for (int height : {INT_MAX, INT_MIN, 16385, -16385})
    EXPECT_EQ(CreateFontA(height, 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY,
                          VARIABLE_PITCH, "No Such Face At All"),
              nullptr)
        << "height " << height << " is beyond any glyph bitmap";
  EXPECT_EQ(widths[1], widths[0x80]) << "controls and lead bytes get the default glyph's advance";
  EXPECT_EQ(widths[0xFF], widths[0x80]);
  int one = 0;
  ASSERT_TRUE(GetCharWidth32A(dc, 'W', 'W', &one));
  EXPECT_EQ(one, widths['W']);
  // A range whose first character is above its last is refused.
  EXPECT_FALSE(GetCharWidth32A(dc, 5, 4, widths));
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(font)));
}

TEST(gdi, ObjectsAndState) {
  EXPECT_FALSE(DeleteObject(GetStockObject(SYSTEM_FONT)));
  EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  EXPECT_FALSE(DeleteObject(nullptr));
  EXPECT_EQ(GetStockObject(12345), nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr) << "NULL changes nothing";
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);
  EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
  // The previous colour comes back as a COLORREF with red lowest, so RGB(1, 2, 3) reads 0x030201.
  EXPECT_EQ(SetTextColor(dc, 0), 0x030201u);
  BITMAPINFO info = {};
  // The pointer starts out non-null so that the check for null after the refusal proves the failed
  // call wrote it.
  void* bits = reinterpret_cast<void*>(1);
  info.bmiHeader = {40, 4, -4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << "24-bit refused";
  EXPECT_EQ(bits, nullptr);
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biHeight = 4;  // bottom-up: row 0 of memory is the bottom row
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(static_cast<uint32_t*>(bits)[i], 0u) << "zeroed";
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(dib));
  EXPECT_NE(old, nullptr) << "the DC's first bitmap comes back, so selecting it back frees the DIB";
  // A DC holds one object of each kind, so selecting a brush leaves the DIB selected. That is why
  // the last SelectObject with the old bitmap still returns the DIB.
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  memset(bits, 0xFF, 64);
  // The right and bottom sides are exclusive, so only pixels 1 and 2 of the top row are filled. In
  // this bottom-up 4 x 4 DIB, row y lies at memory row 3 - y, which puts them at elements 13 and
  // 14; element 1 would change if the rows were not flipped.
  RECT top = {1, 0, 3, 1};
  EXPECT_NE(FillRect(dc, &top, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
  const uint32_t* p = static_cast<uint32_t*>(bits);
  EXPECT_EQ(p[12 + 1], 0u) << "top row of a bottom-up DIB is its last memory row";
  EXPECT_EQ(p[12 + 2], 0u);
  EXPECT_EQ(p[12 + 0], 0xFFFFFFFFu);
  EXPECT_EQ(p[1], 0xFFFFFFFFu);
  EXPECT_EQ(SelectObject(dc, old), reinterpret_cast<HGDIOBJ>(dib));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(dib)));
}

TEST(gdi, Cp950Characters) {
  EXPECT_EQ(ktgdi::Cp950CharToUnicode("A", 1), 0x41u);
  EXPECT_EQ(ktgdi::Cp950CharToUnicode("\xA4\xA4", 2), 0x4E2Du);  // 中
  EXPECT_EQ(ktgdi::Cp950CharToUnicode("\xA4\xE5", 2), 0x6587u);  // 文
  EXPECT_EQ(ktgdi::Cp950CharToUnicode("\xA4", 1), 0u);
  EXPECT_EQ(ktgdi::Cp950CharToUnicode("AB", 2), 0u) << "two characters are not one";
}

}  // namespace
