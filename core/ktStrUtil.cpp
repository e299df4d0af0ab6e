/*
 * Lowers, compares and splits C strings by ASCII rules; the unbounded compare is the bounded one
 * with a limit no string reaches.
 */
#include "core/ktStrUtil.h"

#include <cstdint>
#include <cstring>

void ktStrLower(char* s) {
  if (!s) return;
  for (; *s; ++s) *s = ktLower(*s);
}

int ktStrICmp(const char* a, const char* b) { return ktStrNICmp(a, b, SIZE_MAX); }

int ktStrNICmp(const char* a, const char* b, size_t n) {
  if (!a) a = "";
  if (!b) b = "";
  for (; n; --n, ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(ktLower(*a));
    unsigned char y = static_cast<unsigned char>(ktLower(*b));
    // Equal strings end here at their shared terminator; "ab" against "abc" gives 0 - 99 = -99.
    if (x != y || !x) return int(x) - int(y);
  }
  return 0;
}

namespace {
thread_local char* t_tokenSave = nullptr;
}

char* ktStrTok(char* s, const char* delimiters) { return strtok_r(s, delimiters, &t_tokenSave); }
