// Bitmap fonts over a recording device: the pen, the glyph table and the ".fon" reader.
#include "render/ktFontFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "render/DXFont.h"
#include "render/ktRDevice.h"
#include "tests/render/FontBuilder.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/MemoryFiles.h"

namespace {

// 'A' with coverage 255, 0x80, 0 in its first row; 'B'; 中 (A4 A4) last, so metrics are 12.
std::string ThreeGlyphs() {
  // One coverage byte per pixel, 12 x 12 = 144 bytes, row by row from the top. Bytes 0 to 2 are
  // therefore the first three pixels of the top row.
  std::string a(144, '\0');
  a[0] = '\xFF';
  a[1] = '\x80';
  return Fon({{'A', 12, 12, a}, {'B', 12, 12, ""}, {0xA4A4, 12, 12, ""}});
}

// Loads the three-glyph font through the in-memory file table and adds it as font 0 of a recording
// device. No glyph texture exists yet at that point, so handles in the tests start at 1 and follow
// the order in which glyphs are first asked for.
class FileFont : public ::testing::Test {
 protected:
  void SetUp() override {
    g_RDevice.device = &dev;
    files.files["font01.fon"] = ThreeGlyphs();
    ASSERT_TRUE(font->Load("font01.fon", nullptr));
    EXPECT_EQ(dev.AddFont(font), 0);
  }
  void TearDown() override {
    dev.ClearFonts();  // while the device can still take the textures back
    g_RDevice.device = nullptr;
  }
  // The DrawRect positions (x y) of a text drawn at (10, 20), with the glyph texture of each.
  std::string Pen(const char* text) {
    // Calls left from an earlier text would otherwise be parsed as part of this one.
    dev.calls.clear();
    dev.DrawText(0, 10, 20, text);
    std::string s;
    std::string texture;
    for (const std::string& c : dev.calls) {
      float r[4];
      int t, stage;
      // The handle carries over from one recorded call to the next, so a rectangle is labelled
      // with the latest texture set before it. A code without a glyph still gets its rectangle,
      // with texture 0 bound, and reads as "#0".
      if (sscanf(c.c_str(), "SetTexture %d %d", &t, &stage) == 2) texture = std::to_string(t);
      if (sscanf(c.c_str(), "DrawRect %f %f %f %f", &r[0], &r[1], &r[2], &r[3]) == 4) {
        // The whole 16 x 16 cell is drawn even though 'A' advances the pen by 6, so neighbouring
        // rectangles overlap: in "AB" the first covers x 10 to 26 and the second starts at 16.
        EXPECT_EQ(r[2] - r[0], 16) << c;
        EXPECT_EQ(r[3] - r[1], 16) << c;
        s += (s.empty() ? "" : " ") + std::to_string(static_cast<int>(r[0])) + "," + std::to_string(static_cast<int>(r[1])) +
             "#" + texture;
      }
    }
    return s;
  }
  RecordingDevice dev;
  MemoryFiles files;
  ktFontFile* font = new ktFontFile;  // owned by the device once added
};

// The rows share one font, so their order matters: the first makes 'A' and 'B' as textures 1 and
// 2, the third makes the Big5 glyph as 3, and later rows reuse those handles.
TEST_F(FileFont, PenTable) {
  EXPECT_EQ(font->ready, 3);
  EXPECT_EQ(font->dbcsAdvance, 12);
  EXPECT_EQ(font->lineHeight, 12);
  // The Big5 row splits its literal in two because 'A' is also a hex digit and would otherwise be
  // swallowed by the \xA4 escape before it.
  struct {
    const char* text;
    const char* want;
  } const cases[] = {
      {"A\r\nB", "10,20#1 10,32#2"},         // CR back to x, LF down 12
      {"AB", "10,20#1 16,20#2"},             // single-byte advance 6
      {"\xA4\xA4" "A", "10,20#3 22,20#1"},   // Big5 advances 12
      {"\tA", "10,20#0 22,20#1"},            // TAB drawn as glyph 9 (not in the file), advance 12
      {"A\nB", "10,20#1 16,32#2"},           // a lone LF keeps x
      {"A\xA4", "10,20#1 16,20#0"},          // a lead byte at the end: a single-byte code
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Pen(c.text), c.want) << "text \"" << c.text << "\"";
  EXPECT_EQ(dev.textures.size(), 3u) << "each glyph made once";
}

TEST_F(FileFont, GlyphsAndConversion) {
  int w = 0, h = 0;
  EXPECT_EQ(font->GetGlyph('A', &w, &h), 1);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(dev.Calls("CreateTexture"), (std::vector<std::string>{"CreateTexture 16 16 2 8 1A 1"}))
      << "A4R4G4B4 cell with its pixels";
  const std::vector<uint8_t>& px = dev.textures[1].pixels;
  ASSERT_EQ(px.size(), 16u * 16 * 2);
  // Texels are 16 bits, low byte first. The top four bits of the coverage become the alpha nibble
  // over white, so 0x80 gives 0x8FFF, stored as FF 8F. Zero coverage clears the whole texel
  // instead of leaving 0x0FFF.
  auto texel = [&](int x, int y) { return px[(y * 16 + x) * 2] | px[(y * 16 + x) * 2 + 1] << 8; };
  EXPECT_EQ(texel(0, 0), 0xFFFF) << "coverage 255";
  EXPECT_EQ(texel(1, 0), 0x8FFF) << "coverage 0x80";
  EXPECT_EQ(texel(2, 0), 0) << "coverage 0";
  EXPECT_EQ(texel(12, 0), 0) << "outside the 12 x 12 glyph";
  EXPECT_EQ(font->GetGlyph(0xA4A4, &w, &h), 2);
  EXPECT_EQ(w, 12);

  // An absent code makes nothing and leaves the first glyph alone.
  ktFontFile* other = new ktFontFile;
  // The byte strings die at the end of this statement, yet the bitmap of 'A' is still found
  // afterwards, so Create must keep its own copy of what it needs.
  ASSERT_TRUE(other->Create(ThreeGlyphs().data(), static_cast<int>(ThreeGlyphs().size())));
  dev.AddFont(other);
  EXPECT_EQ(other->GetGlyph('Z', &w, &h), 0) << "Z is not in the file";
  // Handles are counted by the device, not by the font: the first font holds 1 and 2, and the
  // failed request for 'Z' used none up.
  EXPECT_EQ(other->GetGlyph('A', &w, &h), 3) << "A keeps its own bitmap";
  EXPECT_EQ(dev.textures[3].pixels[0], 0xFF);

  dev.calls.clear();
  dev.ClearFonts();
  // Two textures belong to the fixture's font and one to the second font.
  EXPECT_EQ(dev.Calls("ReleaseTexture").size(), 3u) << "fonts release their glyph textures";
  dev.calls.clear();
  dev.DrawText(0, 1, 2, "AB");
  EXPECT_TRUE(dev.calls.empty()) << "no fonts: nothing drawn";
}

TEST_F(FileFont, Big5RecordCodedFirstByteLow) {
  // 文 is A4 E5 in the text: its record code is 0xE5A4.
  std::string bitmap(144, '\0');
  // Byte 13 is row 1, column 1 of a bitmap 12 wide (1 x 12 + 1). Coverage 0x40 becomes alpha 4
  // over white, 0x4FFF, whose high byte is the 0x4F checked below.
  bitmap[13] = '\x40';
  ktFontFile* wen = new ktFontFile;
  std::string fon = Fon({{0xE5A4, 12, 12, bitmap}});
  ASSERT_TRUE(wen->Create(fon.data(), static_cast<int>(fon.size())));
  int index = dev.AddFont(wen);
  dev.calls.clear();
  dev.DrawText(index, 0, 0, "\xA4\xE5");
  ASSERT_EQ(dev.Calls("CreateTexture").size(), 1u) << "the record was found";
  // Handles grow as textures are made, so the last key is the glyph just drawn.
  int handle = dev.textures.rbegin()->first;
  const auto& px = dev.textures[handle].pixels;
  EXPECT_EQ(px[(1 * 16 + 1) * 2 + 1], 0x4F) << "(1, 1) of the bitmap at (1, 1) of the cell";
}

// The four bytes of the text file hold three codes, the last one of two bytes. Glyphs are made in
// text order, so 'B' has handle 2 when it is drawn later.
TEST_F(FileFont, PreloadMakesTheGlyphsOfAText) {
  files.files["texts.txt"] = "AB\xA4\xA4";
  dev.calls.clear();
  font->Preload("texts.txt");
  EXPECT_EQ(dev.Calls("CreateTexture").size(), 3u);
  EXPECT_TRUE(font->IsMade(0xA4A4));
  EXPECT_EQ(Pen("B"), "10,20#2") << "drawn from the preloaded glyph";
}

TEST(FontFile, MalformedFilesDoNotLoad) {
  std::string good = ThreeGlyphs();
  // The cut leaves the 4-byte count, the 4-byte record header (code, width, height) and 100 of the
  // 144 bitmap bytes.
  std::string shortRecord = Fon({{'A', 12, 12, ""}}).substr(0, 4 + 4 + 100);
  std::string noTrailer = Fon({{'A', 12, 12, ""}});
  noTrailer.resize(noTrailer.size() - 1);
  std::string hugeCount = good;
  // The count is stored low byte first, so this changes 3 into 0x7F000003. A reader that sized a
  // table from it before checking the records would ask for gigabytes.
  hugeCount[3] = '\x7F';
  struct {
    const char* why;
    std::string bytes;
  } const cases[] = {
      {"a record cut short", shortRecord},
      {"the trailer cut short", noTrailer},
      {"n = 0", Fon({})},
      {"n larger than the records", hugeCount},
      {"a glyph wider than the cell", Fon({{'A', 17, 12, ""}})},
      {"a glyph higher than the cell", Fon({{'A', 12, 17, ""}})},
      {"glyphs wider than an 11-wide cell", Fon({{'A', 12, 12, ""}, {'B', 12, 12, ""}}, 11, 16)},
      {"a 0-wide glyph", Fon({{'A', 0, 12, ""}})},
      {"cells over 256", Fon({{'A', 12, 12, ""}}, 257, 16)},
      {"cells of 0", Fon({{'A', 12, 12, ""}}, 0, 0)},
      {"three bytes", "\x01\x00\x00"},
  };
  MemoryFiles files;
  for (const auto& c : cases) {
    files.files["bad.fon"] = c.bytes;
    // A new font for each row, so ready cannot carry over from the row before. It is not added to
    // a device and stays owned by this scope.
    ktFontFile font;
    EXPECT_FALSE(font.Load("bad.fon", nullptr)) << c.why;
    EXPECT_EQ(font.ready, 0) << c.why;
  }
  ktFontFile font;
  EXPECT_FALSE(font.Load("missing.fon", nullptr));
}

TEST(FontFile, MixedSizesConvertEachWithItsOwn) {
  RecordingDevice dev;
  ktFontFile* font = new ktFontFile;
  // The length 6 is given because the bitmap contains zero bytes. 'W' comes last and sets the
  // font's metrics to 12, so a converter using those instead of the record's own 2 x 3 would
  // scramble the rows.
  std::string fon = Fon({{'i', 2, 3, std::string("\xFF\x00\x00\xFF\xFF\xFF", 6)}, {'W', 12, 12, ""}});
  ASSERT_TRUE(font->Create(fon.data(), static_cast<int>(fon.size())));
  dev.AddFont(font);
  int w, h;
  int handle = font->GetGlyph('i', &w, &h);
  ASSERT_GT(handle, 0);
  const auto& px = dev.textures[handle].pixels;
  auto texel = [&](int x, int y) { return px[(y * 16 + x) * 2] | px[(y * 16 + x) * 2 + 1] << 8; };
  std::string rows;
  // One row and one column more than the glyph are read, to show that nothing spills past its
  // edges.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 3; ++x) rows += texel(x, y) ? '#' : '.';
    rows += '/';
  }
  EXPECT_EQ(rows, "#../.#./##./.../") << "the 2 x 3 bitmap read as 2 x 3";
  dev.ClearFonts();
}

