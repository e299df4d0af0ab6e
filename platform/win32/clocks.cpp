/*
 * Answers the Windows timing, thread-affinity and system-information calls from POSIX ones. The
 * performance counter and both tick functions read the same monotonic clock, in nanoseconds and
 * milliseconds, but a test source replaces only the counter. Affinity is just a per-thread
 * remembered value that never reaches the scheduler.
 */
#include "platform/win32/clocks.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>

namespace {

std::atomic<ktwin32::CounterSourceFn> g_counterSource{nullptr};

// The pseudo handle GetCurrentThread returns, as on Windows.
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

LONGLONG MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<LONGLONG>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Drops the part below a millisecond. At 4294968 s the product 4294968000 has passed 2^32 and the
// result is 704.
DWORD MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Unsigned arithmetic: the value wraps at 2^32 like the Windows tick count.
  return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                            static_cast<uint64_t>(ts.tv_nsec / 1000000));
}

// Bit i stands for processor i; those beyond the mask's width are left out. It never returns 0,
// which t_affinity uses for "not asked" and SetThreadAffinityMask for failure.
DWORD_PTR RealAffinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  DWORD_PTR mask = 0;
  for (unsigned i = 0; i < sizeof(DWORD_PTR) * 8; ++i)
    if (CPU_ISSET(i, &set)) mask |= DWORD_PTR(1) << i;
  return mask ? mask : 1;
}

thread_local DWORD_PTR t_affinity = 0;  // 0: not asked yet

}  // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  // Must match the unit of MonotonicNs, or callers compute wrong durations.
  frequency->QuadPart = 1000000000LL;
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
  if (!counter) return FALSE;
  // The acquire pairs with the release in SetCounterSourceForTest, so data prepared before
  // installing a source is visible here.
  ktwin32::CounterSourceFn source = g_counterSource.load(std::memory_order_acquire);
  counter->QuadPart = source ? source() : MonotonicNs();
  return TRUE;
}

DWORD GetTickCount() { return MonotonicMs(); }
DWORD timeGetTime() { return MonotonicMs(); }

HANDLE GetCurrentThread() { return kCurrentThread; }

DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask) {
  if (thread != kCurrentThread || mask == 0) return 0;
  // The real mask is fetched only on a thread's first valid call. If that is 0xF, setting 1
  // returns 0xF and the next call returns 1.
  if (t_affinity == 0) t_affinity = RealAffinity();
  DWORD_PTR previous = t_affinity;
  t_affinity = mask;
  return previous;
}

void GetSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  memset(info, 0, sizeof(*info));
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  long page = sysconf(_SC_PAGESIZE);
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 when it cannot tell, hence the fallbacks.
  info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  info->dwNumberOfProcessors = cpus > 0 ? static_cast<DWORD>(cpus) : 1;
}

namespace ktwin32 {
void SetCounterSourceForTest(CounterSourceFn fn) {
  g_counterSource.store(fn, std::memory_order_release);
}
}  // namespace ktwin32
