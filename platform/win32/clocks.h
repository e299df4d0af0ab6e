// Clocks, thread affinity and processor information.
//
// All of it is safe from any thread, before main and after it, and never blocks.
#pragma once

#include "platform/win32/types.h"

// 1e9: the counter counts nanoseconds.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// CLOCK_MONOTONIC in ns: consistent across processors and threads, never goes back.
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);

// Milliseconds of CLOCK_MONOTONIC as a u32 that wraps at 2^32: take unsigned differences.
DWORD GetTickCount();
DWORD timeGetTime();

// A pseudo handle meaning "the calling thread".
HANDLE GetCurrentThread();
// Only GetCurrentThread() is accepted. Returns the mask kept for the calling thread (initially
// its real affinity) and keeps `mask` in its place; it never moves the thread: the counter is
// consistent on every processor. `mask` = 0 or another handle: returns 0 and keeps nothing.
DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask);

#define PROCESSOR_ARCHITECTURE_AMD64 9

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
typedef SYSTEM_INFO* LPSYSTEM_INFO;

// Page size, processor count and AMD64; every other field 0.
void GetSystemInfo(LPSYSTEM_INFO info);

namespace ktwin32 {
// Tests only: replaces the performance counter's source (NULL restores the real clock).
// Set it while no other thread reads the counter.
typedef LONGLONG (*CounterSourceFn)();
void SetCounterSourceForTest(CounterSourceFn fn);
}  // namespace ktwin32
