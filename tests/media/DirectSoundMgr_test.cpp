// The DirectSound driver over the real layer on a null device (the test pulls the mix), and
// with a missing SDL driver.
#include "media/DirectSoundMgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/ktSound.h"
#include "media/DirectSoundBuf.h"
#include "tests/media/WavBuilder.h"
#include "tests/support/LsanDbus.h"

namespace {

// Checks the sound driver by making buffers through mgr, then either asking the DirectSound object
// underneath for its state or pulling mixed samples and comparing them with what was written. The
// null device has to be selected before Init, so SetUp does both in that order. Tests delete the
// buffers they create, while a stream made through a ktSound is released with Free. The last two
// tests use managers of their own and choose the SDL driver through the environment.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ktdsound::SetNullDeviceForTest(true);
    ASSERT_TRUE(mgr.Init(nullptr, DSSCL_NORMAL, 2, 44100, 16));
  }
  // Runs while mgr still exists, since gtest destroys the fixture's members afterwards. Resetting
  // the flag lets the DirectSoundMgrInit tests reach SDL.
  void TearDown() override { ktdsound::SetNullDeviceForTest(false); }

  // The cast is unchecked, so b must come from a DirectSoundMgr.
  static DirectSoundBuf* Buf(ktSoundBase* b) { return static_cast<DirectSoundBuf*>(b); }
  // Frames are stereo: sample 2 * i is the left side of frame i and 2 * i + 1 the right.
  std::vector<int16_t> Mix(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    ktdsound::Mix(out.data(), frames, 0);
    return out;
  }

  DirectSoundMgr mgr;
  // 16-bit mono: 2 bytes a frame, 22050 * 2 = 44100 bytes a second. The 64-byte buffers below hold
  // 32 frames.
  WAVEFORMATEX mono_{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
};

TEST_F(DriverTest, EngineFlagsBecomeCapabilities) {
  struct Case {
    int engine;
    // Single bits come first, then sums: 0x302 is 0x200 + 0x100 + 0x002, giving 0x10000 + 0x8000 +
    // 0x80 = 0x18080. 0x010 and 0x400 set no capability, yet must still be kept in b->flags.
    DWORD caps;
  } const cases[] = {
      {0x001, 0x40},  {0x002, 0x80},    {0x004, 0x20},    {0x008, 0x2},     {0x020, 0x10},
      {0x040, 0x100}, {0x080, 0x4000},  {0x100, 0x8000},  {0x200, 0x10000}, {0x010, 0},
      {0x400, 0},     {0x302, 0x18080}, {10, 0x82},       {42, 0x92},
  };
  for (const auto& c : cases) {
    ktSoundBase* b = mgr.CreateBuffer(&mono_, 64, c.engine);
    ASSERT_TRUE(b) << std::hex << c.engine;
    DSBCAPS caps{};
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(Buf(b)->buffer->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwFlags, c.caps) << "engine flags 0x" << std::hex << c.engine;
    EXPECT_EQ(b->flags, static_cast<uint32_t>(c.engine));
    delete b;
  }
  EXPECT_EQ(mgr.CreateBuffer(&mono_, 0, 0x302), nullptr) << "0 bytes: no buffer";
  EXPECT_EQ(mgr.CreateBuffer(&mono_, -4, 0x302), nullptr);
}

TEST_F(DriverTest, VolumeIsClampedAndMappedToHundredthsOfADecibel) {
  struct Case {
    int set, stored;
    // The expected values follow -(100 - v) squared after clamping to 0..100: 90 gives -100, 50
    // gives -2500.
    LONG volume;
  } const cases[] = {{150, 100, 0}, {100, 100, 0}, {90, 90, -100}, {50, 50, -2500}, {0, 0, -10000}, {-5, 0, -10000}};
  ktSoundBase* b = mgr.CreateBuffer(&mono_, 64, 0x302);
  for (const auto& c : cases) {
    b->SetVolume(c.set);
    // 1 lies above DirectSound's maximum of 0, so a GetVolume that wrote nothing cannot pass for
    // full volume.
    LONG v = 1;
    Buf(b)->buffer->GetVolume(&v);
    EXPECT_EQ(b->volume, c.stored) << "SetVolume(" << c.set << ")";
    EXPECT_EQ(v, c.volume) << "SetVolume(" << c.set << ")";
  }
  delete b;
}

