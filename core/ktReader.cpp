/*
 * Cuts text into lines and tokens and turns tokens into booleans, numbers and colours. ReadLine,
 * NextLine and ReadUntil move one shared cursor and write zeros into the text, so what they return
 * lives no longer than the text or the reader's scratch. Both number parsers run through Evaluate,
 * and ParseDeviceColor splits its components with a reader over a private copy. g_ParseError is
 * set here but never cleared.
 */
#include "core/ktReader.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/ktIFace.h"
#include "core/ktStrUtil.h"

int g_ParseError = 0;
ktMakeColorFn g_MakeDeviceColor = nullptr;

ktReader::ktReader(const char* text) : start(const_cast<char*>(text)), cursor(start) {}

// `file` stays null, so the destructor leaves f alone; f must outlive the reader, which points at
// its name and data.
ktReader::ktReader(ktFile* f) {
  if (!f) return;
  name = f->name.text;
  start = cursor = reinterpret_cast<char*>(f->base);
  size = static_cast<int>(f->size);
}

ktReader::~ktReader() { delete file; }

ktFile* ktReader::Open(const char* fileName, const char* packName) {
  ktFile* f = OpenFileFrom(fileName, packName);
  if (!f) return nullptr;
  // The old file goes once the new one is open, so a failed Open leaves the reader as it was.
  delete file;
  file = f;
  name = f->name.text;
  start = cursor = reinterpret_cast<char*>(f->base);
  size = static_cast<int>(f->size);
  line = 0;
  return f;
}

char* ktReader::ReadLine() {
  if (!cursor) return nullptr;
  if (char* nl = strchr(cursor, '\n')) {
    char* text = cursor;
    *nl = 0;
    if (nl > start && nl[-1] == '\r') nl[-1] = 0;
    cursor = nl + 1;
    ++line;
    return text;
  }
  int rest;
  if (size >= 0) {
    if (cursor >= start + size) return nullptr;
    rest = size - static_cast<int>(cursor - start);
  } else {
    rest = static_cast<int>(strlen(cursor));
  }
  if (rest < 1) return nullptr;
  scratch.SetSize(rest + 1);
  memcpy(scratch.data, cursor, static_cast<size_t>(rest));
  scratch[rest] = 0;
  cursor = size >= 0 ? start + size : cursor + rest;
  ++line;
  return scratch.data;
}

namespace {
bool StartsWith(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (ktLower(*text) != ktLower(*prefix)) return false;
  return true;
}
}  // namespace

char* ktReader::NextLine() {
  bool inBlock = false;
  while (char* text = ReadLine()) {
    char* token = ktStrTok(text, " \t");
    if (!token || StartsWith(token, "\r\n") || StartsWith(token, "\n") ||
        StartsWith(token, "\\\\") || StartsWith(token, "//"))
      continue;
    if (StartsWith(token, "/*")) {
      inBlock = true;
      continue;
    }
    if (StartsWith(token, "*/")) {
      inBlock = false;
      continue;
    }
    if (!inBlock) return token;
  }
  return nullptr;
}

char* ktReader::ReadUntil(const char* separator) {
  if (!separator || !*separator || !cursor) return nullptr;
  size_t n = strlen(separator);
  // With a known size more than n bytes must remain, so a lone separator at the end gives NULL.
  if (size >= 0 && cursor + n >= start + size) return nullptr;
  char* at = strstr(cursor, separator);
  if (!at) return nullptr;
  char* text = cursor;
  memset(at, 0, n);
  cursor = at + n;
  return text;
}

