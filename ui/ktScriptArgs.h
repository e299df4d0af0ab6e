// The argument readers every UI script parser shares (windows, tracks, events). They continue
// the line the reader's NextLine started, through the shared tokenizer, so a handler takes all
// its tokens before it opens another file. A missing argument reads as "" or 0 and sets
// g_ParseError, which the parser's line loop reports with ReportParseError.
#pragma once

#include <cstddef>

#include "core/ktStrUtil.h"

class ktReader;

// One row of a keyword table: the word and what the parser makes of it.
struct defKeyword {
  const char* word;
  int id;
};
// The id of the first row whose word equals token without regard to case; 0 when none does.
int FindKeyword(const char* token, const defKeyword* table, size_t count);
template <size_t N>
int FindKeyword(const char* token, const defKeyword (&table)[N]) {
  return FindKeyword(token, table, N);
}

// A row of a keyword table that also applies its keyword: run reads the rest of the line
// (NextName, NextInt ...) into the object.
template <class T>
struct defKeywordOf {
  const char* word;
  int id;
  void (*run)(T& self);  // NULL for a word its parser's caller acts on ("Param", "}")
};
// A widget's parser: the first row whose word equals token without regard to case is run on
// self and its id returned; 0 (nothing run) when no row has the word, so the caller hands the
// token to its base class.
template <class T, size_t N>
int RunKeyword(T& self, const char* token, const defKeywordOf<T> (&table)[N]) {
  for (const defKeywordOf<T>& row : table) {
    if (ktStrICmp(token, row.word)) continue;
    if (row.run) row.run(self);
    return row.id;
  }
  return 0;
}

// Size of the engine's fixed name fields (image names, event action names).
const int kScriptNameSize = 260;

// The first token of a block's next line; NULL at the block's "}" or the file's end.
char* NextBlockLine(ktReader* reader);
// The next token of the line; "" (never NULL) and g_ParseError when the line has no more.
char* NextName();
// The rest of the line after the one separator that ended the previous token, blanks and
// comments included; "" and g_ParseError when nothing follows.
char* NextText();
// Number expressions of the next token; 0 and g_ParseError when it is missing.
float NextFloat();
int NextInt();
// The next token as a bool ("true"/"false" or a number); false without an error when missing.
bool NextBool();
// Copies at most size - 1 bytes of text (NULL is "") and terminates.
void CopyName(char* destination, const char* text, size_t size = kScriptNameSize);
// When g_ParseError is set: logs "%s Line %d Error!" with the reader's name and line, clears it.
void ReportParseError(const ktReader* reader);
