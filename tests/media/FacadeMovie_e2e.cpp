// A movie with sound through the whole engine in a real X window: the facade's start-up, a 2 s
// 160 x 120 PCM AVI carrying a 440 Hz tone played through CreateMovie with its texture drawn by
// the main loop, and the shutdown (tests/media/programs/FacadeMovie.cpp). SDL's disk driver
// writes what the mixer played into a file, where the tone must be found; without an audio
// driver the movie still plays, silently. No timing is asserted.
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

namespace {

using namespace testmedia;

std::string ToneMovie() {
  return Make(TmpDir() + "/facade_tone440.avi",
              "ffmpeg -y -v error -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 "
              "-f lavfi -i \"sine=frequency=440:duration=2:sample_rate=44100\" "
              "-c:v mpeg4 -q:v 4 -g 12 -vtag XVID -bf 0 -c:a pcm_s16le -ac 2 OUT");
}

struct Outcome {
  std::string output;  // the program's stdout and stderr
  int status = -1;
  int pictures = -1, distinct = -1, ends = -1;
};

// Runs the program on movie with the given environment assignments.
Outcome Play(const std::string& env, const std::string& movie) {
  Outcome r;
  std::string cmd = "env " + env + " " + std::string(KT_BIN_DIR) + "/facade_movie '" + movie + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char line[4096];
  while (fgets(line, sizeof line, p)) {
    r.output += line;
    sscanf(line, "pictures %d distinct %d ends %d", &r.pictures, &r.distinct, &r.ends);
  }
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Goertzel power of frequency f over n samples, as a share of the samples' energy: 1 for a pure
// tone at f (whole cycles in the window), near 0 for anything else.
double ToneShare(const int16_t* left, int stride, int n, double f, double rate, double* rms) {
  const double k = 2 * std::cos(2 * M_PI * f / rate);
  double s1 = 0, s2 = 0, energy = 0;
  for (int i = 0; i < n; ++i) {
    const double x = left[size_t(i) * size_t(stride)];
    const double s = x + k * s1 - s2;
    s2 = s1, s1 = s;
    energy += x * x;
  }
  *rms = std::sqrt(energy / n);
  if (energy <= 0) return 0;
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return power * 2 / (double(n) * energy);
}

// Tenths of a second of the left channel that hold the tone, and that hold sound at all.
void FindTone(const std::string& raw, double f, int* toneWindows, int* loudWindows) {
  const int16_t* s = reinterpret_cast<const int16_t*>(raw.data());
  const size_t frames = raw.size() / 4;
  const int n = 4410;  // 0.1 s: whole cycles of 440 Hz
  *toneWindows = *loudWindows = 0;
  for (size_t at = 0; at + n <= frames; at += n) {
    double rms = 0;
    const double share = ToneShare(s + at * 2, 2, n, f, 44100, &rms);
    if (rms < 500) continue;
    ++*loudWindows;
    if (share > 0.9) ++*toneWindows;
  }
}

// Plays the movie with SDL's disk driver; what the mixer played goes to *sound.
Outcome PlayToDisk(const std::string& movie, std::string* sound) {
  std::string pattern = std::string(KT_TEST_TMP) + "/facade-movie-XXXXXX";
  char* dir = &pattern[0];
  if (!mkdtemp(dir)) return Outcome();
  const std::string raw = std::string(dir) + "/out.raw";
  Outcome r = Play("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + raw + "'", movie);
  *sound = ReadAll(raw);
  unlink(raw.c_str());
  rmdir(dir);
  return r;
}

TEST(FacadeMovie, TheMoviesToneReachesTheDiskDriverAndItsPicturesAdvance) {
  const std::string movie = ToneMovie();
  ASSERT_FALSE(movie.empty()) << "ffmpeg made no movie";
  std::string sound;
  Outcome r = PlayToDisk(movie, &sound);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("Init Sound Driver failed!"), std::string::npos) << r.output;
  EXPECT_GE(r.distinct, 3) << "the drawn pictures change:\n" << r.output;
  EXPECT_EQ(r.ends, 1) << "the end call came:\n" << r.output;

  ASSERT_GT(sound.size(), 44100u) << "the disk driver wrote " << sound.size() << " bytes";
  int tone = 0, loud = 0;
  FindTone(sound, 440, &tone, &loud);
  EXPECT_GE(tone, 5) << "tenths of a second holding 440 Hz, of " << loud << " with sound, in "
                     << sound.size() / 176400.0 << " s";
  int other = 0, ignored = 0;
  FindTone(sound, 1000, &other, &ignored);
  EXPECT_EQ(other, 0) << "no 1000 Hz tone was played";
}

// A 2 s mono MP3 of 440 Hz: sound only, written into the sound buffer by the decode thread, on
// both sides of the stereo buffer and at its own pitch (a mono file played as stereo samples
// would sound an octave up, at 880 Hz).
TEST(FacadeMovie, AnMp3ToneReachesTheDiskDriverAtItsPitch) {
  const std::string movie = Fixture("tone440.mp3");
  ASSERT_FALSE(movie.empty()) << "ffmpeg made no MP3";
  std::string sound;
  Outcome r = PlayToDisk(movie, &sound);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.ends, 1) << "the end call came:\n" << r.output;
  EXPECT_EQ(r.pictures, 0) << "sound only";
  ASSERT_GT(sound.size(), 44100u) << "the disk driver wrote " << sound.size() << " bytes";
  int tone = 0, loud = 0;
  FindTone(sound, 440, &tone, &loud);
  EXPECT_GE(tone, 5) << "tenths of a second holding 440 Hz, of " << loud << " with sound";
  int octave = 0, ignored = 0;
  FindTone(sound, 880, &octave, &ignored);
  EXPECT_EQ(octave, 0) << "the tone was played an octave up";
}

TEST(FacadeMovie, WithoutAnAudioDriverTheLogSaysSoAndTheMovieStillPlays) {
  const std::string movie = ToneMovie();
  ASSERT_FALSE(movie.empty()) << "ffmpeg made no movie";
  Outcome r = Play("SDL_AUDIODRIVER=no-such-driver", movie);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("log: Init Sound Driver failed!\n"), std::string::npos) << r.output;
  EXPECT_GE(r.distinct, 3) << "the drawn pictures change:\n" << r.output;
}

}  // namespace
