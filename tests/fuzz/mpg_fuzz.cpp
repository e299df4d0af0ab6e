// MPEG program streams: the demultiplexer and its MPEG video, MPEG audio and AC-3 decoders; each
// picture libmpeg2 shows is taken as ktdump takes it (from the streamed file, as ktdump opens it:
// a picture of the largest size costs a large part of a second under the sanitizers).
#include "media/ktMPG.h"
#include "tests/fuzz/MovieInput.h"

namespace {
struct TakePictures {
  int shown = 0;
  ktImage picture;
  void operator()(ktMPG& mpg, int frame, bool stream) {
    if (frame == 0) shown = 0;
    if (!stream) return;
    if (mpg.Shown == shown) return;
    shown = mpg.Shown;
    mpg.GetPicture(&picture);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TakePictures take;
  return FuzzMovie<ktMPG>(data, size, take);
}
