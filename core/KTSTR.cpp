/*
 * Keeps a string's bytes in a growable list whose count is length + 1, or 0 while the string is
 * empty. Assign and += resize through SetSizeKeeping before they copy, so a source inside the
 * string's own buffer survives. Formatting builds its result in a local array and then copies it
 * to the shared g_TextBuffer.
 */
#include "core/KTSTR.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

char g_TextBuffer[4096];

KTSTR::~KTSTR() {
  SetSize(0);
  length = 0;
}

void KTSTR::SetSize(int n) {
  buffer.SetSize(n);
  text = buffer.count >= 1 ? buffer.data : nullptr;
}

const char* KTSTR::SetSizeKeeping(int n, const char* s) {
  // s may point into our own buffer, which growing moves: keep its offset.
  const bool own = buffer.data && s >= buffer.data && s < buffer.data + buffer.capacity;
  const ptrdiff_t offset = own ? s - buffer.data : 0;
  SetSize(n);
  return own ? buffer.data + offset : s;
}

void KTSTR::Assign(const char* s) {
  if (!s || !*s) {
    SetSize(0);
    length = 0;
    return;
  }
  const int n = static_cast<int>(strlen(s));
  s = SetSizeKeeping(n + 1, s);
  if (s != text) memmove(text, s, n + 1);
  length = n;
}

KTSTR& KTSTR::operator+=(const char* s) {
  if (!s || !*s) return *this;
  const int k = static_cast<int>(strlen(s));
  s = SetSizeKeeping(length + k + 1, s);
  // The k + 1 bytes bring the terminator along. Appending "ab" to itself copies bytes 0-2 onto
  // 2-4; they overlap at byte 2, so memcpy would not do.
  memmove(text + length, s, k + 1);
  length += k;
  return *this;
}

char* Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
  return g_TextBuffer;
}

char* FormatV(const char* format, va_list args) {
  // Arguments may come from g_TextBuffer itself: format aside, then copy.
  char local[sizeof(g_TextBuffer)];
  local[0] = 0;
  if (format) vsnprintf(local, sizeof(local), format, args);
  memcpy(g_TextBuffer, local, strlen(local) + 1);
  return g_TextBuffer;
}

const char* GetExtension(const char* path) {
  return path ? strrchr(path, '.') : nullptr;
}

const char* GetFileName(const char* path) {
  if (!path) return nullptr;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

int MBStrLen(const char* text) {
  if (!text) return 0;
  int n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    ++n;
    if (*p >= 0x80) {
      // A high byte just before the zero counts as one and ends the scan, since a step of two
      // would pass the terminator. Bytes A4 40 41 give 2.
      if (!p[1]) break;
      p += 2;
    } else {
      ++p;
    }
  }
  return n;
}
