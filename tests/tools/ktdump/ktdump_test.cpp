// build/bin/ktdump on an ffmpeg-made AVI: its pictures against ffmpeg's decode, its sound byte
// for byte, its summary line, and the engine's log line for files it cannot open.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/ktImage.h"
#include "tests/media/MovieFixtures.h"
#include "tests/support/ToolRun.h"

using namespace testmedia;

namespace {

// The arguments reach the shell as written, so callers put single quotes round each path. The
// result keeps exit status, standard output and standard error apart, which lets a test check the
// summary line and the log line separately.
ToolRun Dump(const std::string& args) { return RunTool("ktdump", args); }

// The process id keeps two test programs running at once apart, but a name used again within one
// run gives the same folder, wiped first. The folder does not exist on return; the tool has to
// make it. A failed removal is recorded as a test failure and the path is still returned.
std::string OutDir(const char* name) {
  std::string dir = TmpDir() + "/" + name + "." + std::to_string(getpid());
  if (system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE() << "cannot empty " << dir;
  return dir;
}

// Each PNG against ffmpeg's picture of the same number; "" when all of the first `count` match.
std::string PicturesAgainstFfmpeg(const std::string& dir, const std::string& name, int count, int width = 160,
                                  int height = 120) {
  std::string reference = ReferencePictures(name);
  const int pixels = width * height;
  // The reference holds its pictures back to back at four bytes a pixel, so 25 pictures of 160 x
  // 120 need 25 * 19200 * 4 = 1,920,000 bytes. This check keeps the offsets into it below within
  // range.
  if (reference.size() < size_t(count) * pixels * 4) return "ffmpeg gave fewer pictures";
  for (int k = 0; k < count; ++k) {
    char file[32];
    snprintf(file, sizeof file, "/%06d.png", k);
    std::string png = ReadAll(dir + file);
    int w = 0, h = 0, bpp = 0;
    uint8_t* rgb = ReadPNG(reinterpret_cast<const uint8_t*>(png.data()), int(png.size()), &w, &h, &bpp);
    if (!rgb) return std::string(file) + " is no PNG";
    if (w != width || h != height || bpp != 3) {
      // The decoded picture is ours to free, both on this early return and after the copy below.
      free(rgb);
      return std::string(file) + " is not 8-bit RGB at the movie's size";
    }
    // Filling with 0xff first leaves the fourth byte of each pixel at 255; the loop sets the other
    // three, turning the PNG's red-first order into the reference's blue-first order.
    std::string bgra(size_t(pixels) * 4, '\xff');
    for (int i = 0; i < pixels; ++i) bgra[i * 4] = rgb[i * 3 + 2], bgra[i * 4 + 1] = rgb[i * 3 + 1], bgra[i * 4 + 2] = rgb[i * 3];
    free(rgb);
    double psnr = PSNR(reinterpret_cast<const uint8_t*>(bgra.data()),
                       reinterpret_cast<const uint8_t*>(reference.data()) + size_t(k) * pixels * 4, pixels);
    // The pictures need to be close, not equal. By the usual definition with a peak of 255, 40 dB
    // is a mean squared error of about 6.5.
    if (psnr < 40) return std::string(file) + " against ffmpeg's picture " + std::to_string(k) + ": " + std::to_string(psnr) + " dB";
  }
  return "";
}

// B-frames: the decoder gives each picture a chunk late, the first chunk gives none and the last
// picture never comes; the files still start with the first picture, in presentation order.
TEST(Ktdump, PicturesAndSoundMatchFfmpeg) {
  struct {
    const char* name;
    int pictures, soundBytes;
  } const table[] = {{"xvid_s16s", 25, 176400}, {"dx50_bf_s16m", 24, 44100}};
  for (const auto& c : table) {
    std::string file = Fixture(c.name);
    // Both rows use one folder, so it must be emptied each time: the first clip writes up to
    // 000024.png, the very file that must be absent after the second clip's 24 pictures.
    std::string dir = OutDir("dump");
    ToolRun r = Dump("'" + file + "' --out '" + dir + "'");
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "pictures=" + std::to_string(c.pictures) + " width=160 height=120 sound_bytes=" +
                         std::to_string(c.soundBytes) + "\n")
        << c.name;
    EXPECT_EQ(PicturesAgainstFfmpeg(dir, c.name, c.pictures), "") << c.name;
    // File numbers start at 0, so the count itself names the first file that must not exist: 25
    // pictures end at 000024.png.
    char after[32];
    snprintf(after, sizeof after, "/%06d.png", c.pictures);
    EXPECT_FALSE(Exists(dir + after)) << c.name;
  }

  // The loop leaves the second clip's output behind, so the first clip is dumped again for its
  // sound.
  std::string dir = OutDir("dump");
  ASSERT_EQ(Dump("'" + Fixture("xvid_s16s") + "' --out '" + dir + "'").status, 0);
  std::string wav = ReadAll(dir + "/sound.wav");
  // Also a guard: substr throws when its start lies past the end, and the checks below reach
  // offset 44.
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  // In order: format 1 (PCM), 2 channels, 44100 frames a second, 44100 * 4 = 176400 bytes a
  // second, 4 bytes a frame, 16 bits a sample. The size fields at offsets 4 and 16 are not
  // compared.
  EXPECT_EQ(wav.substr(20, 16), Riff::U16(1) + Riff::U16(2) + Riff::U32(44100) + Riff::U32(176400) + Riff::U16(4) + Riff::U16(16));
  EXPECT_EQ(wav.substr(36, 8), "data" + Riff::U32(176400));
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two long binary strings.
  EXPECT_TRUE(wav.substr(44) == ReferenceSound("xvid_s16s", 0, false)) << "the sound differs from ffmpeg's";
}

// The other containers: AC-3 in AVI at ffmpeg's level, an MP3 file's sound, and a program
// stream's pictures, which libmpeg2 gives one step late and the last at the end of the stream.
TEST(Ktdump, Ac3Mp3AndProgramStreams) {
  struct {
    const char* name;
    std::string line;
    int tolerance;  // the largest difference of a sound sample from ffmpeg's; 0: no sound to compare
    int width, height, pictures;
  } const table[] = {
      {"ac3_20", "pictures=25 width=160 height=120 sound_bytes=196608\n", 128, 160, 120, 25},
      {"plain.mp3", "pictures=0 width=0 height=0 sound_bytes=184320\n", 2, 0, 0, 0},
      {"ps1_av.mpg", "pictures=50 width=176 height=144 sound_bytes=0\n", 0, 176, 144, 50},
      {"ps2_va.mpg", "pictures=50 width=176 height=144 sound_bytes=0\n", 0, 176, 144, 50},
  };
  for (const auto& c : table) {
    std::string dir = OutDir("other");
    ToolRun r = Dump("'" + Fixture(c.name) + "' --out '" + dir + "'");
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.line) << c.name;
    // The MP3 row expects no pictures, so there is nothing to set against ffmpeg's.
    if (c.pictures) {
      EXPECT_EQ(PicturesAgainstFfmpeg(dir, c.name, c.pictures, c.width, c.height), "") << c.name;
    }
    if (c.tolerance) {
      std::string wav = ReadAll(dir + "/sound.wav"), reference = ReferenceSound(c.name, 0, false);
      // Equal lengths past the 44-byte header are a precondition of the comparison, which reads as
      // many samples from the file as the reference has.
      ASSERT_EQ(wav.size(), 44 + reference.size()) << c.name;
      int worst = 0;
      double snr = SNR(reinterpret_cast<const int16_t*>(wav.data() + 44),
                       reinterpret_cast<const int16_t*>(reference.data()), reference.size() / 2, &worst);
      // The ratio bounds the error over the whole sound, while the largest difference catches a
      // single bad sample that the ratio would hide.
      EXPECT_GE(snr, 60.0) << c.name;
      EXPECT_LE(worst, c.tolerance) << c.name;
    }
  }
}

