// defThread: the record of a thread the engine started (a movie's decode thread, the player's
// worker). Closing it releases the handle; a thread nobody waited for then runs on detached.
#pragma once

#include "platform/win32/threads.h"

struct defThread {
  DWORD id = 0;
  HANDLE handle = nullptr;

  // Closes the handle when set and clears it; safe to call twice.
  void Close() {
    if (handle) {
      CloseHandle(handle);
      handle = nullptr;
    }
  }
};