TEST_F(DriverTest, Set3DParamsFirstOnlyCreatesTheInterface) {
  // 42 contains 0x20, the flag for 3D control; the 10 used for the flat buffer below does not.
  ktSoundBase* b = mgr.CreateBuffer(&mono_, 64, 42);
  DS3DBUFFER params{};
  params.dwSize = 64;
  params.dwMode = DS3DMODE_HEADRELATIVE;
  params.flMinDistance = 0.1f;
  params.flMaxDistance = 100;
  // Only makes buffer3D with the driver's own settings. The block passed here also has a maximum
  // distance of 100, so it is the minimum distance and the mode that show it was not applied.
  b->Set3DParams(&params);
  IDirectSound3DBuffer* b3 = Buf(b)->buffer3D;
  ASSERT_TRUE(b3);
  DS3DBUFFER now{};
  now.dwSize = 64;
  b3->GetAllParameters(&now);
  EXPECT_EQ(now.flMinDistance, 1.0f) << "creation asks for a minimum distance of 0, which the layer refuses";
  EXPECT_EQ(now.flMaxDistance, 100.0f) << "creation sets the maximum distance";
  EXPECT_EQ(now.dwMode, static_cast<DWORD>(DS3DMODE_NORMAL)) << "the first call does not apply";
  b->Set3DParams(&params);
  b3->GetAllParameters(&now);
  EXPECT_EQ(now.dwMode, static_cast<DWORD>(DS3DMODE_HEADRELATIVE)) << "the second does";
  const float at[3] = {4, 5, 6};
  b->Set3DPosition(at);
  b3->GetAllParameters(&now);
  EXPECT_EQ(now.vPosition.y, 5.0f);
  delete b;  // buffer first, then the 3D interface: clean under ASan

  ktSoundBase* flat = mgr.CreateBuffer(&mono_, 64, 10);
  flat->Set3DPosition(at);
  EXPECT_EQ(Buf(flat)->buffer3D, nullptr) << "no 3D without the 3D flag";
  delete flat;
}

TEST_F(DriverTest, ListenerComesWithSetListenerOnly) {
  const float pos[3] = {1, 2, 3}, front[3] = {0, 0, -1}, up[3] = {0, 1, 0};
  mgr.SetListenerPosition(pos, front, up);
  EXPECT_EQ(mgr.listener, nullptr) << "SetListenerPosition creates nothing";
  ktSound facade;
  ASSERT_TRUE(facade.SetDriver(&mgr));
  ASSERT_TRUE(mgr.listener) << "SetDriver gave the listener its block";
  DS3DLISTENER l{};
  l.dwSize = 64;
  mgr.listener->GetAllParameters(&l);
  // These two values come from the block SetDriver passes on, as this test sets neither.
  EXPECT_EQ(l.flDistanceFactor, 100.0f);
  EXPECT_EQ(l.flRolloffFactor, 0.1f);
  mgr.SetListenerPosition(pos, front, up);
  mgr.listener->GetAllParameters(&l);
  EXPECT_EQ(l.vPosition.z, 3.0f);
  EXPECT_EQ(l.vOrientFront.z, -1.0f);
  facade.driver = nullptr;  // the fixture owns mgr
}

TEST_F(DriverTest, WavSoundsPlayOnceAndLoopedAtTheirVolume) {
  const int frames = 500;
  std::vector<int16_t> s(frames * 2);
  // A ramp from 20 to 10000, equal on both sides, so each frame has its own value and a shifted
  // start would show.
  for (int i = 0; i < frames; ++i) s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(20 * (i + 1));
  // The LIST chunk holds no sound, so the loader must find the format and samples despite it.
  auto wav = WavBuilder(2, 44100, 16).Chunk("LIST", std::vector<uint8_t>(12, 'i')).Samples(s).Bytes();
  ktSoundBase* b = mgr.CreateFromWav(wav.data(), static_cast<int>(wav.size()), 10);
  ASSERT_TRUE(b);
  b->SetVolume(90);  // -1 dB
  b->Play(false);
  EXPECT_TRUE(b->IsPlaying());
  EXPECT_FALSE(b->IsLooping());
  // Mixes 100 frames past the end, so the stop falls inside this call and IsPlaying has changed by
  // the time it is checked.
  auto out = Mix(frames + 100);
  // -1 dB is a factor of 10^(-1/20) = 0.891251; the tolerance of 0.6 leaves room for rounding to
  // whole samples.
  for (int i : {0, 100, frames - 1})
    EXPECT_NEAR(out[2 * i], s[2 * i] * 0.891251, 0.6) << "frame " << i << " at -1 dB";
  EXPECT_EQ(out[2 * frames], 0) << "once: silence after the end";
  EXPECT_FALSE(b->IsPlaying());

  b->SetVolume(100);
  // Starts from the first frame again without a Rewind. Output frame 509 is then source frame 9,
  // whose left sample is s[18] = 200.
  b->Play(true);
  EXPECT_TRUE(b->IsLooping());
  out = Mix(frames + 10);
  EXPECT_EQ(out[2 * frames], s[0]) << "looped: the first frame follows the last";
  EXPECT_EQ(out[2 * (frames + 9)], s[18]);
  b->Stop();
  EXPECT_FALSE(b->IsPlaying());
  delete b;

  std::vector<uint8_t> junk(100, 0xEE);
  EXPECT_EQ(mgr.CreateFromWav(junk.data(), static_cast<int>(junk.size()), 10), nullptr);
  auto twelveBits = WavBuilder(2, 44100, 12).Samples(s).Bytes();
  EXPECT_EQ(mgr.CreateFromWav(twelveBits.data(), static_cast<int>(twelveBits.size()), 10), nullptr)
      << "12-bit samples: the buffer is refused";
}

