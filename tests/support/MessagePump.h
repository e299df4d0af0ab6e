// Runs the message loop's body for a while, as ktApp::Run does, for tests that drive a real
// window without entering Run.
#pragma once

#include <chrono>
#include <thread>

#include "platform/win32/messages.h"

inline void PumpMessages(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  MSG m;
  while (std::chrono::steady_clock::now() < end) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
