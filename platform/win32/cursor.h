// The mouse cursor. Main thread only. LoadCursorA may come before SDL starts (the application
// object is a global): the SDL cursor behind a handle is made when it is first shown.
#pragma once

#include "platform/win32/types.h"

#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_SIZENWSE MAKEINTRESOURCEA(32642)
#define IDC_SIZENESW MAKEINTRESOURCEA(32643)
#define IDC_SIZEWE MAKEINTRESOURCEA(32644)
#define IDC_SIZENS MAKEINTRESOURCEA(32645)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)

// (NULL, IDC_*): the shared system cursor of that id, the same handle every time; an unknown id
// gives the arrow. A non-NULL instance (cursor resources): NULL, there are none.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// Cursor files are not supported: NULL.
HCURSOR LoadCursorFromFileA(LPCSTR fileName);
// Shared cursors are never destroyed: TRUE, nothing happens.
BOOL DestroyCursor(HCURSOR cursor);

// Shows `cursor` (NULL: no cursor image) and returns the one shown before.
HCURSOR SetCursor(HCURSOR cursor);
// Counts: the cursor shows while the count is >= 0. Returns the new count.
INT ShowCursor(BOOL show);
// Keeps the mouse inside `rect` (screen pixels) over the window under it; NULL releases.
// FALSE when no window is there to clip to.
BOOL ClipCursor(const RECT* rect);
// The pointer in screen pixels (the desktop's, not only over our windows).
BOOL GetCursorPos(LPPOINT point);
// The mouse buttons only (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON): 0x8000 while held, wherever the
// pointer is; 0 for any other key (the "pressed since" bit is never set).
SHORT GetAsyncKeyState(INT key);
