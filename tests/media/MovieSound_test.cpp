// Keeping pace: the sound heard at each moment matches the movie's clock. An audio-only PCM AVI
// whose samples count their own frame index (left = index mod 65536, right = index / 65536) is
// opened with CreateMovie over the real driver and layer on a null device. The test runs the
// performance counter by hand in 1/60 s steps; after each step it waits until the decode thread
// has caught up with the clock, uploads (UpdateDevice) and mixes one step of device sound at
// that time. Index / rate minus the movie's clock must stay put.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/ktIFace.h"
#include "media/DirectSoundMgr.h"
#include "media/ktMovie.h"
#include "platform/win32/clocks.h"
#include "tests/media/MovieFixtures.h"

using namespace testmedia;

namespace {

std::atomic<LONGLONG> g_counter{0};
LONGLONG Counter() { return g_counter.load(); }

// An audio-only AVI of `seconds` of 16-bit stereo counting its frames, in 0.1 s chunks.
std::string CountingAvi(int rate, double seconds) {
  const int frames = static_cast<int>(rate * seconds);
  const int perChunk = rate / 10;
  std::string movi;
  for (int at = 0; at < frames; at += perChunk) {
    std::string data;
    for (int i = at; i < std::min(frames, at + perChunk); ++i) data += Riff::U16(uint16_t(i)) + Riff::U16(uint16_t(i >> 16));
    movi += Riff::Chunk("00wb", data);
  }
  std::string strl = Riff::Strh("auds", uint32_t(perChunk * 4)) + Riff::AudioFormat(1, 2, uint32_t(rate), 16);
  std::string hdrl = Riff::Avih(33333, 1, 0, 0) + Riff::List("strl", strl);
  return Riff::File(Riff::List("hdrl", hdrl) + Riff::List("movi", movi));
}

struct EndWatch {
  std::atomic<bool> ended{false};
  void OnEnd(ktMovie*) { ended = true; }
};

// One mixed step: its block, the movie's clock when it was mixed, whether the movie had ended.
struct Step {
  std::vector<int16_t> block;
  double clock;
  bool ended;
  bool paused;
};

class KeepingPace {
 public:
  explicit KeepingPace(int rate) : rate_(rate) {
    ktdsound::SetNullDeviceForTest(true);
    g_counter = 1000000000000LL;
    ktwin32::SetCounterSourceForTest(Counter);
    DirectSoundMgr* mgr = new DirectSoundMgr;
    ok_ = mgr->Init(nullptr, DSSCL_NORMAL, 2, 44100, 16);
    g_IFace.sound.SetDriver(mgr);
    path_ = TmpDir() + "/counting" + std::to_string(rate) + "-" + std::to_string(getpid()) + ".avi";
    WriteAll(path_, CountingAvi(rate, 5.5));
  }
  ~KeepingPace() {
    delete movie;
    g_IFace.sound.Clear();
    ktwin32::SetCounterSourceForTest(nullptr);
    ktdsound::SetNullDeviceForTest(false);
    unlink(path_.c_str());
  }

  bool Open() {
    movie = CreateMovie(path_.c_str(), true);
    if (!ok_ || !movie || !movie->IsOpen() || movie->SoundStream < 0) return false;
    movie->EndCall.Bind<EndWatch, &EndWatch::OnEnd>(&end);
    return true;
  }

  double Clock() const {
    return double(g_counter.load() - movie->Timer.startCounter.load()) / double(movie->Timer.frequency);
  }

  // Mixes one step at the current clock, then moves the clock on and lets the movie catch up.
  void RunStep(bool paused) {
    Step s;
    s.block.resize(735 * 2);
    s.clock = Clock();
    s.paused = paused;
    ktdsound::Mix(s.block.data(), 735, g_counter.load());
    s.ended = end.ended;
    steps.push_back(std::move(s));
    ++n_;
    g_counter = 1000000000000LL + std::llround(n_ * 1e9 / 60);
    CatchUp();
  }

  // Waits (no time asserted) until the decode thread has passed the clock, then uploads. After
  // the end call the movie is closed, as the player does at its next update.
  void CatchUp() {
    if (closed) return;
    for (long spins = 0; movie->Time.load() <= Clock() && spins < 20000000; ++spins) std::this_thread::yield();
    movie->UpdateDevice();
    if (end.ended) {
      movie->Close();
      closed = true;
    }
  }

