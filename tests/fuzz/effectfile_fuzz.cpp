// Effect files as the effect loader reads them (ktd3dx9::ParseEffect): in the GLSL format or in
// HLSL (declarations, annotations, sampler_state blocks, compile statements), parameters, the
// program part and the techniques' passes and assignments, or the line of the error.
#include <string>

#include "platform/d3dx9/effectfile.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  ktd3dx9::EffectDesc desc;
  std::string error;
  ktd3dx9::ParseEffect(reinterpret_cast<const char*>(data), size, &desc, &error);
  return 0;
}