TEST_F(DriverTest, DuplicateSharesTheSamples) {
  std::vector<int16_t> s = {100, 200, 300, 400};
  auto wav = WavBuilder(2, 44100, 16).Samples(s).Bytes();
  ktSoundBase* b = mgr.CreateFromWav(wav.data(), static_cast<int>(wav.size()), 10);
  ktSoundBase* d = mgr.Duplicate(b);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->flags, 0u);
  // The original goes first, so the samples must outlive the buffer they were loaded into.
  delete b;
  d->Play(false);
  auto out = Mix(2);
  // The four samples make two stereo frames, (100, 200) and (300, 400); index 2 is the left side
  // of the second.
  EXPECT_EQ(out[2], 300);
  delete d;
  EXPECT_EQ(mgr.Duplicate(nullptr), nullptr);
}

TEST_F(DriverTest, AStreamWrittenThroughTheFacadeIsWhatPlays) {
  ktSound facade;
  facade.SetDriver(&mgr);
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  std::vector<int16_t> ring(2000);
  // Runs from -2500 to 3497 without repeating, so a sample identifies its place in the ring. The
  // 2000 samples are 4000 bytes, or 1000 frames.
  for (size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<int16_t>(i * 3 - 2500);
  int id = facade.CreateStream(&f, 4000, 0x302);
  ASSERT_GE(id, 0);
  facade.Write(id, ring.data(), 4000);
  facade.Play(id, -1, nullptr);
  auto out = Mix(1500);
  EXPECT_EQ(out[0], ring[0]);
  EXPECT_EQ(out[2 * 1000 + 1], ring[1]) << "looping over the ring";
  // Byte 2006 rounds down to 2004, the start of frame 501, whose left sample is ring[1002].
  facade.PlayFrom(id, 501 * 4 + 2, -1);  // inside frame 501: rounded down
  out = Mix(2);
  EXPECT_EQ(out[0], ring[1002]);
  EXPECT_EQ(out[2], ring[1004]);
  // Freed while the facade still has its driver; detaching comes after.
  facade.Free(id);
  facade.driver = nullptr;  // the fixture owns mgr
}

TEST(DirectSoundMgrInit, NoSuchSDLDriverFailsInit) {
  // The setting stays in the process after this test, which is why the next one sets its own
  // driver.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  DirectSoundMgr mgr;
  EXPECT_FALSE(mgr.Init(nullptr, DSSCL_NORMAL, 2, 44100, 16));
  EXPECT_EQ(mgr.ds, nullptr);
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  EXPECT_EQ(mgr.CreateBuffer(&f, 64, 0x302), nullptr) << "no device: no buffers";
  mgr.SetListener(nullptr);
  EXPECT_EQ(mgr.listener, nullptr);
}

TEST(DirectSoundMgrInit, DummyDriverInits) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  DirectSoundMgr mgr;
  EXPECT_TRUE(mgr.Init(nullptr, DSSCL_NORMAL, 2, 44100, 16));
  DirectSoundMgr refused;
  // 7 is not a DirectSound cooperative level. The other arguments match the Init that just
  // succeeded, so the level alone causes the failure.
  EXPECT_FALSE(refused.Init(nullptr, 7, 2, 44100, 16)) << "a refused cooperative level";
  EXPECT_EQ(refused.ds, nullptr);
}

}  // namespace
