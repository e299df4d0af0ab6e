// Drop handles, the clipboard on an in-memory backend, and the code-page conversions under both.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/clipboard.h"
#include "platform/win32/codepage.h"
#include "platform/win32/dragdrop.h"
#include "platform/win32/layer.h"

namespace {

TEST(DragQueryFile, CountsLengthsAndCutsToTheBuffer) {
  // Longer than the 260-byte buffer below, so the same name serves for both the cut copy and the
  // whole one.
  const std::string longName = "/tmp/" + std::string(295, 'n');  // 300 bytes
  HDROP drop = ktwin32::MakeDrop({longName, "/x"});
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 2u);
  EXPECT_EQ(DragQueryFileA(drop, 0, nullptr, 0), 300u) << "NULL buffer: the length";
  char buf[260];
  // Filled with a non-zero byte, so the zero found at buf[259] must have been written by the call.
  memset(buf, 'X', sizeof buf);
  EXPECT_EQ(DragQueryFileA(drop, 0, buf, sizeof buf), 259u);
  EXPECT_EQ(buf[259], 0) << "n-1 bytes plus the zero";
  EXPECT_EQ(std::string(buf), longName.substr(0, 259));
  char big[400];
  EXPECT_EQ(DragQueryFileA(drop, 0, big, sizeof big), 300u);
  EXPECT_EQ(std::string(big), longName);
  // Two files have the indexes 0 and 1, so 2 is the first one out of range.
  EXPECT_EQ(DragQueryFileA(drop, 2, big, sizeof big), 0u) << "no such file";
  EXPECT_EQ(DragQueryFileA(drop, 1, big, 0), 0u) << "no room";
  EXPECT_EQ(DragQueryFileA(nullptr, 0xFFFFFFFF, nullptr, 0), 0u);
  DragFinish(drop);
}

TEST(CodePage, ConversionsBothWays) {
  struct Case {
    const char* why;
    std::string cp950, utf8;
  } toUtf8[] = {
      {"ASCII", "abc", "abc"},
      {"two characters", "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"a trailing lone lead byte is dropped", "ab\xA4", "ab"},
      {"an invalid pair becomes one '?'", "a\xFF\x30z", "a?0z"},
  };
  // In the last case only 0xFF is replaced. The 0x30 after it is kept as '0', which is why the
  // result is "a?0z" and not "a?z".
  for (const Case& c : toUtf8) EXPECT_EQ(ktwin32::Cp950ToUtf8(c.cp950), c.utf8) << c.why;
  struct Case2 {
    const char* why;
    std::string utf8, cp950;
  } toCp950[] = {
      {"two characters", "\xE4\xB8\xAD\xE6\x96\x87", "\xA4\xA4\xA4\xE5"},
      {"an emoji becomes one '?'", "x\xF0\x9F\x98\x80y", "x?y"},
      {"a cut sequence at the end becomes '?'", "x\xE4\xB8", "x?"},
      {"U+0080 never becomes a lone high byte", "a\xC2\x80" "b\xC2\x80", "a?b?"},
  };
  // A lone high byte would be read later as the lead byte of a pair and swallow the character
  // after it, here the 'b'. That is why U+0080 has to become '?'.
  for (const Case2& c : toCp950) EXPECT_EQ(ktwin32::Utf8ToCp950(c.utf8), c.cp950) << c.why;
}

// A byte that belongs to no Big5 pair becomes 0xDC00 plus its value, so 0xE9 gives 0xDCE9. These
// are low surrogates, which never stand alone in valid UTF-16, so the way back can tell them from
// real characters. File names in UTF-8 depend on this to come through unharmed.
TEST(CodePage, AnsiToWideAndBackGivesTheSameBytes) {
  struct Case {
    const char* why;
    std::string bytes;
    std::u16string wide;  // what MultiByteToWideChar (CP_ACP) makes, without the zero
  } cases[] = {
      {"ASCII", "/tmp/a b.wav", u"/tmp/a b.wav"},
      {"Big5", "\xA4\xA4\xA4\xE5", u"\u4E2D\u6587"},
      // UTF-8 "音樂": E9 9F is no Big5 pair, B3 E6 is one (U+55AE), A8 82 is none.
      {"UTF-8 file-system bytes", "\xE9\x9F\xB3\xE6\xA8\x82", {0xDCE9, 0xDC9F, 0x55AE, 0xDCA8, 0xDC82}},
      {"a lone lead byte at the end", "a\xA4", {u'a', 0xDCA4}},
      {"0x80 and 0xFF", "\x80\xFF", {0xDC80, 0xDCFF}},
  };
  for (const Case& c : cases) {
    WCHAR wide[64];
    // A source length of -1 means zero-terminated, and the count returned then includes the zero.
    // "abc" would give 4.
    int n = MultiByteToWideChar(CP_ACP, 0, c.bytes.c_str(), -1, wide, 64);
    ASSERT_EQ(n, int(c.wide.size()) + 1) << c.why << ": characters with the zero";
    EXPECT_EQ(std::u16string(wide, n - 1), c.wide) << c.why;
    EXPECT_EQ(ktwin32::WideToAnsi(wide), c.bytes) << c.why << ": back to the same bytes";
  }
  // Every byte pair, as it could stand in a file name, survives the trip.
  std::string all;
  // 126 lead values times 191 trail values make 24066 pairs, or 48132 bytes. No byte is zero, so
  // c_str() below passes the whole string. The trail range also runs through values that are no
  // Big5 trail, which brings in unpaired bytes.
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) all += char(lead), all += char(trail);
  // No byte makes more than one wide character, so one per byte plus the zero is enough.
  std::vector<WCHAR> wide(all.size() + 1);
  ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, all.c_str(), -1, wide.data(), int(wide.size())), 0);
  EXPECT_TRUE(ktwin32::WideToAnsi(wide.data()) == all) << "some Big5 pair did not round-trip";

  WCHAR small[3];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", -1, nullptr, 0), 5) << "the length needed";
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", -1, small, 3), 0) << "too small a buffer";
  EXPECT_EQ(MultiByteToWideChar(65001, 0, "abcd", -1, small, 3), 0) << "another code page";
}

