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
// gives the arrow. With the program's instance: the cursor resource of that integer id
// (RT_GROUP_CURSOR holding a ".cur" file, or RT_ANICURSOR an ".ani"; see resources.h), a new
// cursor each call, the caller's to destroy; NULL and a log line when it is missing or damaged.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// A ".cur" or animated ".ani" file (16 MB at most), made into a colour cursor of its image
// nearest the system's cursor size (XCURSOR_SIZE, else 32). The caller's to destroy. NULL and a
// log line for a missing, damaged or lying file.
HCURSOR LoadCursorFromFileA(LPCSTR fileName);
// Shared cursors are never destroyed: TRUE, nothing happens. A loaded one is freed (TRUE); if
// it was current, the pointer shows the desktop's arrow until the next SetCursor, which
// returns NULL as the previous cursor. FALSE for a handle that is not a live cursor.
BOOL DestroyCursor(HCURSOR cursor);

// Shows `cursor` (NULL: no cursor image) and returns the one shown before. An animated cursor
// starts at its first step and steps at its rates while it stays current, as messages are
// taken or waited for.
HCURSOR SetCursor(HCURSOR cursor);
// Counts: the cursor shows while the count is >= 0. Returns the new count.
INT ShowCursor(BOOL show);
// Keeps the mouse inside `rect` (screen pixels) over the window under it; NULL releases.
// FALSE when no window is there to clip to. Screen pixels are those of the display mode in
// force: for a mode shown scaled, the rectangle is mapped onto the display pixels showing it.
BOOL ClipCursor(const RECT* rect);
// The pointer in screen pixels (the desktop's, not only over our windows; mapped back from the
// display's while a mode is shown scaled).
BOOL GetCursorPos(LPPOINT point);
// The mouse buttons only (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON): 0x8000 while held, wherever the
// pointer is; 0 for any other key (the "pressed since" bit is never set).
SHORT GetAsyncKeyState(INT key);
