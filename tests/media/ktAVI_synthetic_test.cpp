// The AVI container's walks and decode protocol on small synthetic files, with a codec that
// records the chunks it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/media/FakeCodec.h"
#include "tests/media/MovieFixtures.h"
#include "tests/support/LogCapture.h"

using namespace testmedia;

namespace {

// The count goes into the main header as given, but at most two stream lists follow it: video
// first, then audio unless streams is 1. strfVideo is spliced in as a complete chunk, id and size
// included, so a caller can pass one of odd length. The odd "strf" case builds its own by dropping
// the first 8 bytes of VideoFormat's result, adding one byte and wrapping that in a new chunk.
std::string Headers(int streams = 2, const std::string& strfVideo = Riff::VideoFormat(16, 16, "XVID")) {
  std::string strl = Riff::List("strl", Riff::Strh("vids", 64) + strfVideo);
  if (streams > 1) strl += Riff::List("strl", Riff::Strh("auds", 64) + Riff::AudioFormat(1, 1, 8000, 8));
  return Riff::List("hdrl", Riff::Avih(40000, streams, 16, 16) + strl);
}

std::string Write(const std::string& name, const std::string& bytes) {
  // The process id keeps test processes running at the same time off each other's files. Within
  // one process the same name gives the same path, so the loops below overwrite or unlink one file
  // case after case.
  std::string path = TmpDir() + "/" + name + "." + std::to_string(getpid()) + ".avi";
  EXPECT_TRUE(WriteAll(path, bytes));
  return path;
}

// Decodes frames until the end flag (at most 50); the chunks the codecs saw, one per frame
// joined by blanks, frames separated by " | ".
std::string Play(FakeAVI& avi) {
  std::string out;
  auto take = [&]() {
    std::string frame;
    for (auto& c : avi.chunks) frame += (frame.empty() ? "" : " ") + c;
    avi.chunks.clear();
    // A separator is written only once out holds something, so a first frame without chunks would
    // leave no trace. Later empty frames do show: the " | " that closes the expected strings is
    // the last decode, which found no chunk and set the end flag.
    out += (out.empty() ? "" : " | ") + frame;
  };
  // Taken before the loop, or the chunks of Open's decode would run together with those of the
  // first DecodeFrame.
  take();  // Open's first decode
  // The flag is tested before each decode, so nothing is decoded after the end. The cap of 50
  // keeps a movie that never ends from hanging the test; callers check KTMOVIE_END afterwards to
  // tell the two exits apart.
  for (int i = 0; i < 50 && !(avi.Flags & KTMOVIE_END); ++i) {
    avi.DecodeFrame();
    take();
  }
  return out;
}

struct Case {
  const char* why;
  // The bytes of the whole file, not its name.
  std::string file;
  std::string frames;  // what Play gives
};

TEST(AviSynthetic, WalksTheMovieData) {
  const std::string hdrl = Headers();
  // Each frame lists video before audio whatever their order in the file: "odd" lies ahead of "v0"
  // yet the frame reads "v:v0 a:odd". That chunk has 3 bytes and one of padding; a walk that
  // forgot the pad would look for the next chunk id one byte early. The last case writes its chunk
  // header by hand, since it must claim 1000 bytes and hold 2.
  const Case cases[] = {
      {"plain chunks, one video chunk a frame, audio as asked",
       Riff::File(hdrl + Riff::List("movi", Riff::Chunk("00dc", "v0") + Riff::Chunk("01wb", "a0") +
                                              Riff::Chunk("00dc", "v1") + Riff::Chunk("01wb", "a1"))),
       "v:v0 a:a0 | v:v1 a:a1 | "},
      {"chunks inside \"rec \" lists are found",
       Riff::File(hdrl + Riff::List("movi", Riff::List("rec ", Riff::Chunk("00dc", "v0") + Riff::Chunk("01wb", "a0")) +
                                              Riff::List("rec ", Riff::Chunk("00dc", "v1") + Riff::Chunk("01wb", "a1")))),
       "v:v0 a:a0 | v:v1 a:a1 | "},
      {"\"00db\" and \"00dc\" are one stream",
       Riff::File(hdrl + Riff::List("movi", Riff::Chunk("00db", "v0") + Riff::Chunk("00dc", "v1") +
                                              Riff::Chunk("00db", "v2"))),
       "v:v0 | v:v1 | v:v2 | "},
      {"odd chunks: the pad byte is skipped",
       Riff::File(hdrl + Riff::List("movi", Riff::Chunk("01wb", "odd") + Riff::Chunk("00dc", "v0") +
                                              Riff::Chunk("00dc", "v1x") + Riff::Chunk("01wb", "a1"))),
       "v:v0 a:odd | v:v1x a:a1 | "},
      {"\"movi\" before the headers still opens",
       Riff::File(Riff::List("movi", Riff::Chunk("00dc", "v0") + Riff::Chunk("00dc", "v1")) + hdrl),
       "v:v0 | v:v1 | "},
      {"an index chunk \"ix00\" is not stream 0's",
       Riff::File(hdrl + Riff::List("movi", Riff::Chunk("ix00", "index") + Riff::Chunk("00dc", "v0"))),
       "v:v0 | "},
      {"a chunk of 0 bytes is a chunk",
       Riff::File(hdrl + Riff::List("movi", Riff::Chunk("00dc", "") + Riff::Chunk("00dc", "v1"))),
       "v: | v:v1 | "},
      {"an odd \"strf\" is skipped with its pad byte",
       Riff::File(Headers(2, Riff::Chunk("strf", std::string(Riff::VideoFormat(16, 16, "XVID"), 8) + "x")) +
                  Riff::List("movi", Riff::Chunk("00dc", "v0") + Riff::Chunk("01wb", "a0"))),
       "v:v0 a:a0 | "},
      {"a chunk that runs past the movie data ends its stream",
       Riff::File(hdrl + Riff::List("movi", Riff::Chunk("00dc", "v0") + "00dc" + Riff::U32(1000) + "v1") +
                  Riff::Chunk("idx1", std::string(16, 'i'))),
       "v:v0 | "},
  };
  for (const Case& c : cases) {
    // A new movie for each case, so no flag, place or recorded chunk carries over.
    FakeAVI avi;
    std::string path = Write("walk", c.file);
    // A failed open ends the whole test here, as Play needs an open movie; the checks after it
    // only report and go on.
    ASSERT_TRUE(avi.Open(path.c_str(), true)) << c.why;
    EXPECT_EQ(Play(avi), c.frames) << c.why;
    EXPECT_TRUE(avi.Flags & KTMOVIE_END) << c.why;
    unlink(path.c_str());
  }
}

TEST(AviSynthetic, DecodeResultsDriveTheChunkSearch) {
  // The streams keep separate places in the file: audio reads on to a1 in the first frame, and
  // video still finds v1 behind it in the second. Video has run out by the third frame, but the
  // movie goes on until a2 is taken, and a fourth, empty decode brings the end.
  std::string file = Riff::File(Headers() + Riff::List("movi", Riff::Chunk("00dc", "v0") + Riff::Chunk("01wb", "a0") +
                                                                 Riff::Chunk("01wb", "a1") + Riff::Chunk("00dc", "v1") +
                                                                 Riff::Chunk("01wb", "a2")));
  std::string path = Write("protocol", file);
  // Open's decode: the audio decoder wants more after a0 (2), then has enough (0); the next
  // frame it needs nothing (1) and stays at a2's place; then it takes a2.
  struct Primer : FakeAVI {
    // The results have to be in place before Open's own decode asks for the first one, so they are
    // set as the codec is created; after Open returns it would be too late. The cast relies on the
    // base class making a FakeCodec.
    ktCodec* CreateAudioCodec(uint16_t tag) override {
      FakeCodec* c = static_cast<FakeCodec*>(FakeAVI::CreateAudioCodec(tag));
      c->results = {KTCODEC_MORE, KTCODEC_USED, KTCODEC_IDLE, KTCODEC_USED};
      return c;
    }
  } primed;
  ASSERT_TRUE(primed.Open(path.c_str(), true));
  EXPECT_EQ(Play(primed), "v:v0 a:a0 a:a1 | v:v1 a:idle | a:a2 | ");
  unlink(path.c_str());
}

TEST(AviSynthetic, HeaderOddities) {
  LogCapture log;
  const std::string movi = Riff::List("movi", Riff::Chunk("00dc", "v0"));
  struct Odd {
    const char* why;
    std::string file;
    bool opens;
    // Searched for as a part of the log, which tells one refusal from another: a height of 8192 is
    // "refused", while 8000 x 8000 fails because the movie data "cannot hold one picture". An
    // empty string checks nothing; it does not demand an empty log.
    const char* logged;  // a line that must be logged ("" for none)
    // Looked at only when the movie opens. In the block case, 2 channels of 16 bits need 4 bytes a
    // sample, but the format says 3; its 24000 bytes a second agree with 8000 x 3, so only the
    // block size gives it away. In the rate case the 4-byte blocks are right, but 44100 x 4 is
    // 176400, not 1000.
    bool silent = false;  // the audio stream gets no decoder
  } cases[] = {
      {"no \"movi\": refused", Riff::File(Headers()), false, "no movie data"},
      {"not RIFF", "RIFX" + Riff::U32(4) + "AVI ", false, "not a RIFF AVI file"},
      {"RIFF of another form", Riff::File(Headers() + movi, "WAVE"), false, "not a RIFF AVI file"},
      {"a stream header before the main header is ignored",
       Riff::File(Riff::Strh("auds", 0) + Headers(1) + movi), true, ""},
      {"a stream header beyond the count is ignored, and its format with it",
       Riff::File(Riff::List("hdrl", Riff::Avih(40000, 1, 16, 16) + Riff::Strh("vids", 0) +
                                         Riff::VideoFormat(16, 16, "XVID") + Riff::Strh("auds", 0) +
                                         Riff::AudioFormat(1, 1, 8000, 8)) + movi),
       true, ""},
      {"a format before any stream header is ignored",
       Riff::File(Riff::List("hdrl", Riff::Avih(40000, 1, 16, 16) + Riff::AudioFormat(1, 1, 8000, 8) +
                                         Riff::Strh("vids", 0) + Riff::VideoFormat(16, 16, "XVID")) + movi),
       true, ""},
      {"picture width 0", Riff::File(Headers(1, Riff::VideoFormat(0, 16, "XVID")) + movi), false, "refused"},
      {"picture height 8192", Riff::File(Headers(1, Riff::VideoFormat(16, 8192, "XVID")) + movi), false, "refused"},
      {"picture of 8000 x 8000 over a few bytes of movie data",
       Riff::File(Headers(1, Riff::VideoFormat(8000, 8000, "XVID")) + movi), false, "cannot hold one picture"},
      {"picture height INT_MIN", Riff::File(Headers(1, Riff::VideoFormat(16, INT32_MIN, "XVID")) + movi), false, "refused"},
      {"2^32-1 streams announced: 100 read", Riff::File(Riff::List("hdrl", Riff::Avih(40000, 0xFFFFFFFF, 16, 16) +
                                                                       Riff::Strh("vids", 0) + Riff::VideoFormat(16, 16, "XVID")) + movi),
       true, "4294967295 streams announced"},
      {"a main header chunk of 0xFFFFFFF0 bytes", Riff::File("avih" + Riff::U32(0xFFFFFFF0) + Headers() + movi), false,
       "runs past the end of the file"},
      {"a list of 2 bytes", Riff::File("LIST" + Riff::U32(2) + "ab" + Headers() + movi), true, ""},
      {"audio of 0 bytes a second plays silent",
       Riff::File(Riff::List("hdrl", Riff::Avih(40000, 2, 16, 16) + Riff::Strh("vids", 0) + Riff::VideoFormat(16, 16, "XVID") +
                                         Riff::Strh("auds", 0) + Riff::Chunk("strf", std::string(16, '\0'))) + movi),
       true, "audio of 0 bytes a second refused", true},
      {"audio whose bytes a second disagree with its samples plays silent",
       Riff::File(Riff::List("hdrl", Riff::Avih(40000, 2, 16, 16) + Riff::Strh("vids", 0) + Riff::VideoFormat(16, 16, "XVID") +
                                         Riff::Strh("auds", 0) +
                                         Riff::Chunk("strf", Riff::U16(1) + Riff::U16(2) + Riff::U32(44100) + Riff::U32(1000) +
                                                                 Riff::U16(4) + Riff::U16(16))) + movi),
       true, "audio of 2 channels, 16 bits, 44100 Hz does not fill 4-byte blocks at 1000 bytes a second", true},
      {"audio whose blocks disagree with its samples plays silent",
       Riff::File(Riff::List("hdrl", Riff::Avih(40000, 2, 16, 16) + Riff::Strh("vids", 0) + Riff::VideoFormat(16, 16, "XVID") +
                                         Riff::Strh("auds", 0) +
                                         Riff::Chunk("strf", Riff::U16(1) + Riff::U16(2) + Riff::U32(8000) + Riff::U32(24000) +
                                                                 Riff::U16(3) + Riff::U16(16))) + movi),
       true, "does not fill 3-byte blocks", true},
  };
  for (auto& c : cases) {
    // Without this, a line logged by an earlier case could satisfy the search below.
    log.Clear();
    std::string path = Write("odd", c.file);
    FakeAVI avi;
    EXPECT_EQ(avi.Open(path.c_str(), true), c.opens) << c.why;
    // A refused file must also leave the movie closed, not just make Open return false.
    EXPECT_EQ(avi.IsOpen(), c.opens) << c.why;
    if (*c.logged) {
      EXPECT_NE(log.Texts().find(c.logged), std::string::npos) << c.why << "; logged:\n" << log.Texts();
    }
    if (c.opens) {
      if (c.silent) {
        // The stream itself must exist even though its decoder does not; the next line reads
        // through it, so a null one stops the test here.
        ASSERT_TRUE(avi.audio) << c.why;
        EXPECT_EQ(avi.audio->codec, nullptr) << c.why;
        EXPECT_TRUE(avi.Flags & KTMOVIE_AUDIO) << c.why << ": the movie still has its audio flag";
        EXPECT_EQ(avi.AudioRing.count, 0) << c.why << ": no ring, so no sound buffer";
      }
      // What was decoded is not compared. The run shows that a movie with ignored headers or
      // without an audio decoder still plays to its end within the 50 frames.
      Play(avi);
      EXPECT_TRUE(avi.Flags & KTMOVIE_END) << c.why;
    }
    unlink(path.c_str());
  }
}

}  // namespace
