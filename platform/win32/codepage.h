// Text conversion between the engine's code page (CP950, Traditional Chinese Big5) and the UTF-8
// that SDL, X11 and FreeType speak. The engine keeps CP950 inside; the layer converts at its edge.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win32/types.h"

typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;

#define CP_ACP 0

// CP_ACP (CP950 here) -> UTF-16, so that WideToAnsi gives back exactly the bytes given: a byte or
// pair that CP950 does not map one-to-one is carried as U+DC00 + byte (0x80..0xFF -> U+DC80..
// U+DCFF). File names are file-system bytes, so any name survives the trip. srcLength -1: up to
// and with the zero. dstLength 0: the length needed. Returns the characters written, 0 for
// another code page, a NULL source or a buffer too small. Safe from any thread.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLength, LPWSTR dst,
                        int dstLength);

namespace ktwin32 {

// CP950 -> UTF-8. A byte sequence with no Unicode mapping becomes '?'; a lead byte left alone at
// the end is dropped. Safe from any thread; never fails.
std::string Cp950ToUtf8(const char* text, size_t length);
inline std::string Cp950ToUtf8(const std::string& text) { return Cp950ToUtf8(text.data(), text.size()); }

// UTF-8 -> CP950. A character CP950 cannot hold (an emoji, most CJK extensions), or a malformed
// sequence, becomes one '?'. Safe from any thread; never fails.
std::string Utf8ToCp950(const char* text, size_t length);
inline std::string Utf8ToCp950(const std::string& text) { return Utf8ToCp950(text.data(), text.size()); }

// The bytes MultiByteToWideChar (CP_ACP) was given, from the zero-terminated text it made: U+DC80..
// U+DCFF become their byte, the rest CP950 (a character it cannot hold becomes '?'). NULL -> "".
std::string WideToAnsi(const WCHAR* text);

}  // namespace ktwin32
