// Effect scripts: the parser of an effect's script.
#include <string>

#include "core/ktReader.h"
#include "render/ktEffect.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  std::string text(reinterpret_cast<const char*>(data), size);
  ktReader reader(&text[0]);
  reader.name = "fuzz.fxs";
  ktEffect effect;
  effect.Load(&reader);
  g_ParseError = 0;
  return 0;
}
