/*
 * Meant for a line loop: NextBlockLine yields the first token, FindKeyword picks the case, the
 * Next functions take the arguments left to right, and ReportParseError closes the line, because
 * g_ParseError stays set until it runs.
 */
#include "ui/ktScriptArgs.h"

#include <cstring>

#include "core/ktLog.h"
#include "core/ktReader.h"
#include "core/ktStrUtil.h"

namespace {
char g_Empty[1] = {0};  // handed out for a missing name; never written (callers copy it)
}

char* NextBlockLine(ktReader* reader) {
  char* t = reader->NextLine();
  return t && ktStrICmp(t, "}") ? t : nullptr;
}

char* NextName() {
  if (char* t = ktStrTok(nullptr, " \t")) return t;
  g_ParseError = 1;
  g_Empty[0] = 0;
  return g_Empty;
}

char* NextText() {
  if (char* t = ktStrTok(nullptr, "")) return t;
  g_ParseError = 1;
  g_Empty[0] = 0;
  return g_Empty;
}

float NextFloat() { return ToFloat(EvalFloat(ktStrTok(nullptr, " \t"))); }

int NextInt() { return EvalInt(ktStrTok(nullptr, " \t")); }

bool NextBool() {
  ktReader token(ktStrTok(nullptr, " \t"));
  return token.ToBool();
}

// 0 doubles as the answer for no match, so a row with id 0 could not be told from a missing word.
int FindKeyword(const char* token, const defKeyword* table, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!ktStrICmp(token, table[i].word)) return table[i].id;
  return 0;
}

void CopyName(char* destination, const char* text, size_t size) {
  if (!size) return;
  // Size 4 with "abcdef" gives n = 3 and stores "abc".
  size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) memcpy(destination, text, n);
  destination[n] = 0;
}

void ReportParseError(const ktReader* reader) {
  if (!g_ParseError) return;
  Log(kLogRed, "%s Line %d Error!", reader && reader->name ? reader->name : "",
      reader ? reader->line : 0);
  g_ParseError = 0;
}
