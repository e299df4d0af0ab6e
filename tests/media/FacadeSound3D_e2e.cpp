// A sound placed in space through the whole engine in a real X window: the facade's start-up,
// a WAV tone loaded and played by ktSound::PlaySound (Load3D with a position, then Play) 2 units
// to the listener's right, then again 2 units to its left, and the shutdown
// (tests/media/programs/FacadeSound3D.cpp). SDL's disk driver writes what the mixer played into
// a file, where each sound must be heard on its own side. No timing is asserted.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/media/MovieFixtures.h"
#include "tests/media/WavBuilder.h"

namespace {

using namespace testmedia;

const int kRate = 44100;
const double kAmplitude = 20000;

// Half a second of a 440 Hz mono tone.
std::vector<uint8_t> ToneWav() {
  std::vector<int16_t> s(kRate / 2);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(std::lround(kAmplitude * std::sin(2 * M_PI * 440.0 * i / kRate)));
  return WavBuilder(1, kRate, 16).Samples(s).Bytes();
}

struct Stretch {
  size_t first = 0, frames = 0;
  double left = 0, right = 0;  // RMS of each side
};

// The stretches of sound in interleaved stereo frames, split where 0.1 s or more is silent.
std::vector<Stretch> Stretches(const std::string& raw) {
  const int16_t* s = reinterpret_cast<const int16_t*>(raw.data());
  const size_t frames = raw.size() / 4;
  const size_t gap = kRate / 10;
  std::vector<Stretch> runs;
  size_t quietSince = 0;
  bool inRun = false;
  double sumL = 0, sumR = 0;
  auto close = [&](size_t end) {
    Stretch& r = runs.back();
    r.frames = end - r.first;
    r.left = std::sqrt(sumL / r.frames);
    r.right = std::sqrt(sumR / r.frames);
  };
  for (size_t i = 0; i < frames; ++i) {
    const double l = s[2 * i], r = s[2 * i + 1];
    const bool loud = l != 0 || r != 0;
    if (loud && !inRun) {
      runs.push_back(Stretch());
      runs.back().first = i;
      sumL = sumR = 0;
      inRun = true;
    }
    if (!inRun) continue;
    if (loud) {
      quietSince = i + 1;
      sumL += l * l;
      sumR += r * r;
    } else if (i - quietSince >= gap) {
      close(quietSince);
      inRun = false;
    }
  }
  if (inRun) close(quietSince);
  return runs;
}

TEST(FacadeSound3D, ASoundToTheRightIsHeardOnTheRightAndOneToTheLeftOnTheLeft) {
  std::string made = std::string(KT_TEST_TMP) + "/facade-sound3d-XXXXXX";
  char* dir = made.data();
  ASSERT_TRUE(mkdtemp(dir));
  const std::string wav = std::string(dir) + "/tone.wav", raw = std::string(dir) + "/out.raw";
  const std::vector<uint8_t> bytes = ToneWav();
  ASSERT_TRUE(WriteAll(wav, std::string(bytes.begin(), bytes.end())));

  const std::string cmd = "env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + raw + "' " + std::string(KT_BIN_DIR) +
                          "/facade_sound3d '" + wav + "' 2>&1";
  std::string output;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  char line[4096];
  while (fgets(line, sizeof line, p)) output += line;
  const int status = pclose(p);
  const std::string sound = ReadAll(raw);
  unlink(wav.c_str());
  unlink(raw.c_str());
  rmdir(dir);

  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_EQ(output.find("Init Sound Driver failed!"), std::string::npos) << output;
  std::vector<Stretch> runs = Stretches(sound);
  ASSERT_EQ(runs.size(), 2u) << "two sounds with silence around them, in " << sound.size() / 176400.0 << " s";
  const double tone = kAmplitude / std::sqrt(2.0);
  for (const Stretch& r : runs) EXPECT_NEAR(r.frames, kRate / 2, kRate / 50) << "each sound is heard whole";

  // The first play: the 3D interface has just been made (the facade's first block is not yet
  // applied), so the source is in world units at 2 to the right, minimum distance 1, and the
  // facade's listener rolls off by 0.1: 1 / (1 + 0.1) on the right, nothing on the left.
  EXPECT_GT(runs[0].right, 20 * runs[0].left) << "left " << runs[0].left << ", right " << runs[0].right;
  EXPECT_NEAR(runs[0].right / tone, 1 / 1.1, 0.03);
  // The second: the facade's block is in force (head-relative, minimum distance 0.1), the
  // source 2 to the left: 0.1 / (0.1 + 0.1 x 1.9) on the left only.
  EXPECT_GT(runs[1].left, 20 * runs[1].right) << "left " << runs[1].left << ", right " << runs[1].right;
  EXPECT_NEAR(runs[1].left / tone, 0.1 / 0.29, 0.03);
}

}  // namespace
