// The log channel: the lowest floor of the engine. Anything may log, from any thread, by
// including only this header; it needs nothing of the window, the files or the devices.
//
// A record goes to the external log window (found by class or title "KTDebugWin", sent as one
// WM_COPYDATA) and then to g_LogHook, which a tool or a test sets. With neither present a log
// call only looks for the window and formats nothing.
#pragma once

#include <cstdint>

typedef void (*ktLogHook)(const void* record);

// Called with every log record after it is sent; NULL unless a tool or a test sets it.
extern ktLogHook g_LogHook;

// Log record: u32 colour (0x00BBGGRR), then the text (at most kLogMaxText characters) and its
// zero. Sent as one WM_COPYDATA of text length + 5 bytes.
const int kLogMaxText = 4090;
const uint32_t kLogRed = 255;
const uint32_t kLogGreen = 0xFF00;

// Formats and sends a record to the log window and g_LogHook. With neither present nothing is
// formatted. Safe from any thread; the record lives on the caller's stack.
void Log(uint32_t colour, const char* format, ...) __attribute__((format(printf, 2, 3)));
// FindWindowA by class, else by title windowName; sends {dwData, size, data} as WM_COPYDATA
// when found.
void SendCopyData(const char* windowName, uintptr_t dwData, const void* data, uint32_t size);
