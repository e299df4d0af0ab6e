// ktTimer: frame times and rates from the performance counter. The main loop's g_Timer and each
// movie's playback clock. One thread ticks a timer; the start counter may be moved by another.
#pragma once

#include <atomic>
#include <cstdint>

class ktTimer {
 public:
  uint32_t frames = 0;       // ticks in the current second
  double accumulated = 0;    // seconds towards the current second
  int64_t lastCounter = 0;   // counter at the previous tick or reset
  int64_t frequency = 1;     // counts per second
  std::atomic<int64_t> startCounter{0};  // set and shifted by the owner, never by the timer
  double frameTime = 0;      // seconds of the last tick
  uint32_t fps = 0;          // ticks in the last completed second

  // Seeds rand from the tick count, then Reset.
  ktTimer();
  // Reads frequency and counter; zeroes frames, accumulated, frameTime and fps.
  void Reset();
  // Seconds since the previous tick (or reset); once a second of them has accumulated fps takes
  // this second's tick count and the remainder carries over.
  double Tick();
  // (counter now - startCounter) / frequency.
  void GetElapsed(double& seconds);

  // The performance counter, read with this thread's affinity mask set to the first processor
  // and restored after.
  static int64_t ReadCounter();
};

// The main loop's frame timer, ticked once per frame (core/globals.cpp).
extern ktTimer g_Timer;
