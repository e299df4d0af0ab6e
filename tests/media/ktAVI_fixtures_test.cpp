// The AVI container and its codecs over files made by ffmpeg, stepped through the decode
// thread's loop body at chosen clock values and compared with ffmpeg's own decode: pictures by
// PSNR, PCM sound byte for byte, AC-3 and MPEG audio within stated limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/ktAVI.h"
#include "media/ktPCM.h"
#include "tests/media/MovieFixtures.h"

using namespace testmedia;

namespace {

struct Expect {
  const char* name;
  int width, height;
  double frameTime;
  bool bFrames;      // xvidcore gives each picture one frame late
  int audioStream;   // ffmpeg's audio index of the played stream; -1 when none plays
  bool eightBit;
  int ring;          // audio ring bytes (one second)
  int codecs;
  // Compressed sound is compared with ffmpeg's decode within limits, not byte for byte:
  int tolerance = 0;         // largest difference of a sample; 0: byte for byte
  double minSnr = 0;         // dB
  bool monoToStereo = false;  // ffmpeg's mono decode against our stereo ring, L = R
  bool downmix = false;       // ffmpeg mixes 5.1 down to stereo
};

// AC-3: liba52 and ffmpeg decode with floats of their own (seen: 39 at most, 75 to 78 dB).
// MPEG audio: libmad's fixed point against ffmpeg's (seen: 1).
const int kAc3Tolerance = 128, kMpegTolerance = 2;
const double kMinSnr = 60;

const Expect kTable[] = {
    {"xvid_s16s", 160, 120, 0.04, false, 0, false, 176400, 2},
    {"divx_u8m", 160, 120, 0.04, false, 0, true, 22050, 2},
    {"dx50_bf_s16m", 160, 120, 0.04, true, 0, false, 44100, 2},
    {"fmp4_u8s_162x122", 162, 122, 0.04, false, 0, true, 22050, 2},
    {"two_audio", 160, 120, 0.04, false, 1, false, 192000, 2},  // the last audio stream plays
    {"audio_only", 0, 0, 1.0 / 30, false, 0, false, 176400, 1},
    {"stand_ac3", 160, 120, 0.04, false, 0, false, 192000, 2, kAc3Tolerance, kMinSnr},
    {"stand_libmp3lame", 160, 120, 0.04, false, 0, false, 176400, 2, kMpegTolerance, kMinSnr},
    {"stand_mp2", 160, 120, 0.04, false, 0, false, 176400, 2, kMpegTolerance, kMinSnr},
    {"ac3_20", 160, 120, 0.04, false, 0, false, 192000, 2, kAc3Tolerance, kMinSnr},
    {"ac3_51", 160, 120, 0.04, false, 0, false, 192000, 2, kAc3Tolerance, kMinSnr, false, true},
    {"ac3_10", 160, 120, 0.04, false, 0, false, 176400, 2, kAc3Tolerance, kMinSnr, true},
    {"mp3_in", 160, 120, 0.04, false, 0, false, 176400, 2, kMpegTolerance, kMinSnr},
    {"mp3m_in", 160, 120, 0.04, false, 0, false, 88200, 2, kMpegTolerance, kMinSnr},  // a mono ring
    {"mp2_in", 160, 120, 0.04, false, 0, false, 176400, 2, kMpegTolerance, kMinSnr},
    {"adpcm", 160, 120, 0.04, false, -1, false, 0, 1},  // no decoder: silent
};

// ffmpeg's decode as our ring must hold it: mono made stereo.
std::string ExpectedSound(const Expect& e) {
  std::string raw = ReferenceSound(e.name, e.audioStream, e.eightBit, e.downmix);
  if (!e.monoToStereo) return raw;
  std::string out;
  for (size_t i = 0; i + 1 < raw.size(); i += 2) out += raw.substr(i, 2) + raw.substr(i, 2);
  return out;
}

struct EndCounter {
  int ends = 0;
  void OnEnd(ktMovie*) { ++ends; }
};

// The ring as it must stand after `written` bytes of `sound` went through it.
// After the end of the sound, `silence` bytes of silence (0x80 for 8-bit sound) follow it.
std::string ExpectedRing(const std::string& sound, int64_t written, int ring, int64_t silence = 0,
                         char zero = '\0') {
  std::string r(ring, '\0');
  const int64_t end = written + silence;
  for (int64_t p = end > ring ? end - ring : 0; p < end; ++p) r[p % ring] = p < written ? sound[p] : zero;
  return r;
}

void PrintTo(const Expect& e, std::ostream* os) { *os << e.name; }

// "" when equal, else where and how two byte strings first differ.
std::string Difference(const std::string& got, const std::string& want) {
  if (got.size() != want.size()) return "size " + std::to_string(got.size()) + ", expected " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "byte " + std::to_string(i) + " is " + std::to_string(uint8_t(got[i])) + ", expected " +
             std::to_string(uint8_t(want[i]));
  return "";
}

class Fixture : public ::testing::TestWithParam<Expect> {};

TEST_P(Fixture, DecodesLikeFfmpeg) {
  const Expect& e = GetParam();
  std::string path = testmedia::Fixture(e.name);
  ASSERT_FALSE(path.empty()) << "ffmpeg could not make " << e.name;

  ktAVI avi;
  EndCounter counter;
  avi.EndCall.Bind<EndCounter, &EndCounter::OnEnd>(&counter);
  ASSERT_TRUE(avi.Open(path.c_str(), true));
  EXPECT_EQ(avi.Width, e.width);
  EXPECT_EQ(avi.Height, e.height);
  EXPECT_DOUBLE_EQ(avi.FrameTime, e.frameTime);
  EXPECT_EQ(avi.codecs.count, e.codecs);
  EXPECT_TRUE(avi.Flags & KTMOVIE_AUDIO);
  EXPECT_EQ(avi.AudioRing.count, e.ring);
  EXPECT_TRUE(avi.Flags & KTMOVIE_FRAME) << "Open leaves the first frame ready";

  std::string pictures = e.width ? ReferencePictures(e.name) : "";
  const int pictureBytes = e.width * e.height * 4;
  const int count = pictureBytes ? int(pictures.size() / pictureBytes) : 0;
  if (e.width) {
    ASSERT_EQ(count, 25) << "ffmpeg's decode of " << e.name;
  }
  std::string sound = e.audioStream >= 0 ? ExpectedSound(e) : "";
  if (e.audioStream >= 0) {
    ASSERT_GT(sound.size(), 0u);
  }
  ktPCM* pcm = avi.audio ? dynamic_cast<ktPCM*>(avi.audio->codec) : nullptr;
  ASSERT_EQ(pcm != nullptr, e.audioStream >= 0);
  // The ring against the one ffmpeg's decode gives.
  auto ringDifference = [&](int64_t written, int64_t silence) -> std::string {
    std::string want = ExpectedRing(sound, written, e.ring, silence, e.eightBit ? '\x80' : '\0');
    std::string got(avi.AudioRing.data, e.ring);
    if (!e.tolerance) return Difference(got, want);
    int worst = 0;
    double snr = SNR(reinterpret_cast<const int16_t*>(got.data()), reinterpret_cast<const int16_t*>(want.data()),
                     got.size() / 2, &worst);
    if (worst <= e.tolerance && snr >= e.minSnr) return "";
    return "a sample off by " + std::to_string(worst) + ", SNR " + std::to_string(snr) + " dB";
  };
  if (pcm) {
    // The compressed decoders write whole frames: at least half a ring.
    if (e.tolerance) {
      EXPECT_GE(pcm->GetBytesWritten(), e.ring / 2) << "Open writes half a ring";
    } else {
      EXPECT_EQ(pcm->GetBytesWritten(), e.ring / 2) << "Open writes half a ring";
    }
    EXPECT_EQ(ringDifference(pcm->GetBytesWritten(), 0), "");
  }

  // An empty video chunk repeats the picture; ffmpeg's reference leaves it out.
  const std::string bytes = ReadAll(path);
  auto nextChunkEmpty = [&]() {
    if (!avi.video || avi.video->currentPos >= avi.dataEnd) return true;
    uint32_t size;
    memcpy(&size, &bytes[avi.video->currentPos + 4], 4);
    return size == 0;
  };
  int ref = 0, empties = 0;
  avi.Timer.startCounter = 0;
  const double frequency = double(avi.Timer.frequency);
  int steps = 0;
  for (int k = 0; counter.ends == 0 && steps < 100; ++k) {
    if (k > 0) {
      if (!nextChunkEmpty())
        ++ref;
      else if (avi.video && avi.video->currentPos < avi.dataEnd)
        ++empties;
      // The clock a millisecond past the k-th frame time: exactly one frame is due.
      int64_t at = int64_t(((k - 1) * avi.FrameTime + 0.001) * frequency);
      ASSERT_EQ(avi.ThreadStep(at), ktMovie::kStepDecoded) << "step " << k;
      ASSERT_EQ(avi.ThreadStep(at), ktMovie::kStepNotDue) << "step " << k << ": the next frame is not due";
      ++steps;
    }
    if (e.width && ref < count && !(avi.Flags & KTMOVIE_END)) {
      const uint8_t* frame = avi.Frame.pixels;
      int alphaWrong = 0;
      for (int i = 0; i < e.width * e.height; ++i) alphaWrong += frame[i * 4 + 3] != 255;
      EXPECT_EQ(alphaWrong, 0) << "picture " << k << ": pixels without alpha 255";
      if (e.bFrames && ref == 0) {
        int lit = 0;
        for (int i = 0; i < e.width * e.height * 4; ++i) lit += (i % 4 != 3) && frame[i];
        EXPECT_EQ(lit, 0) << "the first picture stays black";
      } else {
        int want = e.bFrames ? ref - 1 : ref;
        double psnr = PSNR(frame, (const uint8_t*)pictures.data() + size_t(want) * pictureBytes, e.width * e.height);
        EXPECT_GE(psnr, 40.0) << e.name << " picture " << k << " against ffmpeg's picture " << want;
      }
    }
    if (pcm) {
      int64_t written = pcm->GetBytesWritten();
      ASSERT_LE(written, int64_t(sound.size())) << "step " << k;
      ASSERT_EQ(ringDifference(written, pcm->GetSilenceBytes()), "")
          << "the ring after step " << k << " (" << written << " bytes written)";
    }
  }
  EXPECT_EQ(counter.ends, 1);
  EXPECT_TRUE(avi.Flags & KTMOVIE_END);
  // Every frame's step, then the end: no step beyond two more than the frames of the file.
  int frames = e.width ? count + empties : int(std::ceil(sound.size() / double(e.ring) / e.frameTime));
  EXPECT_LE(steps, frames + 2) << "the end came late";
  if (pcm) {
    EXPECT_EQ(pcm->GetBytesWritten(), int64_t(sound.size())) << "all the sound reached the ring";
  }

  // At the end, every later pass runs EndCall again.
  int64_t later = int64_t((steps + 5) * avi.FrameTime * frequency);
  EXPECT_EQ(avi.ThreadStep(later), ktMovie::kStepDecoded);
  EXPECT_EQ(counter.ends, 2);
}

// Sets the picture width of every MPEG-4 VOL header in the bytes; false when one cannot be read.
bool SetVolWidth(std::string& bytes, int width) {
  int found = 0;
  for (size_t at = bytes.find(std::string("\0\0\x01\x20", 4)); at != std::string::npos;
       at = bytes.find(std::string("\0\0\x01\x20", 4), at + 4)) {
    size_t base = (at + 4) * 8, p = base;
    auto bit = [&](size_t i) { return (uint8_t(bytes[i / 8]) >> (7 - i % 8)) & 1; };
    auto read = [&](int n) {
      uint32_t v = 0;
      while (n--) v = v << 1 | bit(p++);
      return v;
    };
    read(1 + 8);                      // random access, object type
    if (read(1)) read(4 + 3);         // layer identifier: version, priority
    if (read(4) == 15) read(16);      // extended pixel aspect ratio
    if (read(1)) {                    // control parameters
      read(2 + 1);
      if (read(1)) read(15 + 1 + 15 + 1 + 15 + 1 + 3 + 11 + 1 + 15 + 1);  // buffer model
    }
    if (read(2) != 0) return false;   // rectangular shapes only
    read(1);
    uint32_t resolution = read(16);
    read(1);
    if (read(1)) {                    // fixed rate: the increment takes the resolution's bits
      int n = 1;
      while ((1u << n) < resolution) ++n;
      read(n);
    }
    if (read(1) != 1) return false;   // the marker before the width
    for (int i = 12; i >= 0; --i, ++p) {
      uint8_t& b = reinterpret_cast<uint8_t&>(bytes[p / 8]);
      b = uint8_t((b & ~(1 << (7 - p % 8))) | (((width >> i) & 1) << (7 - p % 8)));
    }
    ++found;
  }
  return found > 0;
}

// An odd picture width, in the stream and in the headers alike: xvidcore writes rows rounded up
// to even sizes, which must not reach past Frame.
TEST(AviOddSize, OddWidthPicturesMatchFfmpeg) {
  std::string bytes = ReadAll(testmedia::Fixture("xvid_s16s"));
  ASSERT_TRUE(SetVolWidth(bytes, 159));
  size_t strf = bytes.find("strf") + 8, avih = bytes.find("avih") + 8;
  Patch32(bytes, strf + 4, 159);
  Patch32(bytes, avih + 32, 159);
  std::string path = TmpDir() + "/odd159." + std::to_string(getpid()) + ".avi";
  ASSERT_TRUE(WriteAll(path, bytes));
  std::string reference = ReadAll(Make(TmpDir() + "/odd159." + std::to_string(getpid()) + ".bgra",
                                       "ffmpeg -y -v error -i '" + path + "' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt bgra OUT"));
  const int pixels = 159 * 120;
  ASSERT_EQ(reference.size(), size_t(25 * pixels * 4)) << "ffmpeg's decode of the patched file";

  ktAVI avi;
  avi.Options = KTMOVIE_NODEVICE;
  ASSERT_TRUE(avi.Open(path.c_str(), true));
  ASSERT_EQ(avi.Frame.width, 159);
  avi.Timer.startCounter = 0;
  for (int k = 0; k < 25; ++k) {
    if (k > 0) {
      ASSERT_EQ(avi.ThreadStep(int64_t(((k - 1) * 0.04 + 0.001) * avi.Timer.frequency)), ktMovie::kStepDecoded);
    }
    EXPECT_GE(PSNR(avi.Frame.pixels, reinterpret_cast<const uint8_t*>(reference.data()) + size_t(k) * pixels * 4, pixels), 40.0)
        << "picture " << k;
  }
  unlink(path.c_str());
  unlink((TmpDir() + "/odd159." + std::to_string(getpid()) + ".bgra").c_str());
}

INSTANTIATE_TEST_SUITE_P(Avi, Fixture, ::testing::ValuesIn(kTable),
                         [](const ::testing::TestParamInfo<Expect>& info) { return std::string(info.param.name); });

}  // namespace
