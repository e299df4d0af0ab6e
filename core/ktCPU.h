// ktCPU: the record of the processor, filled once at start-up by the player's g_CPU.
// Detect busy-waits at least 100 ms to measure the clock rate.
#pragma once

#include <cstdint>

#include "platform/win32/clocks.h"

enum : uint8_t {
  KTCPU_MMX = 0x01,
  KTCPU_EXTENDED = 0x02,  // left 0
  KTCPU_SSE = 0x04,
  KTCPU_SSE2 = 0x08,
  KTCPU_CPUID = 0x10,
  KTCPU_TSC = 0x20,
};

class ktCPU {
 public:
  SYSTEM_INFO info;
  char vendor[13];  // CPUID leaf 0: EBX, EDX, ECX, then a zero that stays inside the array
  uint8_t features;
  uint8_t simdLevel;  // 2 extended, 1 SSE, 0 none
  uint32_t leaf1Edx;
  int32_t mhz;  // -1 when unknown

  // Fills the record (Detect).
  ktCPU();
  virtual ~ktCPU() = default;
  void Detect();
  // Clock rate from the time-stamp counter over 100 ms of timeGetTime; -1 without one.
  int MeasureMHz() const;
};

extern ktCPU g_CPU;
