// MPEG program streams: the demultiplexer and its MPEG video, MPEG audio and AC-3 decoders. Each
// picture libmpeg2 shows is taken as ktdump takes it, from the streamed file as ktdump opens it,
// until 2^26 pixels have been taken: a picture of the largest size (8191 x 8191) costs a large
// part of a second under the sanitizers, and more than one would make a timeout of a valid file.
#include "media/ktMPG.h"
#include "tests/fuzz/MovieInput.h"

namespace {
struct TakePictures {
  int shown = 0;
  int64_t pixelsLeft = int64_t(1) << 26;
  ktImage picture;
  void operator()(ktMPG& mpg, int frame, bool stream) {
    if (frame == 0) shown = 0;
    if (!stream || mpg.Shown == shown || pixelsLeft <= 0) return;
    shown = mpg.Shown;
    if (mpg.GetPicture(&picture)) pixelsLeft -= int64_t(picture.width) * picture.height;
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TakePictures take;
  return FuzzMovie<ktMPG>(data, size, take);
}
