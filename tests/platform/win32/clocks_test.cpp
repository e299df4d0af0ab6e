/*
 * Checks the clock, thread affinity and system information calls against each other and against
 * what Linux reports. The counter is read from four threads at once, which share two atomics, one
 * for the highest value published and one for the number of steps back. The affinity test compares
 * the real scheduler mask before and after, because the calls are expected to remember a mask
 * without applying it.
 */
#include "platform/win32/clocks.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>

#include "platform/win32/threads.h"

namespace {

// Each thread reads the counter repeatedly and publishes its reads into one shared maximum:
// a read smaller than a value another thread had already published means the clock went back.
std::atomic<LONGLONG> g_latest{0};
std::atomic<int> g_backwards{0};

DWORD WINAPI ReadCounter(LPVOID) {
  for (int i = 0; i < 200000; ++i) {
    // The load must come before the counter is read. The other way round, another thread could
    // publish a later value in between and a correct clock would be counted as going back.
    LONGLONG seen = g_latest.load();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    if (now.QuadPart < seen) ++g_backwards;
    // A failed exchange reloads seen, so the loop ends once this value is stored or another thread
    // has published one at least as large.
    while (seen < now.QuadPart && !g_latest.compare_exchange_weak(seen, now.QuadPart)) {
    }
  }
  return 0;
}

TEST(Clocks, CounterNeverGoesBackAcrossThreads) {
  LARGE_INTEGER f;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(f.QuadPart, 1000000000LL);
  HANDLE h[4];
  for (HANDLE& t : h) t = CreateThread(nullptr, 0, ReadCounter, nullptr, 0, nullptr);
  for (HANDLE t : h) {
    ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    CloseHandle(t);
  }
  EXPECT_EQ(g_backwards.load(), 0);
}

TEST(Clocks, TickCountsFollowTheCounter) {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  // The counter runs at 1,000,000,000 a second, so dividing by 1,000,000 gives milliseconds, cut
  // to 32 bits like the tick counts.
  DWORD fromCounter = static_cast<DWORD>(static_cast<uint64_t>(c.QuadPart) / 1000000u);
  DWORD t1 = GetTickCount(), t2 = timeGetTime();
  EXPECT_LE(t1 - fromCounter, 5u);  // unsigned: also right across the 2^32 wrap
  EXPECT_LE(t2 - t1, 5u);
  Sleep(30);
  EXPECT_GE(GetTickCount() - t1, 30u);
}

cpu_set_t RealSet() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof(set), &set);
  return set;
}

DWORD_PTR Mask(const cpu_set_t& set) {
  DWORD_PTR m = 0;
  for (unsigned i = 0; i < 64; ++i)
    if (CPU_ISSET(i, &set)) m |= DWORD_PTR(1) << i;
  return m;
}

DWORD WINAPI AffinityOnFreshThread(LPVOID out) {
  // A fresh thread starts with its real mask, whatever other threads kept.
  *static_cast<DWORD_PTR*>(out) = SetThreadAffinityMask(GetCurrentThread(), 1);
  return 0;
}

TEST(Clocks, AffinityReturnsThePreviousMaskAndMovesNothing) {
  cpu_set_t before = RealSet();
  DWORD_PTR real = Mask(before);
  ASSERT_NE(real, 0u);
  // The calls pass 1, 6, 0 and then the real mask, each expecting the last mask that was accepted.
  // The 0 is refused, so the final call gets 6.
  DWORD_PTR first = SetThreadAffinityMask(GetCurrentThread(), 1);
  EXPECT_EQ(first, real) << "the first call returns the thread's real mask";
  EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), 6), 1u);
  EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), 0), 0u) << "mask 0 fails";
  EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), real), 6u) << "a failed call kept 0";
  cpu_set_t after = RealSet();
  EXPECT_TRUE(CPU_EQUAL(&before, &after)) << "the thread was pinned";

  DWORD_PTR fresh = 0;
  HANDLE h = CreateThread(nullptr, 0, AffinityOnFreshThread, &fresh, 0, nullptr);
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
  EXPECT_EQ(fresh, real);
}

TEST(Clocks, SystemInfo) {
  SYSTEM_INFO info;
  // The fill makes a field that GetSystemInfo leaves unwritten show up as 0xAB bytes, which
  // matters most for the one expected to be 0.
  memset(&info, 0xAB, sizeof(info));
  GetSystemInfo(&info);
  EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
  EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
  EXPECT_GE(info.dwNumberOfProcessors, 1u);
  EXPECT_EQ(info.dwProcessorType, 0u);
}

}  // namespace