// The backend is made of free functions that cannot reach the fixture, so the board lives in
// globals. It holds UTF-8, the form the layer hands over, not CP950.
std::string g_board;
bool g_hasText = false;
// Setting an empty string counts as having no text, so MemGet then returns false.
bool MemSet(const std::string& utf8) {
  g_board = utf8;
  g_hasText = !utf8.empty();
  return true;
}
bool MemGet(std::string* utf8) {
  *utf8 = g_board;
  return g_hasText;
}
const ktwin32::ClipboardBackend kMemory = {MemSet, MemGet};

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    // The globals outlive each test, so text left by an earlier one is cleared here.
    ktwin32::SetClipboardBackend(&kMemory);
    g_board.clear();
    g_hasText = false;
  }
  void TearDown() override {
    // A test may end with the clipboard still open, as EmptyOrClosedGivesNothing does. When it is
    // already closed this merely returns FALSE, which is ignored.
    CloseClipboard();
    ktwin32::SetClipboardBackend(nullptr);
  }
  // Makes a movable block holding the text and its zero. The caller owns it until SetClipboardData
  // accepts it.
  static HGLOBAL Block(const char* text) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
    memcpy(GlobalLock(h), text, strlen(text) + 1);
    GlobalUnlock(h);
    return h;
  }
};

TEST_F(Clipboard, CopyConvertsToUtf8AndPasteBackToCp950) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(OpenClipboard(nullptr)) << "already open";
  EXPECT_TRUE(EmptyClipboard());
  HGLOBAL h = Block("\xA4\xA4\xA4\xE5!");
  EXPECT_EQ(SetClipboardData(CF_TEXT, h), h) << "the layer owns the block now";
  EXPECT_EQ(g_board, "\xE4\xB8\xAD\xE6\x96\x87!");
  ASSERT_TRUE(CloseClipboard());

  // Written straight to the board, past MemSet. g_hasText is still true from the copy above, so
  // the paste finds text.
  g_board = "\xF0\x9F\x98\x80 \xE4\xB8\xAD";  // pasted from elsewhere, with an emoji
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE got = GetClipboardData(CF_TEXT);
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(static_cast<HGLOBAL>(got))), "? \xA4\xA4");
  EXPECT_EQ(GetClipboardData(2), nullptr) << "text only";
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard()) << "not open";
}

TEST_F(Clipboard, EmptyOrClosedGivesNothing) {
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr) << "not open";
  HGLOBAL h = Block("x");
  EXPECT_EQ(SetClipboardData(CF_TEXT, h), nullptr) << "not open: the caller keeps the block";
  // The refused call did not take the block, so it is freed here. After a successful call this
  // would free memory the layer owns.
  GlobalFree(h);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr) << "empty";
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_MAX), nullptr) << "a size that would wrap the header";
}

}  // namespace
