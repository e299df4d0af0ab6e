// Clipboard text, memory blocks for it, and the input method. Main thread only (asserted).
//
// The engine's text is CP950; the desktop's clipboard is UTF-8: the layer converts both ways.
// The backend is swappable, so tests run on an in-memory clipboard.
#pragma once

#include <string>

#include "platform/win32/types.h"

#define CF_TEXT 1
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040

// Plain heap blocks. GlobalLock gives the block's bytes (NULL for NULL); GlobalUnlock is TRUE;
// GlobalFree frees and returns NULL. Safe from any thread.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);

// TRUE, or FALSE while the clipboard is already open. The owner is ignored.
BOOL OpenClipboard(HWND owner);
// Frees the block GetClipboardData gave. FALSE when it was not open.
BOOL CloseClipboard();
// Clears the clipboard's text. FALSE when it is not open.
BOOL EmptyClipboard();
// CF_TEXT: the block's CP950 text (up to its zero or its end) goes to the clipboard as UTF-8.
// On success the layer owns the block and returns it; else NULL and the caller keeps it.
HANDLE SetClipboardData(UINT format, HANDLE block);
// CF_TEXT: the clipboard's text as CP950, in a block valid until CloseClipboard; NULL when it is
// empty, not text, or the clipboard is not open.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

#define CFS_POINT 0x0002
struct COMPOSITIONFORM {
  DWORD dwStyle;
  POINT ptCurrentPos;
  RECT rcArea;
};

// Non-NULL while text input is available (a live window and SDL video). Release: TRUE.
HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);
// Whether text input (typing and the input method) is on.
BOOL ImmGetOpenStatus(HIMC context);
BOOL ImmSetOpenStatus(HIMC context, BOOL open);
// CFS_POINT: the input method places its own composition window at the point (client pixels).
BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form);

namespace ktwin32 {
// Where clipboard text lives, in UTF-8. `get` gives false when there is no text.
struct ClipboardBackend {
  bool (*set)(const std::string& utf8);
  bool (*get)(std::string* utf8);
};
// NULL restores the desktop's clipboard (through SDL).
void SetClipboardBackend(const ClipboardBackend* backend);

// What the input-method calls reach: whether a context exists (ImmGetContext), whether it is
// open (ImmGetOpenStatus), and each CFS_POINT position (ImmSetCompositionWindow). Window-less
// tests install one; the SDL one needs a live window.
struct ImeBackend {
  bool (*context)();
  bool (*open)();
  void (*point)(int x, int y);
};
// NULL restores the SDL input method.
void SetImeBackend(const ImeBackend* backend);
}  // namespace ktwin32
