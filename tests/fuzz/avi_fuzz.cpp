// AVI movies: the container and its MPEG-4 part 2 and PCM decoders.
#include "media/ktAVI.h"
#include "tests/fuzz/MovieInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzMovie<ktAVI>(data, size); }
