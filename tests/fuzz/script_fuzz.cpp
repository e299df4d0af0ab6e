// Script text: the line reader, and every token through the number expressions, the colours and
// the booleans, as the script parsers take them.
#include <cstring>

#include "core/ktReader.h"
#include "core/ktStrUtil.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  uint8_t* text = ktFile::AllocBlock(static_cast<int64_t>(size));
  if (!text) return 0;
  memcpy(text, data, size);
  ktFile file;
  if (!file.SetMemory("fuzz.txt", text, static_cast<int>(size))) {
    ktFile::FreeBlock(text);
    return 0;
  }
  ktReader reader(&file);
  for (char* token = reader.NextLine(); token; token = reader.NextLine()) {
    for (char* t = token; t; t = ktStrTok(nullptr, " \t")) {
      EvalInt(t);
      EvalFloat(t);
      ParseDeviceColor(t);
      ktReader(t).ToBool();
    }
    g_ParseError = 0;
  }
  return 0;
}
