// The font maker, run as the build runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ktPack.h"
#include "render/ktFontFile.h"
#include "tests/support/ReadAll.h"

namespace {

// Every call in one process gives the same folder. If it is already there, mkdir fails and the
// path still serves; once a test has removed it, the next call makes it again.
std::string TempDir() {
  std::string dir = std::string(KT_TEST_TMP) + "/ktfont." + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  return dir;
}

// env goes in front of the command as a shell assignment for that run, and an empty one leaves the
// environment as it is. The maker's output is discarded, so the exit status is all a caller sees;
// -1 means it did not exit normally.
int RunMaker(const std::string& env, const std::string& out) {
  std::string cmd = env + " " + KT_BIN_DIR + "/ktfont " + out + " >/dev/null 2>&1";
  int status = system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads in the machine's own byte order, at any alignment thanks to memcpy. The caller must keep
// at + 4 within the string.
uint32_t U32(const std::string& s, size_t at) {
  uint32_t v;
  memcpy(&v, s.data() + at, 4);
  return v;
}

// The maker runs twice for the whole suite, not once per test, and the tests share the two
// results, so none may change them.
class MadeFont : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string dir = TempDir();
    ASSERT_EQ(RunMaker("", dir + "/a.fon"), 0);
    ASSERT_EQ(RunMaker("", dir + "/b.fon"), 0);
    font_ = new std::string(ReadAll(dir + "/a.fon"));
    again_ = new std::string(ReadAll(dir + "/b.fon"));
    // The bytes are in memory now, and rmdir needs the folder to be empty.
    unlink((dir + "/a.fon").c_str());
    unlink((dir + "/b.fon").c_str());
    rmdir(dir.c_str());
  }
  static void TearDownTestSuite() {
    // If the set-up stopped early these are still null, and deleting null does nothing.
    delete font_;
    delete again_;
  }
  // The 144 coverage bytes of a code, or "" when the font lacks it.
  static std::string Glyph(uint16_t code) {
    uint32_t n = U32(*font_, 0);
    for (uint32_t i = 0; i < n; ++i) {
      // A 4-byte count comes first, then records of 148 bytes: two code bytes, two bytes that are
      // both 12, and 144 of coverage. Record 2 starts at 4 + 2 * 148 = 300. Code 0xE5A4 is stored
      // as A4, then E5.
      size_t at = 4 + i * 148;
      if (static_cast<uint8_t>((*font_)[at]) == (code & 0xFF) && static_cast<uint8_t>((*font_)[at + 1]) == code >> 8)
        return font_->substr(at + 4, 144);
    }
    return "";
  }
  static std::string* font_;
  static std::string* again_;
};
std::string* MadeFont::font_ = nullptr;
std::string* MadeFont::again_ = nullptr;

TEST_F(MadeFont, Layout) {
  const std::string& f = *font_;
  // 4 for the count, 5936 * 148 = 878528 for the records, 8 for two numbers and 256 * 4 = 1024 for
  // the advances.
  ASSERT_EQ(f.size(), 879564u);
  EXPECT_TRUE(f == *again_) << "two runs differ";
  uint32_t n = U32(f, 0);
  ASSERT_EQ(n, 5936u);
  int previous = 0;
  for (uint32_t i = 0; i < n; ++i) {
    size_t at = 4 + i * 148;
    int first = static_cast<uint8_t>(f[at]), second = static_cast<uint8_t>(f[at + 1]);
    ASSERT_EQ(static_cast<uint8_t>(f[at + 2]), 12) << "record " << i;
    ASSERT_EQ(static_cast<uint8_t>(f[at + 3]), 12) << "record " << i;
    int order = first << 8 | second;  // ascending by (first byte, second byte)
    // Strictly greater, so a repeated code fails as well as one out of order.
    ASSERT_GT(order, previous) << "record " << i;
    previous = order;
    if (i == 0) {
      EXPECT_EQ(first | second << 8, 1) << "the first record is code 1";
    }
    // A second byte of 0 marks a single-byte code; any other must be a Big5 trail byte.
    if (second) {
      ASSERT_TRUE((second >= 0x40 && second <= 0x7E) || (second >= 0xA1 && second <= 0xFE)) << "record " << i;
    }
  }
  size_t trailer = 4 + n * 148;
  EXPECT_EQ(U32(f, trailer), 16u);
  EXPECT_EQ(U32(f, trailer + 4), 16u);
  for (int c = 0; c < 256; ++c) ASSERT_EQ(U32(f, trailer + 8 + 4 * c), 6u) << "advance of " << c;
}

