// The message queue and timers, on a fake clock and a window without a display.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/win32/dragdrop.h"
#include "platform/win32/layer.h"
#include "platform/win32/messages.h"

namespace {

// Time moves when a test adds to it and is not reset between tests, so tests work with differences
// and not absolute values.
uint64_t g_now = 1000;
uint64_t FakeClock() { return g_now; }

// Holds what reached the window procedure, through dispatch or directly. Messages that TakeAll
// removes do not appear here until a test dispatches them.
std::vector<MSG> g_dispatched;
LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  g_dispatched.push_back(MSG{h, msg, wp, lp, 0, {0, 0}, 0});
  return 0;
}

int g_procTicks = 0;
void TimerProc(HWND, UINT, UINT_PTR, DWORD) { ++g_procTicks; }

class Queue : public ::testing::Test {
 protected:
  // The clock is installed before any timer can be set. Clearing the record after the window is
  // made discards whatever its creation sent, and the loop empties the queue of messages left by
  // an earlier test.
  void SetUp() override {
    ktwin32::SetTimerClock(FakeClock);
    hwnd = ktwin32::CreateHeadlessWindow(Proc, 0);
    g_dispatched.clear();
    g_procTicks = 0;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  void TearDown() override {
    // The window goes first, taking its timers with it, so none is left to be measured against a
    // different clock.
    DestroyWindow(hwnd);
    ktwin32::SetTimerClock(nullptr);
  }
  // Every message the queue gives now, in order.
  std::vector<MSG> TakeAll() {
    std::vector<MSG> all;
    // The fake clock stands still during this loop, so a timer that has just fired is not due
    // again and the loop ends.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) all.push_back(m);
    return all;
  }
  HWND hwnd = nullptr;
};

TEST_F(Queue, MissedPeriodsMergeIntoOneTimerMessageWithTheFullId) {
  const UINT_PTR id = 0xFBAB0001;  // the UI timer: would arrive sign-extended through an int
  ASSERT_EQ(SetTimer(hwnd, id, 100, nullptr), id);
  EXPECT_TRUE(TakeAll().empty()) << "not due yet";
  // Three periods of 100 have passed at 350, yet one message comes. The next is due at 350 + 100 =
  // 450: 449 gives nothing, though a fixed grid would have fired at 400, and 450 gives one.
  g_now += 350;
  std::vector<MSG> got = TakeAll();
  ASSERT_EQ(got.size(), 1u) << "350 ms unpolled give one WM_TIMER";
  EXPECT_EQ(got[0].message, (UINT)WM_TIMER);
  EXPECT_EQ(got[0].hwnd, hwnd);
  EXPECT_EQ(got[0].wParam, id);
  g_now += 99;
  EXPECT_TRUE(TakeAll().empty()) << "the next period counts from the last message";
  g_now += 1;
  EXPECT_EQ(TakeAll().size(), 1u);
}

TEST_F(Queue, PostedMessagesAndQuitComeBeforeTimers) {
  SetTimer(hwnd, 1, 10, nullptr);
  // The timer is already overdue before anything is posted, so its last place comes from priority
  // and not from arrival order.
  g_now += 20;
  PostMessageA(hwnd, WM_USER, 1, 0);
  PostMessageA(hwnd, WM_USER, 2, 0);
  PostQuitMessage(7);
  std::vector<MSG> got = TakeAll();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].wParam, 1u) << "FIFO";
  EXPECT_EQ(got[1].wParam, 2u);
  EXPECT_EQ(got[2].message, (UINT)WM_QUIT);
  EXPECT_EQ(got[2].hwnd, nullptr);
  EXPECT_EQ(got[2].wParam, 7u);
  EXPECT_EQ(got[3].message, (UINT)WM_TIMER) << "a timer only when nothing else waits";
}

TEST_F(Queue, SettingAnIdAgainReplacesItsTimer) {
  SetTimer(hwnd, 5, 1000, nullptr);
  SetTimer(hwnd, 5, 10, nullptr);
  // Ten milliseconds reach the new period but not the old one of 1000, so the single message must
  // come from the second call.
  g_now += 10;
  EXPECT_EQ(TakeAll().size(), 1u) << "one timer, with the new period";
}

TEST_F(Queue, ATimerProcedureRunsOnlyWhenSetTimerRegisteredIt) {
  SetTimer(hwnd, 9, 10, TimerProc);
  g_now += 10;
  std::vector<MSG> got = TakeAll();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].lParam, reinterpret_cast<LPARAM>(&TimerProc));
  DispatchMessageA(&got[0]);
  EXPECT_EQ(g_procTicks, 1);
  EXPECT_TRUE(g_dispatched.empty()) << "the procedure, not the window, gets it";

  // The copy keeps the genuine procedure address and changes just the id from 9 to 10. A matching
  // address is therefore not enough: the pair has to belong to a registered timer, and the window
  // procedure does not get the message either.
  MSG forged = got[0];
  forged.wParam = 10;  // an id that has no timer
  DispatchMessageA(&forged);
  EXPECT_EQ(g_procTicks, 1) << "a forged WM_TIMER calls nothing";
  EXPECT_TRUE(g_dispatched.empty());

  // Id 9 still has a procedure registered, but a zero lParam sends the message to the window
  // instead.
  MSG plain = got[0];
  plain.lParam = 0;
  DispatchMessageA(&plain);
  ASSERT_EQ(g_dispatched.size(), 1u) << "no procedure: the window procedure";
  EXPECT_EQ(g_dispatched[0].message, (UINT)WM_TIMER);
}