  // The frame index the block plays at its start, from the median over the block of each
  // frame's index less its distance in source frames (interpolated frames around a sample's
  // sign change read wrong; the median ignores them). -1 for a silent block.
  double IndexAtStart(const std::vector<int16_t>& b) const {
    std::vector<double> at;
    bool sound = false;
    for (size_t i = 0; i < b.size() / 2; ++i) {
      if (b[2 * i] || b[2 * i + 1]) sound = true;
      double index = uint16_t(b[2 * i]) + 65536.0 * uint16_t(b[2 * i + 1]);
      at.push_back(index - i * double(rate_) / 44100);
    }
    if (!sound) return -1;
    std::nth_element(at.begin(), at.begin() + at.size() / 2, at.end());
    return at[at.size() / 2];
  }

  ktMovie* movie = nullptr;
  EndWatch end;
  bool closed = false;
  std::vector<Step> steps;

 private:
  int rate_;
  bool ok_ = false;
  long n_ = 0;
  std::string path_;
};

// Index / rate minus the clock, for every step that played sound.
struct Offsets {
  std::vector<double> seconds;
  std::vector<double> clocks;
};

Offsets Measure(const KeepingPace& pace, int rate) {
  Offsets o;
  for (const Step& s : pace.steps) {
    double index = pace.IndexAtStart(s.block);
    if (index < 0) continue;
    o.seconds.push_back(index / rate - s.clock);
    o.clocks.push_back(s.clock);
  }
  return o;
}

void PlayThrough(KeepingPace& pace, int rate, double tolerance) {
  ASSERT_TRUE(pace.Open());
  pace.movie->Play(false, true);
  pace.CatchUp();
  // 0 to 1.37 s playing, paused until 2.0 s, PgDn at 3.0 s, then on past the end.
  for (int k = 0; k < 420; ++k) {
    double t = k / 60.0;
    if (k == 82) pace.movie->Pause();  // 1.37 s
    if (k == 120) pace.movie->Resume();
    if (k == 180) {  // PgDn: the clock one ring length on
      pace.movie->Timer.startCounter -= pace.movie->Timer.frequency;
      pace.CatchUp();
    }
    pace.RunStep(t >= 82 / 60.0 && t < 2.0);
    if (pace.end.ended && pace.steps.size() > 30 && pace.steps[pace.steps.size() - 30].ended) break;
  }

  Offsets o = Measure(pace, rate);
  ASSERT_GT(o.seconds.size(), 200u);
  double first = o.seconds.front();
  for (size_t i = 0; i < o.seconds.size(); ++i)
    ASSERT_NEAR(o.seconds[i], first, tolerance) << "at clock " << o.clocks[i] << " s the sound is "
                                                << (o.seconds[i] - first) * 1000 << " ms off where it began";
  EXPECT_NEAR(first, 0, tolerance) << "the sound starts with the clock";

  // Paused: silence. At the end: the last frame, then only silence, and the end call after it
  // (the movie is closed then, so the silence after that is the player's).
  const int last = static_cast<int>(rate * 5.5) - 1;
  long lastStep = -1, endStep = -1;
  for (size_t k = 0; k < pace.steps.size(); ++k) {
    const Step& s = pace.steps[k];
    if (s.paused && k > 0 && pace.steps[k - 1].paused) {
      EXPECT_EQ(pace.IndexAtStart(s.block), -1) << "sound while paused at step " << k;
    }
    for (size_t i = 0; i < s.block.size() / 2; ++i) {
      int index = uint16_t(s.block[2 * i]) + 65536 * uint16_t(s.block[2 * i + 1]);
      if (index <= last && index >= last - 2) lastStep = long(k);  // resampling may step over it
    }
    if (s.ended && endStep < 0) endStep = long(k);
  }
  ASSERT_GE(lastStep, 0) << "the last frame was never heard";
  ASSERT_GE(endStep, 0) << "the end call never came";
  EXPECT_GT(endStep, lastStep) << "the end call came before the last frame was mixed";
  for (size_t k = lastStep + 1; k < pace.steps.size(); ++k)
    EXPECT_EQ(pace.IndexAtStart(pace.steps[k].block), -1) << "sound after the end at step " << k << " (a repeat)";
}

TEST(MovieSound, KeepsPaceWithTheClockAt44100) {
  KeepingPace pace(44100);
  PlayThrough(pace, 44100, 1.5 / 44100);  // within a frame
}

TEST(MovieSound, KeepsPaceThroughTheResamplerAt48000) {
  KeepingPace pace(48000);
  PlayThrough(pace, 48000, 2.0 / 48000);
}

}  // namespace
