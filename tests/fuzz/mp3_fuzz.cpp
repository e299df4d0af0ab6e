// MP3 files: the frame reader and its decoder.
#include "media/ktMP3.h"
#include "tests/fuzz/MovieInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzMovie<ktMP3>(data, size); }
