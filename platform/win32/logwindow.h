// The external log window and sending messages to windows.
//
// On Windows the engine finds a top-level window called "KTDebugWin" and sends it each log record
// with WM_COPYDATA. Here "finding the window" means finding a listener bound to the abstract
// local datagram address "KTDebugWin"; sending it a copy-data message sends the record's bytes as
// one datagram. Listeners bind `sun_path` = "\0KTDebugWin" with length
// offsetof(sockaddr_un, sun_path) + 11.
#pragma once

#include "platform/win32/types.h"

#define WM_COPYDATA 0x004A

struct COPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  PVOID lpData;
};

// "KTDebugWin" as class or title: a reserved handle while a listener is bound, else NULL.
// Any other name: NULL. Safe from any thread; never blocks.
HWND FindWindowA(LPCSTR className, LPCSTR windowName);

// Sends a message and returns the receiver's result.
// - To the log handle: WM_COPYDATA sends cbData bytes at lpData as one datagram (dwData and
//   wParam are not sent); blocks while the listener's queue is full; a listener gone since the
//   find is no error. Other messages: 0. Safe from any thread.
// - To one of our own windows: calls its window procedure at once (main thread only).
LRESULT SendMessageA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

namespace ktwin32 {
// The window layer installs this to receive SendMessageA for its own windows; returns 0 when
// the handle is not one of them.
typedef LRESULT (*SendToWindowFn)(HWND, UINT, WPARAM, LPARAM);
void SetSendToWindow(SendToWindowFn fn);
// The reserved handle FindWindowA gives for the log window.
HWND LogWindowHandle();
// While set, FindWindowA finds no log window in this process, whatever is bound: for programs
// that log millions of records and must never wait on a listener elsewhere on the machine (the
// fuzz targets). Safe from any thread.
void SetLogWindowIgnored(bool ignored);
}  // namespace ktwin32
