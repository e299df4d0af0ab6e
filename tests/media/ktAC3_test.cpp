// AC-3 in AVI through liba52: the channel layouts asked for and given, the sample conversion of
// every layout, frames split over chunks at random, and streams whose format is wrong.
#include "media/ktAC3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "media/ktAVI.h"
#include "tests/media/MovieFixtures.h"
#include "tests/media/SoundCapture.h"
#include "tests/support/LogCapture.h"

using namespace testmedia;

namespace {

// Reinterprets the bits through memcpy, which avoids an aliasing violation. The conversion table
// uses it for the exact neighbours of 384.0, which is 0x43C00000; between 256 and 512 adjacent
// floats lie 1/32768 apart, so one step in the bits is one step of a 16-bit sample.
float FromBits(uint32_t bits) {
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

// The input carries a bias of 384, and (in - 384) * 32768 is the sample: 0x43C07FFF is 384 +
// 32767/32768 and gives 32767, while 383 gives -32768. 385 would give 32768, one too many, so it
// checks the clamp, as do -384 and 1e9.
TEST(Ac3Conversion, BiasedSamplesToSixteenBits) {
  const struct {
    float in;
    int16_t out;
  } table[] = {
      {385.0f, 32767},  {383.0f, -32768}, {384.0f, 0}, {384.0f + 1.0f / 32768, 1}, {FromBits(0x43BFFFFF), -1},
      {-384.0f, -32768}, {FromBits(0x43C07FFF), 32767}, {FromBits(0x43BF8000), -32768}, {1e9f, 32767},
  };
  for (const auto& c : table) EXPECT_EQ(ktAC3::ConvertSample(c.in), c.out) << c.in;
}

TEST(Ac3Conversion, EveryLayoutInterleavesItsChannels) {
  // Source channel k holds the value k + 1 at every position.
  std::vector<float> samples(6 * ktAC3::kBlock);
  // The source is planar: channel k fills kBlock consecutive floats from k * kBlock. With the bias
  // of 384, channel 2 holds 384 + 3/32768 and converts to 3, so an output value names the channel
  // it came from and 0 is left to mean a silent slot.
  for (int k = 0; k < 6; ++k)
    for (int n = 0; n < ktAC3::kBlock; ++n) samples[k * ktAC3::kBlock + n] = 384.0f + float(k + 1) / 32768;
  // For layout 3 the group {1, 3, 0, 0, 2} means source channel 0, then channel 2, two silent
  // slots, and channel 1 in the fifth. In the accepted layouts from 16 up, the first source
  // channel moves to the sixth slot. An empty group is a layout the conversion refuses by
  // returning a width of 0.
  const struct {
    int layout;
    std::vector<int16_t> group;  // what each sample position gives
  } table[] = {
      {0, {1, 2}},           {2, {1, 2}},          {10, {1, 2}},          {1, {0, 0, 0, 0, 1}},
      {3, {1, 3, 0, 0, 2}},  {6, {1, 2, 3, 4}},    {7, {1, 2, 3, 4, 5}},  {16, {2, 3, 0, 0, 0, 1}},
      {18, {2, 3, 0, 0, 0, 1}}, {26, {2, 3, 0, 0, 0, 1}}, {17, {0, 0, 0, 0, 2, 1}}, {19, {2, 4, 0, 0, 3, 1}},
      {22, {2, 3, 4, 5, 0, 1}}, {23, {2, 4, 5, 6, 3, 1}}, {4, {}}, {5, {}}, {9, {}}, {20, {}}, {27, {}},
  };
  for (const auto& c : table) {
    // Room for the widest group of six plus one guard value. The fill lies outside the expected 0
    // to 6, so a slot the conversion skips also counts as wrong.
    std::vector<int16_t> out(6 * ktAC3::kBlock + 1, int16_t(0x7777));
    const int width = ktAC3::ConvertToS16Multi(samples.data(), out.data(), c.layout);
    // This must stop the test on failure, because the loop below uses width to index the group.
    ASSERT_EQ(width, int(c.group.size())) << "layout " << c.layout;
    int wrong = 0;
    for (int n = 0; n < ktAC3::kBlock; ++n)
      for (int i = 0; i < width; ++i) wrong += out[n * width + i] != c.group[i];
    EXPECT_EQ(wrong, 0) << "layout " << c.layout;
    // The first value past the block must still hold the fill. For a refused layout the width is
    // 0, so this looks at out[0] and checks that the start of the buffer was left alone.
    EXPECT_EQ(out[width * ktAC3::kBlock], int16_t(0x7777)) << "layout " << c.layout << " wrote past its block";
  }
}

// Null when the movie has no audio stream or when its codec is of another type. Call it after
// Open; CaptureSound uses the pointer without checking it.
ktAC3* Decoder(ktAVI& avi) { return avi.audio ? dynamic_cast<ktAC3*>(avi.audio->codec) : nullptr; }

TEST(Ac3Avi, AStereoRequestGivesTwoChannels) {
  const struct {
    const char* name;
    int layout;
    uint32_t rate;
  } table[] = {{"ac3_20", A52_STEREO, 48000}, {"ac3_51", A52_STEREO, 48000}, {"ac3_10", A52_DOLBY, 44100}};
  for (const auto& c : table) {
    ktAVI avi;
    avi.Options = KTMOVIE_NODEVICE;
    ASSERT_TRUE(avi.Open(Fixture(c.name).c_str(), true)) << c.name;
    ktAC3* ac3 = Decoder(avi);
    ASSERT_TRUE(ac3) << c.name;
    EXPECT_EQ(ac3->GetLayout(), c.layout) << c.name;
    EXPECT_EQ(avi.WaveFormat.nChannels, 2) << c.name;
    EXPECT_EQ(avi.WaveFormat.nSamplesPerSec, c.rate) << c.name;
    // Two channels of 16 bits make 4 bytes per sample position, so 48000 Hz gives 192000 bytes,
    // and the ring below holds exactly one second.
    EXPECT_EQ(avi.WaveFormat.nAvgBytesPerSec, c.rate * 4) << c.name;
    EXPECT_EQ(avi.AudioRing.count, int(c.rate * 4)) << c.name;
  }
}

// The stream's frames behind 1000 zero bytes, cut into chunks of 1 to 1500 bytes at random: the
// frames are found across the cuts and give the very sound of the ffmpeg-made file.
TEST(Ac3Avi, FramesSplitOverChunksAtRandom) {
  const std::string avi20 = Fixture("ac3_20");
  // The copy option takes the AC-3 frames out of the AVI without encoding them again, so both
  // passes decode the same frames and their output can be compared byte for byte.
  const std::string raw = ReadAll(Make(TmpDir() + "/ac3_20.ac3", "ffmpeg -y -v error -i '" + avi20 +
                                                                      "' -map 0:a -c copy -f ac3 OUT"));
  ASSERT_GT(raw.size(), 20000u);
  std::string whole;
  {
    ktAVI avi;
    avi.Options = KTMOVIE_NODEVICE;
    ASSERT_TRUE(avi.Open(avi20.c_str(), true));
    CapturedSound s = CaptureSound(avi, Decoder(avi), 200);
    ASSERT_TRUE(s.ended);
    whole = s.bytes;
  }
  // 32 * 1536 positions * 4 bytes = 196608. Pinning the length keeps a short first decode from
  // serving as the reference.
  ASSERT_EQ(whole.size(), 196608u) << "32 frames of 1536 stereo samples";

  const std::string stream = std::string(1000, '\0') + raw;
  // The fixed seed repeats the same cuts on each run with the same standard library.
  std::mt19937 random(17);
  std::string movi;
  for (size_t at = 0; at < stream.size();) {
    size_t n = std::uniform_int_distribution<size_t>(1, 1500)(random);
    // The last chunk takes only what is left, so the chunks joined together are exactly the
    // stream.
    if (n > stream.size() - at) n = stream.size() - at;
    movi += Riff::Chunk("00wb", stream.substr(at, n));
    at += n;
  }
  std::string hdrl = Riff::List("hdrl", Riff::Avih(0, 1, 0, 0) +
                                            Riff::List("strl", Riff::Strh("auds", 0) +
                                                                   Riff::AudioFormat(0x2000, 2, 48000, 16)));
  std::string path = TmpDir() + "/ac3_chunks." + std::to_string(getpid()) + ".avi";
  ASSERT_TRUE(WriteAll(path, Riff::File(hdrl + Riff::List("movi", movi))));
  // Capturing starts before Open, because Open already decodes and may log the skipped bytes.
  LogCapture log;
  ktAVI avi;
  avi.Options = KTMOVIE_NODEVICE;
  ASSERT_TRUE(avi.Open(path.c_str(), true));
  CapturedSound s = CaptureSound(avi, Decoder(avi), 200);
  EXPECT_TRUE(s.ended);
  // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the sound itself.
  EXPECT_TRUE(s.bytes == whole) << "sizes " << s.bytes.size() << " and " << whole.size();
  // The zeros can span several chunks, yet they must be reported once, with their total.
  EXPECT_EQ(log.Count("AC3: 1000 bytes without a frame passed over"), 1) << log.Texts();
  unlink(path.c_str());
}

// A tone at -3 dBFS in every channel plays at the stream's level: no sample at full scale, and
// the loudness of ffmpeg's decode (mixed down to stereo by ffmpeg for 5.1).
TEST(Ac3Avi, PlaysAtTheStreamsLevelWithoutClipping) {
  struct Level {
    int peak = 0;
    double rms = 0;
  };
  auto measure = [](const std::string& bytes) {
    Level l;
    const size_t n = bytes.size() / 2;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
      // Joins two little-endian bytes. The uint8_t casts stop a negative char from spreading its
      // sign over the high byte: 0x00, 0x80 becomes 0x8000, which is -32768. Held in an int, its
      // absolute value of 32768 fits.
      const int v = int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
      l.peak = std::max(l.peak, std::abs(v));
      sum += double(v) * v;
    }
    l.rms = n ? std::sqrt(sum / double(n)) : 0;
    return l;
  };
  for (const char* name : {"ac3_20_3db", "ac3_51_3db"}) {
    const bool downmix = std::string(name) == "ac3_51_3db";
    const Level want = measure(ReferenceSound(name, 0, false, downmix));
    // The reference itself must be loud and below full scale, or the comparisons below would prove
    // nothing about clipping or level.
    ASSERT_GT(want.peak, 20000) << name << ": ffmpeg's decode is the loud tone";
    ASSERT_LT(want.peak, 32767) << name;
    ktAVI avi;
    avi.Options = KTMOVIE_NODEVICE;
    ASSERT_TRUE(avi.Open(Fixture(name).c_str(), true)) << name;
    CapturedSound s = CaptureSound(avi, Decoder(avi), 200);
    ASSERT_TRUE(s.ended) << name;
    const Level got = measure(s.bytes);
    EXPECT_LT(got.peak, 32767) << name << ": samples at full scale";
    // The ratio allows 5 percent either way, about 0.4 dB. Silent output gives 0 and fails.
    EXPECT_NEAR(got.rms / want.rms, 1.0, 0.05) << name << ": RMS " << got.rms << ", ffmpeg's " << want.rms;
  }
}

// Formats that would make a ring of nothing, or that are not what they say.
TEST(Ac3Avi, WrongFormatsPlaySilentToTheEnd) {
  const std::string ac3 = ReadAll(Fixture("ac3_20")), ac51 = ReadAll(Fixture("ac3_51"));
  // Searching for "strf" from "auds" onwards finds the audio stream's format and not the video's.
  // Adding 8 skips the chunk's id and size, so the sample rate lies at +4 and, in an extensible
  // format, SubFormat at +24.
  const size_t audio20 = ac3.find("strf", ac3.find("auds")) + 8, audio51 = ac51.find("strf", ac51.find("auds")) + 8;
  ASSERT_EQ(ac51.substr(audio51, 2), Riff::U16(0xFFFE)) << "ffmpeg writes 5.1 as an extensible format";
  const struct {
    const char* why;
    std::string bytes;
    const char* logged;
  } table[] = {
      {"sample rate 0", [&] { std::string b = ac3; Patch32(b, audio20 + 4, 0); return b; }(),
       "audio at 0 Hz refused, played silent"},
      {"sample rate 192001", [&] { std::string b = ac3; Patch32(b, audio20 + 4, 192001); return b; }(),
       "audio at 192001 Hz refused, played silent"},
      {"extensible format whose SubFormat says PCM",
       [&] { std::string b = ac51; memcpy(&b[audio51 + 24], Riff::U16(1).data(), 2); return b; }(),
       "does not fill"},
  };
  for (const auto& c : table) {
    std::string path = TmpDir() + "/ac3_wrong." + std::to_string(getpid()) + ".avi";
    ASSERT_TRUE(WriteAll(path, c.bytes));
    LogCapture log;
    ktAVI avi;
    avi.Options = KTMOVIE_NODEVICE;
    ASSERT_TRUE(avi.Open(path.c_str(), true)) << c.why;
    // A refused sound must not cost the movie its picture: Open succeeds, one codec remains, and
    // no ring is allocated although the audio flag stays set.
    EXPECT_EQ(avi.codecs.count, 1) << c.why << ": the video only";
    EXPECT_EQ(avi.AudioRing.count, 0) << c.why;
    EXPECT_TRUE(avi.Flags & KTMOVIE_AUDIO) << c.why;
    EXPECT_NE(log.Texts().find(c.logged), std::string::npos) << c.why << "\n" << log.Texts();
    int frames = 0;
    // The limit turns a movie that never ends into a failed check below instead of a hang.
    for (; frames < 100 && !(avi.Flags & KTMOVIE_END); ++frames) {
      avi.Time = avi.Time + avi.FrameTime;
      avi.DecodeFrame();
    }
    EXPECT_TRUE(avi.Flags & KTMOVIE_END) << c.why;
    unlink(path.c_str());
  }
}

}  // namespace
