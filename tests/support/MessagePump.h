// Runs the message loop's body for a while, as ktApp::Run does, for tests that drive a real
// window without entering Run.
#pragma once

#include <chrono>
#include <thread>

#include "platform/win32/messages.h"

// For at most `ms` milliseconds, or until done() holds after a round of messages; returns
// done().
template <typename Done>
bool PumpUntil(int ms, Done done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  MSG m;
  while (std::chrono::steady_clock::now() < end) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

inline void PumpMessages(int ms) {
  PumpUntil(ms, [] { return false; });
}
