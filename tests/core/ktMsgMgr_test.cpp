// ktMsgMgr's routing: which list a message reaches, with which arguments, and how g_Input changes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ktMsgMgr.h"

namespace {

// The handlers are plain functions without an object, so they report through globals. The order of
// the strings is the order of the calls.
std::vector<std::string> g_calls;
// Copies of g_Input taken inside a typed handler and inside a hook; comparing them shows at which
// point of a dispatch the state changes.
defInputState g_seenByTyped, g_seenByHook;

void Note(const std::string& s) { g_calls.push_back(s); }
// Counts on a 64-bit long: the LPARAM 0xC0000001 prints as 3221225473 and not as a negative
// number.
std::string N(long v) { return std::to_string(v); }

// A double click passes wParam along as well; the plain down and up handlers get only the button
// and the position.
void OnDbl(LPARAM b, WPARAM wp, LPARAM x, LPARAM y) {
  g_seenByTyped = g_Input;
  Note("dbl " + N(b) + " " + N(wp) + " " + N(x) + " " + N(y));
}
void OnDown(LPARAM b, LPARAM x, LPARAM y) {
  g_seenByTyped = g_Input;
  Note("down " + N(b) + " " + N(x) + " " + N(y));
}
void OnUp(LPARAM b, LPARAM x, LPARAM y) { Note("up " + N(b) + " " + N(x) + " " + N(y)); }
void OnKeyDown(WPARAM vk, LPARAM lp) {
  g_seenByTyped = g_Input;
  Note("keydown " + N(vk) + " " + N(lp));
}
void OnKeyUp(WPARAM vk, LPARAM lp) { Note("keyup " + N(vk) + " " + N(lp)); }
void OnMove(LPARAM x, LPARAM y) {
  g_seenByTyped = g_Input;
  Note("move " + N(x) + " " + N(y));
}
// Receives wParam whole, so one notch of 120 in the high word arrives as 7864320.
void OnWheel(WPARAM wp) { Note("wheel " + N(wp)); }
void OnPos(WINDOWPOS* p) { Note("pos " + N(p->cx)); }
void OnSize(LPARAM w, LPARAM h) { Note("size " + N(w) + " " + N(h)); }
void OnCopy(COPYDATASTRUCT* c, WPARAM from) { Note("copy " + N(c->cbData) + " " + N(from)); }
void OnTimer(WPARAM id, LPARAM proc) { Note("timer " + N(id) + " " + N(proc)); }
void Hook(HWND, UINT msg, WPARAM wp, LPARAM lp) {
  g_seenByHook = g_Input;
  Note("hook " + N(msg) + " " + N(wp) + " " + N(lp));
}

class MsgMgr : public ::testing::Test {
 protected:
  // g_Input is global and would keep buttons and keys from an earlier test. Each list gets one
  // recording handler, so a message that goes to a wrong list shows up in g_calls.
  void SetUp() override {
    memset(&g_Input, 0, sizeof g_Input);
    g_calls.clear();
    g_MsgMgr.dblClk.AddUnique(OnDbl);
    g_MsgMgr.buttonDown.AddUnique(OnDown);
    g_MsgMgr.buttonUp.AddUnique(OnUp);
    g_MsgMgr.keyDown.AddUnique(OnKeyDown);
    g_MsgMgr.keyUp.AddUnique(OnKeyUp);
    g_MsgMgr.mouseMove.AddUnique(OnMove);
    g_MsgMgr.wheel.AddUnique(OnWheel);
    g_MsgMgr.windowPos.AddUnique(OnPos);
    g_MsgMgr.size.AddUnique(OnSize);
    g_MsgMgr.copyData.AddUnique(OnCopy);
    g_MsgMgr.timer.AddUnique(OnTimer);
    g_MsgMgr.hooks.AddUnique(Hook);
  }
  // Empties the lists so that these handlers do not run in other tests.
  void TearDown() override { g_MsgMgr.Clear(); }
};

TEST_F(MsgMgr, RoutingTable) {
  static WINDOWPOS pos = {nullptr, nullptr, 1, 2, 333, 4, 0};
  static COPYDATASTRUCT cds = {0, 12, nullptr};
  // x is the low word and y the high word: 20 * 65536 + 10 = 1310730, the number the hooks see.
  const LPARAM at = MAKELPARAM(10, 20);
  const std::string hookOf = "hook ";
  struct Case {
    const char* why;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    std::string typed;  // "" for hooks only
  } cases[] = {
      {"move", WM_MOUSEMOVE, MK_LBUTTON, at, "move 10 20"},
      {"coordinates are unsigned words", WM_MOUSEMOVE, 0, MAKELPARAM(-3, 5), "move 65533 5"},
      {"left down", WM_LBUTTONDOWN, MK_LBUTTON, at, "down 0 10 20"},
      {"right down", WM_RBUTTONDOWN, MK_RBUTTON, at, "down 1 10 20"},
      {"middle up", WM_MBUTTONUP, 0, at, "up 2 10 20"},
      {"left double click", WM_LBUTTONDBLCLK, MK_LBUTTON, at, "dbl 0 1 10 20"},
      {"wheel", WM_MOUSEWHEEL, 120u << 16, 0, "wheel 7864320"},
      {"key down", WM_KEYDOWN, 0x25, 1, "keydown 37 1"},
      {"system key down", WM_SYSKEYDOWN, 0x79, 1, "keydown 121 1"},
      {"system key up", WM_SYSKEYUP, 0x12, 0xC0000001, "keyup 18 3221225473"},
      {"size", WM_SIZE, 0, MAKELPARAM(640, 480), "size 640 480"},
      {"window position", WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos), "pos 333"},
      {"copy data", WM_COPYDATA, 77, reinterpret_cast<LPARAM>(&cds), "copy 12 77"},
      {"timer ids stay unsigned", WM_TIMER, 0xFBAB0001, 0, "timer 4222287873 0"},
      {"WM_CHAR reaches only the hooks", WM_CHAR, 0xA4, 1, ""},
      {"WM_DROPFILES reaches only the hooks", WM_DROPFILES, 1234, 0, ""},
      {"WM_SIZING reaches only the hooks", WM_SIZING, 2, 0, ""},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    g_MsgMgr.Dispatch(nullptr, c.msg, c.wp, c.lp);
    std::vector<std::string> want;
    if (!c.typed.empty()) want.push_back(c.typed);
    // The hooks get every message with its raw arguments, after the typed list. The key-down case,
    // for example, must give "keydown 37 1" and then "hook 256 37 1".
    want.push_back(hookOf + N(c.msg) + " " + N(c.wp) + " " + N(c.lp));
    EXPECT_EQ(g_calls, want) << c.why;
  }
}