TEST(Ktdump, FirstPicturesOnly) {
  std::string dir = OutDir("first");
  ToolRun r = Dump("'" + Fixture("xvid_s16s") + "' --out '" + dir + "' --pictures 3");
  ASSERT_EQ(r.status, 0) << r.err;
  // The first 35 characters stop inside the word sound_bytes, so the amount of sound written with
  // a picture limit is left open.
  EXPECT_EQ(r.out.substr(0, 35), "pictures=3 width=160 height=120 sou");
  EXPECT_TRUE(Exists(dir + "/000002.png"));
  EXPECT_FALSE(Exists(dir + "/000003.png"));
}

TEST(Ktdump, SoundWithoutADecoderGivesAnEmptyWav) {
  std::string dir = OutDir("silent");
  ToolRun r = Dump("'" + Fixture("adpcm") + "' --out '" + dir + "' --pictures 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "pictures=1 width=160 height=120 sound_bytes=0\n");
  std::string wav = ReadAll(dir + "/sound.wav");
  // A header alone: the file is still written and the run still succeeds, with a data length of
  // zero.
  ASSERT_EQ(wav.size(), 44u);
  EXPECT_EQ(wav.substr(36, 8), "data" + Riff::U32(0));
}

TEST(Ktdump, FilesThatDoNotOpen) {
  std::string junk = TmpDir() + "/junk." + std::to_string(getpid()) + ".avi";
  ASSERT_TRUE(WriteAll(junk, "this is not a movie"));
  // The junk file has a known extension and so gets as far as its contents being rejected. The
  // last row's file does not exist either, yet the message is about its extension, so that is
  // checked before opening.
  struct {
    std::string file, logged;
  } table[] = {
      {junk, "AVI.Open(" + junk + "): not a RIFF AVI file\n"},
      {"/nowhere/missing.avi", "AVI.Open(/nowhere/missing.avi) Failed! (No such file or directory)\n"},
      {"/nowhere/song.mp3", "MP3.Open(/nowhere/song.mp3) Failed! (No such file or directory)\n"},
      {"/nowhere/film.mpg", "MPG.Open(/nowhere/film.mpg) Failed! (No such file or directory)\n"},
      {TmpDir(), "ktdump: " + TmpDir() + ": no movie type for this extension\n"},
      {"/nowhere/film.wmv", "ktdump: /nowhere/film.wmv: no movie type for this extension\n"},
  };
  for (auto& c : table) {
    ToolRun r = Dump("'" + c.file + "' --out '" + OutDir("none") + "'");
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.err, c.logged) << c.file;
    EXPECT_EQ(r.out, "") << c.file;
  }
  // The loop uses EXPECT checks, which do not leave the test, so the junk file is removed even
  // after a mismatch.
  unlink(junk.c_str());
}

}  // namespace
