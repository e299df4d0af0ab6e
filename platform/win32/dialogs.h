// Message boxes and opening a web page. Tests replace the box and the browser with hooks.
#pragma once

#include "platform/win32/types.h"

#define MB_OK 0x00000000L
#define MB_ICONERROR 0x00000010L
#define MB_ICONWARNING 0x00000030L
#define MB_ICONINFORMATION 0x00000040L
#define IDOK 1

// Writes "caption: text" to stderr, then shows a simple box (CP950 converted) and waits for it.
// Always IDOK: every box the engine shows has the one button. Main thread only.
INT MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// "open" (any case) with a URL or path: hands it to the desktop's browser or opener and returns
// at once. (HINSTANCE)42 on success, (HINSTANCE)31 when it could not be handed over or the verb
// is not "open".
HINSTANCE ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, INT showCommand);

namespace ktwin32 {
// Replaces the on-screen box (NULL restores it); stderr still gets the line.
typedef void (*MessageBoxHook)(const char* text, const char* caption, UINT type);
void SetMessageBoxHook(MessageBoxHook hook);
// Replaces the browser (NULL restores it); returns whether it opened.
typedef bool (*OpenUrlHook)(const char* url);
void SetOpenUrlHook(OpenUrlHook hook);
}  // namespace ktwin32
