// Locale-free text helpers shared by every parser: the engine compares and lowers ASCII
// letters only, and treats a NULL text as "".
#pragma once

#include <cstddef>

// 'A'..'Z' to lower case; every other byte unchanged.
inline char ktLower(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<char>(u + 32) : c;
}
// Lowers s in place (NULL allowed).
void ktStrLower(char* s);
// Compares ignoring ASCII case, like strcasecmp in the C locale (the difference of the first
// unequal lowered bytes, taken unsigned), but NULL counts as "".
int ktStrICmp(const char* a, const char* b);
// The same over at most the first n bytes.
int ktStrNICmp(const char* a, const char* b, size_t n);
// strtok with one save pointer per thread: every parser's "continue with NULL" goes through
// this, so parsers on different threads never disturb each other.
char* ktStrTok(char* s, const char* delimiters);
