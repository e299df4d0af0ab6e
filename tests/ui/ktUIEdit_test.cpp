// Edit boxes driven by the messages the window layer makes: typing ASCII and Big5, control
// codes, caret keys, the byte limit, password fields, the clipboard (through the real layer over
// an in-memory board) and the input method's point (through a recorder behind the IME seam).
#include "ui/ktUIEdit.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/clipboard.h"
#include "platform/win32/messages.h"
#include "tests/ui/UITestKit.h"
#include "tests/ui/WidgetFixture.h"

namespace {

// Window messages go through the manager to an edit box, and the tests compare its bytes, caret,
// selection and callbacks. The box holds Big5 while this board holds UTF-8, so a copy or paste
// also exercises the conversion between them. Two small backends replace the desktop clipboard and
// the input method; SetUp installs them and resets their globals, and TearDown removes them.
// Callbacks append words to a log that is read and emptied in one step, which makes their order
// part of the expected result.
std::string g_board;  // UTF-8
// Kept apart from the text so that a board never written differs from one holding an empty string.
bool g_hasBoard = false;
bool MemSet(const std::string& utf8) {
  g_board = utf8;
  g_hasBoard = true;
  return true;
}
bool MemGet(std::string* utf8) {
  *utf8 = g_board;
  return g_hasBoard;
}
const ktwin32::ClipboardBackend kBoard = {MemSet, MemGet};

// Two separate switches, so a test can turn off the context or the open state while the other
// stays on.
bool g_imeContext = true, g_imeOpen = true;
// Every reported point is kept, so tests can check how many were sent as well as where the last
// one was.
std::vector<std::pair<int, int>> g_imePoints;
bool ImeContext() { return g_imeContext; }
bool ImeOpen() { return g_imeOpen; }
void ImePoint(int x, int y) { g_imePoints.emplace_back(x, y); }
const ktwin32::ImeBackend kIme = {ImeContext, ImeOpen, ImePoint};

typedef std::pair<UINT, WPARAM> Message;
// Control codes travel as characters too: 1 selects all, 3 copies, 22 pastes, 24 cuts and 8 is
// Backspace. Delete and the caret keys need K instead.
Message C(WPARAM c) { return {WM_CHAR, c}; }
Message K(WPARAM vk) { return {WM_KEYDOWN, vk}; }

class Edit : public WidgetTest {
 protected:
  std::vector<std::string> log;
  void SetUp() override {
    WidgetTest::SetUp();
    ktwin32::SetClipboardBackend(&kBoard);
    ktwin32::SetImeBackend(&kIme);
    g_board.clear();
    g_hasBoard = false;
    g_imeContext = g_imeOpen = true;
    g_imePoints.clear();
  }
  // The clipboard and both backends are process-wide state, so they must be undone here or the
  // next test would inherit them. Closing comes first, while the in-memory board is still
  // installed, in case a test ended with the clipboard open.
  void TearDown() override {
    CloseClipboard();
    ktwin32::SetClipboardBackend(nullptr);
    ktwin32::SetImeBackend(nullptr);
    WidgetTest::TearDown();
  }
  void Note(const char* what) { log.push_back(what); }
  void Change(ktUIWin*) { Note("change"); }
  void Retexted(ktUIWin*) { Note("settext"); }
  void Enter(ktUIWin*) { Note("enter"); }
  void Escape(ktUIWin*) { Note("escape"); }
  void Tab(ktUIWin*) { Note("tab"); }
  // Returns the words since the previous call, joined by spaces, and empties the log. Two calls in
  // a row give "" the second time.
  std::string Log() {
    std::string s;
    for (auto& l : log) s += (s.empty() ? "" : " ") + l;
    log.clear();
    return s;
  }
  // A 200 x 20 box at (10, 10), text at the inner rect's top-left (11, 11), focused as the
  // manager focuses it (the bit alone).
  ktUIEdit* MakeEdit(bool focused = true) {
    ktUIEdit* e = Make<ktUIEdit>("Edit");
    e->SetRectWH(10, 10, 200, 20);
    e->SetTextAlign(kAlignLeft, kAlignTop);
    // Setting the bit runs no focus code, so no input-method point is sent here. The test of those
    // points starts unfocused and calls SetFocus.
    if (focused) e->flags |= kUIFocused;
    e->ChangeCall.Bind<Edit, &Edit::Change>(this);
    e->SetTextCall.Bind<Edit, &Edit::Retexted>(this);
    e->EnterCall.Bind<Edit, &Edit::Enter>(this);
    e->EscapeCall.Bind<Edit, &Edit::Escape>(this);
    e->TabCall.Bind<Edit, &Edit::Tab>(this);
    return e;
  }
  void Send(const std::vector<Message>& messages) {
    for (const Message& m : messages) mgr->OnMessage(nullptr, m.first, m.second, 0);
  }
  void Click(int x, int y, UINT msg = WM_LBUTTONDOWN) { mgr->OnMessage(nullptr, msg, 0, XY(x, y)); }
  static std::string Text(ktUIEdit* e) { return e->GetText() ? e->GetText() : ""; }
};

TEST_F(Edit, TypingAndKeys) {
  // Each row gives the starting state, the messages to send and the state expected after them.
  // Carets and selections are byte offsets: in "a" ZHONG "b" the double-byte character covers
  // bytes 1 and 2, so Right moves from 1 to 3.
  struct Row {
    const char* what;
    int maxLength;
    bool isTab;
    bool focused;
    std::string text;
    int caret;
    std::vector<Message> messages;
    std::string bytes;
    int caretAfter, selStart, selLength;
    std::string log;
  };
  // 19 bytes under a limit of 20 leave room for one ASCII byte but not for a double-byte
  // character.
  const std::string a19(19, 'a');
  const Row rows[] = {
      {"the 21st byte is dropped", 20, false, true, std::string(20, 'a'), 20, {C('a')}, std::string(20, 'a'), 20, 0, 0, ""},
      {"typing", 20, false, true, "", 0, {C('a'), C(0xA4), C(0xA4), C('b')}, "a" ZHONG "b", 4, 0, 0,
       "settext change settext change settext change"},
      {"no room for a double-byte character; its lead is not kept", 20, false, true, a19, 19, {C(0xA4), C(0xA4), C('b')},
       a19 + "b", 20, 0, 0, "settext change"},
      {"a lone lead waits for its trail", 20, false, true, "", 0, {C(0xA4)}, "", 0, 0, 0, ""},
      {"other control codes are inserted", 0, false, true, "", 0, {C(2)}, "\x02", 1, 0, 0, "settext change"},
      {"Ctrl+A selects everything, the caret stays", 20, false, true, "abc", 1, {C(1)}, "abc", 1, 0, 3, ""},
      {"Enter and Escape only call", 20, false, true, "ab", 2, {C(13), C(27)}, "ab", 2, 0, 0, "enter escape"},
      {"Tab inserted without IsTab", 20, false, true, "", 0, {C(9)}, "\t", 1, 0, 0, "settext change"},
      {"Tab calls with IsTab", 20, true, true, "", 0, {C(9)}, "", 0, 0, 0, "tab"},
      {"Right steps over a double-byte character", 20, false, true, "a" ZHONG "b", 1, {K(VK_RIGHT)}, "a" ZHONG "b", 3, 0, 0, ""},
      {"Left too", 20, false, true, "a" ZHONG "b", 3, {K(VK_LEFT)}, "a" ZHONG "b", 1, 0, 0, ""},
      {"Delete removes both bytes", 20, false, true, "a" ZHONG "b", 1, {K(VK_DELETE)}, "ab", 1, 0, 0, "settext"},
      {"Backspace too", 20, false, true, "a" ZHONG "b", 3, {C(8)}, "ab", 1, 0, 0, "settext"},
      {"Backspace at the end", 20, false, true, "a" ZHONG, 3, {C(8)}, "a", 1, 0, 0, "settext"},
      {"Home and End", 20, false, true, "abc", 1, {K(VK_END)}, "abc", 3, 0, 0, ""},
      {"Up does nothing", 20, false, true, "abc", 1, {K(VK_UP), K(VK_DOWN)}, "abc", 1, 0, 0, ""},
      {"nothing reaches an unfocused box", 20, false, false, "abc", 1, {C('x'), K(VK_HOME), C(8)}, "abc", 1, 0, 0, ""},
      {"a zero and codes above a byte are ignored", 20, false, true, "ab", 1, {C(0), C(0x141)}, "ab", 1, 0, 0, ""},
      {"typing over a selection", 20, false, true, "abc", 3, {C(1), C('x')}, "x", 1, 0, 0, "settext settext change"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh box for each row keeps a waiting lead byte or a selection from leaking into the next
    // one.
    ktUIEdit* e = MakeEdit(row.focused);
    // The limit comes before the text, because SetText cuts to the limit in force. A limit of 0
    // means none.
    e->SetMaxLength(row.maxLength);
    if (row.isTab) ParseLine(e, "IsTab true");
    e->SetText(row.text.c_str());
    e->SetCaret(row.caret);
    // SetText above has already logged "settext", which would otherwise stand in front of the
    // expected words.
    log.clear();
    Send(row.messages);
    EXPECT_EQ(Text(e), row.bytes);
    EXPECT_EQ(e->caret, row.caretAfter);
    EXPECT_EQ(e->selLength, row.selLength);
    // The start of an empty selection has no meaning, so it is compared as 0.
    EXPECT_EQ(e->selLength ? e->selStart : 0, row.selStart);
    EXPECT_EQ(Log(), row.log);
    delete e;
  }
}

TEST_F(Edit, SetTextCutsOnCharacterBoundaries) {
  ktUIEdit* e = MakeEdit();
  std::string zhong11, a10;
  for (int i = 0; i < 11; ++i) zhong11 += ZHONG;
  for (int i = 0; i < 10; ++i) a10 += ZHONG;
  // 11 characters are 22 bytes, and the limit of 20 keeps 10 whole ones.
  e->SetText(zhong11.c_str());
  EXPECT_EQ(Text(e).size(), 20u);
  // 21 bytes cut at 20 would split the last character, so the cut moves back to 19: "a" and nine
  // characters.
  e->SetText(("a" + a10).c_str());
  EXPECT_EQ(Text(e), "a" + a10.substr(0, 18)) << "19 bytes, no lone lead";
  // Typing after it: a lone lead would have paired with the next byte.
  e->SetCaret(19);
  Send({C('b')});
  EXPECT_EQ(Text(e), "a" + a10.substr(0, 18) + "b");
  // A shorter text keeps no selection past its end.
  Send({C(1)});
  // The selection covered 20 bytes and the caret stood at 20. Both must be pulled back to the new
  // length of 2.
  e->SetText("ab");
  EXPECT_EQ(e->selStart + e->selLength, 2);
  EXPECT_EQ(e->caret, 2);
  // Its own text as the argument.
  e->SetText(e->GetText());
  EXPECT_EQ(Text(e), "ab");
  e->SetText(nullptr);
  EXPECT_EQ(Text(e), "");
  // The caret never stays on a trail byte.
  e->SetText(ZHONG "a");
  // The field is written directly to place the caret inside the character. SetText then moves it
  // forward to the character's end, not back to its start.
  e->caret = 1;
  e->SetText(e->GetText());
  EXPECT_EQ(e->caret, 2);
}

TEST_F(Edit, PasswordClicksLandOnBoundariesAndCopyGivesTheRealBytes) {
  ktUIEdit* e = MakeEdit();
  ParseLine(e, "PWChar x");
  e->SetText(ZHONG "a");
  // One mask character per byte, not per character, so positions in the mask are also byte offsets
  // in the real text.
  EXPECT_EQ(std::string(e->passwordText.text.text), "xxx");
  // Shown: x at 11..19, 19..27, 27..35.
  Click(22, 15);
  EXPECT_EQ(e->caret, 2) << "the second x is the trail of the first character";
  Click(14, 15);
  // A move with the left button held extends the selection from the press at offset 0.
  mgr->OnMessage(nullptr, WM_MOUSEMOVE, MK_LBUTTON, XY(22, 15));
  EXPECT_EQ(e->selStart, 0);
  EXPECT_EQ(e->selLength, 2);
  Send({C(1), C(3)});
  EXPECT_EQ(g_board, "\xE4\xB8\xAD" "a");
  // The selection is filled once per shown byte, before the text.
  e->editFlags &= ~ktUIEdit::kCaretShown;
  auto rects = [&] {
    Calls().clear();
    e->DrawText();
    int n = 0;
    for (const std::string& c : Calls()) n += c.rfind("DrawRect", 0) == 0;
    return n;
  };
  // Ctrl+A above left all 3 bytes selected. Drawing again without a selection gives the other
  // rectangles, so the difference is the selection's share.
  const int selected = rects();
  e->selLength = 0;
  EXPECT_EQ(selected - rects(), 3);

  // "PWChar" without a token: no password character, and the line is reported.
  g_ParseError = 0;
  ParseLine(e, "PWChar");
  EXPECT_EQ(e->passwordChar, 0);
  EXPECT_EQ(g_ParseError, 1);
  g_ParseError = 0;
}

TEST_F(Edit, CutCopyAndPasteThroughTheClipboardLayer) {
  ktUIEdit* e = MakeEdit();
  e->SetText("a" ZHONG "b");
  e->SetCaret(4);
  // Cutting needs a selection, so Ctrl+A goes first.
  Send({C(1), C(24)});
  EXPECT_EQ(g_board, "a\xE4\xB8\xAD" "b");
  EXPECT_EQ(Text(e), "");
  log.clear();
  // The first paste leaves the caret at 4, behind what it inserted, so the second one appends and
  // ends at 8.
  Send({C(22), C(22)});
  EXPECT_EQ(Text(e), "a" ZHONG "ba" ZHONG "b");
  EXPECT_EQ(e->caret, 8);
  EXPECT_EQ(Log(), "settext settext") << "no change call for a paste";

  // 3 bytes free: only the first character goes in.
  e->SetText(std::string(17, 'a').c_str());
  e->SetCaret(17);
  // The first character takes 2 of the 3 free bytes and the second does not fit. The paste stops
  // there: "a" is not tried, although one byte is still free.
  g_board = "\xE4\xB8\xAD\xE6\x96\x87" "ab";
  log.clear();
  Send({C(22)});
  EXPECT_EQ(Text(e), std::string(17, 'a') + ZHONG);
  EXPECT_EQ(Log(), "settext");

  // Clipboard already open: the paste only sets the text again; copy places nothing.
  ASSERT_TRUE(OpenClipboard(nullptr));
  e->SetText("xy");
  e->SetCaret(2);
  log.clear();
  Send({C(22), C(1), C(3)});
  EXPECT_EQ(Text(e), "xy");
  EXPECT_EQ(Log(), "settext");
  EXPECT_EQ(g_board, "\xE4\xB8\xAD\xE6\x96\x87" "ab");
  CloseClipboard();

  // Without a limit everything goes in at once.
  e->SetMaxLength(0);
  e->SetText("");
  Send({C(22)});
  EXPECT_EQ(Text(e), ZHONG WEN "ab");
}

TEST_F(Edit, InputMethodPointAndCaretBlink) {
  ktUIEdit* e = MakeEdit(false);
  e->SetText("ab");
  e->SetCaret(2);
  EXPECT_TRUE(g_imePoints.empty()) << "unfocused";
  e->SetFocus(true);
  ASSERT_EQ(g_imePoints.size(), 1u);
  // The text starts at 11, and two letters of 8 add 16. The last 16 is the advance.
  EXPECT_EQ(g_imePoints[0], std::make_pair(11 + 16 + 16, 11)) << "after the last character, plus the advance";
  EXPECT_EQ(g_IFace.GetCharHeight(0), 16);
  EXPECT_EQ(g_IFace.GetCharHeight(7), 16) << "no such font";
  EXPECT_EQ(g_IFace.GetCharHeight(-1), 16);

  const uint8_t before = e->editFlags & ktUIEdit::kCaretShown;
  // Each tick flips the caret bit and sends a point. Two ticks restore the bit and bring the
  // points from 1 to 3.
  mgr->OnMessage(nullptr, WM_TIMER, kUITimerId, 0);
  EXPECT_NE(e->editFlags & ktUIEdit::kCaretShown, before);
  mgr->OnMessage(nullptr, WM_TIMER, kUITimerId, 0);
  EXPECT_EQ(e->editFlags & ktUIEdit::kCaretShown, before);
  EXPECT_EQ(g_imePoints.size(), 3u) << "every tick while focused";

  g_imeOpen = false;
  mgr->OnMessage(nullptr, WM_TIMER, kUITimerId, 0);
  g_imeOpen = true;
  g_imeContext = false;
  mgr->OnMessage(nullptr, WM_TIMER, kUITimerId, 0);
  EXPECT_EQ(g_imePoints.size(), 3u) << "none while closed or without a context";
  g_imeContext = true;
  e->SetText("");
  e->SetCaret(0);
  EXPECT_EQ(g_imePoints.back(), std::make_pair(11 + 16, 11)) << "an empty text: its origin";

  // The caret: two columns either side of the reference left edge.
  e->editFlags |= ktUIEdit::kCaretShown;
  Calls().clear();
  e->DrawText();
  ASSERT_FALSE(Calls().empty());
  // The caret is the last thing drawn, so it lies over the text. It is 2 wide and 16 high.
  EXPECT_EQ(Calls().back(), "DrawRect 10 11 12 27");
}

}  // namespace
