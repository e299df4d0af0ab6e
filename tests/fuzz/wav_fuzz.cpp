// WAV files: parsed into a sound buffer on the sound layer's null device, played, and mixed.
#include <cstdint>
#include <vector>

#include "media/DirectSoundMgr.h"
#include "platform/dsound/dsound.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  static DirectSoundMgr* manager = [] {
    ktdsound::SetNullDeviceForTest(true);  // nothing plays: the fuzzer pulls the mix
    DirectSoundMgr* m = new DirectSoundMgr;
    m->Init(nullptr, DSSCL_NORMAL, 2, 44100, 16);
    return m;
  }();
  ktSoundBase* sound = manager->CreateFromWav(data, static_cast<int>(size), 0);
  if (!sound) return 0;
  sound->Play(false);
  std::vector<int16_t> mix(2 * 1024);
  for (int i = 0; i < 4; ++i) ktdsound::Mix(mix.data(), 1024, 0);
  delete sound;
  return 0;
}
