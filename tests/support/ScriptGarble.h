// Scripts garbled at random for the script readers' tests: a fixed-seed generator, so a failure
// names a case that can be run again, and edits biased towards what the readers split on.
#pragma once

#include <cstdint>
#include <string>

struct Random {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

// text with a few bytes replaced, inserted or removed, biased towards what the readers split on.
inline std::string Garble(const std::string& text, Random* r) {
  static const char kPieces[] = {'\0', '\n', '\r', ' ', '\t', '{', '}', '(', ',', ')', '-', '*',
                                 '/', '9', 'e', '.', '\xFF', '\x80'};
  std::string s = text;
  int edits = 1 + int(r->Next() % 8);
  for (int i = 0; i < edits && !s.empty(); ++i) {
    size_t at = r->Next() % s.size();
    char c = (r->Next() % 4) ? kPieces[r->Next() % sizeof(kPieces)] : char(r->Next());
    switch (r->Next() % 4) {
      case 0: s[at] = c; break;
      case 1: s.insert(at, 1, c); break;
      case 2: s.erase(at, 1 + r->Next() % 8); break;
      default: s.insert(at, std::string(1 + r->Next() % 300, c == '\n' ? 'x' : c)); break;
    }
  }
  return s;
}
