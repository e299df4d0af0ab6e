// KTSTR: the engine's 8-bit string, and the small text helpers every part uses.
#pragma once

#include <cstdarg>

#include "core/ktList.h"

// Holds its text with the terminating zero in `buffer`; `text` is NULL while the string is empty.
// No comparison or formatting of its own: callers compare `text` and build texts with Format.
class KTSTR {
 public:
  kt::List<char> buffer;
  char* text = nullptr;
  int length = 0;

  KTSTR() = default;
  KTSTR(const char* s) { Assign(s); }
  KTSTR(const KTSTR& other) { Assign(other.text); }
  virtual ~KTSTR();

  void Assign(const char* s);
  KTSTR& operator=(const char* s) {
    Assign(s);
    return *this;
  }
  KTSTR& operator=(const KTSTR& other) {
    Assign(other.text);
    return *this;
  }
  KTSTR& operator+=(const char* s);
  // Sets the buffer's count to n (counting the zero) and re-points `text`; length is untouched.
  void SetSize(int n);

 private:
  // SetSize (n), returning s re-pointed into the new buffer when it pointed into the old one.
  const char* SetSizeKeeping(int n, const char* s);
};

// One shared 4096-byte buffer used by Format and the text-drawing helpers. Main thread only;
// a pointer into it is valid until the next formatting call anywhere.
extern char g_TextBuffer[4096];

// Formats into g_TextBuffer (at most 4095 characters, always terminated) and returns it.
// Arguments may point into g_TextBuffer itself.
char* Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Format with the arguments as a va_list.
char* FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// The last "." of path (dot included), or NULL.
const char* GetExtension(const char* path);
// The text after the last "\\" or "/" of path; path itself without one; NULL for NULL.
const char* GetFileName(const char* path);
// Characters of a Big5 text: a byte >= 0x80 takes two bytes unless the text ends after it.
int MBStrLen(const char* text);
