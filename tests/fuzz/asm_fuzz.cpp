// Shader assembly as D3DXAssembleShader reads it (ktd3d9::TranslateAssembly): versions,
// declarations, defs, instructions with their modifiers, swizzles, masks, predicates and blocks,
// translated into GLSL or refused with the line. Refusing or translating takes well under a
// second whatever the text: an input that takes longer stops the run as a finding.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/d3dx9/assembler.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  const auto start = std::chrono::steady_clock::now();
  ktd3d9::AsmProgram program;
  std::string error;
  ktd3d9::TranslateAssembly(reinterpret_cast<const char*>(data), size, &program, &error);
  if (std::chrono::steady_clock::now() - start > std::chrono::seconds(1)) {
    std::fprintf(stderr, "assembly took more than a second to translate or refuse\n");
    std::abort();
  }
  return 0;
}
