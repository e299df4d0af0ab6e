// Window messages, the message queue and timers.
//
// PeekMessageA never blocks. It first moves every pending SDL event into a FIFO of translated
// messages (see input.h for the translation), then returns the first of: the FIFO's head;
// WM_QUIT after PostQuitMessage; one due WM_TIMER; else FALSE. Timers are checked against an
// injectable monotonic clock; there is no timer thread.
//
// Main thread only (asserted once SDL video runs), except PostMessageA. Harmless before SDL starts
// and after every window is gone.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/window.h"

// Messages the layer produces or the engine sends itself.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SETCURSOR 0x0020
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_IME_STARTCOMPOSITION 0x010D
#define WM_IME_ENDCOMPOSITION 0x010E
#define WM_IME_COMPOSITION 0x010F
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_SIZING 0x0214
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_DROPFILES 0x0233
#define WM_USER 0x0400

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define SIZE_RESTORED 0
#define SC_SCREENSAVE 0xF140
#define SC_MONITORPOWER 0xF170
#define WHEEL_DELTA 120

// Mouse-message wParam bits, from the layer's own button and modifier state.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// Virtual-key codes (always 1..255). Letters are 'A'..'Z', top-row digits '0'..'9'.
#define VK_LBUTTON 0x01  // the mouse buttons: GetAsyncKeyState only
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F10 0x79
#define VK_F12 0x7B
#define VK_OEM_1 0xBA       // ;:
#define VK_OEM_PLUS 0xBB    // =+
#define VK_OEM_COMMA 0xBC   // ,<
#define VK_OEM_MINUS 0xBD   // -_
#define VK_OEM_PERIOD 0xBE  // .>
#define VK_OEM_2 0xBF       // /?
#define VK_OEM_3 0xC0       // `~
#define VK_OEM_4 0xDB       // [{
#define VK_OEM_5 0xDC       // \|
#define VK_OEM_6 0xDD       // ]}
#define VK_OEM_7 0xDE       // '"

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
  // The character TranslateMessage adds after this key-down (codes SDL gives no text for:
  // Back, Tab, Enter, Esc, Ctrl+letter ...), 0 for none. Filled by the layer.
  DWORD charCode;
};
typedef MSG* LPMSG;

typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// Never blocks. Only (any window, all messages) filtering is supported: hwnd and the range are
// ignored. PM_REMOVE takes the message; PM_NOREMOVE leaves it (and due timers) in place.
BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);

// After a key-down that has a character SDL gives no text for, puts exactly one WM_CHAR with it
// at the head of the queue. TRUE when it did.
BOOL TranslateMessage(const MSG* msg);

// Calls the window's class procedure and returns its result. A WM_TIMER whose lParam is set calls
// that procedure instead, and only if SetTimer registered it. A dead window: 0 (and a
// WM_DROPFILES for it frees its drop).
LRESULT DispatchMessageA(const MSG* msg);

// Appends to the FIFO. Safe from any thread; never blocks for long (one short lock). On the main
// thread: FALSE for a dead window (NULL is allowed: a thread message). From another thread: TRUE,
// and the message is dropped quietly if the window is dead when the main thread takes it in.
BOOL PostMessageA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// Returns as soon as a message, a WM_QUIT or a due timer waits (at once if one already does);
// wakes for posts from other threads within 10 ms. Takes nothing from the queue.
BOOL WaitMessage();

// The next PeekMessageA that finds the FIFO empty returns WM_QUIT (hwnd NULL, wParam = code).
void PostQuitMessage(INT exitCode);

LRESULT DefWindowProcA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);  // 0

// Returns `id`; setting an id again on the same window replaces its timer. A dead window: 0.
// WM_TIMER carries the full id, comes only when nothing else waits, and one message stands for
// every period missed since the last.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
// FALSE for an unknown id or a dead window. Safe during exit.
BOOL KillTimer(HWND window, UINT_PTR id);

namespace ktwin32 {
// The clock timers run on, in milliseconds, monotonic. NULL restores the system clock. For tests.
typedef uint64_t (*TimerClockFn)();
void SetTimerClock(TimerClockFn clock);
}  // namespace ktwin32
