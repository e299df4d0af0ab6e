// The engine's TGA reader.
#include "tests/fuzz/ImageInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzImage(data, size, "fuzz.TGA"); }
