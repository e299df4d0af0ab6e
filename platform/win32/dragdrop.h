// Files dropped on a window. One drop gesture, however many files it carries, arrives as one
// WM_DROPFILES (wParam: the HDROP) at a window with WS_EX_ACCEPTFILES. File names are passed as
// the desktop gives them (UTF-8 paths), not converted.
#pragma once

#include "platform/win32/types.h"

// index 0xFFFFFFFF: the number of files. A NULL buffer: the length of name `index` without the
// zero. Otherwise copies at most size-1 bytes of it plus the zero and returns the bytes copied.
// An unknown index, a NULL drop or a zero size: 0. Safe from any thread.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size);

// Frees the drop handle. NULL is allowed.
void DragFinish(HDROP drop);

// Sets or clears WS_EX_ACCEPTFILES on the window. Main thread only.
void DragAcceptFiles(HWND window, BOOL accept);
