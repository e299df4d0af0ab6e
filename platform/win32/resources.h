// Resources carried inside the executable.
//
// The build links each resource's bytes into the program (see cmake/KtPack.cmake) and a
// registrar in the program's own target adds them to a fixed table before main. Look-ups are
// safe from any thread and cost a short scan: callers may look a resource up for every read.
#pragma once

#include "platform/win32/types.h"

// Token for token as cursor.h defines it, so both headers may be included together.
#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
#define RT_BITMAP MAKEINTRESOURCEA(2)  // a DIB without its file header
#define RT_RCDATA MAKEINTRESOURCEA(10)
// A cursor or icon resource holds the whole ".cur", ".ani" or ".ico" file, not Windows'
// split into a group and its members: cursors and icons are read by their files' reader.
#define RT_GROUP_CURSOR MAKEINTRESOURCEA(12)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)
#define RT_ANICURSOR MAKEINTRESOURCEA(21)

// A non-NULL handle for the program itself (only NULL, "this program", is accepted).
HMODULE GetModuleHandleA(LPCSTR moduleName);
// The resource {type, name}; both must be integer ids (IS_INTRESOURCE) and compare as numbers.
// NULL when absent.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// The resource's bytes, read-only, valid for the life of the process. NULL for NULL.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL loaded);
// Bytes in the resource; 0 for NULL.
DWORD SizeofResource(HMODULE module, HRSRC resource);

namespace ktwin32 {
// Adds {type, id} -> bytes to the table, replacing an entry of the same type and id; `bytes`
// must outlive every reader. False when the table (64 entries) is full or type or id is not an
// integer id. Safe from static constructors and any thread.
bool RegisterResource(LPCSTR type, LPCSTR id, const void* bytes, DWORD size);
}  // namespace ktwin32
