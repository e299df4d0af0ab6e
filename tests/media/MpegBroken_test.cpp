// Cut-short and damaged files of each kind (AC-3 and MPEG audio in AVI, MP3 files, program
// streams) through the real containers and decoders: each plays to its end with a log line, and
// without reading outside the file (the unit label runs again under AddressSanitizer).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "media/ktAVI.h"
#include "media/ktMP3.h"
#include "media/ktMPG.h"
#include "tests/media/MovieFixtures.h"
#include "tests/support/LogCapture.h"

using namespace testmedia;

namespace {

// The data of the nth chunk (from 1) of stream id, e.g. "01wb".
size_t ChunkData(const std::string& f, const char* id, int nth) {
  // Each search starts one byte past the last hit, so for nth = 3 the third match is returned; a
  // match at offset 0 would not count. This is a plain byte search, not a walk over chunk sizes,
  // so the same four bytes inside chunk data count too.
  size_t at = 0;
  for (int i = 0; i < nth && at != std::string::npos; ++i) at = f.find(id, at + 1);
  // Skips the four-byte id and the four-byte size. npos is passed on as it is, so that fill() can
  // refuse it.
  return at == std::string::npos ? at : at + 8;
}

// The nth packet start code 00 00 01 <code> (from 1).
size_t Packet(const std::string& f, uint8_t code, int nth) {
  // The length 3 is needed: the literal begins with zero bytes, and without a length the string
  // would be empty.
  const std::string prefix = std::string("\x00\x00\x01", 3) + char(code);
  size_t at = 0;
  for (int i = 0; i < nth && at != std::string::npos; ++i) at = f.find(prefix, at + 1);
  return at;
}

TEST(MpegBroken, EachKindEndsWithALogLine) {
  using Damage = std::function<bool(std::string&)>;  // false: the fixture is not as expected
  auto cut = [](double share) {
    return [share](std::string& f) {
      f.resize(size_t(f.size() * share) + 777);  // off the 2048-byte packs of program streams
      return true;
    };
  };
  // Captures by value, since the returned function runs long after at, n and byte have gone out of
  // scope.
  auto fill = [](size_t at, size_t n, char byte) {
    return [=](std::string& f) {
      // npos is tested first because npos + n wraps round: with n = 2 it gives 1, which would pass
      // the size test.
      if (at == std::string::npos || at + n > f.size()) return false;
      f.replace(at, n, n, byte);
      return true;
    };
  };
  // Undamaged copies, used to work out offsets while the table is built. ps2 must outlive the
  // table, whose last two entries hold it by reference.
  const std::string ac3 = ReadAll(Fixture("ac3_20")), mp3in = ReadAll(Fixture("mp3_in")),
                    ps1 = ReadAll(Fixture("ps1_av.mpg")), ps2 = ReadAll(Fixture("ps2_av.mpg"));
  const struct {
    const char* why;
    std::string fixture, ext;
    Damage damage;
    const char* logged;
  } table[] = {
      {"AC-3 AVI cut short", "ac3_20", ".avi", cut(0.6), "the movie data ends with the file"},
      {"AC-3 AVI, a frame's sync word broken", "ac3_20", ".avi", fill(ChunkData(ac3, "01wb", 3), 2, '\x55'),
       "without a frame passed over"},
      {"MPEG audio AVI cut short", "mp3_in", ".avi", cut(0.7), "the movie data ends with the file"},
      {"MPEG audio AVI, junk at a chunk's start", "mp3_in", ".avi", fill(ChunkData(mp3in, "01wb", 5), 40, '\x11'),
       "bytes passed over"},
      {"MP3 file cut inside a frame", "plain.mp3", ".mp3", cut(0.6), "the input ends inside a frame"},
      {"MP3 file with zeros inside", "plain.mp3", ".mp3", fill(5000, 300, '\0'), "bytes passed over"},
      {"MP3 file that is all junk after its first header", "plain.mp3", ".mp3", fill(4, 16000, '\x5A'),
       "bytes passed over"},
      {"program stream cut short", "ps1_av.mpg", ".mpg", cut(0.5), "runs past the end of the file"},
      {"MPEG-1 packet header that is none", "ps1_av.mpg", ".mpg", fill(Packet(ps1, 0xE0, 3) + 6, 1, '\0'),
       "has no header that fits it"},
      {"MPEG-2 packet shorter than its header", "ps2_av.mpg", ".mpg", [&](std::string& f) {
         size_t at = Packet(ps2, 0xE0, 3);
         if (at == std::string::npos) return false;
         // Bytes 4 and 5 after the start code are the packet length, high byte first, so this
         // claims 3 bytes.
         f[at + 4] = 0, f[at + 5] = 3;  // its header alone is longer
         return true;
       },
       "has no header that fits it"},
      {"packet length past the end of the file", "ps2_av.mpg", ".mpg",
       [&](std::string& f) {
         size_t at = Packet(ps2, 0xE0, 40);
         if (at == std::string::npos) return false;
         // Leaves 2994 bytes after the length field, far fewer than the 65535 claimed below; in a
         // longer file that length might still fit.
         f.resize(at + 3000);
         f[at + 4] = f[at + 5] = '\xFF';
         return true;
       },
       "runs past the end of the file"},
  };
  for (const auto& c : table) {
    // Read anew for each case, so one case's damage never reaches the next.
    std::string bytes = ReadAll(Fixture(c.fixture));
    ASSERT_TRUE(c.damage(bytes)) << c.why;
    std::string path = TmpDir() + "/mpegbroken." + std::to_string(getpid()) + c.ext;
    ASSERT_TRUE(WriteAll(path, bytes));
    for (bool stream : {true, false}) {
      // Declared before the movie, so it is there during Open and is destroyed after the movie.
      LogCapture log;
      std::unique_ptr<ktMovie> movie(c.ext == ".avi"   ? static_cast<ktMovie*>(new ktAVI)
                                     : c.ext == ".mp3" ? static_cast<ktMovie*>(new ktMP3)
                                                       : static_cast<ktMovie*>(new ktMPG));
      movie->Options = KTMOVIE_NODEVICE;
      ASSERT_TRUE(movie->Open(path.c_str(), stream)) << c.why << "\n" << log.Texts();
      ktMPG* mpg = dynamic_cast<ktMPG*>(movie.get());
      // Program streams are judged by the end of their video, the other kinds by the movie's end
      // flag.
      auto ended = [&] { return mpg ? mpg->VideoEnded : bool(movie->Flags & KTMOVIE_END); };
      int frames = 0;
      // The longest fixture here has about 50 pictures, so 2000 turns are ample; a movie that
      // never sets its end state fails the check below instead of looping forever.
      for (; frames < 2000 && !ended(); ++frames) {
        // The clock is moved by hand, one frame a turn, so nothing waits for real time.
        movie->Time = movie->Time + movie->FrameTime;
        movie->DecodeFrame();
      }
      EXPECT_TRUE(ended()) << c.why;
      EXPECT_NE(log.Texts().find(c.logged), std::string::npos) << c.why << "\n" << log.Texts();
      movie->Close();
    }
    // Only after both passes, which open the same file.
    unlink(path.c_str());
  }
}

}  // namespace
