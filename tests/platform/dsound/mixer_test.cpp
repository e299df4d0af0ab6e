// The mixer, pulled at chosen times on a null device: what comes out for each buffer state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "tests/platform/dsound/NullDevice.h"

namespace {

// 16-bit stereo frames, left and right distinct and non-zero.
std::vector<int16_t> Ramp(int frames, int start = 1) {
  // Two samples per frame, left then right, so frame i sits at samples 2 * i and 2 * i + 1.
  std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    s[2 * i] = static_cast<int16_t>(start + i);
    // With the default start, frame 0 is (1, -3) and frame 2999 is (3000, -9000). The right value
    // fits 16 bits up to start + i = 10922, which gives -32766; a longer ramp would wrap and could
    // repeat or reach values the callers don't expect.
    s[2 * i + 1] = static_cast<int16_t>(-(start + i) * 3);
  }
  return s;
}

// With identical frames the loop position cannot be seen in the output, so this suits checks of
// level; use Ramp where the position matters.
std::vector<int16_t> Constant(int frames, int16_t value) {
  return std::vector<int16_t>(static_cast<size_t>(frames) * 2, value);
}

// Index of the first frame where out differs from want (want wrapping), or -1.
int FirstMismatch(const std::vector<int16_t>& out, const std::vector<int16_t>& want, int from, int n, int wantFrom) {
  // want must hold at least one frame, or the modulo below divides by zero.
  int period = static_cast<int>(want.size() / 2);
  for (int i = 0; i < n; ++i) {
    // For example, wantFrom 300 with n 100 compares source frames 300 to 399. A 1000-frame want
    // compared over 2500 frames wraps twice and ends at its frame 499.
    int w = (wantFrom + i) % period;
    if (out[2 * (from + i)] != want[2 * w] || out[2 * (from + i) + 1] != want[2 * w + 1]) return from + i;
  }
  // A result of 0 or more is an index in out, not in want.
  return -1;
}

// from and n count frames: from 3000 with n 1000 looks at samples 6000 to 7999.
bool Silent(const std::vector<int16_t>& out, int from, int n) {
  for (int i = 2 * from; i < 2 * (from + n); ++i)
    if (out[i]) return false;
  return true;
}

// Buffer sizes and cursors are in bytes while Mix counts frames, so positions are converted with
// this: 2 channels of 2 bytes.
const DWORD kBlock = 4;  // 16-bit stereo

TEST(dsoundMixer, OneShotIsByteExactThenStopsAtZero) {
  NullDevice d;
  ASSERT_TRUE(d.ok);
  auto samples = Ramp(3000);
  IDirectSoundBuffer* b = d.Create(PcmFormat(2, 44100, 16), 3000 * kBlock);
  ASSERT_TRUE(b);
  NullDevice::Fill(b, samples.data());
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(NullDevice::Status(b), DSBSTATUS_PLAYING);
  // 1000 frames more than the sound has, so its end falls inside the mixed stretch and the rest
  // must be filled with silence.
  auto out = d.Mix(4000);
  EXPECT_EQ(FirstMismatch(out, samples, 0, 3000, 0), -1) << "16-bit stereo at 0 dB is copied exactly";
  EXPECT_TRUE(Silent(out, 3000, 1000)) << "after the last frame only silence";
  EXPECT_EQ(NullDevice::Status(b), 0u) << "PLAYING clears at the end";
  EXPECT_EQ(NullDevice::WriteCursor(b), 0u) << "a finished one-shot is back at 0";
  b->Release();
}

