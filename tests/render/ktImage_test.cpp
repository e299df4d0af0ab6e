/*
 * Checks that pictures are decoded, refused, edited and written back correctly. Most tests build
 * the bytes of a file in memory, alter them if need be, and pass them to ktImage::Load under a
 * name whose extension picks the reader. The result is turned into one line of text, so size,
 * pixel depth and each byte are compared at once, and "none" stands for a clean refusal. Damaged
 * and lying files must end in that refusal, with log lines checked where they matter and memory
 * capped where a header claims too much. The last tests skip the readers and work on pictures made
 * with Create.
 */
#include "render/ktImage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include <zlib.h>

#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/LogCapture.h"

using namespace testimg;

namespace {

// "w x h x bpp: bytes as hex" of a loaded image, or "none" (with w = h = 0 checked).
std::string Describe(const ktImage& img) {
  if (!img.pixels) {
    // A refused load must leave the fields at zero too. This text matches no expected value, so
    // stale sizes fail the comparison.
    if (img.width || img.height || img.bpp || img.size) return "empty image with a size";
    return "none";
  }
  std::string s = std::to_string(img.width) + "x" + std::to_string(img.height) + "x" + std::to_string(img.bpp) + ":";
  // Checked before the loop below relies on size to walk the pixels.
  if (img.size != img.width * img.height * img.bpp) return "size field wrong";
  char hex[4];
  for (int i = 0; i < img.size; ++i) {
    snprintf(hex, sizeof(hex), "%02X", img.pixels[i]);
    // A space goes before each pixel except the first, so a 2 x 1 picture of 4 bytes a pixel reads
    // "01020304 FAFBFC00".
    s += (i % img.bpp == 0 && i ? " " : "") + std::string(hex);
  }
  return s;
}

// The name is passed on as it is and may be null. The picture lives just for this call; what
// leaves is its description.
std::string Load(const std::string& bytes, const char* name) {
  ktImage img;
  img.Load(Bytes(bytes), name, static_cast<int>(bytes.size()));
  return Describe(img);
}

// Takes ints so that values above 127 need no cast at the call, and builds the string byte by byte
// so that zeros do not end it.
std::string Raw(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

// PNG stores 16-bit samples high byte first, so 0x1234 becomes 12 34.
std::string Be16(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) {
    s += static_cast<char>(b >> 8);
    s += static_cast<char>(b & 0xFF);
  }
  return s;
}

// Stored as R, G, B, A = 10 20 30 40, this pixel must come out of the loader as 30 20 10 40. Four
// different values make a swapped channel show.
std::string Bgra1x1Png() {
  PngSpec p;
  p.colour = PNG_COLOR_TYPE_RGB_ALPHA;
  p.rows = Raw({0x10, 0x20, 0x30, 0x40});
  return Png(p);
}

TEST(ktImage, ReadersTable) {
  // The high byte of each sample is kept: grey 0x1234 becomes 12 in all three colours, and alpha
  // 0x8000 becomes 80.
  PngSpec greyAlpha16;
  greyAlpha16.w = 2;
  greyAlpha16.depth = 16;
  greyAlpha16.colour = PNG_COLOR_TYPE_GRAY_ALPHA;
  greyAlpha16.rows = Be16({0x1234, 0xFFFF, 0xABCD, 0x8000});

  // Alpha 128 of 255 leaves red at 128 (80) and lets 127 (7F) of the blue through, hence 7F0080 in
  // B, G, R order.
  PngSpec composited;  // 50% red over a blue background
  composited.colour = PNG_COLOR_TYPE_RGB_ALPHA;
  composited.rows = Raw({255, 0, 0, 128});
  composited.background = true;
  composited.backgroundColour.blue = 255;

  PngSpec palette;  // 4-bit indices 0, 1 with the second entry half transparent
  palette.w = 2;
  palette.depth = 4;
  palette.colour = PNG_COLOR_TYPE_PALETTE;
  palette.palette = {{1, 2, 3}, {4, 5, 6}};
  palette.trns = Raw({255, 128});
  // The high half of the byte is the first pixel, so 0x01 holds index 0 and then index 1.
  palette.rows = Raw({0x01});

  PngSpec grey1;  // 1-bit grey: expanded to 8 bits, then RGB
  grey1.w = 3;
  grey1.depth = 1;
  grey1.colour = PNG_COLOR_TYPE_GRAY;
  // 0xA0 is 1010 0000 in binary; the three leading bits 1, 0, 1 give white, black, white.
  grey1.rows = Raw({0xA0});

  // In the BMP rows the file holds the bottom row first, so the second list of bytes (11 = 0B)
  // leads the result. In the run-length TGA, 0x00 is one literal pixel and 0x85 a run of 6, of
  // which 2 still fit into a picture of 3; 0x81 is a run of 2, too few for 4 pixels. Extensions
  // match in either case, and the content has to agree with the extension.
  struct {
    const char* why;
    std::string bytes;
    const char* name;
    const char* want;
  } const cases[] = {
      {"24-bit BMP: rows of 9 bytes padded to 12, last file row first",
       Bmp(3, 2, 24, {Raw({1, 2, 3, 4, 5, 6, 7, 8, 9}), Raw({11, 12, 13, 14, 15, 16, 17, 18, 19})}),
       "a.bmp", "3x2x3:0B0C0D 0E0F10 111213 010203 040506 070809"},
      {"8-bit BMP, 2 colours: 5 indices padded to 8; index 7 is past the palette",
       Bmp(5, 1, 8, {Raw({0, 1, 1, 0, 7})}, Raw({10, 20, 30, 0, 40, 50, 60, 0}), 2), "b.BMP",
       "5x1x3:0A141E 28323C 28323C 0A141E 000000"},
      {"BMP with a negative height keeps its top-down rows",
       Bmp(1, -2, 24, {Raw({1, 2, 3}), Raw({4, 5, 6})}), "c.bmp", "1x2x3:010203 040506"},
      {"TGA descriptor 0x00: rows reversed",
       Tga(2, 2, 2, 24, 0x00, Raw({1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4})), "a.tga",
       "2x2x3:030303 040404 010101 020202"},
      {"TGA descriptor 0x20: top-down as stored",
       Tga(2, 2, 2, 24, 0x20, Raw({1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4})), "a.TGA",
       "2x2x3:010101 020202 030303 040404"},
      {"TGA descriptor 0x30: top-down, every row mirrored",
       Tga(2, 2, 2, 24, 0x30, Raw({1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4})), "a.tga",
       "2x2x3:020202 010101 040404 030303"},
      {"TGA with an ID field: pixels start after it",
       Tga(2, 1, 1, 32, 0x20, Raw({1, 2, 3, 4}), "hello"), "id.tga", "1x1x4:01020304"},
      {"TGA RLE: a run crossing the end of the picture is cut off",
       Tga(10, 3, 1, 24, 0x20, Raw({0x00, 9, 9, 9, 0x85, 7, 7, 7})), "rle.tga",
       "3x1x3:090909 070707 070707"},
      {"TGA RLE: packets ending before the picture is full",
       Tga(10, 4, 1, 24, 0x20, Raw({0x81, 7, 7, 7})), "short.tga", "none"},
      {"TGA of another type", Tga(1, 1, 1, 8, 0, Raw({0})), "cm.tga", "none"},
      {".jpeg is not a JPG", Jpeg(1, 1, 1, Raw({128})), "photo.jpeg", "none"},
      {"a 2-letter name has no extension", Tga(2, 1, 1, 24, 0x20, Raw({1, 2, 3})), "gA", "none"},
      {"16-bit grey with alpha: 4 bytes, B, G, R, A", Png(greyAlpha16), "g.png",
       "2x1x4:121212FF ABABAB80"},
      {"bKGD with alpha: composited over the background, no alpha", Png(composited), "k.png",
       "1x1x3:7F0080"},
      {"palette with tRNS: 4 bytes", Png(palette), "p.PNG", "2x1x4:030201FF 06050480"},
      {"1-bit grey expanded", Png(grey1), "g1.png", "3x1x3:FFFFFF 000000 FFFFFF"},
      {"RGBA PNG turns into B, G, R, A", Bgra1x1Png(), "c.png", "1x1x4:30201040"},
      {"grey JPEG: 1 byte a pixel", Jpeg(2, 1, 1, Raw({0, 0})), "g.jpg", "2x1x1:00 00"},
      {"colour JPEG: B, G, R", Jpeg(1, 1, 3, Raw({0, 0, 0})), "c.JPG", "1x1x3:000000"},
      {"PNG bytes named .bmp", Bgra1x1Png(), "c.bmp", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(Load(c.bytes, c.name), c.want) << c.why;
}

// An unknown extension logs two lines, the unsupported format and the failed read; a known one
// with bad data skips the first. A null name prints as an empty one.
TEST(ktImage, RefusalsAreLogged) {
  LogCapture log;
  std::string png = Bgra1x1Png();
  EXPECT_EQ(Load(png, "photo.jpeg"), "none");
  EXPECT_EQ(log.Texts(), "photo.jpeg:Image Format not support\nphoto.jpeg:can't read image!\n");
  log.Clear();
  EXPECT_EQ(Load(png, "gA"), "none");
  EXPECT_EQ(log.Texts(), "gA:Image Format not support\ngA:can't read image!\n");
  log.Clear();
  EXPECT_EQ(Load(png, nullptr), "none");
  EXPECT_EQ(log.Texts(), ":Image Format not support\n:can't read image!\n");
  log.Clear();
  // The signature and header chunk take 33 bytes, so a cut at 40 leaves a good header and 7 bytes
  // of the next chunk.
  EXPECT_EQ(Load(png.substr(0, 40), "cut.png"), "none");
  EXPECT_EQ(log.Count("cut.png:can't read image!"), 1) << log.Texts();
  log.Clear();
  EXPECT_EQ(Load(Jpeg(8, 8, 3, std::string(192, 'x')).substr(0, 300), "cut.jpg"), "none");
  EXPECT_NE(log.Texts().find("cut.jpg:can't read image!"), std::string::npos) << log.Texts();
  // The library's own message has to arrive in the log beside the loader's line, since it is what
  // tells the cause.
  EXPECT_NE(log.Texts().find("Empty input file"), std::string::npos) << "libjpeg's message: " << log.Texts();
}

// Every prefix of a valid file shorter than its pixels fails cleanly; huge or lying headers are
// refused before anything is allocated from them. Run under ASan, this is the over-read table.
TEST(ktImage, MalformedFiles) {
  struct File {
    const char* name;
    std::string bytes;
    size_t shortest;  // prefixes from here on may decode
  };
  std::string bmp24 = Bmp(3, 2, 24, {std::string(9, 'a'), std::string(9, 'b')});
  std::string bmp8 = Bmp(5, 3, 8, {std::string(5, 1), std::string(5, 0), std::string(5, 1)},
                         Raw({1, 2, 3, 0, 4, 5, 6, 0}), 2);
  std::string tga = Tga(2, 3, 2, 32, 0, std::string(24, 'x'));
  // 0x8F is a run of 16 pixels, which fills the 4 x 4 picture from a single packet.
  std::string rle = Tga(10, 4, 4, 24, 0x20, Raw({0x8F, 1, 2, 3}));
  std::string jpg = Jpeg(16, 16, 3, std::string(16 * 16 * 3, 'q'));
  std::string grey = Jpeg(9, 7, 1, std::string(63, 'q'));
  PngSpec ps;
  ps.w = 4;
  ps.h = 4;
  ps.rows = std::string(48, 'z');
  std::string png = Png(ps);
  const File valid[] = {
      {"a.bmp", bmp24, bmp24.size() - 3},  // the last row's padding may be missing
      {"b.bmp", bmp8, bmp8.size() - 3},
      {"c.tga", tga, tga.size()},
      {"d.tga", rle, rle.size()},
      {"e.jpg", jpg, jpg.size()},
      {"f.jpg", grey, grey.size()},
      {"g.png", png, png.size()},
  };
  for (const File& f : valid) {
    // The whole file must load first; otherwise its prefixes could fail for a reason unrelated to
    // the cut.
    ASSERT_NE(Load(f.bytes, f.name), "none") << f.name << " whole";
    for (size_t n = 0; n < f.shortest; ++n)
      EXPECT_EQ(Load(f.bytes.substr(0, n), f.name), "none") << f.name << " cut to " << n << " bytes";
  }

  // These helpers take the string by value, so each lie is told in a copy and the valid file can
  // be used again.
  auto withU32 = [](std::string s, size_t at, uint32_t v) {
    Put32(&s, at, v);
    return s;
  };
  auto withU16 = [](std::string s, size_t at, uint32_t v) {
    Put16(&s, at, v);
    return s;
  };
  auto withByte = [](std::string s, size_t at, int v) {
    s[at] = static_cast<char>(v);
    return s;
  };
  // IHDR of 65535 x 65535 RGB (big-endian fields at 16 and 20), its CRC made good.
  std::string bigPng = png;
  for (size_t at : {16, 20}) bigPng.replace(at, 4, std::string("\0\0\xFF\xFF", 4));
  // The checksum covers the chunk's 4-byte type and 13 bytes of data, 17 bytes from offset 12, and
  // is stored at 29 with the high byte first. Left stale, it would get the file refused for its
  // checksum and the size would not be tested.
  uint32_t crc = static_cast<uint32_t>(crc32(0, Bytes(bigPng) + 12, 17));
  for (int i = 0; i < 4; ++i) bigPng[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  std::string hugeJpeg = jpg;
  // Finds the frame header marker. After its two bytes come the length (2) and the precision (1),
  // which puts the height at +5 and the width at +7.
  size_t sof = hugeJpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  hugeJpeg[sof + 5] = hugeJpeg[sof + 7] = '\xFF';  // SOF0 height and width high bytes
  // 0xFFDC is 65500, the largest side libjpeg accepts by default, so the refusal cannot be left to
  // the library's own limit.
  hugeJpeg[sof + 6] = hugeJpeg[sof + 8] = '\xDC';  // 65500 x 65500
  // Each entry spoils one or two header fields of a file that loads when untouched. 0xFFFFFFFD is
  // a width of -3 when read as signed, and 0xFFFFFFF0 a pixel offset that wraps round if a size is
  // added in 32 bits. The third member is not used by the loop below.
  const File lies[] = {
      {"w.bmp", withU32(bmp24, 18, 0x7FFFFFFF), 0},
      {"h.bmp", withU32(bmp24, 22, 0x80000000u), 0},  // INT_MIN rows, top-down
      // The widest width with INT_MIN rows: width x rows x 3 is beyond even 64 bits.
      {"wh.bmp", withU32(withU32(bmp24, 18, 0x7FFFFFFF), 22, 0x80000000u), 0},
      {"neg.bmp", withU32(bmp24, 18, 0xFFFFFFFDu), 0},
      {"zero.bmp", withU32(bmp24, 18, 0), 0},
      {"info.bmp", withU32(bmp24, 14, 0xFFFFFF00u), 0},
      {"offset.bmp", withU32(bmp24, 10, 0xFFFFFFF0u), 0},
      {"palette.bmp", withU32(bmp8, 46, 0x40000000u), 0},
      {"rle.bmp", withU32(bmp24, 30, 1), 0},
      {"core.bmp", withU32(bmp24, 14, 12), 0},
      {"big.tga", withU16(withU16(withByte(tga, 16, 32), 12, 0xFFFF), 14, 0xFFFF), 0},
      {"wide.tga", withU16(tga, 12, 0xFFFF), 0},
      {"id.tga", withByte(tga, 0, 255), 0},
      {"cmap.tga", withByte(withU16(withByte(tga, 1, 1), 5, 0xFFFF), 7, 32), 0},
      {"bits.tga", withByte(tga, 16, 15), 0},
      {"empty.tga", withU16(tga, 12, 0), 0},
      {"rle.tga", withU16(rle, 14, 0xFFFF), 0},
      {"big.png", bigPng, 0},
      {"huge.jpg", hugeJpeg, 0},
      {"noise.png", "\x89PNG\r\n\x1a\n" + std::string(100, '\x7F'), 0},
      {"noise.jpg", "\xFF\xD8\xFF" + std::string(100, '\x01'), 0},
  };
  for (const File& f : lies) EXPECT_EQ(Load(f.bytes, f.name), "none") << f.name;
}

// A header of a few hundred bytes claiming a picture of gigabytes is refused, with its log line,
// before anything is allocated for it; a picture whose data stops early is a failure, never a
// picture of invented rows. Each load runs with 64 MB of address space to spare.
TEST(ktImage, LyingSizesAreRefusedCheaply) {
  std::string jpg = Jpeg(64, 64, 3, std::string(64 * 64 * 3, 'q'), 50);
  PngSpec ps;
  ps.w = 4;
  ps.h = 4;
  ps.rows = std::string(48, 'z');
  const std::string png = Png(ps);
  struct Case {
    const char* why;
    std::string bytes;
    const char* name;
    const char* logged;
  } const cases[] = {
      {"JPEG of 20000 x 30000 in a few hundred bytes", JpegClaiming(jpg, 20000, 30000), "a.jpg",
       "JPEG of 20000x30000 refused"},
      {"JPEG of 16000 x 16000: sides allowed, bytes far too few", JpegClaiming(jpg, 16000, 16000), "b.jpg",
       "JPEG of 16000x16000 refused"},
      {"JPEG whose data stops a quarter of the way", JpegEndingEarly(jpg), "c.jpg",
       "Corrupt JPEG data: premature end of data segment"},
      {"PNG of 16000 x 16000", PngClaiming(png, 16000, 16000), "d.png", "PNG of 16000x16000 refused"},
      {"PNG of 60000 x 60000", PngClaiming(png, 60000, 60000), "e.png", "PNG of 60000x60000 refused"},
      // A suggested-palette chunk after the header whose length claims 1.5 GB: a few bytes follow.
      {"PNG with a palette chunk claiming 1.5 GB", png.substr(0, 33) + std::string("\x5A\0\0\0sPLTabc", 11) + png.substr(33), "g.png", "PNG: "},
      {"run-length TGA of 16000 x 16000 in one packet", Tga(10, 16000, 16000, 24, 0x20, Raw({0xFF, 1, 2, 3})),
       "f.tga", "TGA of 16000x16000 refused"},
  };
  for (const Case& c : cases) {
    // An empty or tiny fixture would also be refused and could pass for the case being tested.
    ASSERT_GT(c.bytes.size(), 20u) << c.why << ": the fixture was made";
    int result = WithAddressSpaceLimit(64 << 20, [&] {
      LogCapture log;
      bool loaded = Load(c.bytes, c.name) != "none";
      bool logged = log.Texts().find(c.logged) != std::string::npos;
      // The captured log does not leave this function, so it is printed here when the expected
      // line is absent.
      if (!logged) fprintf(stderr, "%s logged:\n%s", c.why, log.Texts().c_str());
      // The body hands back a single int, so two answers are packed into it: bit 0 for a picture
      // that came out, bit 1 for a missing log line. Zero is the wanted result.
      return (loaded ? 1 : 0) | (logged ? 0 : 2);
    });
    EXPECT_NE(result, -1) << c.why << ": the reader died within 64 MB of address space";
    // -1 has all its bits set and would report both failures below as well.
    if (result == -1) continue;
    EXPECT_FALSE(result & 1) << c.why << ": a picture came out";
    EXPECT_FALSE(result & 2) << c.why << ": \"" << c.logged << "\" not logged";
  }
  // Shows that the doctored copies fail because of what was changed in them, not because the
  // original was bad.
  ASSERT_NE(Load(jpg, "whole.jpg"), "none") << "the untouched fixture loads";
}

TEST(ktImage, WritePngKeepsBgra) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  std::string dir = std::string(KT_TEST_TMP) + "/image." + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  ktImage img;
  ASSERT_TRUE(img.Create(2, 1, 4));
  // The second pixel has alpha 0 but a colour, which must survive the round trip. Load turns R, G,
  // B, A into B, G, R, A, so the writer has to make the opposite swap for the bytes to come back
  // unchanged.
  const uint8_t px[8] = {1, 2, 3, 4, 250, 251, 252, 0};
  memcpy(img.pixels, px, 8);
  std::string path = dir + "/out.png";
  ASSERT_TRUE(img.SavePNG(path.c_str()));
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string bytes;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) bytes.append(buf, n);
  fclose(f);
  EXPECT_EQ(Load(bytes, "out.png"), "2x1x4:01020304 FAFBFC00");

  ktImage rgb;
  ASSERT_TRUE(rgb.Create(1, 1, 3));
  memcpy(rgb.pixels, px, 3);
  std::string rgbPath = dir + "/rgb.png";
  ASSERT_TRUE(WritePNG(rgbPath.c_str(), 1, 1, 3, rgb.pixels));

  ktImage grey;
  ASSERT_TRUE(grey.Create(1, 1, 1));
  std::string greyPath = dir + "/grey.png";
  EXPECT_FALSE(grey.SavePNG(greyPath.c_str())) << "1-byte pixels are not written";
  EXPECT_NE(access(greyPath.c_str(), F_OK), 0) << "no file left behind";
  EXPECT_FALSE(img.SavePNG((dir + "/no/such/folder.png").c_str()));
  // The files go first, as rmdir removes an empty folder and nothing else.
  unlink(path.c_str());
  unlink(rgbPath.c_str());
  rmdir(dir.c_str());
}

// One picture is used for all rows, so a refusal after a success must also drop the earlier pixels
// and sizes. The limits are those of an int: 46341 x 46341 is 2147488281, just above 2147483647.
// INT_MAX three times over exceeds 64 bits as well, so multiplying in a wider type is not enough
// by itself.
TEST(ktImage, CreateRefusesBadSizes) {
  ktImage img;
  struct {
    int w, h, bpp;
    bool ok;
  } const cases[] = {{2, 3, 4, true}, {0, 3, 4, false}, {-1, 3, 4, false}, {65535, 65535, 4, false},
                     {46341, 46341, 1, false}, {1, 1, 1, true}, {1, 1, 0, false},
                     {INT_MAX, INT_MAX, INT_MAX, false}, {1, INT_MAX, 2, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(img.Create(c.w, c.h, c.bpp), c.ok) << c.w << "x" << c.h << "x" << c.bpp;
    if (c.ok) {
      EXPECT_EQ(img.size, c.w * c.h * c.bpp);
    } else {
      EXPECT_EQ(img.pixels, nullptr);
      EXPECT_EQ(img.width + img.height + img.bpp + img.size, 0);
    }
  }
}

TEST(ktImage, OpaqueTouchesOnlyFourBytePixels) {
  // SetOpaque keeps each colour and sets alpha; SetOpaqueBlack makes every pixel opaque black.
  // Three-byte pictures have no alpha and are left as they are.
  for (int bpp : {3, 4}) {
    ktImage keep, black;
    ASSERT_TRUE(keep.Create(3, 2, bpp));
    ASSERT_TRUE(black.Create(3, 2, bpp));
    // For the 24 bytes at most used here the values are all different and none is 0 or 0xFF, so
    // any byte that gets overwritten shows.
    for (int i = 0; i < keep.size; ++i) keep.pixels[i] = black.pixels[i] = uint8_t(i * 37 + 5);
    const std::vector<uint8_t> before(keep.pixels, keep.pixels + keep.size);
    keep.SetOpaque();
    black.SetOpaqueBlack();
    for (int i = 0; i < keep.size; ++i) {
      const bool alpha = bpp == 4 && i % 4 == 3;
      EXPECT_EQ(keep.pixels[i], alpha ? 0xFF : before[i]) << bpp << " bytes, byte " << i;
      EXPECT_EQ(black.pixels[i], bpp == 3 ? before[i] : alpha ? 0xFF : 0) << bpp << " bytes, byte " << i;
    }
  }
}

TEST(ktImage, CropAlpha) {
  ktImage src;
  ASSERT_TRUE(src.Create(4, 4, 4));
  memset(src.pixels, 0, 64);
  // Pixel (2, 1), at byte (1 x 4 + 2) x 4 = 24. Its alpha is 1, which shows that the slightest
  // alpha counts as part of the picture.
  uint8_t* p = src.pixels + (1 * 4 + 2) * 4;
  p[0] = 9;
  p[3] = 1;
  ktImage out;
  int rect[4] = {-1, -1, -1, -1};
  ASSERT_TRUE(out.CropAlpha(src, rect));
  EXPECT_EQ(Describe(out), "1x1x4:09000001");
  // The rectangle is left, top, right, bottom with the last two included, so a single pixel gives
  // 2, 1, 2, 1.
  EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int>{2, 1, 2, 1}));

  src.pixels[(3 * 4 + 0) * 4 + 3] = 5;  // (0, 3) widens it to {0, 1, 2, 3}
  // The rectangle may be left out. The pixels at (2, 1) and (0, 3) span columns 0 to 2 and rows 1
  // to 3, hence 3 x 3.
  ASSERT_TRUE(out.CropAlpha(src, nullptr));
  EXPECT_EQ(out.width, 3);
  EXPECT_EQ(out.height, 3);
  EXPECT_EQ(out.pixels[(0 * 3 + 2) * 4], 9) << "source (2, 1) lands at (2, 0)";

  memset(src.pixels, 0, 64);
  EXPECT_FALSE(out.CropAlpha(src, rect)) << "nothing opaque";
  ktImage rgb;
  ASSERT_TRUE(rgb.Create(2, 2, 3));
  EXPECT_FALSE(out.CropAlpha(rgb, rect)) << "3-byte source";
}

TEST(ktImage, Blit) {
  ktImage dst, src;
  ASSERT_TRUE(dst.Create(100, 100, 3));
  memset(dst.pixels, 0, dst.size);
  ASSERT_TRUE(src.Create(10, 10, 3));
  memset(src.pixels, 0xEE, src.size);
  // From x = 95 a source 10 wide would reach 105; it is clipped at 100, which leaves 5 columns of
  // 10 rows. Unclipped, the rest would run on into the start of the next row.
  dst.Blit(95, 0, src);
  int marked = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      bool set = dst.pixels[(y * 100 + x) * 3] == 0xEE;
      marked += set;
      if (set) {
        EXPECT_TRUE(x >= 95 && y < 10) << "pixel (" << x << ", " << y << ") written";
      }
    }
  EXPECT_EQ(marked, 50) << "a 5 x 10 block";

  memset(dst.pixels, 0, dst.size);
  // Starting exactly at the width or the height leaves nothing to copy, and a clip that is off by
  // one would show here.
  dst.Blit(100, 0, src);
  dst.Blit(0, 100, src);
  for (int i = 0; i < dst.size; ++i) ASSERT_EQ(dst.pixels[i], 0) << "blit beyond the edge wrote byte " << i;

  ktImage rgba;  // 3-byte source into 4-byte picture: alpha untouched
  ASSERT_TRUE(rgba.Create(2, 1, 4));
  memset(rgba.pixels, 0x11, 8);
  // The 10 x 10 source is clipped to the one pixel at (1, 0). Three bytes are copied per pixel
  // while the target steps by four, so the 11 in the alpha place stays.
  rgba.Blit(1, 0, src);
  EXPECT_EQ(Describe(rgba), "2x1x4:11111111 EEEEEE11");
}

}  // namespace