// Ink is 0xFFFF and outline 0x9000. With kOutlineUpLeft an empty texel is outlined if the texel
// above, to the left or diagonally up-left is ink, so the outline falls below and right of the
// dot. kOutlineDownRight mirrors that, and kOutlineAround gives both sides. With the first two
// flags combined, kOutlineUpLeft wins.
TEST(FontFile, OutlineStyle) {
  RecordingDevice dev;
  ktFontFile* font = new ktFontFile;
  std::string one(9, '\0');
  one[4] = '\xFF';  // the centre of a 3 x 3 bitmap
  std::string fon = Fon({{'o', 3, 3, one}});
  ASSERT_TRUE(font->Create(fon.data(), static_cast<int>(fon.size())));
  dev.AddFont(font);
  struct {
    int style;
    const char* want;  // the 3 x 3 cell: # ink, o outline, . empty
  } const cases[] = {{0, ".../.#./.../"},
                     {ktFontBase::kOutlineUpLeft, ".../.#o/.oo/"},
                     {ktFontBase::kOutlineDownRight, "oo./o#./.../"},
                     {ktFontBase::kOutlineAround, "oo./o#o/.oo/"},
                     {ktFontBase::kOutlineUpLeft | ktFontBase::kOutlineDownRight, ".../.#o/.oo/"}};
  for (const auto& c : cases) {
    font->style = c.style;
    // The filler is neither ink, outline nor empty, so a texel that ConvertGlyph fails to write
    // shows as '?'. Empty texels must be written too.
    std::vector<uint16_t> cell(16 * 16, 0xABCD);
    // ConvertGlyph is called directly because GetGlyph makes a glyph once and would not pick up a
    // later change of style.
    font->ConvertGlyph(cell.data(), reinterpret_cast<const uint8_t*>(one.data()), 3, 3);
    std::string s;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 3; ++x) {
        uint16_t v = cell[y * 16 + x];
        s += v == 0xFFFF ? '#' : v == 0x9000 ? 'o' : v == 0 ? '.' : '?';
      }
      s += '/';
    }
    EXPECT_EQ(s, c.want) << "style " << c.style;
  }
  dev.ClearFonts();
}