TEST(dsoundMixer, LoopingWrapsWithoutAGap) {
  NullDevice d;
  auto samples = Ramp(1000);
  IDirectSoundBuffer* b = d.Create(PcmFormat(2, 44100, 16), 1000 * kBlock);
  NullDevice::Fill(b, samples.data());
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(NullDevice::Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  // Two wraps, at output frames 1000 and 2000; the cursor is then at 2500 - 2000 = 500.
  auto out = d.Mix(2500);
  EXPECT_EQ(FirstMismatch(out, samples, 0, 2500, 0), -1);
  EXPECT_EQ(NullDevice::WriteCursor(b), 500 * kBlock);
  b->Release();
}

TEST(dsoundMixer, StopKeepsThePositionAndPlayGoesOnFromIt) {
  NullDevice d;
  auto samples = Ramp(1000);
  IDirectSoundBuffer* b = d.Create(PcmFormat(2, 44100, 16), 1000 * kBlock);
  NullDevice::Fill(b, samples.data());
  b->Play(0, 0, 0);
  d.Mix(300);
  ASSERT_EQ(b->Stop(), DS_OK);
  EXPECT_EQ(NullDevice::WriteCursor(b), 300 * kBlock);
  // These 200 frames must not move the position either, which the resume at frame 300 below
  // confirms.
  EXPECT_TRUE(Silent(d.Mix(200), 0, 200)) << "a stopped buffer is not mixed";
  b->Play(0, 0, 0);
  auto out = d.Mix(100);
  EXPECT_EQ(FirstMismatch(out, samples, 0, 100, 300), -1) << "Play resumes at frame 300";
  // Play on a playing buffer changes only the looping choice.
  b->Play(0, 0, DSBPLAY_LOOPING);
  // 300 + 100 = 400: the second Play neither rewinds nor skips.
  EXPECT_EQ(NullDevice::WriteCursor(b), 400 * kBlock);
  EXPECT_EQ(NullDevice::Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  b->Release();
}

TEST(dsoundMixer, SetCurrentPositionWhilePlayingTakesEffectAtOnce) {
  NullDevice d;
  auto samples = Ramp(1000);
  IDirectSoundBuffer* b = d.Create(PcmFormat(2, 44100, 16), 1000 * kBlock);
  NullDevice::Fill(b, samples.data());
  b->Play(0, 0, DSBPLAY_LOOPING);
  d.Mix(100);
  // Byte 2003 lies inside frame 500, which starts at byte 2000.
  ASSERT_EQ(b->SetCurrentPosition(500 * kBlock + 3), DS_OK) << "rounded down to a block";
  auto out = d.Mix(10);
  EXPECT_EQ(FirstMismatch(out, samples, 0, 10, 500), -1);
  // The size itself is one past the last valid offset, and it is refused even though the buffer
  // loops.
  EXPECT_EQ(b->SetCurrentPosition(1000 * kBlock), DSERR_INVALIDPARAM);
  b->Release();
}

TEST(dsoundMixer, AWriteWhilePlayingChangesOnlyWhatIsMixedAfterIt) {
  NullDevice d;
  IDirectSoundBuffer* b = d.Create(PcmFormat(2, 44100, 16), 1000 * kBlock);
  auto a = Constant(1000, 1111), c = Constant(1000, 2222);
  NullDevice::Fill(b, a.data());
  b->Play(0, 0, DSBPLAY_LOOPING);
  auto before = d.Mix(100);
  NullDevice::Fill(b, c.data());
  // The loop has reached frame 100 here, but c is constant, so comparing from its frame 0 is still
  // right.
  auto after = d.Mix(100);
  EXPECT_EQ(FirstMismatch(before, a, 0, 100, 0), -1) << "frames mixed before the write keep the old sound";
  EXPECT_EQ(FirstMismatch(after, c, 0, 100, 0), -1) << "every frame mixed after it has the new sound";
  b->Release();
}

// The sum has to be formed in more than 16 bits and then limited: 20000 + 20000 is 40000, which
// would wrap to -25536 if it were merely cut to 16 bits.
TEST(dsoundMixer, BuffersSumAndClip) {
  struct Case {
    const char* name;
    int16_t a, b, want;
  } const cases[] = {
      {"plain sum", 10000, 5000, 15000},
      {"clipped high", 20000, 20000, 32767},
      {"clipped low", -20000, -20000, -32768},
      {"cancel", 12345, -12345, 0},
  };
  for (const auto& c : cases) {
    NullDevice d;
    auto sa = Constant(100, c.a), sb = Constant(100, c.b);
    IDirectSoundBuffer* x = d.Create(PcmFormat(2, 44100, 16), 100 * kBlock);
    IDirectSoundBuffer* y = d.Create(PcmFormat(2, 44100, 16), 100 * kBlock);
    NullDevice::Fill(x, sa.data());
    NullDevice::Fill(y, sb.data());
    x->Play(0, 0, DSBPLAY_LOOPING);
    y->Play(0, 0, DSBPLAY_LOOPING);
    auto out = d.Mix(50);
    EXPECT_EQ(out[0], c.want) << c.name;
    // Sample 99 is the right side of frame 49, the last one mixed.
    EXPECT_EQ(out[99], c.want) << c.name;
    x->Release();
    y->Release();
  }
}

TEST(dsoundMixer, SampleFormatsBecomeSixteenBitsOnBothSides) {
  struct Case {
    const char* name;
    int channels, bits;
    // Bytes in memory order, least significant first: {0x34, 0x12} is 0x1234. 8-bit samples are
    // unsigned around 0x80, so 0xFF gives (255 - 128) * 256 = 32512 and 0x40 gives -16384. Wider
    // samples are cut, not rounded: 0x1234FF stays 0x1234.
    std::vector<uint8_t> frame;  // one frame
    int16_t left, right;
  } const cases[] = {
      {"8-bit mono 0x80 is silence", 1, 8, {0x80}, 0, 0},
      {"8-bit mono 0xFF to both sides", 1, 8, {0xFF}, 32512, 32512},
      {"8-bit mono 0x00", 1, 8, {0x00}, -32768, -32768},
      {"8-bit stereo", 2, 8, {0xC0, 0x40}, 16384, -16384},
      {"16-bit mono to both sides", 1, 16, {0x34, 0x12}, 0x1234, 0x1234},
      {"24-bit stereo keeps the top 16 bits", 2, 24, {0xFF, 0x34, 0x12, 0x00, 0xCD, 0xAB}, 0x1234,
       static_cast<int16_t>(0xABCD)},
      {"32-bit stereo keeps the top 16 bits", 2, 32, {0xFF, 0xFF, 0x34, 0x12, 0, 0, 0x00, 0x80}, 0x1234, -32768},
      {"6 channels: 0 left, 1 right", 6, 16, {1, 0, 2, 0, 9, 9, 9, 9, 9, 9, 9, 9}, 1, 2},
  };
  for (const auto& c : cases) {
    NullDevice d;
    const int frames = 16;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < frames; ++i) bytes.insert(bytes.end(), c.frame.begin(), c.frame.end());
    IDirectSoundBuffer* b = d.Create(PcmFormat(c.channels, 44100, c.bits), static_cast<DWORD>(bytes.size()));
    ASSERT_TRUE(b) << c.name;
    NullDevice::Fill(b, bytes.data());
    b->Play(0, 0, 0);
    auto out = d.Mix(frames);
    EXPECT_EQ(out[0], c.left) << c.name;
    EXPECT_EQ(out[1], c.right) << c.name;
    // The right side of the last frame: a wrong frame size would have put the reads out of step by
    // then.
    EXPECT_EQ(out[2 * frames - 1], c.right) << c.name;
    b->Release();
  }
}

TEST(dsoundMixer, VolumeAndPanGiveTheirGains) {
  struct Case {
    const char* name;
    // Both in hundredths of a decibel, with gain 10^(value / 2000). A positive pan turns down the
    // left side and a negative one the right; pan 2000 leaves the left at 0.1, and volume
    // multiplies both sides.
    LONG volume, pan;
    double left, right;
  } const cases[] = {
      {"0 dB", 0, 0, 1.0, 1.0},
      {"-1 dB", -100, 0, 0.891251, 0.891251},
      {"-25 dB", -2500, 0, 0.056234, 0.056234},
      {"-100 dB", -10000, 0, 0.00001, 0.00001},
      {"pan full left", 0, -10000, 1.0, 0.00001},
      {"pan full right", 0, 10000, 0.00001, 1.0},
      {"pan half right at -1 dB", -100, 2000, 0.891251 * 0.1, 0.891251},
  };
  for (const auto& c : cases) {
    NullDevice d;
    auto s = Constant(100, 30000);
    IDirectSoundBuffer* b = d.Create(PcmFormat(2, 44100, 16), 100 * kBlock, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN);
    NullDevice::Fill(b, s.data());
    ASSERT_EQ(b->SetVolume(c.volume), DS_OK) << c.name;
    ASSERT_EQ(b->SetPan(c.pan), DS_OK) << c.name;
    b->Play(0, 0, DSBPLAY_LOOPING);
    auto out = d.Mix(10);
    // Half a step of tolerance demands rounding to nearest. In the last case the left is 2673.75,
    // so 2674 passes while a truncated 2673 would fail.
    EXPECT_NEAR(out[0], 30000 * c.left, 0.5) << c.name << ": left";
    EXPECT_NEAR(out[1], 30000 * c.right, 0.5) << c.name << ": right";
    b->Release();
  }
}

TEST(dsoundMixer, OtherRatesKeepTheirPaceAndPitch) {
  for (int rate : {48000, 22050, 11025}) {
    NullDevice d;
    // One second of a 441 Hz sine (both sides).
    std::vector<int16_t> s(static_cast<size_t>(rate) * 2);
    // 441 whole cycles fit the buffer, so the loop joins without a jump that could add crossings.
    for (int i = 0; i < rate; ++i)
      s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(std::lround(20000 * std::sin(2 * M_PI * 441.0 * i / rate)));
    IDirectSoundBuffer* b = d.Create(PcmFormat(2, rate, 16), static_cast<DWORD>(rate) * kBlock);
    NullDevice::Fill(b, s.data());
    b->Play(0, 0, DSBPLAY_LOOPING);

    auto out = d.Mix(44100);
    int crossings = 0;
    for (int i = 1; i < 44100; ++i)
      if ((out[2 * (i - 1)] < 0) != (out[2 * i] < 0)) ++crossings;
    // Two crossings a cycle make 882; the margin of 2 allows for the ends of the stretch and for
    // samples at zero.
    EXPECT_NEAR(crossings, 882, 2) << rate << " Hz: a 441 Hz sine stays 441 Hz";

    std::vector<int16_t> scratch(static_cast<size_t>(44100) * 2);
    // 999 more seconds after the one above. A small error in the step adds up: one part in a
    // million at 48000 Hz would be 48 frames off by the end.
    for (int second = 1; second < 1000; ++second) ktdsound::Mix(scratch.data(), 44100, 0);
    long frame = static_cast<long>(NullDevice::WriteCursor(b) / kBlock);
    // The loop lasts one second, so it should be back at frame 0. A frame in the upper half counts
    // as falling short: 22049 at 22050 Hz is -1.
    long off = frame > rate / 2 ? frame - rate : frame;
    EXPECT_LE(std::labs(off), 1) << rate << " Hz: after 1000 s the loop is at frame " << frame;
    b->Release();
  }
}

TEST(dsoundMixer, FrequencyChangesThePaceAndZeroRestoresTheFormatsRate) {
  NullDevice d;
  auto samples = Ramp(1000);
  IDirectSoundBuffer* b = d.Create(PcmFormat(2, 44100, 16), 1000 * kBlock, DSBCAPS_CTRLFREQUENCY);
  NullDevice::Fill(b, samples.data());
  ASSERT_EQ(b->SetFrequency(88200), DS_OK);
  b->Play(0, 0, DSBPLAY_LOOPING);
  auto out = d.Mix(10);
  // Output frame 1 must be source frame 2, whose left sample is 3.
  EXPECT_EQ(out[2], samples[4]) << "twice the rate reads every second frame";
  EXPECT_EQ(NullDevice::WriteCursor(b), 20 * kBlock);
  ASSERT_EQ(b->SetFrequency(0), DS_OK);
  DWORD f = 0;
  b->GetFrequency(&f);
  EXPECT_EQ(f, 44100u);
  d.Mix(10);
  // 20 + 10 = 30: restoring the rate keeps the position.
  EXPECT_EQ(NullDevice::WriteCursor(b), 30 * kBlock);
  b->Release();
}

TEST(dsoundMixer, HalfwayBetweenFramesInterpolates) {
  NullDevice d;
  int16_t two[] = {0, 1000, 2000, -1000};
  IDirectSoundBuffer* b = d.Create(PcmFormat(2, 22050, 16), 2 * kBlock);
  NullDevice::Fill(b, two);
  b->Play(0, 0, DSBPLAY_LOOPING);
  // Each output frame moves half a source frame, so the reads fall at 0, 0.5, 1 and 1.5. The last
  // lies between frame 1 and, across the wrap, frame 0: (2000 + 0) / 2 = 1000 on the left.
  auto out = d.Mix(4);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 1000);
  EXPECT_EQ(out[2], 1000) << "halfway from 0 to 2000";
  EXPECT_EQ(out[3], 0) << "halfway from 1000 to -1000";
  EXPECT_EQ(out[6], 1000) << "a looping buffer interpolates across its wrap";
  b->Release();
}

TEST(dsoundMixer, NoDeviceMixesSilence) {
  // Filled with 7 so that silence proves Mix cleared the block even while returning false. No
  // NullDevice may be alive in this test.
  std::vector<int16_t> out(64, 7);
  EXPECT_FALSE(ktdsound::Mix(out.data(), 32, 0));
  EXPECT_TRUE(Silent(out, 0, 32));
}

}  // namespace
