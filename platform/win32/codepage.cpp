#include "platform/win32/codepage.h"

#include <cerrno>
#include <cstdio>
#include <iconv.h>

namespace ktwin32 {
namespace {

// Length of the malformed or unmappable unit at `p` to skip after one '?'.
size_t Cp950Unit(const unsigned char* p, size_t left) {
  return (p[0] >= 0x81 && p[0] <= 0xFE && left >= 2) ? 2 : 1;
}

size_t Utf8Unit(const unsigned char* p, size_t left) {
  size_t n = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 1;
  size_t i = 1;
  while (i < n && i < left && (p[i] & 0xC0) == 0x80) ++i;  // stop at the first non-continuation
  return i;
}

// One pass of iconv over the whole text. `dropIncomplete`: a truncated unit at the end is dropped
// (CP950's lone lead byte) instead of becoming '?'.
std::string Convert(const char* to, const char* from, const char* text, size_t length,
                    size_t (*unit)(const unsigned char*, size_t), bool dropIncomplete) {
  std::string out;
  if (!text || length == 0) return out;
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) {
    std::fprintf(stderr, "codepage: iconv cannot convert %s to %s\n", from, to);
    return out;
  }
  char* in = const_cast<char*>(text);
  size_t inLeft = length;
  char buf[256];
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, o - buf);
    if (r != (size_t)-1) continue;
    if (errno == E2BIG) continue;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
    if (errno == EINVAL && dropIncomplete) break;
    size_t skip = errno == EINVAL ? inLeft : unit(p, inLeft);
    out += '?';
    in += skip;
    inLeft -= skip;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Cp950ToUtf8(const char* text, size_t length) {
  return Convert("UTF-8", "CP950", text, length, Cp950Unit, true);
}

std::string Utf8ToCp950(const char* text, size_t length) {
  return Convert("CP950", "UTF-8", text, length, Utf8Unit, false);
}

}  // namespace ktwin32