TEST_F(Queue, KillTimerAndDeadWindowsAreHarmless) {
  SetTimer(hwnd, 1, 10, nullptr);
  EXPECT_FALSE(KillTimer(hwnd, 2)) << "unknown id";
  EXPECT_TRUE(KillTimer(hwnd, 1));
  EXPECT_FALSE(KillTimer(hwnd, 1)) << "already gone";

  HWND other = ktwin32::CreateHeadlessWindow(Proc, 0);
  // This timer has the same id as the one killed above but belongs to another window. It would be
  // due ten times over after the 100 ms step if destroying its window left it running.
  SetTimer(other, 1, 10, nullptr);
  ASSERT_TRUE(DestroyWindow(other));
  g_now += 100;
  EXPECT_TRUE(TakeAll().empty()) << "a dead window's timers stop";
  EXPECT_FALSE(KillTimer(other, 1)) << "KillTimer on a dead window";
  EXPECT_EQ(SetTimer(other, 1, 10, nullptr), 0u);
  EXPECT_EQ(DispatchMessageA(nullptr), 0);
  EXPECT_FALSE(PostMessageA(other, WM_USER, 0, 0));
}

TEST_F(Queue, TranslateMessageAddsTheCharacterOnceRightAfterTheKey) {
  PostMessageA(hwnd, WM_USER, 0, 0);  // already waiting behind the key
  // The last field carries the character, here 3. The key itself is never queued, so two messages
  // are expected, and WM_CHAR has to be put in front of the WM_USER that was posted earlier.
  MSG key = {hwnd, WM_KEYDOWN, 'C', 1, 0, {0, 0}, 3};  // Ctrl+C as the layer queues it
  EXPECT_TRUE(TranslateMessage(&key));
  std::vector<MSG> got = TakeAll();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, (UINT)WM_CHAR);
  EXPECT_EQ(got[0].wParam, 3u);
  EXPECT_EQ(got[1].message, (UINT)WM_USER);
  MSG plainKey = {hwnd, WM_KEYDOWN, 'C', 1, 0, {0, 0}, 0};
  EXPECT_FALSE(TranslateMessage(&plainKey)) << "typed letters come from text input instead";
  EXPECT_TRUE(TakeAll().empty());
}

TEST_F(Queue, ADropForAWindowThatDiedMeanwhileIsFreed) {
  HWND other = ktwin32::CreateHeadlessWindow(Proc, 0);
  // Counted before the drop is made and compared as a difference, so drops alive from elsewhere do
  // not disturb the result.
  const int live = ktwin32::LiveDrops();
  PostMessageA(other, WM_DROPFILES, reinterpret_cast<WPARAM>(ktwin32::MakeDrop({"/tmp/a.avi"})), 0);
  // The message is taken out while its window still lives. DestroyWindow can then no longer find
  // it in the queue, which leaves DispatchMessageA as the place where the drop must be freed.
  std::vector<MSG> got = TakeAll();
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(DestroyWindow(other));
  g_dispatched.clear();  // its WM_DESTROY
  EXPECT_EQ(DispatchMessageA(&got[0]), 0);
  EXPECT_TRUE(g_dispatched.empty());
  EXPECT_EQ(ktwin32::LiveDrops(), live) << "the drop leaked";
}

TEST_F(Queue, PostsFromOtherThreadsArriveAndWakeWaitMessage) {
  HWND dead = ktwin32::CreateHeadlessWindow(Proc, 0);
  ASSERT_TRUE(DestroyWindow(dead));
  BOOL toLive = FALSE, toDead = FALSE;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the main thread waits first
    toDead = PostMessageA(dead, WM_USER, 1, 0);
    toLive = PostMessageA(hwnd, WM_USER, 2, 0);
  });
  EXPECT_TRUE(WaitMessage()) << "woken by the other thread's post";
  // WaitMessage may return after the first of the two posts. Joining makes sure both are queued
  // before TakeAll, and orders the writes to the plain BOOLs before they are read.
  poster.join();
  EXPECT_TRUE(toLive);
  EXPECT_TRUE(toDead) << "another thread cannot know yet";
  std::vector<MSG> got = TakeAll();
  ASSERT_EQ(got.size(), 1u) << "the dead window's message is dropped when taken in";
  EXPECT_EQ(got[0].hwnd, hwnd);
  EXPECT_EQ(got[0].wParam, 2u);

  PostMessageA(hwnd, WM_USER, 3, 0);
  EXPECT_TRUE(WaitMessage()) << "returns at once when a message waits";
  EXPECT_EQ(TakeAll().size(), 1u) << "and takes nothing";
}

}  // namespace
