/*
 * Maps Win32-style threads, sleeping and locks onto pthreads. CreateThread lends the new thread a
 * record on the creator's stack and waits on a semaphore until ThreadMain has copied it and
 * reported an id. The returned handle is a heap object that WaitForSingleObject joins at most once
 * and CloseHandle frees, so waits must come before the close.
 */
#include "platform/win32/threads.h"

#include <sched.h>
#include <semaphore.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <new>

namespace {

const DWORD kThreadTag = 0x54485244;  // tells our thread handles from anything else

struct ThreadHandle {
  DWORD tag = kThreadTag;
  pthread_t thread;
  // Once true, the pthread must be neither joined nor detached again.
  bool joined = false;
};

// Lives on the creator's stack until the new thread has reported its id.
struct StartRecord {
  LPTHREAD_START_ROUTINE proc;
  LPVOID arg;
  DWORD id;
  sem_t started;
};

void* ThreadMain(void* p) {
  StartRecord* start = static_cast<StartRecord*>(p);
  LPTHREAD_START_ROUTINE proc = start->proc;
  LPVOID arg = start->arg;
  start->id = GetCurrentThreadId();
  sem_post(&start->started);  // `start` is gone after this
  proc(arg);
  return nullptr;
}

ThreadHandle* AsThread(HANDLE handle) {
  ThreadHandle* t = static_cast<ThreadHandle*>(handle);
  return t && t != INVALID_HANDLE_VALUE && t->tag == kThreadTag ? t : nullptr;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, size_t stackSize, LPTHREAD_START_ROUTINE proc,
                    LPVOID arg, DWORD flags, LPDWORD id) {
  if (!proc || flags != 0) return nullptr;
  ThreadHandle* t = new (std::nothrow) ThreadHandle;
  if (!t) return nullptr;
  StartRecord start{proc, arg, 0, {}};
  sem_init(&start.started, 0, 0);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Zero keeps the pthread default; a small request is raised, so 4096 becomes 65536.
  if (stackSize) pthread_attr_setstacksize(&attr, stackSize < 65536 ? 65536 : stackSize);
  int rc = pthread_create(&t->thread, &attr, ThreadMain, &start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    sem_destroy(&start.started);
    delete t;
    return nullptr;
  }
  // A signal can interrupt the wait with EINTR; returning then would end the life of `start` while
  // the new thread may still use it.
  while (sem_wait(&start.started) != 0 && errno == EINTR) {
  }
  sem_destroy(&start.started);
  if (id) *id = start.id;
  return t;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  assert(milliseconds == INFINITE && "only endless waits on threads are supported");
  ThreadHandle* t = AsThread(handle);
  if (!t) return WAIT_FAILED;
  if (!t->joined) {
    if (pthread_join(t->thread, nullptr) != 0) return WAIT_FAILED;
    t->joined = true;
  }
  return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE handle) {
  ThreadHandle* t = AsThread(handle);
  if (!t) return FALSE;
  // A pthread that was never joined must be detached, or its resources would stay allocated after
  // it ends.
  if (!t->joined) pthread_detach(t->thread);
  t->tag = 0;
  delete t;
  return TRUE;
}

void Sleep(DWORD ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  // 1500 ms becomes 1 s and 500000000 ns, since nanosleep needs the nanosecond part below one
  // second.
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // The unslept time is stored back into `left`, so a retry after a signal sleeps only the
  // remainder.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&cs->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(&cs->mutex); }

void EnterCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_lock(&cs->mutex); }

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  // A recursive mutex checks its owner and returns an error to another thread instead of
  // unlocking.
  int rc = pthread_mutex_unlock(&cs->mutex);
  if (rc != 0) {
    fprintf(stderr, "LeaveCriticalSection: lock %p not held by thread %u\n",
            static_cast<void*>(cs), GetCurrentThreadId());
    assert(rc == 0 && "LeaveCriticalSection by a thread that does not hold the lock");
  }
}
