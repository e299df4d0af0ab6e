// Text layout over the test font: glyph positions, wrapping, Big5 characters, clipping, hit
// tests, icons, colours and in-place editing.
#include "ui/ktText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/TestFont.h"

namespace {

// Lays strings out with the test font and compares the resulting nodes with positions worked out
// by hand: 8 per ordinary letter, 16 per double-byte character and 16 per line. ktText keeps one
// node per character, while its text, character map and edit calls count bytes, so the two indexes
// part after the first double-byte character. The fixture's Set lays a string out in its shared
// ktText, and small helpers turn node colours and visible nodes into strings that one comparison
// can check. Repeated Set calls in a test act on the same object, so colours and icons carry over
// from one to the next.
const uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// Expected place of one node; node counts characters, not bytes.
struct Pos {
  int node;
  float x, y;
};

// One layout case. The nodes total includes blanks, TAB, CR and LF, and at lists just the nodes
// worth checking.
struct LayoutRow {
  const char* name;
  const char* text;
  float boxW;  // 0: single line with no box
  bool wrap;
  float tab, charSpace, lineSpace;
  int nodes, lines;
  std::vector<Pos> at;
};

class Text : public ::testing::Test {
 protected:
  TestFont font;
  ktText t;

  // A zero width makes the whole box zero, which stands for no box. The default height of 160
  // holds ten lines, so tests about wrapping aren't clipped.
  void Set(const char* s, float boxW, bool wrap, float boxH = 160) {
    const float box[4] = {0, 0, boxW, boxW ? boxH : 0};
    t.SetText(s, 0, box, wrap);
  }
  uint32_t Color(int node) const { return t.nodes[node].colors[0]; }
  // One letter per node, taken from the first of its corner colours; a colour outside the three
  // named ones shows as a question mark.
  std::string Colors() const {
    std::string s;
    for (int i = 0; i < t.nodes.count; ++i)
      s += t.nodes[i].colors[0] == kRed ? 'r' : t.nodes[i].colors[0] == kBlue ? 'b' : t.nodes[i].colors[0] == kWhite ? 'w' : '?';
    return s;
  }
  // Takes the single byte at each visible node's charIndex, so an icon shows as the first letter
  // of its key and a double-byte character would show as its lead byte alone.
  std::string Visible() const {
    std::string s;
    for (int i = 0; i < t.visible.count; ++i) s += t.text.text[t.visible[i]->charIndex];
    return s;
  }
};

TEST_F(Text, LayoutTable) {
  const std::vector<LayoutRow> rows = {
      {"tab stop after a letter", "a\tb", 0, false, 24, 0, 0, 3, 1, {{0, 0, 0}, {1, 8, 0}, {2, 24, 0}}},
      {"second word moves whole", "abc def", 48, true, 0, 0, 0, 7, 2, {{3, 24, 0}, {4, 0, 16}, {6, 16, 16}}},
      {"first word breaks where it overflows", "abcdefgh", 48, true, 0, 0, 0, 8, 2, {{5, 40, 0}, {6, 0, 16}}},
      {"word longer than the box", "ab cdefghij", 48, true, 0, 0, 0, 11, 3, {{3, 0, 16}, {8, 40, 16}, {9, 0, 32}}},
      {"CR LF returns to the left", "ab\r\ncd", 48, true, 0, 0, 0, 6, 2, {{4, 0, 16}, {5, 8, 16}}},
      {"LF alone keeps x", "ab\ncd", 48, true, 0, 0, 0, 5, 2, {{2, 16, 0}, {3, 16, 16}}},
      {"LF is ordinary on one line (16 wide)", "ab\ncd", 0, false, 0, 0, 0, 5, 1, {{3, 32, 0}}},
      {"too wide at a line start stays", "W", 16, true, 0, 0, 0, 1, 1, {{0, 0, 0}}},
      {"double-byte breaks anywhere", ZHONG WEN ZHONG, 32, true, 0, 0, 0, 3, 2, {{1, 16, 0}, {2, 0, 16}}},
      {"double-byte is never split", "a" ZHONG "b", 16, true, 0, 0, 0, 3, 3, {{1, 0, 16}, {2, 0, 32}}},
      {"lead byte takes a line feed", "a\xA4\nb", 48, true, 0, 0, 0, 3, 1, {{1, 8, 0}, {2, 24, 0}}},
      {"Big5 with trail bytes 'A' and '\\'", "ab " YI GONG "x", 48, true, 0, 0, 0, 6, 2, {{3, 24, 0}, {4, 0, 16}, {5, 16, 16}}},
      {"character and line spacing", "ab cd", 30, true, 0, 2, 4, 5, 2, {{0, 0, 4}, {1, 10, 4}, {3, 0, 24}, {4, 10, 24}}},
      {"spacing on one line", "ab", 0, false, 0, 3, 9, 2, 1, {{1, 11, 0}}},
      {"wrap needs a box a line high", "abcdefgh", 48, true, 0, 0, 0, 8, 1, {{7, 56, 0}}},
  };
  for (const LayoutRow& r : rows) {
    SCOPED_TRACE(r.name);
    ktText x;
    x.tabWidth = r.tab;
    x.charSpacing = r.charSpace;
    x.lineSpacing = r.lineSpace;
    const float tall[4] = {0, 0, r.boxW, r.boxW ? 160.0f : 0.0f};
    const float flat[4] = {0, 0, r.boxW, 15};  // shorter than a line: one line
    // The flat box is chosen by the row's name, so renaming that row means changing this string
    // too. Its height of 15 is one short of a line, which turns wrapping off.
    x.SetText(r.text, 0, std::string(r.name) == "wrap needs a box a line high" ? flat : tall, r.wrap);
    // Must be an ASSERT: the checks below index nodes by the row's numbers, and a short layout
    // would send them past the end.
    ASSERT_EQ(x.nodes.count, r.nodes);
    EXPECT_EQ(x.GetLineCount(), r.lines);
    for (const Pos& p : r.at) {
      EXPECT_EQ(x.nodes[p.node].x, p.x) << "node " << p.node;
      EXPECT_EQ(x.nodes[p.node].y, p.y) << "node " << p.node;
    }
  }
}

TEST_F(Text, CodesAndCharacterMap) {
  Set("ab\xA4", 0, false);
  ASSERT_EQ(t.nodes.count, 3);
  // A lead byte with nothing after it counts as a character of one byte.
  EXPECT_EQ(t.GetLastCharBytes(), 1);
  EXPECT_EQ(t.GetLastCode(), 0xA4);
  Set("a" ZHONG "b", 0, false);
  EXPECT_EQ(t.nodes[1].code, 0xA4A4);
  // The bytes are a at 0, the double-byte character at 1 and 2, and b at 3. Either half reports
  // the full size of 2, and index 4 is the end of the text.
  EXPECT_EQ(t.GetCharBytes(1), 2);
  EXPECT_EQ(t.GetCharBytes(2), 2);
  EXPECT_TRUE(t.IsTrailByte(2));
  EXPECT_FALSE(t.IsTrailByte(1));
  EXPECT_FALSE(t.IsTrailByte(3));
  EXPECT_EQ(t.GetCharBytes(4), 0) << "outside the text";
  EXPECT_EQ(t.nodes[1].w, 16);
  EXPECT_EQ(t.nodes[2].x, 24);
  int count = -1;
  EXPECT_EQ(t.ToCodes("", &count), nullptr);
  EXPECT_EQ(count, 0);
  const uint16_t* codes = t.ToCodes("x" YI, &count);
  ASSERT_EQ(count, 2);
  // The lead byte A4 is the low half of the code and the trail byte 41 the high half. The
  // character used above has two equal bytes and could not show this order.
  EXPECT_EQ(codes[1], 0x41A4);
  EXPECT_EQ(codes[2], 0) << "terminated after the last code";
}

TEST_F(Text, EmptyTextAndNoFont) {
  Set("", 48, true);
  EXPECT_EQ(t.nodes.count, 0);
  EXPECT_EQ(t.GetLineCount(), 0);
  // Starting from -1 shows that the zeros are written and not just left over.
  float w = -1, h = -1;
  t.GetTextSize(&w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(t.GetLastCharBytes(), 0);
  EXPECT_EQ(t.CharAtPoint(0, 0), -1);

  ktText other;
  // Without a font each character still gets a node, but with no width and nothing visible; tab
  // width and line height fall back to 32 and 16.
  other.SetText("abc", 7, nullptr, false);  // no such font
  EXPECT_EQ(other.nodes.count, 3);
  EXPECT_EQ(other.nodes[1].w, 0);
  EXPECT_EQ(other.tabWidth, 32);
  EXPECT_EQ(other.GetLineHeight(), 16);
  EXPECT_EQ(other.visible.count, 0);
}

TEST_F(Text, OverlongTextIsClippedPerCharacter) {
  Set("abcdefgh", 48, false, 16);
  EXPECT_EQ(Visible(), "abcdef") << "g and h would reach past the box";
  std::string longText(1000, 'a');
  Set(longText.c_str(), 48, true, 40);
  // Six letters fit in 48, so 1000 letters need 166 full lines and one of four.
  EXPECT_EQ(t.GetLineCount(), 167);
  // The third line would end at 48, past the box height of 40, leaving 2 x 6 letters.
  EXPECT_EQ(t.visible.count, 12) << "two whole lines fit in 40";
  float w, h;
  t.GetTextSize(&w, &h);
  EXPECT_EQ(w, 48);
  // The size measures the whole text, including the lines that are clipped away.
  EXPECT_EQ(h, 167 * 16);
}

TEST_F(Text, ClipAndHits) {
  // "abcdefg" centred in a 40-wide inner rect: origin 8 left of it.
  const float box[4] = {-8, 0, 48, 16};
  // Seven letters of 8 fill the 56 from -8 to 48. The clip rect set next keeps 0 to 40, which
  // drops a on the left and g on the right.
  t.SetText("abcdefg", 0, box, false);
  const float inner[4] = {0, 0, 40, 16};
  t.SetClipRect(inner);
  EXPECT_EQ(Visible(), "bcdef");
  EXPECT_EQ(t.CharAtPoint(-4, 8), -1) << "a is clipped away";
  // Hit boxes include both edges, so x 8 belongs to b (0 to 8) and to c (8 to 16), and the lower
  // index wins.
  EXPECT_EQ(t.CharAtPoint(8, 8), 1) << "shared edge of b and c: the first node";
  EXPECT_EQ(t.CharAtPoint(8, 17), -1);
  float r[4];
  ASSERT_TRUE(t.GetCharRect(1, r));
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[2], 8);
  // Seven nodes end at index 6.
  EXPECT_FALSE(t.GetCharRect(7, r));

  // Lines below the clip rect end the walk.
  Set("abc def ghi", 32, true, 32);
  EXPECT_EQ(t.GetLineCount(), 3);
  EXPECT_EQ(Visible(), "abc def ") << "the third line lies below the box";

  // Draw rects are cell-sized at the node's top-left; hits use the advance box.
  Set("ab", 48, false, 16);
  t.SetPos(10, 20);
  // Node b lies 8 right of the new origin 10. Its cell is drawn 16 wide, from 18 to 34, but its
  // hit box is the advance of 8 and ends at 26.
  EXPECT_EQ(t.nodes[1].draw[0], 18);
  EXPECT_EQ(t.nodes[1].draw[2], 34);
  EXPECT_EQ(t.nodes[1].screen[2], 26);
}

TEST_F(Text, WordAtPoint) {
  // Start and length are in bytes: the third row covers three characters and expects 4.
  struct Row {
    const char* text;
    float x;
    int start, length;
  } rows[] = {
      {"abc def", 20, 0, 3},         // on c
      {"abc def", 28, 3, 4},         // on the blank: the blank and the next word
      {ZHONG "ab c", 4, 0, 4},       // on 中: it and the letters after it
      {"ab" YI "cd", 12, 0, 2},      // on b: 乙's trail 'A' is no letter
      {"xy" GONG, 4, 0, 2},          // on x: 功's trail '\\' is no letter either
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Set(r.text, 64, false, 16);
    int start = -1;
    EXPECT_EQ(t.WordAtPoint(r.x, 8, &start), r.length);
    EXPECT_EQ(start, r.start);
  }
  int start = -7;
  EXPECT_EQ(t.WordAtPoint(100, 8, &start), 0);
  EXPECT_EQ(start, -7) << "nothing there: start untouched";
}

TEST_F(Text, ColoursSurviveSetTextAndSkipIcons) {
  Set("abc", 64, false, 16);
  t.SetColor(kRed);
  Set("abcd", 64, false, 16);
  // Colours are kept by position, and the node added at the end starts white.
  EXPECT_EQ(Colors(), "rrrw");
  t.AddIcon("b", 9, 20, 12);
  t.SetColor(kBlue);
  EXPECT_EQ(Colors(), "bwbb") << "the icon keeps its own colours";
  t.SetRangeColor(kRed, 0, 0);
  EXPECT_EQ(Colors(), "rwrr") << "count 0 is the whole text";
  // Positions -2, -1 and 0 are asked for, and just the last of them exists.
  t.SetRangeColor(kBlue, -2, 3);
  EXPECT_EQ(Colors(), "bwrr") << "a range before the text is clipped";
  t.SetRangeColor(kBlue, 3, 100);
  // Count 0 means the whole text elsewhere, yet with a start past the end it changes nothing.
  t.SetRangeColor(kRed, 9, 0);
  t.SetRangeColor(kRed, 4, 1);
  EXPECT_EQ(Colors(), "bwrb") << "ranges past the end are clipped or do nothing";
}

TEST_F(Text, SubstringColours) {
  Set("ab" YI "A ab", 64, false, 16);
  t.SetColorOf(kRed, "A");
  // The double-byte character is one node, so the seven letters here stand for eight bytes.
  EXPECT_EQ(Colors(), "wwwrwww") << "the A inside 乙 is a trail byte";
  t.SetColorOf(kBlue, "ab");
  EXPECT_EQ(Colors(), "bbwrwbb");
  t.SetColorOf(kRed, "");
  t.SetColorOf(kRed, nullptr);
  EXPECT_EQ(Colors(), "bbwrwbb") << "an empty substring matches nothing";
  Set(ZHONG ZHONG, 64, false, 16);
  t.SetColor(kWhite);
  t.SetColorOf(kRed, "\xA4");
  EXPECT_EQ(Colors(), "ww") << "half a character matches nothing";
}

TEST_F(Text, Icons) {
  Set("xabcx", 96, false, 16);
  // The icon replaces abc without removing nodes: the first takes the icon's width and all 3
  // bytes, and the others stay at width 0. The last x therefore lands at 8 + 20 = 28.
  ktText::defTextIcon* icon = t.AddIcon("abc", 9, 20, 12);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(t.nodes[1].glyph, 9u);
  EXPECT_EQ(t.nodes[1].w, 20);
  EXPECT_EQ(t.nodes[1].cellH, 12);
  EXPECT_EQ(t.nodes[1].bytes, 3);
  EXPECT_EQ(t.nodes[2].w, 0);
  EXPECT_EQ(t.nodes[3].w, 0);
  EXPECT_EQ(t.nodes[4].x, 28) << "the key's other characters take no space";
  EXPECT_TRUE(t.IsTrailByte(3));
  EXPECT_EQ(t.GetCharBytes(2), 3);
  EXPECT_EQ(Visible(), "xax");

  // The icons stay across texts and go with an empty one.
  Set("abcabc", 96, false, 16);
  // Both places where the key occurs become icons; node 3 starts the second.
  EXPECT_EQ(t.nodes[3].glyph, 9u);
  Set("", 96, false, 16);
  // Emptying the text drops the icon list, so the same letters set again come out as plain glyphs.
  EXPECT_EQ(t.icons.count, 0);
  Set("abc", 96, false, 16);
  EXPECT_NE(t.nodes[0].glyph, 9u);

  // A double-byte key: its byte length for the node and the map.
  Set("b" ZHONG "ac", 96, false, 16);
  // The key is two characters but 3 bytes. Bytes 2 and 3 both become trail bytes of node 1, and c
  // follows at 28.
  t.AddIcon(ZHONG "a", 9, 20, 12);
  EXPECT_EQ(t.nodes[1].bytes, 3);
  EXPECT_TRUE(t.IsTrailByte(2));
  EXPECT_TRUE(t.IsTrailByte(3));
  EXPECT_FALSE(t.IsTrailByte(4));
  EXPECT_EQ(t.nodes[2].w, 0);
  EXPECT_EQ(t.nodes[3].x, 28);
  int start = -1;
  t.SetPos(0, 0);
  EXPECT_EQ(t.CharAtPoint(10, 8), 1);
  // The c after the icon is a letter, but the walk returns the icon's 3 bytes without it.
  EXPECT_EQ(t.WordAtPoint(10, 8, &start), 3) << "a word walk stops at the icon's end";

  // Neither a trail byte nor an empty key is a match.
  t.ClearIcons();
  EXPECT_EQ(t.nodes[1].bytes, 2);
  Set("a" YI "b", 96, false, 16);
  // The only A in the text is the second half of a double-byte character.
  t.AddIcon("A", 9, 20, 12);
  t.AddIcon("", 9, 20, 12);
  t.AddIcon(nullptr, 9, 20, 12);
  for (int i = 0; i < t.nodes.count; ++i) EXPECT_NE(t.nodes[i].glyph, 9u) << i;
  EXPECT_EQ(t.nodes[2].x, 24);
}

TEST_F(Text, DrawCalls) {
  Set("ab", 64, false, 16);
  const float uv[4] = {0.25f, 0, 0.5f, 1};
  t.AddIconUV("b", 9, 10, 16, uv);
  t.SetColor(kRed);
  // Drops whatever was logged before Draw, since the comparison below is with the exact list.
  font.dev.calls.clear();
  t.Draw();
  // The letter is drawn as its full 16 x 16 cell in red. The icon keeps white and its own 10 x 16
  // size, and its texture rectangle is set before it and reset after it, so that later quads don't
  // inherit it.
  const std::vector<std::string> expected = {
      "SetQuadColors FFFF0000 FFFF0000 FFFF0000 FFFF0000",
      "SetTexture 1 0",
      "DrawRect 0 0 16 16",
      "SetQuadUVRect 0.25 0 0.5 1 0",
      "SetQuadColors FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF",
      "SetTexture 9 0",
      "DrawRect 8 0 18 16",
      "ResetQuadUV 0",
  };
  EXPECT_EQ(font.dev.calls, expected);
}

TEST_F(Text, EditingKeepsColours) {
  Set("abcd", 96, false, 16);
  t.SetRangeColor(kRed, 0, 2);
  t.SetRangeColor(kBlue, 2, 2);
  // The length is in bytes: 3 bytes add two characters, both white, and the colours behind them
  // move along with their letters.
  t.InsertChars(2, ZHONG "x", 3);
  EXPECT_EQ(std::string(t.text.text), "ab" ZHONG "xcd");
  EXPECT_EQ(Colors(), "rrwwbb");
  t.DeleteChars(2, 3);
  EXPECT_EQ(std::string(t.text.text), "abcd");
  EXPECT_EQ(Colors(), "rrbb");
  // Inserting at the length itself, here 4, appends.
  t.InsertChars(4, "e", 1);
  EXPECT_EQ(Colors(), "rrbbw");

  // One typed byte in a buffer with no terminator after it.
  char typed[1] = {'z'};
  // The byte count alone ends the input; looking for a terminator would read past the array.
  t.InsertChars(0, typed, 1);
  EXPECT_EQ(std::string(t.text.text), "zabcde");
  EXPECT_EQ(Colors(), "wrrbbw");
  // The text is 6 bytes long, so -1 and 7 lie just outside the allowed positions 0 to 6. These two
  // calls and the next two, with no text and with no bytes, leave it as it was.
  t.InsertChars(-1, "q", 1);
  t.InsertChars(7, "q", 1);
  t.InsertChars(0, nullptr, 1);
  t.InsertChars(0, "q", 0);
  EXPECT_EQ(std::string(t.text.text), "zabcde");

  // Deletions are clipped to the text.
  Set("ab", 96, false, 16);
  t.SetColor(kRed);
  t.DeleteChars(0, 6);
  EXPECT_EQ(t.GetLength(), 0);
  EXPECT_EQ(t.nodes.count, 0);
  Set("ab", 96, false, 16);
  // Neither range holds a byte of the text: one starts at its end, the other stops before its
  // first byte.
  t.DeleteChars(2, 1);
  t.DeleteChars(-1, 1);
  EXPECT_EQ(std::string(t.text.text), "ab");

  // FillChars clipped the same way.
  Set("abcd", 96, false, 16);
  // Of the three positions from -2 only byte 0 lies in the text; the later call from 3 reaches
  // just the last byte.
  t.FillChars('*', -2, 3);
  EXPECT_EQ(std::string(t.text.text), "*bcd");
  t.FillChars('*', 3, 1000);
  EXPECT_EQ(std::string(t.text.text), "*bc*");
}

TEST_F(Text, CopyFrom) {
  ktText source;
  source.charSpacing = 2;
  const float box[4] = {5, 6, 69, 70};
  source.SetText("ab cd", 0, box, true);
  source.SetRangeColor(kRed, 1, 1);
  t.CopyFrom(source);
  EXPECT_EQ(std::string(t.text.text), "ab cd");
  EXPECT_EQ(Colors(), "wrwww");
  // The copy keeps the character spacing, 8 + 2 = 10. Node positions are relative to the origin,
  // so the box's left edge of 5 shows up there and not in x.
  EXPECT_EQ(t.nodes[1].x, 10);
  EXPECT_EQ(t.origin[0], 5);
  EXPECT_TRUE(t.flags & ktText::kWrap);
}

}  // namespace