namespace {

// atol as a 32-bit runtime gives it: the number clamped to the int range.
int ReadInt32(const char* text) {
  long long v = strtoll(text, nullptr, 10);
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

int OpOf(char c) {
  switch (c) {
    case '+': return 0;
    case '-': return 1;
    case '*': return 2;
    case '/': return 3;
    default: return -1;
  }
}

// Each number is applied once the operator after it has been passed, using the operator that stood
// before it: "10-4*2" goes 0+10, 10-4, 6*2 and gives 12. Scanning starts at 1, so a leading sign
// belongs to the first number. An operand is read from the full text, so read must stop by itself
// at the next operator.
template <typename T, typename ReadFn, typename ApplyFn>
T Evaluate(const char* text, ReadFn read, ApplyFn apply) {
  if (!text) {
    g_ParseError = 1;
    return 0;
  }
  size_t len = strlen(text);
  if (len <= 1) return read(text);
  T acc = 0;
  int op = 0;
  size_t operand = 0;
  bool afterOperator = false;
  for (size_t i = 1; i < len; ++i) {
    if (afterOperator) {
      acc = apply(acc, read(text + operand), op);
      operand = i;
      op = OpOf(text[i - 1]);
    }
    afterOperator = OpOf(text[i]) >= 0;
  }
  return apply(acc, read(text + operand), op);
}

}  // namespace

double ApplyOpFloat(double a, double b, int op) {
  switch (op) {
    case 1: return a - b;
    case 2: return a * b;
    case 3: return b == 0 ? a : a / b;
    default: return a + b;
  }
}

int ApplyOpInt(int a, int b, int op) {
  // 64 bits hold the result for any two ints, so overflow wraps in the final cast instead of being
  // undefined: INT_MAX + 1 gives INT_MIN.
  int64_t r;
  switch (op) {
    case 1: r = int64_t(a) - b; break;
    case 2: r = int64_t(a) * b; break;
    case 3:
      if (b == 0) return a;
      r = int64_t(a) / b;  // INT_MIN / -1 gives 2^31, which wraps back to INT_MIN
      break;
    default: r = int64_t(a) + b; break;
  }
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
}

float ToFloat(double v) {
  if (v > FLT_MAX) return HUGE_VALF;
  if (v < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(v);
}

double EvalFloat(const char* text) {
  return Evaluate<double>(text, [](const char* p) { return atof(p); }, ApplyOpFloat);
}

int EvalInt(const char* text) { return Evaluate<int>(text, ReadInt32, ApplyOpInt); }

uint32_t ParseDeviceColor(const char* text) {
  // A bounded copy: the component reader writes zeros over the separators.
  char copy[256] = {};
  if (text) strncpy(copy, text, sizeof(copy) - 1);
  int r = 0, g = 0, b = 0, a = 255;
  bool rgba = text && StartsWith(copy, "RGBA"), rgb = text && !rgba && StartsWith(copy, "RGB");
  if (rgba || rgb) {
    char* open = strchr(copy, '(');
    ktReader components(open ? open + 1 : nullptr);  // no "(": a NULL cursor, 0s and the flag
    // A missing "," leaves the cursor where it is: "RGB(10,20)" gives r 10, g 0 with the flag set,
    // and b 20.
    r = EvalInt(components.ReadUntil(","));
    g = EvalInt(components.ReadUntil(","));
    if (rgba) {
      b = EvalInt(components.ReadUntil(","));
      a = EvalInt(components.cursor);
    } else {
      b = EvalInt(components.cursor);
    }
  } else {
    uint32_t v = static_cast<uint32_t>(EvalInt(text ? copy : nullptr));
    r = int(v & 0xFF), g = int((v >> 8) & 0xFF), b = int((v >> 16) & 0xFF), a = int(v >> 24);
  }
  // Keeps the low byte and does not clamp: 256 becomes 0 and -1 becomes 255.
  r &= 0xFF, g &= 0xFF, b &= 0xFF, a &= 0xFF;
  if (ktMakeColorFn make = g_MakeDeviceColor) return make(r, g, b, a);
  return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r);
}

char* FormatDeviceColor(uint32_t c) {
  // A packing that swaps red and blue is undone by applying it again: 0xFF102030 with red high
  // becomes 0xFF302010, whose low byte 0x10 is red.
  if (ktMakeColorFn make = g_MakeDeviceColor)
    c = make(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), int(c >> 24));
  return Format("RGBA(%d,%d,%d,%d)", int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF),
                int(c >> 24));
}

bool ktReader::ToBool() {
  if (!cursor) return false;
  if (!ktStrICmp(cursor, "true")) return true;
  if (!ktStrICmp(cursor, "false")) return false;
  // Reads a plain number, not an expression, so "1-1" is true.
  return ReadInt32(cursor) != 0;
}
