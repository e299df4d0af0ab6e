// Folder listing and the working folder.
//
// Safe from any thread; a listing belongs to the thread that runs it.
#pragma once

#include "platform/win32/types.h"

#define MAX_PATH 260
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u

// The fields the engine reads of a find record.
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  CHAR cFileName[MAX_PATH];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

// Lists `pattern` = folder + "*" or folder + "*.*" (only these patterns, which match every
// entry). The folder is read whole at once: ".", "..", then every entry sorted ASCII
// case-insensitively, then bytewise. Attributes: DIRECTORY for folders; REPARSE_POINT for a
// symbolic link (plus DIRECTORY when it leads to a folder) and for a folder on another file
// system, as Windows marks links and mount points; SYSTEM never; NORMAL otherwise. Names longer
// than 259 bytes are left out. INVALID_HANDLE_VALUE when the folder cannot be listed.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA record);
// The next record; FALSE after the last.
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA record);
// Ends a listing. FALSE for a handle that is not one.
BOOL FindClose(HANDLE find);

// Copies the working folder into buffer and returns its length without the zero. When n is
// too small returns the size needed (with the zero) and leaves the buffer untouched; 0 on
// failure (a deleted working folder).
DWORD GetCurrentDirectoryA(DWORD n, LPSTR buffer);