TEST_F(MsgMgr, TypedHandlersSeeTheOldStateAndHooksTheNew) {
  // A dispatch runs the typed list, then updates g_Input, then runs the hooks. Typed handlers can
  // therefore still compare against the previous state.
  g_MsgMgr.Dispatch(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(7, 8));
  EXPECT_EQ(g_seenByTyped.moved, 0);
  EXPECT_EQ(g_seenByHook.moved, 1);
  EXPECT_EQ(g_seenByHook.mouseX, 7);
  EXPECT_EQ(g_seenByHook.mouseY, 8);

  // The position (50, 60) differs from the last move on purpose, to show that button messages
  // leave mouseX alone.
  g_MsgMgr.Dispatch(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 60));
  EXPECT_EQ(g_seenByTyped.button[0], 0);
  EXPECT_EQ(g_seenByHook.button[0], 1);
  EXPECT_EQ(g_Input.wentDown, 1);
  EXPECT_EQ(g_Input.mouseX, 7) << "only a move moves the mouse";

  g_MsgMgr.Dispatch(nullptr, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(9, 9));
  EXPECT_EQ(g_Input.wentDown, 0) << "a move clears went-down";
  EXPECT_EQ(g_Input.button[0], 1) << "the button is still down";

  g_MsgMgr.Dispatch(nullptr, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(g_Input.button[0], 0);
  EXPECT_EQ(g_Input.wentUp, 1);

  g_MsgMgr.Dispatch(nullptr, WM_KEYDOWN, 0x41, 1);
  EXPECT_EQ(g_seenByTyped.key[0x41], 0);
  EXPECT_EQ(g_seenByHook.key[0x41], 1);
  EXPECT_EQ(g_Input.keyWentDown, 1);
  g_MsgMgr.Dispatch(nullptr, WM_KEYUP, 0x41, 0xC0000001);
  EXPECT_EQ(g_Input.key[0x41], 0);
  EXPECT_EQ(g_Input.keyWentUp, 1);

  // 0xFF88 is -120 as a signed word; the state keeps it as the unsigned 65416.
  g_MsgMgr.Dispatch(nullptr, WM_MOUSEWHEEL, WPARAM(0xFF88) << 16, 0);
  EXPECT_EQ(g_Input.wheel, 0xFF88);
}

