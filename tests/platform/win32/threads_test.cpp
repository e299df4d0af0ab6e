/*
 * Runs real threads against the thread, wait, critical section and sleep calls. Results come back
 * through atomics, which a test reads after waiting for the thread or while polling. Lock
 * ownership is probed from a second thread, because the owner could re-enter a recursive lock and
 * learn nothing. One lock is also used during static initialisation, before any test runs.
 */
#include "platform/win32/threads.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/defThread.h"
#include "platform/win32/clocks.h"

namespace {

// The procedure adds to this instead of setting it, so a second run would show; each test that
// uses it starts by zeroing it.
std::atomic<int> g_ran{0};
std::atomic<DWORD> g_seenId{0};

DWORD WINAPI CountAndRecord(LPVOID arg) {
  Sleep(20);  // the creator must really wait for this
  g_seenId = GetCurrentThreadId();
  g_ran += *static_cast<int*>(arg);
  return 0;
}

TEST(Threads, WaitJoinsOnceThenReturnsAtOnce) {
  g_ran = 0;
  int add = 5;
  defThread t;
  t.handle = CreateThread(nullptr, 0, CountAndRecord, &add, 0, &t.id);
  ASSERT_NE(t.handle, nullptr);
  EXPECT_NE(t.id, 0u);
  EXPECT_EQ(WaitForSingleObject(t.handle, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(g_ran.load(), 5) << "the wait returned before the procedure finished";
  EXPECT_EQ(g_seenId.load(), t.id) << "the reported id is not the thread's own";
  EXPECT_EQ(WaitForSingleObject(t.handle, INFINITE), WAIT_OBJECT_0) << "second wait";
  t.Close();
  EXPECT_EQ(t.handle, nullptr);
  t.Close();  // twice is harmless
}

TEST(Threads, CloseWithoutWaitDetachesAndTheThreadStillRuns) {
  g_ran = 0;
  int add = 1;
  HANDLE h = CreateThread(nullptr, 0, CountAndRecord, &add, 0, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(CloseHandle(h));
  // Polls for up to 500 x 5 = 2500 ms, as the closed handle can no longer be waited on. The loop
  // also keeps the local add alive until the thread has read it, since g_ran changes after that
  // read.
  for (int i = 0; i < 500 && g_ran.load() == 0; ++i) Sleep(5);
  EXPECT_EQ(g_ran.load(), 1);
}

TEST(Threads, BadHandles) {
  EXPECT_EQ(WaitForSingleObject(nullptr, INFINITE), WAIT_FAILED);
  // A non-null address that CreateThread did not return, so a null check alone would not reject
  // it.
  int notAThread = 0;
  EXPECT_EQ(WaitForSingleObject(&notAThread, INFINITE), WAIT_FAILED);
  EXPECT_FALSE(CloseHandle(nullptr));
}

// Holds the lock on another thread; true when that thread could take it.
struct TryFromOtherThread {
  CRITICAL_SECTION* cs;
  std::atomic<bool> got{false};
  static DWORD WINAPI Run(LPVOID p) {
    auto* self = static_cast<TryFromOtherThread*>(p);
    // Tries the underlying mutex directly because trylock returns at once; EnterCriticalSection
    // would block and hang Check while the lock is held.
    if (pthread_mutex_trylock(&self->cs->mutex) == 0) {
      self->got = true;
      pthread_mutex_unlock(&self->cs->mutex);
    }
    return 0;
  }
  // Starts a fresh thread for each probe and waits for it, so the object outlives the thread's use
  // of it and got is final on return.
  bool Check() {
    got = false;
    HANDLE h = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    return got;
  }
};

TEST(CriticalSection, RecursiveOnTheOwnerExclusiveForOthers) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  TryFromOtherThread other{&cs};
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // re-entry must not deadlock
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(other.Check()) << "one Leave of two Enters released the lock";
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(other.Check()) << "the lock stayed held after the last Leave";
  DeleteCriticalSection(&cs);
}

// Constant-initialised: usable by constructors that run before this file's own.
CRITICAL_SECTION g_staticLock = KT_CRITICAL_SECTION_INIT;
// Its constructor runs before main. Without recursion the second Enter would hang there, before
// any test could report it.
struct EntersInStaticInit {
  bool ok;
  EntersInStaticInit() {
    EnterCriticalSection(&g_staticLock);
    EnterCriticalSection(&g_staticLock);
    LeaveCriticalSection(&g_staticLock);
    LeaveCriticalSection(&g_staticLock);
    ok = true;
  }
} g_entersInStaticInit;

TEST(CriticalSection, ConstantInitialisedIsRecursiveBeforeMain) {
  EXPECT_TRUE(g_entersInStaticInit.ok);
  TryFromOtherThread other{&g_staticLock};
  // The probe below succeeds at the end only if the static constructor also left the lock fully
  // released: the depth goes 0, 2, 1, 0 here.
  EnterCriticalSection(&g_staticLock);
  EnterCriticalSection(&g_staticLock);
  LeaveCriticalSection(&g_staticLock);
  EXPECT_FALSE(other.Check());
  LeaveCriticalSection(&g_staticLock);
  EXPECT_TRUE(other.Check());
}

struct LeaveFromOtherThread {
  CRITICAL_SECTION* cs;
  static DWORD WINAPI Run(LPVOID p) {
    LeaveCriticalSection(static_cast<LeaveFromOtherThread*>(p)->cs);
    return 0;
  }
};

TEST(CriticalSectionDeathTest, LeaveByNonOwnerIsReportedAndReleasesNothing) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  LeaveFromOtherThread leaver{&cs};
  auto leaveElsewhere = [&] {
    HANDLE h = CreateThread(nullptr, 0, LeaveFromOtherThread::Run, &leaver, 0, nullptr);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  };
  // Debug builds assert; release builds log and go on.
  EXPECT_DEBUG_DEATH(leaveElsewhere(), "not held by thread");
  // In a debug build the bad Leave ran in a child process, so this lock was not touched. In a
  // release build it ran here, and this probe shows that the owner still holds the lock.
  TryFromOtherThread other{&cs};
  EXPECT_FALSE(other.Check()) << "a stranger's Leave released the owner's lock";
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
}

TEST(Sleep, ZeroYieldsAndPositiveWaitsAtLeastThatLong) {
  LARGE_INTEGER a, b;
  QueryPerformanceCounter(&a);
  Sleep(0);
  Sleep(15);
  QueryPerformanceCounter(&b);
  // 15 ms is compared as 15,000,000 ticks, so the counter is taken to run in nanoseconds.
  EXPECT_GE(b.QuadPart - a.QuadPart, 15000000LL);
}

}  // namespace
