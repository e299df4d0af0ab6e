// The message queue and timers.
#include <SDL.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/win32/dragdrop.h"
#include "platform/win32/layer.h"
#include "platform/win32/messages.h"

namespace ktwin32 {
namespace {

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT period;
  TIMERPROC proc;
  uint64_t due;
};

struct Queue {
  std::deque<MSG> fifo;
  bool quit = false;
  INT quitCode = 0;
  std::vector<Timer> timers;
  size_t nextTimer = 0;  // round-robin start, so one busy timer cannot starve the others
  TimerClockFn clock = nullptr;
};

// Leaked on purpose: KillTimer runs from destructors at exit.
Queue& Q() {
  static Queue* q = new Queue;
  return *q;
}

uint64_t SystemMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

uint64_t Now() { return Q().clock ? Q().clock() : SystemMs(); }

// Messages posted from other threads wait here until the queue's thread takes them in.
struct Inbox {
  std::mutex lock;
  std::condition_variable posted;
  std::deque<MSG> msgs;
};

// Leaked on purpose, like the queue: other threads may post while the program exits.
Inbox& In() {
  static Inbox* in = new Inbox;
  return *in;
}

// The queue belongs to the program's main thread: the one that runs static initialisation.
const pthread_t g_queueThread = pthread_self();

bool OnQueueThread() { return pthread_equal(g_queueThread, pthread_self()) != 0; }

// Moves what other threads posted into the FIFO; a window that died meanwhile gets nothing.
void TakeInbox() {
  std::deque<MSG> got;
  {
    std::lock_guard<std::mutex> hold(In().lock);
    got.swap(In().msgs);
  }
  for (const MSG& m : got)
    if (!m.hwnd || FindWindowInfo(m.hwnd)) Q().fifo.push_back(m);
}

// Moves every pending SDL event into the FIFO.
void Pump() {
  if (!VideoRunning()) return;
  std::vector<MSG> out;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_SYSWMEVENT) NoteX11Event(e);
    TranslateEvent(e, Input(), out);
    if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) SDL_free(e.drop.file);
  }
  CloseGoneWindows(out);
  for (const MSG& m : out) Q().fifo.push_back(m);
  StepCursorAnimation(Now());
}

bool TakeDueTimer(MSG* msg, bool remove) {
  Queue& q = Q();
  const size_t n = q.timers.size();
  if (n == 0) return false;
  const uint64_t now = Now();
  for (size_t k = 0; k < n; ++k) {
    size_t i = (q.nextTimer + k) % n;
    Timer& t = q.timers[i];
    if (now < t.due) continue;
    *msg = MSG{t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), DWORD(now), {0, 0}, 0};
    if (remove) {
      t.due = now + (t.period ? t.period : 1);  // every missed period folds into this one
      q.nextTimer = i + 1;
    }
    return true;
  }
  return false;
}

}  // namespace

void SetTimerClock(TimerClockFn clock) { Q().clock = clock; }

void DropWindowTimers(HWND window) {
  auto& t = Q().timers;
  for (size_t i = t.size(); i-- > 0;)
    if (t[i].window == window) t.erase(t.begin() + i);
}

}  // namespace ktwin32

using namespace ktwin32;

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  CheckMainThread("PeekMessageA");
  if (!msg) return FALSE;
  Queue& q = Q();
  const bool remove = (removeFlags & PM_REMOVE) != 0;
  TakeInbox();
  Pump();
  if (!q.fifo.empty()) {
    *msg = q.fifo.front();
    if (remove) q.fifo.pop_front();
    return TRUE;
  }
  if (q.quit) {
    *msg = MSG{nullptr, WM_QUIT, WPARAM(q.quitCode), 0, DWORD(Now()), {0, 0}, 0};
    if (remove) q.quit = false;
    return TRUE;
  }
  return TakeDueTimer(msg, remove) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
  CheckMainThread("TranslateMessage");
  if (!msg || !msg->charCode || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
    return FALSE;
  MSG c = *msg;
  c.message = WM_CHAR;
  c.wParam = msg->charCode;
  c.charCode = 0;
  Q().fifo.push_front(c);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  CheckMainThread("DispatchMessageA");
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a procedure a live timer was set with: a forged lParam calls nothing.
    TIMERPROC proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    for (const Timer& t : Q().timers) {
      if (t.window == msg->hwnd && t.id == msg->wParam && t.proc == proc) {
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
      }
    }
    return 0;
  }
  // A drop whose window died while it waited is nobody's to finish: free it here.
  if (msg->message == WM_DROPFILES && !FindWindowInfo(msg->hwnd)) {
    DragFinish(reinterpret_cast<HDROP>(msg->wParam));
    return 0;
  }
  return CallWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const MSG m{window, message, wParam, lParam, DWORD(Now()), {0, 0}, 0};
  if (OnQueueThread()) {
    if (window && !FindWindowInfo(window)) return FALSE;
    Q().fifo.push_back(m);
    return TRUE;
  }
  // The window table is the main thread's: the window is checked when the message is taken in.
  {
    std::lock_guard<std::mutex> hold(In().lock);
    In().msgs.push_back(m);
  }
  In().posted.notify_one();
  return TRUE;
}

BOOL WaitMessage() {
  CheckMainThread("WaitMessage");
  const int sliceMs = 10;  // how late a post from another thread may be noticed at worst
  for (;;) {
    TakeInbox();
    Pump();
    MSG due;
    if (!Q().fifo.empty() || Q().quit || TakeDueTimer(&due, false)) return TRUE;
    if (VideoRunning()) {
      if (SDL_WaitEventTimeout(nullptr, sliceMs)) return TRUE;
    } else {
      std::unique_lock<std::mutex> hold(In().lock);
      In().posted.wait_for(hold, std::chrono::milliseconds(sliceMs),
                           [] { return !In().msgs.empty(); });
    }
  }
}

void PostQuitMessage(INT exitCode) {
  CheckMainThread("PostQuitMessage");
  Q().quit = true;
  Q().quitCode = exitCode;
}

LRESULT DefWindowProcA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) { return 0; }

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  CheckMainThread("SetTimer");
  if (!FindWindowInfo(window)) return 0;
  const uint64_t due = Now() + (elapseMs ? elapseMs : 1);
  for (Timer& t : Q().timers) {
    if (t.window == window && t.id == id) {
      t = Timer{window, id, elapseMs, proc, due};
      return id;
    }
  }
  Q().timers.push_back(Timer{window, id, elapseMs, proc, due});
  return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  CheckMainThread("KillTimer");
  auto& ts = Q().timers;
  for (size_t i = 0; i < ts.size(); ++i) {
    if (ts[i].window == window && ts[i].id == id) {
      ts.erase(ts.begin() + i);
      return TRUE;
    }
  }
  return FALSE;
}