TEST_F(MsgMgr, ADoubleClickSetsTheButtonButNoFlag) {
  g_MsgMgr.Dispatch(nullptr, WM_RBUTTONDBLCLK, MK_RBUTTON, 0);
  EXPECT_EQ(g_Input.button[1], 1);
  // Code that watches wentDown therefore does not see the second press of a double click, although
  // button reads as down.
  EXPECT_EQ(g_Input.wentDown, 0);
  EXPECT_EQ(g_Input.wentUp, 0);
}

TEST_F(MsgMgr, KeyCodesOutsideTheTableWriteNothing) {
  defInputState before;
  // 300 lies just beyond the table. 1 << 40 has 32 zero low bits, so an index cut to 32 bits would
  // wrongly mark key 0.
  for (WPARAM code : {WPARAM(300), WPARAM(1) << 40}) {
    g_calls.clear();
    memset(&g_Input, 0, sizeof g_Input);
    before = g_Input;
    g_MsgMgr.Dispatch(nullptr, WM_KEYDOWN, code, 1);
    EXPECT_EQ(g_calls.size(), 2u) << "the list and the hooks still run for " << code;
    before.keyWentDown = 1;
    // The whole structure is compared, so a write that strayed into a neighbouring field would be
    // noticed.
    EXPECT_EQ(memcmp(&g_Input, &before, sizeof before), 0) << "only the flag changes for " << code;
  }
}

TEST_F(MsgMgr, AddUniqueTwiceGivesOneCallAndEmptyListsStillUpdateTheState) {
  g_MsgMgr.hooks.AddUnique(Hook);
  g_MsgMgr.Dispatch(nullptr, WM_CHAR, 'a', 0);
  // SetUp had already added Hook and WM_CHAR has no typed list, so a single call means that the
  // second AddUnique was ignored.
  EXPECT_EQ(g_calls.size(), 1u);
  g_MsgMgr.Clear();
  g_MsgMgr.Dispatch(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(3, 4));
  EXPECT_EQ(g_Input.mouseX, 3);
}

void LateHook(HWND, UINT msg, WPARAM, LPARAM) { Note("late " + N(msg)); }
void AddingHook(HWND, UINT msg, WPARAM, LPARAM) {
  Note("adding " + N(msg));
  g_MsgMgr.hooks.AddUnique(LateHook);  // as the player adds its video hook from a script
}
// The test of msg stops the recursion: the nested WM_SIZE comes back to this hook and must not
// send another.
void NestingHook(HWND, UINT msg, WPARAM, LPARAM) {
  Note("nesting " + N(msg));
  if (msg == WM_LBUTTONDBLCLK)  // as the player maximises: a WM_SIZE sent from inside
    g_MsgMgr.Dispatch(nullptr, WM_SIZE, 0, MAKELPARAM(800, 600));
}

TEST_F(MsgMgr, AHookAddedWhileDispatchingRunsForTheSameMessage) {
  g_MsgMgr.Clear();
  // Add accepts duplicates, unlike AddUnique. These 15 and AddingHook make 16 hooks, and LateHook
  // becomes the seventeenth while the list is being walked.
  for (int i = 0; i < 15; ++i) g_MsgMgr.hooks.Add(Hook);  // the next Add grows the array
  g_MsgMgr.hooks.AddUnique(AddingHook);
  g_calls.clear();
  g_MsgMgr.Dispatch(nullptr, WM_CHAR, 'x', 0);
  // The 15 plain hooks, AddingHook and LateHook. The dispatch must read the count and the array
  // anew at each step, since both may change under it.
  ASSERT_EQ(g_calls.size(), 17u);
  EXPECT_EQ(g_calls[15], "adding 258");
  EXPECT_EQ(g_calls[16], "late 258");
}

TEST_F(MsgMgr, NestedDispatchFinishesInsideTheOuterOne) {
  g_MsgMgr.Clear();
  g_MsgMgr.size.AddUnique(OnSize);
  g_MsgMgr.hooks.AddUnique(NestingHook);
  g_MsgMgr.hooks.AddUnique(Hook);
  g_MsgMgr.Dispatch(nullptr, WM_LBUTTONDBLCLK, 1, 0);
  // The double click reaches NestingHook first, whose WM_SIZE then runs through its typed handler
  // and both hooks before the outer message goes on. Hook therefore sees message 5 before 515,
  // although 515 was sent first.
  std::vector<std::string> want = {"nesting 515", "size 800 600", "nesting 5",
                                   "hook 5 0 " + N(MAKELPARAM(800, 600)), "hook 515 1 0"};
  EXPECT_EQ(g_calls, want);
  EXPECT_EQ(g_Input.button[0], 1);
}

}  // namespace