TEST_F(MadeFont, Glyphs) {
  for (int c = 1; c < 128; ++c) {
    std::string g = Glyph(static_cast<uint16_t>(c));
    ASSERT_EQ(g.size(), 144u) << "code " << c;
    int marked = 0, beyond = 0;
    for (int i = 0; i < 144; ++i)
      if (g[i]) {
        ++marked;
        // i % 12 is the column. Ink past column 5 would run beyond the advance of 6 into the next
        // character.
        beyond += i % 12 > 5;
        EXPECT_EQ(static_cast<uint8_t>(g[i]), 255) << "1-bit strike coverage, code " << c;
      }
    // Blank codes must still have a record, as the size check above demands.
    if (c <= 32 || c == 127) {
      EXPECT_EQ(marked, 0) << "code " << c << " is blank";
    } else {
      EXPECT_GT(marked, 0) << "code " << c;
      EXPECT_EQ(beyond, 0) << "code " << c << " leaves columns 0-5";
    }
  }
  // 中 and 文, coded first byte | second byte << 8; the vertical stroke of 中 fills column 5.
  std::string zhong = Glyph(0xA4A4), wen = Glyph(0xE5A4);
  ASSERT_EQ(zhong.size(), 144u);
  ASSERT_EQ(wen.size(), 144u);
  int stroke = 0;
  // Counts the rows with ink in column 5; 10 of the 12 are enough.
  for (int r = 0; r < 12; ++r) stroke += zhong[r * 12 + 5] != 0;
  EXPECT_GE(stroke, 10);
  EXPECT_NE(wen, std::string(144, '\0'));
  // With both bytes alike this code cannot show a swap; the next check, with two different bytes,
  // can.
  EXPECT_EQ(Glyph(0xA4A4 >> 8 | (0xA4A4 & 0xFF) << 8), zhong) << "A4A4 reads the same either way";
  EXPECT_EQ(Glyph(0xA4E5), "") << "E5 A4 is no Big5 character: byte order matters";
}

TEST_F(MadeFont, LoadsAsTheFileFont) {
  ktFontFile font;
  ASSERT_TRUE(font.Create(font_->data(), static_cast<int>(font_->size())));
  EXPECT_EQ(font.ready, 5936);
  EXPECT_EQ(font.dbcsAdvance, 12);
  EXPECT_EQ(font.lineHeight, 12);
  EXPECT_EQ(font.cellWidth, 16);
  EXPECT_EQ(font.cellHeight, 16);
  EXPECT_EQ(font.advances['A'], 6);
  // The file gives 6 for every code, tab included, so this 12 comes from the loader.
  EXPECT_EQ(font.advances['\t'], 12);
  EXPECT_GE(font.glyphs[0xA4A4], 0) << "中";
  EXPECT_EQ(font.glyphs[0xA4], ktFontFile::kNone) << "a lone lead byte is no glyph";
  EXPECT_GE(font.glyphs[0xE5A4], 0) << "文 is held under first byte | second byte << 8";
  EXPECT_EQ(font.glyphs[0xA4E5], ktFontFile::kNone);
}

TEST_F(MadeFont, ThePlayersPackCarriesItWithItsLicence) {
  ktPack pack;
  ASSERT_TRUE(pack.OpenFile(KT_PLAYER_PACK)) << KT_PLAYER_PACK;
  ktFile font, licence, notice;
  ASSERT_TRUE(pack.Find("font01.fon", &font));
  // Byte for byte, so a pack holding a font from a different maker run that gave other bytes fails
  // here.
  EXPECT_TRUE(std::string(reinterpret_cast<char*>(font.base), font.size) == *font_) << "the pack's font is what ktfont makes";
  ASSERT_TRUE(pack.Find("ARPHICPL.TXT", &licence));
  EXPECT_NE(std::string(reinterpret_cast<char*>(licence.base), licence.size).find("ARPHIC PUBLIC LICENSE"), std::string::npos);
  EXPECT_TRUE(pack.Find("font01-NOTICE.txt", &notice));
}

TEST(ktfont, WrongFamilyFailsAndWritesNothing) {
  std::string dir = TempDir();
  std::string conf = dir + "/fonts.conf";
  FILE* f = fopen(conf.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The one font folder named is never created, so the maker finds no fonts and has to fail.
  fprintf(f, "<?xml version=\"1.0\"?>\n<fontconfig><dir>%s/nofonts</dir><cachedir>%s/cache</cachedir></fontconfig>\n",
          dir.c_str(), dir.c_str());
  fclose(f);
  std::string out = dir + "/x.fon";
  EXPECT_EQ(RunMaker("FONTCONFIG_FILE=" + conf, out), 1);
  EXPECT_NE(access(out.c_str(), F_OK), 0) << "no font written";
  // Here the usual fonts are visible again, so the missing output folder is what makes the run
  // fail.
  EXPECT_EQ(RunMaker("", dir + "/no/such/folder/x.fon"), 1) << "an output that cannot be written";
  unlink(conf.c_str());
  EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

}  // namespace
