// Truncated and patched copies of an ffmpeg-made AVI through the real container and codecs:
// each is refused or played to its end, with a log line, and without reading outside the file
// (the unit label runs again under AddressSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "media/ktAVI.h"
#include "tests/media/MovieFixtures.h"
#include "tests/support/LogCapture.h"

using namespace testmedia;

namespace {

// One kind of damage and what must follow. The damage is applied to a fresh copy of the file;
// logged is a piece of text to find in the log, and an empty one skips that check.
struct Broken {
  const char* why;
  std::function<void(std::string&)> damage;
  bool opens;
  const char* logged;
  int width, height;  // Frame's size when it opens
};

// Returns where the nth match of id begins, not the place behind it, or npos when there are fewer.
// Callers add 4 to reach a chunk's size and 8 to reach its body. It compares bytes without
// following the chunk structure.
size_t After(const std::string& f, const std::string& id, int nth = 1) {
  size_t at = std::string::npos, from = 0;
  for (int i = 0; i < nth; ++i) {
    at = f.find(id, from);
    if (at == std::string::npos) return at;
    from = at + 4;
  }
  return at;
}

TEST(AviBroken, RefusedOrPlayedToTheEnd) {
  const std::string original = ReadAll(Fixture("xvid_s16s"));
  ASSERT_GT(original.size(), 100000u);
  // Both offsets point at chunk bodies. In avih the frame duration is at +0 and the stream count
  // at +24. The first strf belongs to the video, with width at +4, height at +8 and the FourCC at
  // +16.
  const size_t avih = After(original, "avih") + 8, strf = After(original, "strf") + 8;
  // The list's size field stands just before its "movi" type, hence movi - 4 in the table.
  const size_t movi = After(original, "movi");
  // The offsets measured on the original hold for each copy, since the damage either overwrites
  // bytes in place or cuts the end. A negative height in a bitmap header only marks the row order,
  // so -120 must still give a picture 120 high.
  const Broken table[] = {
      {"cut inside the headers", [](std::string& f) { f.resize(3000); }, false, "no movie data", 0, 0},
      {"cut inside a chunk of the movie data", [](std::string& f) { f.resize(60000); }, true,
       "the movie data ends with the file", 160, 120},
      {"cut just after a chunk header",
       [&](std::string& f) { f.resize(After(f, "00dc", 5) + 8); }, true, "runs past the movie data", 160, 120},
      {"video format 80 x 60 over 160 x 120 pictures",
       [&](std::string& f) { Patch32(f, strf + 4, 80), Patch32(f, strf + 8, 60); }, true,
       "main header says 160 x 120, the video stream 80 x 60", 80, 60},
      {"negative picture height", [&](std::string& f) { Patch32(f, strf + 8, uint32_t(-120)); }, true, "", 160, 120},
      {"FourCC \"Xvid\" is not taken", [&](std::string& f) { memcpy(&f[strf + 16], "Xvid", 4); }, false,
       "no decoder for video \"Xvid\"", 0, 0},
      {"no frame duration", [&](std::string& f) { Patch32(f, avih, 0); }, true, "no frame duration given", 160, 120},
      {"a chunk of 0xFFFFFFF0 bytes",
       [&](std::string& f) { Patch32(f, After(f, "00dc", 3) + 4, 0xFFFFFFF0); }, true, "runs past the movie data",
       160, 120},
      {"a movie-data list of 0xFFFFFFF0 bytes", [&](std::string& f) { Patch32(f, movi - 4, 0xFFFFFFF0); }, true,
       "the movie data ends with the file", 160, 120},
      {"2^32-1 streams announced", [&](std::string& f) { Patch32(f, avih + 24, 0xFFFFFFFF); }, true,
       "4294967295 streams announced", 160, 120},
  };
  LogCapture log;
  for (const Broken& b : table) {
    // One capture serves all rows, so it is emptied here to keep an earlier row's message from
    // satisfying this one.
    log.Clear();
    std::string bytes = original;
    b.damage(bytes);
    std::string path = TmpDir() + "/broken." + std::to_string(getpid()) + ".avi";
    ASSERT_TRUE(WriteAll(path, bytes));
    // The same damaged file goes through both modes of Open, and both must give the same result
    // and size.
    for (bool stream : {true, false}) {
      ktAVI avi;
      avi.Options = KTMOVIE_NODEVICE;
      EXPECT_EQ(avi.Open(path.c_str(), stream), b.opens) << b.why;
      if (b.opens) {
        EXPECT_EQ(avi.Frame.width, b.width) << b.why;
        EXPECT_EQ(avi.Frame.height, b.height) << b.why;
        EXPECT_EQ(avi.Width, b.width) << b.why << ": the picture, its texture and the player's size agree";
        EXPECT_EQ(avi.Height, b.height) << b.why;
        int frames = 0;
        // The damage may leave the stream without a proper end, so the count is limited and the
        // check below reports a movie that ran on.
        while (!(avi.Flags & KTMOVIE_END) && frames < 200) {
          avi.Time = avi.Time + avi.FrameTime;
          avi.DecodeFrame();
          ++frames;
        }
        EXPECT_TRUE(avi.Flags & KTMOVIE_END) << b.why << ": no end after " << frames << " frames";
      }
      if (*b.logged) {
        EXPECT_NE(log.Texts().find(b.logged), std::string::npos) << b.why << "; logged:\n" << log.Texts();
      }
    }
    unlink(path.c_str());
  }
}

// A picture whose stream size differs from the header's is not drawn: the decoder's output
// would not fit Frame.
TEST(AviBroken, PictureSizeFromTheStreamOnly) {
  std::string bytes = ReadAll(Fixture("xvid_s16s"));
  size_t strf = After(bytes, "strf") + 8;
  // Only the header shrinks to 80 x 60; the encoded pictures stay 160 x 120.
  Patch32(bytes, strf + 4, 80);
  Patch32(bytes, strf + 8, 60);
  std::string path = TmpDir() + "/small." + std::to_string(getpid()) + ".avi";
  ASSERT_TRUE(WriteAll(path, bytes));
  LogCapture log;
  ktAVI avi;
  avi.Options = KTMOVIE_NODEVICE;
  // The mismatch does not make Open fail: the movie opens and its frame stays black.
  ASSERT_TRUE(avi.Open(path.c_str(), true));
  EXPECT_NE(log.Texts().find("XVID: the stream's pictures are 160x120, the movie's 80x60: not drawn"),
            std::string::npos)
      << log.Texts();
  int lit = 0;
  // Counts colour bytes that are not zero. Each fourth byte is alpha and is left out, since an
  // opaque black picture has it set.
  for (int i = 0; i < avi.Frame.size; ++i) lit += (i % 4 != 3) && avi.Frame.pixels[i];
  EXPECT_EQ(lit, 0);
  unlink(path.c_str());
}

// Seeded random damage (flipped bytes, mostly in the headers and first chunks, and cuts): each
// copy opens or is refused, and an open one reaches its end.
TEST(AviBroken, SeededDamage) {
  const std::string original = ReadAll(Fixture("divx_u8m"));
  ASSERT_GT(original.size(), 20000u);
  uint32_t seed = 12345;
  // A linear congruential generator on wrapping 32-bit arithmetic, so the numbers are the same on
  // each platform. The low 8 bits are dropped because they repeat after short periods. n must not
  // be 0.
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  std::string path = TmpDir() + "/damaged." + std::to_string(getpid()) + ".avi";
  for (int copy = 0; copy < 60; ++copy) {
    std::string bytes = original;
    // Copies 0, 3, 6 and so on are cut to a length from 12 to one less than the original. The 12
    // bytes kept are the RIFF id, the size and the form type.
    if (copy % 3 == 0) bytes.resize(12 + next(uint32_t(bytes.size()) - 12));
    int flips = 1 + int(next(32));
    for (int i = 0; i < flips && !bytes.empty(); ++i) {
      // Odd copies are damaged anywhere, even ones within the first 12000 bytes. The span follows
      // the length after the cut, so the index stays inside the string.
      uint32_t span = copy % 2 ? uint32_t(bytes.size()) : std::min<uint32_t>(uint32_t(bytes.size()), 12000);
      bytes[next(span)] = char(next(256));
    }
    ASSERT_TRUE(WriteAll(path, bytes));
    ktAVI avi;
    avi.Options = KTMOVIE_NODEVICE;
    // Refusal is a valid outcome, so such a copy is done. Even copies open in streaming mode and
    // odd ones without it.
    if (!avi.Open(path.c_str(), copy % 2 == 0)) continue;
    int frames = 0;
    while (!(avi.Flags & KTMOVIE_END) && frames < 500) {
      avi.Time = avi.Time + avi.FrameTime;
      avi.DecodeFrame();
      ++frames;
    }
    EXPECT_TRUE(avi.Flags & KTMOVIE_END) << "copy " << copy << ": no end after " << frames << " frames";
  }
  unlink(path.c_str());
}

}  // namespace
