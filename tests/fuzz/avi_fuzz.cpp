// AVI movies: the container, its MPEG-4 and PCM decoders over a bounded number of frames, the
// texture upload on the recording device and the sound ring into the fake sound driver; once
// read whole and once streamed.
#include <string>
#include <vector>

#include "core/ktSound.h"
#include "media/ktAVI.h"
#include "render/ktRDevice.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/media/FakeSound.h"
#include "tests/render/RecordingDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  FuzzFile file(data, size);
  RecordingDevice device;
  g_RDevice.device = &device;
  std::vector<std::string> calls;
  ktSound sound;
  sound.SetDriver(new FakeSoundDriver(&calls));
  for (bool stream : {false, true}) {
    ktAVI avi;
    avi.Sound = &sound;
    if (!avi.Open(file.Path(), stream)) continue;
    for (int frame = 0; frame < 8 && !(avi.Flags & KTMOVIE_END); ++frame) {
      avi.DecodeFrame();
      avi.UpdateDevice();
    }
  }
  g_RDevice.device = nullptr;
  return 0;
}