// The cell is the smallest power of two that holds the size, so 16 stays 16 and 17 becomes 32. The
// ends are special: size 1 gets a cell of 2, and INT_MAX stops at 1 << 30, the largest power of
// two an int can hold.
TEST(DXFont, CellsAndMetrics) {
  struct {
    int size, cell;
  } const cases[] = {{12, 16}, {16, 16}, {17, 32}, {1, 2}, {INT_MAX, 1 << 30}};
  for (const auto& c : cases) {
    DXFont font;
    ASSERT_TRUE(font.CreateFont("\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9", c.size, 0));
    EXPECT_EQ(font.cellSize, c.cell) << c.size;
    EXPECT_EQ(font.cellWidth, c.cell) << c.size;
    EXPECT_EQ(font.dbcsAdvance, c.size);
    EXPECT_EQ(font.lineHeight, c.size);
    // A face counts one entry for each 16-bit code, whereas a file font counts its records.
    EXPECT_EQ(font.ready, 65536);
  }
}

TEST(DXFont, GlyphsFromTheFace) {
  RecordingDevice dev;
  DXFont* font = new DXFont;
  ASSERT_TRUE(font->CreateFont("\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9", 12, 0));
  ASSERT_NE(font->font, nullptr) << "the start-up face opens";
  EXPECT_GT(font->advances['A'], 0);
  dev.AddFont(font);
  int w = 0, h = 0;
  int handle = font->GetGlyph(0xA4A4, &w, &h);  // 中
  ASSERT_GT(handle, 0);
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(dev.Calls("CreateTexture"), (std::vector<std::string>{"CreateTexture 16 16 2 8 1A 1"}));
  const auto& px = dev.textures[handle].pixels;
  int ink = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      int v = px[(y * 16 + x) * 2] | px[(y * 16 + x) * 2 + 1] << 8;
      if (!v) continue;
      ++ink;
      EXPECT_EQ(v & 0x0FFF, 0x0FFF) << "white ink at (" << x << ", " << y << ")";
      EXPECT_TRUE(x < 12 && y < 12) << "ink at (" << x << ", " << y << ") outside the 12-pixel cell";
    }
  // Guards against a blank cell, which would pass the colour and position checks above without a
  // single texel being tested.
  EXPECT_GT(ink, 12);
  EXPECT_EQ(font->GetGlyph(0xA4A4, &w, &h), handle) << "made once";
  // Unlike a code absent from a file font, a lone lead byte does get a texture, just an empty one.
  // That is why two textures are released at the end.
  int lone = font->GetGlyph(0xA4, &w, &h);
  ASSERT_GT(lone, 0);
  for (uint8_t b : dev.textures[lone].pixels) ASSERT_EQ(b, 0) << "a lone lead byte draws nothing into its cell";
  dev.calls.clear();
  dev.ClearFonts();
  EXPECT_EQ(dev.Calls("ReleaseTexture").size(), 2u);
}

}  // namespace
