// Writers, mixing and buffer churn at once (run under ASan too): every mixed block holds one
// generation of a buffer rewritten while it plays.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/platform/dsound/NullDevice.h"

namespace {

TEST(dsoundConcurrency, EachBlockHoldsOneGeneration) {
  NullDevice d;
  const int frames = 4096;
  IDirectSoundBuffer* b = d.Create(PcmFormat(2, 44100, 16), frames * 4);
  ASSERT_TRUE(b);
  b->Play(0, 0, DSBPLAY_LOOPING);
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};

  std::thread writer([&] {
    for (int gen = 1; !stop; ++gen) {
      void* p1;
      DWORD n1;
      if (b->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER) != DS_OK) continue;
      int16_t* s = static_cast<int16_t*>(p1);
      for (DWORD i = 0; i < n1 / 2; ++i) s[i] = static_cast<int16_t>(1 + gen % 30000);  // never 0
      b->Unlock(p1, n1, nullptr, 0);
      written = gen;
    }
  });
  std::thread churn([&] {
    while (!stop) {
      IDirectSoundBuffer* other = d.Create(PcmFormat(1, 22050, 8), 512);
      if (!other) continue;
      other->Play(0, 0, DSBPLAY_LOOPING);  // silence: it must not change the sums
      std::this_thread::yield();
      other->Release();
    }
  });

  std::vector<int16_t> out(700 * 2);
  int mixed = 0, bad = 0, skipped = 0;
  bool heard = false;
  while (mixed < 3000 || written < 50) {
    ktdsound::Mix(out.data(), 700, 0);
    ++mixed;
    int16_t first = out[0];
    for (int16_t v : out)
      if (v != first) {
        ++bad;
        break;
      }
    if (first) heard = true;
    if (!first && heard) ++skipped;  // the mixer skipped the buffer instead of waiting for the write
  }
  stop = true;
  writer.join();
  churn.join();
  EXPECT_EQ(bad, 0) << bad << " of " << mixed << " blocks mixed a write in progress";
  EXPECT_EQ(skipped, 0) << skipped << " blocks went silent while a write was under way";
  EXPECT_GE(written.load(), 50);
  b->Release();
}

}  // namespace
