// The layout tests' font on a recording device made current for the test's lifetime: 16 x 16
// cells, advance 8 for every single byte but 'W' (20) and TAB, LF, CR (16, the font gives them the
// double-byte advance), glyphs for a-z, 'W', blank, TAB, LF, CR
// and the Big5 characters 中 (A4 A4), 文 (A4 E5), 乙 (A4 41) and 功 (A5 5C); the last record is a
// 16 x 16 double-byte one, so the double-byte advance and the line height are 16.
#pragma once

#include <string>
#include <vector>

#include "render/ktFontFile.h"
#include "render/ktRDevice.h"
#include "tests/render/FontBuilder.h"
#include "tests/render/RecordingDevice.h"

// Big5 in byte escapes: a UTF-8 literal would be read as other characters.
#define ZHONG "\xA4\xA4"
#define WEN "\xA4\xE5"
#define YI "\xA4\x41"
#define GONG "\xA5\x5C"

inline std::string TestFontBytes() {
  std::vector<FontRecord> records;
  for (char c = 'a'; c <= 'z'; ++c) records.push_back({static_cast<uint16_t>(c), 8, 16, ""});
  for (int c : {'W', ' ', '\t', '\n', '\r'}) records.push_back({static_cast<uint16_t>(c), 8, 16, ""});
  for (uint16_t c : {0xA4A4, 0xE5A4, 0x41A4, 0x5CA5}) records.push_back({c, 16, 16, ""});
  return FonBytes(records, 16, 16, [](int c) { return c == 'W' ? 20u : 8u; });
}

class TestFont {
 public:
  RecordingDevice dev;
  ktFontFile* font = new ktFontFile;  // owned by the device once added

  TestFont() : saved_(g_RDevice.device) {
    const std::string bytes = TestFontBytes();
    font->Create(bytes.data(), static_cast<int>(bytes.size()));
    dev.AddFont(font);
    g_RDevice.device = &dev;
  }
  ~TestFont() {
    dev.ClearFonts();
    g_RDevice.device = saved_;
  }
  TestFont(const TestFont&) = delete;
  TestFont& operator=(const TestFont&) = delete;

 private:
  ktRDevBase* saved_;
};
