/*
 * Measures time as differences between performance counter readings, divided by a frequency that
 * Reset caches; the constructor calls Reset, so Tick has a starting point from the first call.
 */
#include "core/ktTimer.h"

#include <cstdlib>

#include "platform/win32/clocks.h"

namespace {
int64_t ReadFrequency() {
  DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), 1);
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  if (previous) SetThreadAffinityMask(GetCurrentThread(), previous);
  // Tick and GetElapsed divide by this, so it must never be 0.
  return f.QuadPart > 0 ? f.QuadPart : 1;
}
}  // namespace

int64_t ktTimer::ReadCounter() {
  DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), 1);
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  if (previous) SetThreadAffinityMask(GetCurrentThread(), previous);
  return c.QuadPart;
}

ktTimer::ktTimer() {
  srand(GetTickCount());
  Reset();
}

void ktTimer::Reset() {
  frequency = ReadFrequency();
  lastCounter = ReadCounter();
  frames = 0;
  accumulated = 0;
  frameTime = 0;
  fps = 0;
}

double ktTimer::Tick() {
  int64_t now = ReadCounter();
  double dt = double(now - lastCounter) / double(frequency);
  ++frames;
  accumulated += dt;
  if (accumulated >= 1.0) {
    // One second at most is taken off per tick: from 0, a 3.5 second stall leaves 2.5, and the
    // next two short ticks each set fps to 1.
    accumulated -= 1.0;
    fps = frames;
    frames = 0;
  }
  lastCounter = now;
  frameTime = dt;
  return dt;
}

void ktTimer::GetElapsed(double& seconds) {
  seconds = double(ReadCounter() - startCounter.load()) / double(frequency);
}
