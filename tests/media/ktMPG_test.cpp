// MPEG program streams: the system header's streams, the video found whichever stream is listed
// first, one picture a frame through libmpeg2 against ffmpeg's pictures, and headers that lie.
#include "media/ktMPG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/media/MovieFixtures.h"
#include "tests/support/LogCapture.h"

using namespace testmedia;

namespace {

TEST(MpgFile, OnePictureAFrameLikeFfmpeg) {
  const struct {
    const char* name;
    int width, height;
    double frameTime;
    int pictures;
  } table[] = {
      {"ps1_av.mpg", 176, 144, 0.04, 50},       {"ps1_va.mpg", 176, 144, 0.04, 50},
      {"ps2_av.mpg", 176, 144, 0.04, 50},       {"ps2_va.mpg", 176, 144, 0.04, 50},
      {"ps1_v_160x120.mpg", 160, 120, 1 / 23.976, 24},
  };
  for (const auto& c : table) {
    const std::string reference = ReferencePictures(c.name);
    const int pixels = c.width * c.height;
    ASSERT_EQ(reference.size(), size_t(c.pictures) * pixels * 4) << c.name << ": ffmpeg's decode";
    ktMPG mpg;
    ASSERT_TRUE(mpg.Open(Fixture(c.name).c_str(), true)) << c.name;
    EXPECT_EQ(mpg.Width, c.width) << c.name;
    EXPECT_EQ(mpg.Height, c.height) << c.name;
    EXPECT_DOUBLE_EQ(mpg.FrameTime, c.frameTime) << c.name;
    ASSERT_TRUE(mpg.video) << c.name;
    EXPECT_EQ(mpg.video->id, 0xE0) << c.name;
    EXPECT_EQ(mpg.Flags & (KTMOVIE_VIDEO | KTMOVIE_AUDIO),
              uint32_t(KTMOVIE_VIDEO) | (mpg.streams.count > 1 ? uint32_t(KTMOVIE_AUDIO) : 0u))
        << c.name;
    EXPECT_EQ(mpg.Pictures, 1) << c.name << ": Open decodes the first picture";
    EXPECT_EQ(mpg.Texture, 0) << c.name;
    EXPECT_EQ(mpg.SoundStream, -1) << c.name;
    {  // Frame stays blank: opaque black at the picture's size, as the lock gives it
      void* frame = nullptr;
      int bytes = 0;
      mpg.Lock(&frame, &bytes, nullptr, nullptr);
      EXPECT_EQ(mpg.Frame.width, c.width) << c.name;
      EXPECT_EQ(mpg.Frame.height, c.height) << c.name;
      ASSERT_EQ(bytes, pixels * 4) << c.name;
      const uint32_t* p = static_cast<const uint32_t*>(frame);
      EXPECT_EQ(std::count(p, p + pixels, 0xFF000000u), pixels) << c.name;
      mpg.Unlock();
    }
    ktImage picture;
    int compared = 0;
    for (int k = 1; k < 200 && !mpg.VideoEnded; ++k) {
      const int before = mpg.Pictures, shown = mpg.Shown;
      mpg.Time = k * mpg.FrameTime;
      EXPECT_TRUE(mpg.DecodeFrame()) << c.name << ": a program stream never ends";
      EXPECT_LE(mpg.Pictures - before, 1) << c.name << " frame " << k;
      if (mpg.Shown > shown) {
        ASSERT_TRUE(mpg.GetPicture(&picture)) << c.name;
        ASSERT_LT(compared, c.pictures) << c.name;
        double psnr = PSNR(picture.pixels, reinterpret_cast<const uint8_t*>(reference.data()) + size_t(compared) * pixels * 4,
                           pixels);
        EXPECT_GE(psnr, 40.0) << c.name << " picture " << compared;
        ++compared;
      }
    }
    EXPECT_TRUE(mpg.VideoEnded) << c.name;
    EXPECT_EQ(mpg.Pictures, c.pictures) << c.name;
    EXPECT_EQ(compared, c.pictures) << c.name << ": every picture shown, the last at the end of the stream";
    EXPECT_EQ(mpg.Flags & KTMOVIE_END, 0u) << c.name;
  }
}

TEST(MpgFile, AnElementaryStreamHasNoSystemHeader) {
  LogCapture log;
  ktMPG mpg;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(mpg.Open(Fixture("es.mpg").c_str(), true));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "the scan came to the end";
  EXPECT_FALSE(mpg.IsOpen());
  EXPECT_EQ(log.Count("MPG.Open(" + Fixture("es.mpg") + "): no system header"), 1) << log.Texts();
}

// An MPEG-1 pack header and a system header listing the given 3-byte stream entries; `length`
// overrides the header's length field.
std::string SystemHeader(const std::string& entries, int length = -1) {
  std::string pack("\x00\x00\x01\xBA\x21\x00\x01\x00\x01\x80\x00\x01", 12);
  std::string body = std::string("\x80\x00\x01\x04\xE1\xFF", 6) + entries;
  if (length < 0) length = int(body.size());
  return pack + std::string("\x00\x00\x01\xBB", 4) + char(length >> 8) + char(length & 0xFF) + body;
}

TEST(MpgFile, TheSystemHeadersStreamsAndTheirBounds) {
  const std::string audio("\xC0\xC0\x20", 3);  // scale 0, size 32: 4096 bytes
  const std::string video("\xE0\xE0\x2E", 3);  // scale 1, size 46: 47104 bytes
  const struct {
    const char* why;
    std::string bytes;
    std::vector<std::pair<int, int>> streams;  // id, bound
    int video;  // its place in the list; -1: none
  } table[] = {
      {"audio listed first", SystemHeader(audio + video), {{0xC0, 4096}, {0xE0, 47104}}, 1},
      {"video listed first", SystemHeader(video + audio), {{0xE0, 47104}, {0xC0, 4096}}, 0},
      {"audio only", SystemHeader(audio), {{0xC0, 4096}}, -1},
      {"a length beyond the bytes read", SystemHeader(audio + video, 0xFFFF), {{0xC0, 4096}, {0xE0, 47104}}, 1},
      {"entries beyond the length", SystemHeader(audio + video, 9), {{0xC0, 4096}}, -1},
      {"an entry cut by the end of the file", SystemHeader(audio + video).substr(0, 29), {{0xC0, 4096}}, -1},
  };
  for (const auto& c : table) {
    std::string path = TmpDir() + "/sysheader." + std::to_string(getpid()) + ".mpg";
    ASSERT_TRUE(WriteAll(path, c.bytes));
    for (bool stream : {true, false}) {
      LogCapture log;
      ktMPG mpg;
      ASSERT_TRUE(mpg.Open(path.c_str(), stream)) << c.why << "\n" << log.Texts();
      ASSERT_EQ(mpg.streams.count, int(c.streams.size())) << c.why;
      for (size_t i = 0; i < c.streams.size(); ++i) {
        EXPECT_EQ(mpg.streams[int(i)]->id, c.streams[i].first) << c.why;
        EXPECT_EQ(mpg.streams[int(i)]->bound, c.streams[i].second) << c.why;
      }
      EXPECT_EQ(mpg.video, c.video < 0 ? nullptr : mpg.streams[c.video]) << c.why;
      EXPECT_EQ(mpg.GetSuggestedBufferSize(0), c.video < 0 ? 0 : 47104) << c.why;
      EXPECT_EQ(mpg.Pictures, 0) << c.why;
      mpg.DecodeFrame();  // nothing to decode, and no end
      EXPECT_EQ(mpg.Flags & KTMOVIE_END, 0u) << c.why;
    }
    unlink(path.c_str());
  }
  LogCapture log;
  std::string path = TmpDir() + "/nostreams." + std::to_string(getpid()) + ".mpg";
  ASSERT_TRUE(WriteAll(path, SystemHeader("")));
  ktMPG mpg;
  EXPECT_FALSE(mpg.Open(path.c_str(), true));
  EXPECT_EQ(log.Count("MPG.Open(" + path + "): the system header lists no stream"), 1) << log.Texts();
  unlink(path.c_str());
}


// Every luma value with every value of each chroma plane, in 4:4:4 and with chroma shared by two
// pixels across, as BT.601 studio range says in 8-bit fixed point; rows of every width to 40 for
// the pixels past the last whole eight, and nothing written beyond a row.
TEST(MpgPicture, TheColourConversionOfEveryLumaWithEveryChroma) {
  const auto expected = [](int y, int u, int v) {
    const auto clamp = [](int s) { return uint32_t(std::min(std::max(s >> 8, 0), 255)); };
    const int c = 298 * (y - 16) + 128, d = u - 128, e = v - 128;
    return clamp(c + 516 * d) | clamp(c - 100 * d - 208 * e) << 8 | clamp(c + 409 * e) << 16 | 0xFF000000u;
  };
  std::vector<uint8_t> Y(512), U(256), V(256);
  std::vector<uint32_t> row(512);
  for (int j = 0; j < 512; ++j) Y[j] = uint8_t(j);
  for (int sx : {0, 1}) {
    int wrong = 0;
    for (int u0 = 0; u0 < 256; ++u0)
      for (int v0 : {0, 85, 170}) {
        // Pixel j has luma j mod 256 and chroma sample k = j >> sx: over all u0 every luma meets
        // every U and every V.
        for (int k = 0; k < 256; ++k) {
          U[k] = uint8_t(k * 7 + u0);
          V[k] = uint8_t(k * 13 + u0 * 3 + v0);
        }
        const int w = 256 << sx;
        ktMPG::ConvertRow(Y.data(), U.data(), V.data(), w, sx, row.data());
        for (int j = 0; j < w; ++j) wrong += row[j] != expected(Y[j], U[j >> sx], V[j >> sx]);
      }
    EXPECT_EQ(wrong, 0) << "sx " << sx;
    for (int w = 1; w <= 40; ++w) {
      const int samples = (w + sx) >> sx;
      std::vector<uint8_t> y(Y.begin() + 3, Y.begin() + 3 + w), u(U.begin(), U.begin() + samples),
          v(V.begin() + 5, V.begin() + 5 + samples);
      std::vector<uint32_t> out(w + 1, 0x12345678u);
      ktMPG::ConvertRow(y.data(), u.data(), v.data(), w, sx, out.data());
      for (int j = 0; j < w; ++j)
        EXPECT_EQ(out[j], expected(y[j], u[j >> sx], v[j >> sx])) << "sx " << sx << " width " << w << " pixel " << j;
      EXPECT_EQ(out[w], 0x12345678u) << "sx " << sx << " width " << w;
    }
  }
}

// A program stream played as ktdump plays it: the size of each picture taken when libmpeg2 shows
// one ({0, 0} when GetPicture refused it).
struct Played {
  std::vector<std::pair<int, int>> pictures;
  bool endedAtOpen = false;
  bool ended = false;
};

Played PlayLikeKtdump(const std::string& path) {
  Played out;
  ktMPG mpg;
  mpg.Options = KTMOVIE_NODEVICE;
  if (!mpg.Open(path.c_str(), true)) return out;
  out.endedAtOpen = mpg.VideoEnded;
  ktImage picture;
  int shown = 0;
  for (int k = 1; k < 100 && !mpg.VideoEnded; ++k) {
    if (k > 1) mpg.DecodeFrame();
    if (mpg.Shown > shown) {
      shown = mpg.Shown;
      if (mpg.GetPicture(&picture))
        out.pictures.push_back({picture.width, picture.height});
      else
        out.pictures.push_back({0, 0});
    }
  }
  out.ended = mpg.VideoEnded;
  return out;
}

// The bytes of an elementary stream before its first picture: the sequence header, its extension
// and the group of pictures.
std::string SequenceStart(const std::string& es) { return es.substr(0, es.find(std::string("\x00\x00\x01\x00", 4))); }

// An MPEG-2 elementary stream whose sequence extension adds `extra` x 4096 to the height.
std::string Taller(std::string es, int extra) {
  const size_t at = es.find(std::string("\x00\x00\x01\xB5", 4));
  if (at == std::string::npos) return "";
  es[at + 6] = char((uint8_t(es[at + 6]) & ~0x60) | (extra << 5));
  return es;
}

// libmpeg2 names a display buffer at the end of a sequence even when that sequence decoded
// nothing: one of the sequence before (freed when the new header came) or one never filled. Such a
// buffer is no picture. A sequence of a refused size ends the video, the first or a later one.
TEST(MpgSequences, OnlyPicturesOfTheCurrentSequenceAreShown) {
  const std::string a = ReadAll(Fixture("es3_176x144.m1v")), b = ReadAll(Fixture("es3_160x120.m1v")),
                    m2 = ReadAll(Fixture("es3_176x144.m2v"));
  ASSERT_TRUE(!a.empty() && !b.empty() && !m2.empty()) << "ffmpeg made the elementary streams";
  using Sizes = std::vector<std::pair<int, int>>;
  const Sizes big2 = {{176, 144}, {176, 144}};
  const struct {
    const char* why;
    std::string es;
    Sizes pictures;
    const char* logged;  // "" for no refusal
  } table[] = {
      {"one sequence", a, {{176, 144}, {176, 144}, {176, 144}}, ""},
      // libmpeg2 drops the last picture of a sequence that another follows without an end code.
      {"two sequences", a + b, {{176, 144}, {176, 144}, {160, 120}, {160, 120}, {160, 120}}, ""},
      {"a second sequence without a picture", a + SequenceStart(b), big2, ""},
      {"a sequence header and junk", SequenceStart(a) + std::string(3000, '\x5A'), {}, ""},
      {"a sequence 12432 high", Taller(m2, 3), {}, "MPG: picture size 176 x 12432 refused, the video ends"},
      {"a second sequence 12432 high", m2 + Taller(m2, 3), big2,
       "MPG: picture size 176 x 12432 refused, the video ends"},
  };
  for (const auto& c : table) {
    std::string path = TmpDir() + "/sequences." + std::to_string(getpid()) + ".mpg";
    ASSERT_TRUE(WriteAll(path, ProgramStream(c.es)));
    LogCapture log;
    Played p = PlayLikeKtdump(path);
    EXPECT_EQ(p.pictures, c.pictures) << c.why;
    EXPECT_TRUE(p.ended) << c.why;
    if (*c.logged) {
      EXPECT_EQ(log.Count(c.logged), 1) << c.why << "\n" << log.Texts();
      EXPECT_EQ(p.endedAtOpen, c.pictures.empty()) << c.why << ": the refusal ends the video at once";
    }
    unlink(path.c_str());
  }
}


// Rows whose slices never came are no picture's pixels, but libmpeg2 still shows its buffer.
// Whatever the heap held before must not reach them: the buffers are handed out zeroed.
TEST(MpgSequences, APictureWithoutSlicesShowsNoOldMemory) {
  std::string es = ReadAll(Fixture("es3_176x144.m1v"));
  ASSERT_FALSE(es.empty()) << "ffmpeg made the elementary stream";
  // Every slice start code but the first row's (00 00 01 02..AF) becomes a user-data one, which
  // the decoder skips: each picture has its top 16 rows and nothing below.
  for (size_t at = es.find(std::string("\x00\x00\x01", 3)); at != std::string::npos && at + 3 < es.size();
       at = es.find(std::string("\x00\x00\x01", 3), at + 3))
    if (uint8_t(es[at + 3]) >= 0x02 && uint8_t(es[at + 3]) <= 0xAF) es[at + 3] = char(0xB2);
  const std::string path = TmpDir() + "/noslices." + std::to_string(getpid()) + ".mpg";
  ASSERT_TRUE(WriteAll(path, ProgramStream(es)));
  {  // leave freed blocks of the planes' sizes full of a pattern for the decoder's allocations
    std::vector<void*> blocks;
    for (int i = 0; i < 48; ++i)
      for (size_t size : {176 * 144 + 71, 88 * 72 + 71}) {
        blocks.push_back(malloc(size));
        memset(blocks.back(), 0xA5, size);
      }
    for (void* b : blocks) free(b);
  }
  ktMPG mpg;
  mpg.Options = KTMOVIE_NODEVICE;
  ASSERT_TRUE(mpg.Open(path.c_str(), true));
  ktImage picture;
  int shown = 0, pictures = 0;
  const uint8_t zero[8] = {0};
  uint32_t blank = 0;
  ktMPG::ConvertRow(zero, zero, zero, 1, 1, &blank);
  for (int k = 1; k < 100 && !mpg.VideoEnded; ++k) {
    if (k > 1) mpg.DecodeFrame();
    if (mpg.Shown == shown) continue;
    shown = mpg.Shown;
    ASSERT_TRUE(mpg.GetPicture(&picture));
    ++pictures;
    ASSERT_EQ(picture.height, 144);
    const uint32_t* p = reinterpret_cast<const uint32_t*>(picture.pixels) + 16 * picture.width;
    const size_t n = size_t(picture.width) * (picture.height - 16);
    EXPECT_EQ(size_t(std::count(p, p + n, blank)), n) << "picture " << pictures << " holds what the heap held";
  }
  EXPECT_GT(pictures, 0) << "libmpeg2 shows pictures missing slices";
  unlink(path.c_str());
}


// A picture coding extension saying "bottom field" in an MPEG-1 sequence said to be 16 rows high
// (buffers of one 16-row macroblock row, where fields need 32): decoded, its macroblock rows
// would be written past the end of the frame buffers. Such pictures are not decoded, with one
// log line.
TEST(MpgSequences, AFieldPictureInASequenceNotMadeForFieldsIsNotDecoded) {
  std::string es = ReadAll(Fixture("es3_176x144.m1v"));
  ASSERT_FALSE(es.empty()) << "ffmpeg made the elementary stream";
  const size_t header = es.find(std::string("\x00\x00\x01\xB3", 4));
  ASSERT_NE(header, std::string::npos);
  es[header + 5] = char(es[header + 5] & 0xF0);  // the height's 12 bits: 16
  es[header + 6] = char(0x10);
  const std::string slice("\x00\x00\x01\x01", 4), field("\x00\x00\x01\xB5\x8F\xFF\xF2\x00\x00", 9);
  std::string hostile;
  int pictures = 0;
  for (size_t at = 0;;) {  // before each picture's first slice
    size_t p = es.find(std::string("\x00\x00\x01\x00", 4), at);
    size_t first = p == std::string::npos ? p : es.find(slice, p);
    if (first == std::string::npos) {
      hostile += es.substr(at);
      break;
    }
    hostile += es.substr(at, first - at) + field;
    at = first;
    ++pictures;
  }
  ASSERT_EQ(pictures, 3);
  const std::string path = TmpDir() + "/fields." + std::to_string(getpid()) + ".mpg";
  ASSERT_TRUE(WriteAll(path, ProgramStream(hostile)));
  LogCapture log;
  Played p = PlayLikeKtdump(path);
  EXPECT_TRUE(p.ended);
  EXPECT_EQ(log.Count("MPG: a field picture in a sequence not made for fields, not decoded"), 1) << log.Texts();
  unlink(path.c_str());
}

}  // namespace
