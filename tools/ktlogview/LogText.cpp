#include "tools/ktlogview/LogText.h"

#include <cstddef>
#include <cstdint>

#include "platform/win32/codepage.h"

namespace {

// The length of the well-formed UTF-8 character of two to four bytes at p (no overlong forms,
// no surrogates, nothing past U+10FFFF); 0 when none starts there.
size_t Utf8Character(const uint8_t* p, size_t left) {
  auto cont = [&](size_t i, uint8_t lo = 0x80, uint8_t hi = 0xBF) { return i < left && p[i] >= lo && p[i] <= hi; };
  const uint8_t b = p[0];
  if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    const bool second = b == 0xE0 ? cont(1, 0xA0) : b == 0xED ? cont(1, 0x80, 0x9F) : cont(1);
    return second && cont(2) ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    const bool second = b == 0xF0 ? cont(1, 0x90) : b == 0xF4 ? cont(1, 0x80, 0x8F) : cont(1);
    return second && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::string LogTextToUtf8(const std::string& text) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  std::string out, big5;  // big5: ASCII and Big5 bytes waiting to be converted together
  auto flush = [&] {
    out += ktwin32::Cp950ToUtf8(big5);
    big5.clear();
  };
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      big5 += char(p[i++]);
      continue;
    }
    size_t end = i;
    while (end < n && p[end] >= 0x80) {
      const size_t length = Utf8Character(p + end, n - end);
      if (!length) break;
      end += length;
    }
    if (end > i && (end == n || p[end] < 0x80)) {  // the whole stretch is UTF-8
      flush();
      out.append(text, i, end - i);
      i = end;
      continue;
    }
    // Big5 pairs to the end of the stretch: a lead byte takes the next byte, whatever it is.
    while (i < n && p[i] >= 0x80) {
      const size_t length = p[i] >= 0x81 && p[i] <= 0xFE && i + 1 < n ? 2 : 1;
      big5.append(text, i, length);
      i += length;
    }
  }
  flush();
  return out;
}
