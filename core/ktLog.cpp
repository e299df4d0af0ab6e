#include "core/ktLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/win32/logwindow.h"

ktLogHook g_LogHook = nullptr;

namespace {

const char kLogWindow[] = "KTDebugWin";

HWND FindLogWindow() {
  HWND w = FindWindowA(kLogWindow, nullptr);
  return w ? w : FindWindowA(nullptr, kLogWindow);
}

}  // namespace

void SendCopyData(const char* windowName, uintptr_t dwData, const void* data, uint32_t size) {
  HWND w = FindWindowA(windowName, nullptr);
  if (!w) w = FindWindowA(nullptr, windowName);
  if (!w) return;
  COPYDATASTRUCT cds{dwData, size, const_cast<void*>(data)};
  // The main window's handle travels as wParam on Windows; the log channel does not carry it.
  SendMessageA(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

void Log(uint32_t colour, const char* format, ...) {
  if (!format || !*format) return;
  if (!FindLogWindow() && !g_LogHook) return;  // nobody listens: format nothing
  uint8_t record[4 + kLogMaxText + 1];
  memcpy(record, &colour, 4);
  char* text = reinterpret_cast<char*>(record + 4);
  va_list args;
  va_start(args, format);
  vsnprintf(text, kLogMaxText + 1, format, args);
  va_end(args);
  // The length is what the buffer holds, not what vsnprintf would have written.
  uint32_t n = static_cast<uint32_t>(strlen(text));
  SendCopyData(kLogWindow, 0, record, n + 5);
  if (ktLogHook hook = g_LogHook) hook(record);
}
