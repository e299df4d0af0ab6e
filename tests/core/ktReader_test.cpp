/*
 * Checks the text reader on in-memory files and plain strings, then the number and colour parsers.
 * ReadLine returns whole lines, while NextLine skips blank and comment lines and returns the first
 * token, leaving the rest of the line to ktStrTok. The parsers report bad input through the global
 * g_ParseError, which the tests set to 0 before a case so that an earlier failure can't leak into
 * it.
 */
#include "core/ktReader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/ktStrUtil.h"

namespace {

// A reader over an in-memory file built from text, as the facade would hand it out.
struct TextFile {
  ktFile file;
  // Only the empty case frees the block here, leaving the file without memory. Otherwise the block
  // goes to the file through SetMemory and must not be freed by the test.
  explicit TextFile(const std::string& text) {
    uint8_t* block = ktFile::AllocBlock(static_cast<int64_t>(text.size()));
    memcpy(block, text.data(), text.size());
    if (text.empty()) {
      ktFile::FreeBlock(block);
    } else {
      file.SetMemory("test.txt", block, static_cast<int>(text.size()));
    }
  }
};

TEST(ktReader, ReadLineCutsLinesAndKeepsTheLastOne) {
  struct {
    const char* why;
    std::string text;
    std::vector<std::string> lines;
  } const cases[] = {
      {"CRLF loses its CR", "a\r\nb\r\n", {"a", "b"}},
      {"no final break", "a\nlast", {"a", "last"}},
      {"a final break adds no empty line", "a\n", {"a"}},
      {"empty lines are returned", "\n\nx", {"", "", "x"}},
      {"a lone CR stays", "a\rb\n", {"a\rb"}},
  };
  for (const auto& c : cases) {
    TextFile t(c.text);
    ktReader r(&t.file);
    std::vector<std::string> got;
    while (char* line = r.ReadLine()) got.push_back(line);
    EXPECT_EQ(got, c.lines) << c.why;
    // The counter ends at the number of lines returned, so "a\n" gives 1, not 2.
    EXPECT_EQ(r.line, static_cast<int>(c.lines.size())) << c.why;
  }
}

TEST(ktReader, NextLineSkipsBlanksAndComments) {
  const std::string text =
      "first one\r\n"          // 1
      "\r\n"                   // 2 blank
      " \t \n"                 // 3 blanks and tabs
      "// comment\n"           // 4
      "\\\\ also a comment\n"  // 5
      "/* block\n"             // 6
      "hidden\n"               // 7
      "/* nested opener\n"     // 8
      "*/ closes\n"            // 9
      "*/ stray closer\n"      // 10
      "x // note\n"            // 11
      "\tindented\n"           // 12
      "last";                  // 13, no break
  TextFile t(text);
  ktReader r(&t.file);
  std::vector<std::pair<std::string, int>> got;
  while (char* token = r.NextLine()) got.emplace_back(token, r.line);
  const std::vector<std::pair<std::string, int>> want = {
      {"first", 1}, {"x", 11}, {"indented", 12}, {"last", 13}};
  EXPECT_EQ(got, want);
}

TEST(ktReader, TokensContinueOnTheLine) {
  TextFile t("Size 640 480\nText hello world\n");
  ktReader r(&t.file);
  EXPECT_STREQ(r.NextLine(), "Size");
  // Passing null goes on from where NextLine stopped, so a line's tokens must be taken before the
  // next NextLine call.
  EXPECT_STREQ(ktStrTok(nullptr, " \t"), "640");
  EXPECT_STREQ(ktStrTok(nullptr, " \t"), "480");
  EXPECT_EQ(ktStrTok(nullptr, " \t"), nullptr);
  EXPECT_STREQ(r.NextLine(), "Text");
  EXPECT_STREQ(ktStrTok(nullptr, ""), "hello world") << "the rest as one token";
}

TEST(ktReader, ReadUntilAndToBool) {
  // After "a" the cursor stands at "b;;c", and after the two-character separator at "c".
  char text[] = "a,b;;c";
  ktReader r(text);
  EXPECT_STREQ(r.ReadUntil(","), "a");
  EXPECT_STREQ(r.ReadUntil(";;"), "b");
  EXPECT_EQ(r.ReadUntil(","), nullptr) << "not found";
  EXPECT_STREQ(r.cursor, "c") << "a miss leaves the cursor";
  EXPECT_EQ(r.ReadUntil(""), nullptr);

  struct {
    const char* text;
    // A number is true when it isn't zero, but of the words only "true", in either case, counts.
    bool want;
  } const bools[] = {{"TRUE", true}, {"false", false}, {"0", false}, {"2", true}, {"yes", false}};
  for (const auto& b : bools) {
    ktReader one(b.text);
    EXPECT_EQ(one.ToBool(), b.want) << b.text;
  }
  // The cast selects the text constructor, since a bare nullptr would also fit the one taking a
  // ktFile pointer.
  ktReader none(static_cast<const char*>(nullptr));
  EXPECT_FALSE(none.ToBool());
}

TEST(ktReader, EvaluatorTable) {
  // Operators apply strictly left to right, without precedence: 1+2*3 is (1+2)*3 = 9. A sign after
  // an operator counts both as part of the number and as the next operator, so 2*-3 is 2 * -3 =
  // -6, then -6 - 3 = -9. Division by zero and a missing last operand keep the left value, and
  // neither sets g_ParseError.
  struct {
    const char* text;
    int wantInt;
    double wantFloat;
  } const cases[] = {
      {"10/0", 10, 10},
      {"7/2", 3, 3.5},
      {"2*-3", -9, -9},
      {"1+2*3", 9, 9},
      {"294-210", 84, 84},
      {"5+", 5, 5},
      {"-5", -5, -5},
      {"7", 7, 7},
      {"640/2", 320, 320},
      {"1e-5", 1 - 5, 0.00001 - 5},  // exponents split at their sign
      {"2147483647+1", INT_MIN, 2147483648.0},  // 32-bit arithmetic wraps
      {"-2147483648/-1", INT_MAX, 2147483647.0},  // (INT_MIN / -1) - 1, left to right
      {"4278190335", INT_MAX, 4278190335.0},     // numbers clamp to 32 bits
  };
  for (const auto& c : cases) {
    g_ParseError = 0;
    EXPECT_EQ(EvalInt(c.text), c.wantInt) << c.text;
    EXPECT_DOUBLE_EQ(EvalFloat(c.text), c.wantFloat) << c.text;
    EXPECT_EQ(g_ParseError, 0) << c.text;
  }
  g_ParseError = 0;
  EXPECT_EQ(EvalInt(nullptr), 0);
  EXPECT_EQ(g_ParseError, 1);
  g_ParseError = 0;
  EXPECT_EQ(EvalFloat(nullptr), 0);
  EXPECT_EQ(g_ParseError, 1);
  g_ParseError = 0;
  // The last argument selects the operation: 1 subtracts, 2 multiplies and 3 divides. The results
  // wrap at 32 bits, so INT_MAX * 2 is -2 and INT_MIN - 1 is INT_MAX.
  EXPECT_EQ(ApplyOpInt(5, 3, 7), 8) << "unknown ops add";
  EXPECT_EQ(ApplyOpInt(INT_MIN, -1, 3), INT_MIN) << "the one quotient that overflows";
  EXPECT_EQ(ApplyOpInt(INT_MAX, 2, 2), -2);
  EXPECT_EQ(ApplyOpInt(INT_MIN, 1, 1), INT_MAX);
}

TEST(ktReader, ColourTable) {
  // Red sits in the lowest byte and alpha in the highest, so RGBA(1,2,3,4) packs to 0x04030201. A
  // plain number is taken as the packed value itself, and colours with the top bit set need the
  // negative form: -16776961 has the bits 0xFF0000FF, while 4278190335 is clamped.
  struct {
    const char* text;
    uint32_t want;
    int parseError;
  } const cases[] = {
      {"4278190335", 0x7FFFFFFF, 0},  // clamped, so r = g = b = 255, a = 127
      {"-16776961", 0xFF0000FF, 0},   // r 255, a 255
      {"rgb(255,0,0)", 0xFF0000FF, 0},
      {"RGBA(0,0,255,128)", 0x80FF0000, 0},
      {"RGBA(1,2,3,4)", 0x04030201, 0},
      {"RGB", 0xFF000000, 1},        // no "(": components 0, alpha stays 255
      {"RGBA(10,20)", 0x1400000A, 1},  // g and b missing; the rest goes to a
      {"RGB(300,0,0)", 0xFF00002C, 0},  // a component keeps its low 8 bits
      {nullptr, 0, 1},                  // no text at all (a script line cut short)
  };
  for (const auto& c : cases) {
    g_ParseError = 0;
    std::string text = c.text ? c.text : "(null)";
    EXPECT_EQ(ParseDeviceColor(c.text), c.want) << text;
    EXPECT_EQ(g_ParseError, c.parseError) << text;
    if (c.text) {
      EXPECT_EQ(text, c.text) << "the text is never written to";
    }
  }
  g_ParseError = 0;
  // The text may be a literal in read-only memory: it must not be written to.
  const char* literal = "RGBA(9,8,7,6)";
  EXPECT_EQ(ParseDeviceColor(literal), 0x06070809u);
  EXPECT_STREQ(literal, "RGBA(9,8,7,6)");

  // Formatting and parsing must undo each other, including colours with the top bit set, which as
  // plain positive numbers would be clamped.
  for (uint32_t c : {0u, 0x80FF0000u, 0x01020304u, 0xFFFFFFFFu}) {
    std::string text = FormatDeviceColor(c);
    EXPECT_EQ(ParseDeviceColor(text.c_str()), c) << text;
  }
  EXPECT_STREQ(FormatDeviceColor(0x80FF0000u), "RGBA(0,0,255,128)");
}

}  // namespace
