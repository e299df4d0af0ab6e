// Threads, critical sections and sleeping.
//
// Everything here works from any thread, before main and after it: there is no layer state
// beyond the objects the caller holds.
#pragma once

#include "platform/win32/types.h"

#include <pthread.h>

#define WINAPI
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// Starts proc(arg) on a new thread (a pthread). `*id` (when given) receives the kernel thread
// id, nonzero. Returns NULL on failure; never throws. Only `flags` = 0 is supported.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, size_t stackSize,
                    LPTHREAD_START_ROUTINE proc, LPVOID arg, DWORD flags, LPDWORD id);

// Thread handles only, INFINITE only (asserted). The first wait joins the thread and returns
// WAIT_OBJECT_0 once proc has returned; later waits return WAIT_OBJECT_0 at once. NULL or a
// handle that is not a thread: WAIT_FAILED. Only one thread may wait on a handle at a time.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Frees a thread handle; a thread nobody waited for runs on detached. NULL: FALSE.
BOOL CloseHandle(HANDLE handle);

// Sleeps at least ms milliseconds; 0 only yields the processor.
void Sleep(DWORD ms);

// The calling thread's kernel id. Never blocks.
DWORD GetCurrentThreadId();

// A recursive lock that any thread may take, embeddable in any object. Initialise it with
// InitializeCriticalSection (which needs no layer state, so static constructors may call it) or
// constant-initialise it with KT_CRITICAL_SECTION_INIT, which holds before any constructor runs.
// Re-entering on the owning thread never blocks; each Enter needs its Leave.
struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
#define KT_CRITICAL_SECTION_INIT {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP}

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
// Blocks until the lock is free or already held by this thread.
void EnterCriticalSection(LPCRITICAL_SECTION cs);
// A Leave by a thread that does not hold the lock changes nothing; it is logged to stderr and
// asserted in debug builds.
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
