#include "platform/win32/codepage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// One character through iconv; false when it does not convert completely.
bool ConvertOne(iconv_t cd, const char* in, size_t inLength, char* out, size_t* outLength) {
  char* i = const_cast<char*>(in);
  char* o = out;
  size_t oLeft = *outLength;
  size_t r = iconv(cd, &i, &inLength, &o, &oLeft);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (r == (size_t)-1 || inLength != 0) return false;
  *outLength = size_t(o - out);
  return true;
}

const char kUtf16[] = "UTF-16LE";

// CP950 -> UTF-16 units with escapes (see MultiByteToWideChar).
std::u16string AnsiToWide(const unsigned char* p, size_t n) {
  std::u16string out;
  iconv_t toWide = iconv_open(kUtf16, "CP950");
  iconv_t toAnsi = iconv_open("CP950", kUtf16);
  const bool ok = toWide != (iconv_t)-1 && toAnsi != (iconv_t)-1;
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      out += char16_t(p[i++]);
      continue;
    }
    if (ok && i + 1 < n && p[i] >= 0x81 && p[i] <= 0xFE) {
      char wide[8], back[8];
      size_t wn = sizeof wide, bn = sizeof back;
      // Only a pair that maps to one character and back to itself: the trip must be exact.
      if (ConvertOne(toWide, reinterpret_cast<const char*>(p + i), 2, wide, &wn) && wn == 2 &&
          ConvertOne(toAnsi, wide, 2, back, &bn) && bn == 2 &&
          memcmp(back, p + i, 2) == 0) {
        char16_t c = char16_t(uint8_t(wide[0]) | uint8_t(wide[1]) << 8);
        if (c < 0xD800 || c > 0xDFFF) {
          out += c;
          i += 2;
          continue;
        }
      }
    }
    out += char16_t(0xDC00 + p[i++]);
  }
  if (toWide != (iconv_t)-1) iconv_close(toWide);
  if (toAnsi != (iconv_t)-1) iconv_close(toAnsi);
  return out;
}

}  // namespace

std::string WideToAnsi(const WCHAR* text) {
  std::string out;
  if (!text) return out;
  iconv_t toAnsi = iconv_open("CP950", kUtf16);
  for (; *text; ++text) {
    char16_t c = *text;
    if (c < 0x80) {
      out += char(c);
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      out += char(c - 0xDC00);
    } else {
      char in[2] = {char(c & 0xFF), char(c >> 8)}, back[8];
      size_t bn = sizeof back;
      if (toAnsi != (iconv_t)-1 && ConvertOne(toAnsi, in, 2, back, &bn))
        out.append(back, bn);
      else
        out += '?';
    }
  }
  if (toAnsi != (iconv_t)-1) iconv_close(toAnsi);
  return out;
}

std::string Cp950ToUtf8(const char* text, size_t length) {
  return Convert("UTF-8", "CP950", text, length, Cp950Unit, true);
}

std::string Utf8ToCp950(const char* text, size_t length) {
  // U+0080 is the one character iconv writes as a single high byte, which the engine would
  // take for the lead of a double-byte character: it becomes '?' like any unmappable one.
  std::string in;
  if (text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    in.reserve(length);
    for (size_t i = 0; i < length;) {
      size_t n = Utf8Unit(p + i, length - i);
      if (n == 2 && p[i] == 0xC2 && p[i + 1] == 0x80)
        in += '?';
      else
        in.append(text + i, n);
      i += n;
    }
  }
  return Convert("CP950", "UTF-8", in.data(), in.size(), Utf8Unit, false);
}

}  // namespace ktwin32

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLength, LPWSTR dst,
                        int dstLength) {
  if (codePage != CP_ACP || !src || dstLength < 0) return 0;
  size_t n = srcLength < 0 ? strlen(src) + 1 : size_t(srcLength);
  std::u16string wide = ktwin32::AnsiToWide(reinterpret_cast<const unsigned char*>(src), n);
  if (dstLength == 0) return int(wide.size());
  if (!dst || wide.size() > size_t(dstLength)) return 0;
  std::copy(wide.begin(), wide.end(), dst);
  return int(wide.size());
}
