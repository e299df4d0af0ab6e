// MPEG program streams: the demultiplexer and its MPEG video, MPEG audio and AC-3 decoders.
#include "media/ktMPG.h"
#include "tests/fuzz/MovieInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzMovie<ktMPG>(data, size); }
