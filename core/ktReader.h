// ktReader: the line reader every text format of the engine shares, and the value parsers
// (number expressions, booleans, colours). Lines are cut in place: a reader consumes its text.
// Main thread only (g_ParseError is shared).
#pragma once

#include <cstdint>

#include "core/ktFile.h"

// Set to 1 by a number parser that gets no text; each script parser logs
// "%s Line %d Error!" and clears it.
extern int g_ParseError;

class ktReader {
 public:
  ktFile* file = nullptr;      // owned when opened with Open
  const char* name = nullptr;  // for error messages
  char* start = nullptr;
  char* cursor = nullptr;
  int size = -1;  // -1 over a bare text
  int line = 0;   // lines returned so far
  kt::List<char> scratch;  // copy of a last line without a line break

  ktReader() = default;
  // Over a zero-terminated text it does not own (used to read one token with ToBool).
  explicit ktReader(const char* text);
  // Over a file's data; the file stays the caller's.
  explicit ktReader(ktFile* f);
  ktReader(const ktReader&) = delete;
  ktReader& operator=(const ktReader&) = delete;
  virtual ~ktReader();

  // Opens name through the facade and owns the file; NULL when it is found nowhere.
  virtual ktFile* Open(const char* fileName, const char* packName);

  // The next line without its "\n" (and a "\r" before it); NULL at the end.
  char* ReadLine();
  // The first token of the next line that is neither blank nor a comment; the rest of the
  // line continues with ktStrTok(NULL, " \t") (or "" for the rest as one token).
  char* NextLine();
  // The text up to the next separator, which is overwritten with zeros; NULL when there is
  // none (the cursor stays).
  char* ReadUntil(const char* separator);
  // "true"/"false" ignoring case, else the number's value != 0; false for no text.
  bool ToBool();
};

// Number expressions, strictly left to right: 294-210 = 84, 1+2*3 = 9, x/0 = x. NULL sets
// g_ParseError and gives 0. EvalInt clamps each number to 32 bits and wraps like 32-bit
// arithmetic.
double EvalFloat(const char* text);
int EvalInt(const char* text);
// v as the nearest float; beyond the float range an infinity of its sign, so a script number
// never converts out of range.
float ToFloat(double v);
// op 0 add, 1 subtract, 2 multiply, 3 divide (by 0: a unchanged); others add.
double ApplyOpFloat(double a, double b, int op);
int ApplyOpInt(int a, int b, int op);

// Turns (r, g, b, a) into the current render device's colour. The render library arms it at
// start-up (the current device's packing, or a << 24 | b << 16 | g << 8 | r with no device);
// NULL in programs without it, which then use that no-device layout.
typedef uint32_t (*ktMakeColorFn)(int r, int g, int b, int a);
extern ktMakeColorFn g_MakeDeviceColor;

// "RGBA(r,g,b,a)", "RGB(r,g,b)" (prefixes ignoring case) or one integer expression. The text
// is never written to. A prefix without "(" or with missing components gives 0 for them and
// sets g_ParseError.
uint32_t ParseDeviceColor(const char* text);
// "RGBA(%d,%d,%d,%d)" in g_TextBuffer; ParseDeviceColor of it gives the colour back.
char* FormatDeviceColor(uint32_t colour);
