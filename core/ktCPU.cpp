/*
 * Fills the processor record from CPUID, the vendor from leaf 0 and the feature bits from leaf 1,
 * then times the clock. The measurement comes last because it needs the time-stamp bit that leaf 1
 * supplies.
 */
#include "core/ktCPU.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define KT_HAVE_CPUID 1
#endif

ktCPU::ktCPU() { Detect(); }

void ktCPU::Detect() {
  memset(&info, 0, sizeof(info));
  memset(vendor, 0, sizeof(vendor));
  features = 0;
  simdLevel = 0;
  leaf1Edx = 0;
  mhz = -1;
  GetSystemInfo(&info);
#if KT_HAVE_CPUID
  // Every x86-64 processor has CPUID: no EFLAGS probe.
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    features |= KTCPU_CPUID;
    memcpy(vendor, &b, 4);
    memcpy(vendor + 4, &d, 4);
    memcpy(vendor + 8, &c, 4);
  }
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    leaf1Edx = d;
    if (d & (1u << 23)) features |= KTCPU_MMX;
    if (d & (1u << 25)) features |= KTCPU_SSE;
    if (d & (1u << 26)) features |= KTCPU_SSE2;
    if (d & (1u << 4)) features |= KTCPU_TSC;
  }
#endif
  simdLevel = (features & KTCPU_EXTENDED) ? 2 : (features & KTCPU_SSE) ? 1 : 0;
  mhz = MeasureMHz();
}

int ktCPU::MeasureMHz() const {
#if KT_HAVE_CPUID
  if (!(features & KTCPU_TSC)) return -1;
  DWORD t0 = timeGetTime();
  DWORD changed;
  // Waits for the timer to tick over, so the 100 ms start at a fresh value and not partway through
  // one.
  while ((changed = timeGetTime()) == t0) {
  }
  uint64_t c0 = __rdtsc();
  while (timeGetTime() - changed < 100) {  // unsigned: right across the wrap
  }
  uint64_t c1 = __rdtsc();
  // 100 ms are 100000 microseconds, and ticks per microsecond are MHz: 300000000 ticks give 3000.
  return static_cast<int>((c1 - c0) / 100000);
#else
  return -1;
#endif
}
