// ktLock: holds a critical section for the scope it lives in.
#pragma once

#include "platform/win32/threads.h"

class ktLock {
 public:
  explicit ktLock(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
  ~ktLock() { LeaveCriticalSection(cs_); }
  ktLock(const ktLock&) = delete;
  ktLock& operator=(const ktLock&) = delete;

 private:
  CRITICAL_SECTION* cs_;
};
