// The drift trim on a null device whose clock the test runs: a device crystal off by 500 ppm
// and a stalled sound server.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/platform/dsound/NullDevice.h"

namespace {

const int kRate = 44100;
const int kBlockFrames = 1024;

// The loop's frame against where a clock-true cursor would be, in seconds, wrapped to +-0.5 s.
double OffsetSeconds(IDirectSoundBuffer* b, double sinceStart) {
  double cursor = NullDevice::WriteCursor(b) / 4.0 / kRate;
  double want = std::fmod(sinceStart, 1.0);
  double off = cursor - want;
  return off - std::round(off);
}

TEST(dsoundTrim, AFastCrystalStaysOnTheClockForAnHour) {
  NullDevice d(/*trim=*/true);
  IDirectSoundBuffer* b = d.Create(PcmFormat(2, kRate, 16), kRate * 4);
  b->Play(0, 0, DSBPLAY_LOOPING);
  // The device takes 1024 frames every 1024 / 44100 / 1.0005 s: 500 ppm fast.
  const double period = kBlockFrames / (kRate * 1.0005);
  std::vector<int16_t> out(kBlockFrames * 2);
  const int64_t start = d.nowNs;
  double t = 0;
  double worst = 0;
  const long blocks = static_cast<long>(3600 / period);
  for (long i = 0; i < blocks; ++i) {
    ktdsound::Mix(out.data(), kBlockFrames, start + std::llround(t * 1e9));
    t += period;
    if (i % 4096 == 0 || i == blocks - 1) worst = std::max(worst, std::fabs(OffsetSeconds(b, t)));
  }
  EXPECT_LT(worst, 0.020) << "the loop left the clock by " << worst << " s (untrimmed: 1.8 s an hour)";
  EXPECT_NEAR(ktdsound::GetDriftTrim(), 1 / 1.0005, 1e-4);
  b->Release();
}

TEST(dsoundTrim, AStallIsClearedAtOnce) {
  NullDevice d(/*trim=*/true);
  IDirectSoundBuffer* b = d.Create(PcmFormat(2, kRate, 16), kRate * 4);
  b->Play(0, 0, DSBPLAY_LOOPING);
  const double period = static_cast<double>(kBlockFrames) / kRate;
  std::vector<int16_t> out(kBlockFrames * 2);
  const int64_t start = d.nowNs;
  double t = 0;
  for (int i = 0; i < 200; ++i) {  // 4.6 s of a true device
    ktdsound::Mix(out.data(), kBlockFrames, start + std::llround(t * 1e9));
    t += period;
  }
  EXPECT_LT(std::fabs(OffsetSeconds(b, t)), 0.001);
  t += 0.3;  // the sound server stops asking for 300 ms
  ktdsound::Mix(out.data(), kBlockFrames, start + std::llround(t * 1e9));
  t += period;
  EXPECT_LT(std::fabs(OffsetSeconds(b, t)), period) << "one block after the stall the loop is back on the clock";
  b->Release();
}

TEST(dsoundTrim, ALongSleepJumpsToTheRightPlace) {
  // A machine suspended for ten hours: one jump of 1.6e9 device frames at 200 kHz.
  NullDevice d(/*trim=*/true);
  const int rate = 200000;
  IDirectSoundBuffer* b = d.Create(PcmFormat(2, rate, 16), rate * 4 / 10);  // 0.1 s loop
  b->Play(0, 0, DSBPLAY_LOOPING);
  const double period = static_cast<double>(kBlockFrames) / kRate;
  std::vector<int16_t> out(kBlockFrames * 2);
  const int64_t start = d.nowNs;
  double t = 0;
  for (int i = 0; i < 100; ++i) {
    ktdsound::Mix(out.data(), kBlockFrames, start + std::llround(t * 1e9));
    t += period;
  }
  t += 36000.0;
  ktdsound::Mix(out.data(), kBlockFrames, start + std::llround(t * 1e9));
  t += period;
  double cursor = NullDevice::WriteCursor(b) / 4.0 / rate;
  double off = cursor - std::fmod(t, 0.1);
  off -= 0.1 * std::round(off / 0.1);
  EXPECT_LT(std::fabs(off), period) << "the loop is " << off << " s off the clock after the sleep";
  b->Release();
}

TEST(dsoundTrim, OffItLetsTheDeviceSetThePace) {
  NullDevice d(/*trim=*/false);
  IDirectSoundBuffer* b = d.Create(PcmFormat(2, kRate, 16), kRate * 4);
  b->Play(0, 0, DSBPLAY_LOOPING);
  std::vector<int16_t> out(kBlockFrames * 2);
  for (int i = 0; i < 100; ++i) ktdsound::Mix(out.data(), kBlockFrames, d.nowNs + i * 1000000000LL);
  EXPECT_EQ(NullDevice::WriteCursor(b), (100u * kBlockFrames % kRate) * 4) << "exactly the frames mixed";
  EXPECT_EQ(ktdsound::GetDriftTrim(), 1.0);
  b->Release();
}

}  // namespace
