// Cursor and icon files read into pictures: every image kind, the nearest size, hotspots,
// animations, and files that are damaged or lie about their sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/cursorfile.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/CursorFiles.h"
#include "tests/support/ImageFiles.h"

namespace {

using ktwin32::CursorData;
using ktwin32::CursorImage;
using ktwin32::ReadCursorFile;
using testcursor::Ani;
using testcursor::AniFile;
using testcursor::Cur32;
using testcursor::Distinct;

// The picture holds B, G, R, A bytes with the top row first and no padding between rows. The
// result is 0xAARRGGBB, so the bytes 30 20 10 FF read as 0xFF102030.
uint32_t Argb(const CursorImage& im, int x, int y) {
  const uint8_t* p = &im.bgra[(size_t(y) * im.width + x) * 4];
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Reads a file that must be accepted, and reports the reader's own reason if it is not. The side
// asked for, want, decides which image is taken when a file holds several sizes.
CursorData Read(const std::string& bytes, int want = 32) {
  CursorData d;
  std::string why;
  EXPECT_TRUE(ReadCursorFile(bytes.data(), bytes.size(), want, &d, &why)) << why;
  return d;
}

// Pixels are compared as text so that a failure prints them in hexadecimal rather than decimal.
std::string Hex(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "%08X", v);
  return s;
}

// Each bit depth, 9 x 2 (rows padded, a 1-bit row spanning two bytes), with its AND mask. What
// Windows shows: the colour where the mask is clear; where it is set, nothing over a black
// colour, and an inverted screen over any other, which a colour cursor cannot do: that pixel
// shows its colour (what inverting gives over black). A 32-bit image with alpha uses its alpha
// and ignores the mask; with all alpha 0 it is a 24-bit image with a mask.
TEST(CursorFile, EachBitDepthWithItsMask) {
  const int w = 9, h = 2;
  std::vector<uint32_t> palette16;
  // Each channel grows by its own step, so swapped channels or nibbles give a wrong colour: entry
  // 15 is 0xE1D2C3.
  for (uint32_t i = 0; i < 16; ++i) palette16.push_back(i * 0x0F0E0D);
  std::vector<uint32_t> palette200;
  // From entry 192 on, the red sum carries into the fourth byte: entry 199 is 0xC7C7C7 + 0x400000
  // = 0x0107C7C7. The expected pixel is 0xFF07C7C7, so that byte of a palette entry must not reach
  // the colour or the alpha.
  for (uint32_t i = 0; i < 200; ++i) palette200.push_back(0x010101 * i + 0x400000);
  struct Case {
    const char* name;
    int bits;
    std::vector<uint32_t> palette;
    std::vector<uint32_t> pixels;  // top row first
    std::vector<bool> masked;
    std::vector<uint32_t> shown;   // ARGB
  };
  const uint32_t W = 0xFFFFFFFF, B = 0xFF000000, T = 0;
  // The empty comments in the lists separate the top row from the bottom one. In the 1-bit case
  // the first two pixels are both masked: the black one vanishes and the white one stays white. In
  // the 8-bit case the masked pixel of the bottom row has colour 0x450505, which is not black, so
  // it shows opaque.
  const std::vector<Case> cases = {
      {"1 bit: black and white, a transparent and an inverting pixel", 1, {0x000000, 0xFFFFFF},
       {0, 1, 0, 1, 1, 0, 0, 1, 1, /**/ 1, 1, 1, 0, 0, 0, 1, 0, 1},
       {1, 1, 0, 0, 0, 0, 0, 0, 0, /**/ 0, 0, 0, 0, 0, 0, 0, 1, 1},
       {T, W, B, W, W, B, B, W, W, /**/ W, W, W, B, B, B, W, T, W}},
      {"4 bits: sixteen colours, nibbles in order", 4, palette16,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, /**/ 15, 14, 13, 12, 11, 10, 9, 8, 0},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, /**/ 0, 0, 0, 0, 0, 0, 0, 0, 1},
       {B, 0xFF0F0E0D, 0xFF1E1C1A, 0xFF2D2A27, 0xFF3C3834, 0xFF4B4641, 0xFF5A544E, 0xFF69625B,
        0xFF787068, /**/ 0xFFE1D2C3, 0xFFD2C4B6, 0xFFC3B6A9, 0xFFB4A89C, 0xFFA59A8F, 0xFF968C82,
        0xFF877E75, 0xFF787068, T}},
      {"8 bits: a short palette, an index past it is black", 8, palette200,
       {0, 1, 2, 100, 199, 200, 255, 3, 4, /**/ 5, 6, 7, 8, 9, 10, 11, 12, 13},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, /**/ 1, 0, 0, 0, 0, 0, 0, 0, 0},
       {0xFF400000, 0xFF410101, 0xFF420202, 0xFFA46464, 0xFF07C7C7, B, B, 0xFF430303, 0xFF440404,
        /**/ 0xFF450505, 0xFF460606, 0xFF470707, 0xFF480808, 0xFF490909, 0xFF4A0A0A, 0xFF4B0B0B,
        0xFF4C0C0C, 0xFF4D0D0D}},
      {"24 bits: the mask hides black pixels", 24, {},
       {0x112233, 0x445566, 0, 0x778899, 0xAABBCC, 0, 0xDDEEFF, 0x010203, 0x040506,
        /**/ 0, 0x0A0B0C, 0x0D0E0F, 0x101112, 0x131415, 0x161718, 0x191A1B, 0x1C1D1E, 0x1F2021},
       {0, 0, 1, 0, 0, 1, 0, 0, 0, /**/ 1, 0, 0, 0, 0, 0, 0, 0, 0},
       {0xFF112233, 0xFF445566, T, 0xFF778899, 0xFFAABBCC, T, 0xFFDDEEFF, 0xFF010203, 0xFF040506,
        /**/ T, 0xFF0A0B0C, 0xFF0D0E0F, 0xFF101112, 0xFF131415, 0xFF161718, 0xFF191A1B,
        0xFF1C1D1E, 0xFF1F2021}},
      {"32 bits with alpha: alpha counts, the mask does not, nothing shows under alpha 0", 32, {},
       {0xFF112233, 0x80445566, 0x00778899, 0x01AABBCC, 0xFFDDEEFF, 0xFF000000, 0x7F102030,
        0xFF405060, 0x00000000, /**/ 0xFFFFFFFF, 0xC0C0C0C0, 0x40404040, 0xFF010203,
        0xFF040506, 0xFF070809, 0xFF0A0B0C, 0xFF0D0E0F, 0x10101010},
       {1, 1, 1, 1, 1, 1, 1, 1, 1, /**/ 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0xFF112233, 0x80445566, T, 0x01AABBCC, 0xFFDDEEFF, 0xFF000000, 0x7F102030, 0xFF405060, T,
        /**/ 0xFFFFFFFF, 0xC0C0C0C0, 0x40404040, 0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C,
        0xFF0D0E0F, 0x10101010}},
      {"32 bits, every alpha 0: opaque where the mask is clear", 32, {},
       {0x00112233, 0x00445566, 0, 0x00778899, 0, 0, 0, 0, 0, /**/ 0, 0, 0, 0, 0, 0, 0, 0, 0x00010203},
       {0, 0, 1, 0, 1, 1, 1, 1, 1, /**/ 1, 1, 1, 1, 1, 1, 1, 1, 0},
       {0xFF112233, 0xFF445566, T, 0xFF778899, T, T, T, T, T, /**/ T, T, T, T, T, T, T, T, 0xFF010203}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kind 1 marks the directory as an icon and kind 2 as a cursor; the pixels are read by the
    // same rules for both.
    const std::string file =
        iconfile::Directory(1, {{w, h, 0, 0, iconfile::Dib(w, h, c.bits, c.pixels, c.masked, c.palette)}});
    const CursorData d = Read(file);
    ASSERT_EQ(d.frames.size(), 1u);
    const CursorImage& im = d.frames[0];
    ASSERT_EQ(im.width, w);
    ASSERT_EQ(im.height, h);
    EXPECT_FALSE(d.Animated());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        EXPECT_EQ(Hex(Argb(im, x, y)), Hex(c.shown[size_t(y) * w + x])) << "pixel (" << x << ", " << y << ")";
  }
}

// PNG images inside a cursor: straight alpha as the PNG has it, a palette with transparency
// expanded, and the hotspot from the directory.
TEST(CursorFile, PngImagesKeepTheirPixelsAndTheDirectorysHotspot) {
  testimg::PngSpec rgba;
  rgba.w = 3;
  rgba.h = 2;
  rgba.colour = PNG_COLOR_TYPE_RGB_ALPHA;
  // The length is given because a PNG row may contain zero bytes: 3 x 2 pixels of 4 bytes are 24.
  // The bytes are in R, G, B, A order, so the reader has to swap red and blue for its own layout.
  rgba.rows = std::string("\x10\x20\x30\xFF\x40\x50\x60\x80\x70\x80\x90\x01"
                          "\xA0\xB0\xC0\xFF\xD0\xE0\xF0\x7F\x01\x02\x03\xFF", 24);
  testimg::PngSpec indexed;
  indexed.w = 2;
  indexed.h = 2;
  indexed.colour = PNG_COLOR_TYPE_PALETTE;
  indexed.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // The list covers only the first two palette entries: 0 is opaque and 1 is transparent. Entry 2
  // has no alpha of its own and so counts as opaque, as PNG defines it. The transparent pixel
  // keeps its green and is expected as 0x0000FF00.
  indexed.trns = std::string("\xFF\x00", 2);
  indexed.rows = std::string("\x00\x01\x02\x00", 4);
  struct Case {
    const char* name;
    testimg::PngSpec png;
    int hotX, hotY;
    std::vector<uint32_t> shown;
  };
  const std::vector<Case> cases = {
      {"RGBA", rgba, 2, 1, {0xFF102030, 0x80405060, 0x01708090, 0xFFA0B0C0, 0x7FD0E0F0, 0xFF010203}},
      {"palette with tRNS", indexed, 0, 1, {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0xFFFF0000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file =
        iconfile::Directory(2, {{c.png.w, c.png.h, c.hotX, c.hotY, testimg::Png(c.png)}});
    const CursorData d = Read(file);
    ASSERT_EQ(d.frames.size(), 1u);
    const CursorImage& im = d.frames[0];
    ASSERT_EQ(im.width, c.png.w);
    ASSERT_EQ(im.height, c.png.h);
    EXPECT_EQ(im.hotX, c.hotX);
    EXPECT_EQ(im.hotY, c.hotY);
    for (int i = 0; i < c.png.w * c.png.h; ++i)
      EXPECT_EQ(Hex(Argb(im, i % c.png.w, i / c.png.w)), Hex(c.shown[size_t(i)])) << "pixel " << i;
  }
}

TEST(CursorFile, HotspotsComeFromCursorEntriesAndIconsUseTheirCentre) {
  // The hotspot (4, 3) is the last pixel of a 5 x 4 image, the furthest one still inside it.
  const CursorData cur = Read(Cur32(5, 4, 4, 3, Distinct(5, 4)));
  EXPECT_EQ(cur.frames[0].hotX, 4);
  EXPECT_EQ(cur.frames[0].hotY, 3);
  // An icon's directory entry has no hotspot, since the same two fields mean something else there.
  // Half of 6 x 4 gives (3, 2).
  const CursorData ico = Read(iconfile::Directory(1, {{6, 4, 0, 0, iconfile::Dib(6, 4, 32, Distinct(6, 4))}}));
  EXPECT_EQ(ico.frames[0].hotX, 3);
  EXPECT_EQ(ico.frames[0].hotY, 2);
}

// Several sizes in one file: the one nearest the side asked for; on a tie the larger; 256 is
// listed as 0.
TEST(CursorFile, SeveralSizesTheNearestIsTaken) {
  // The sizes are listed out of order so that taking the first, the last or the next one up would
  // fail. Each image has its own hotspot and its own pixel pattern, made from its side, so the
  // checks can tell which one was really read.
  std::vector<iconfile::Image> images;
  for (int side : {48, 16, 256, 32})
    images.push_back({side, side, side / 2, side / 4, iconfile::Dib(side, side, 32, Distinct(side, side, uint32_t(side)))});
  const std::string file = iconfile::Directory(2, images);
  // 24 lies 8 from both 16 and 32, and 40 lies 8 from both 32 and 48, so the larger wins. 100 is
  // 52 from 48 but 156 from 256, while 160 is 112 from 48 and only 96 from 256.
  const struct {
    int want, got;
  } cases[] = {{32, 32}, {20, 16}, {24, 32}, {40, 48}, {100, 48}, {160, 256}, {256, 256}, {1, 16}};
  for (const auto& c : cases) {
    const CursorData d = Read(file, c.want);
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_EQ(d.frames[0].width, c.got) << "asked for " << c.want;
    EXPECT_EQ(d.frames[0].hotX, c.got / 2) << "the hotspot of the image taken, asked for " << c.want;
    EXPECT_EQ(Argb(d.frames[0], 1, 0), Distinct(c.got, c.got, uint32_t(c.got))[1]) << "asked for " << c.want;
  }
}

// Makes a square cursor of one colour, with the same hotspot coordinate on both axes, so that a
// frame can be told by its colour and its hotspot.
std::string Solid(int side, uint32_t argb, int hot) {
  return Cur32(side, side, hot, hot, std::vector<uint32_t>(size_t(side) * side, argb));
}

TEST(CursorFile, AnimationsKeepTheirFramesSequenceAndRates) {
  Ani a;
  // Frame 0 carries two sizes: each frame takes its own nearest.
  a.frames = {iconfile::Directory(2, {{16, 16, 1, 1, iconfile::Dib(16, 16, 32, std::vector<uint32_t>(256, 0xFF0000FF))},
                                      {32, 32, 2, 2, iconfile::Dib(32, 32, 32, std::vector<uint32_t>(1024, 0xFFFF0000))}}),
              Solid(32, 0xFF00FF00, 3), Solid(32, 0xFF808080, 4)};
  // Four steps run over three frames, with frame 2 shown twice. Steps and frames therefore differ
  // in number, and the rates belong to the steps.
  a.sequence = {0, 2, 1, 2};
  a.rates = {6, 12, 3, 30};
  const CursorData d = Read(AniFile(a));
  ASSERT_EQ(d.frames.size(), 3u);
  EXPECT_EQ(d.sequence, a.sequence);
  EXPECT_EQ(d.rates, a.rates);
  // Read asks for 32, so the red 32 x 32 image is taken from frame 0 and not the blue 16 x 16 one
  // listed first.
  EXPECT_EQ(d.frames[0].width, 32);
  EXPECT_EQ(Argb(d.frames[0], 0, 0), 0xFFFF0000u);
  const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF808080};
  // The hotspots were given as 2, 3 and 4, so i + 2 also checks that the frames stay in file
  // order. The last corner is read to show that the whole picture was filled.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d.frames[size_t(i)].hotX, i + 2) << "frame " << i;
    EXPECT_EQ(Argb(d.frames[size_t(i)], 31, 31), colours[i]) << "frame " << i;
  }

  // Without "seq " and "rate": each frame once, in order, at the header's rate.
  Ani plain;
  plain.frames = {Solid(8, 0xFF000001, 0), Solid(8, 0xFF000002, 0)};
  // With no rate list, this one value has to be repeated for every step, which gives {10, 10} for
  // two frames.
  plain.rate = 10;
  const CursorData p = Read(AniFile(plain));
  EXPECT_EQ(p.sequence, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(p.rates, (std::vector<uint32_t>{10, 10}));
}

// Rates are jiffies (1/60 s): steps of 6, 12, 3 and 30 end at 100, 300, 350 and 850 ms, and the
// cycle repeats.
TEST(CursorFile, TheStepShownFollowsTheRates) {
  // The frames hold no pixels, because the step is worked out from the sequence, the rates and the
  // time alone.
  CursorData d;
  d.frames.resize(3);
  d.sequence = {0, 2, 1, 2};
  d.rates = {6, 12, 3, 30};
  // A step begins exactly where the one before it ends, so 99 ms is still step 0 and 100 ms is
  // step 1. The last case is 1000 whole cycles of 850 ms plus 101 ms, which is step 1 again.
  const struct {
    uint64_t ms;
    size_t step;
  } cases[] = {{0, 0},   {99, 0},   {100, 1},  {299, 1},  {300, 2},
               {349, 2}, {350, 3},  {849, 3},  {850, 0},  {850 * 1000 + 101, 1}};
  for (const auto& c : cases) EXPECT_EQ(ktwin32::CursorStepAt(d, c.ms), c.step) << "at " << c.ms << " ms";
  // A still picture has no sequence and no rates, so its cycle adds up to nothing and cannot be
  // divided by. The answer has to be step 0.
  CursorData still;
  still.frames.resize(1);
  EXPECT_EQ(ktwin32::CursorStepAt(still, 12345), 0u);
}

// Overwrites bytes in place, lowest first, as icon, bitmap and RIFF fields are stored. The string
// must already reach past the last byte written. A value of 200 in 2 bytes becomes C8 00.
void PutAt(std::string* s, size_t at, uint32_t v, int bytes = 4) {
  for (int i = 0; i < bytes; ++i) (*s)[at + i] = char((v >> (8 * i)) & 0xFF);
}
// PNG stores its chunk lengths with the highest byte first, the reverse of the fields that PutAt
// writes.
void PutBigEndian(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = char((v >> (8 * (3 - i))) & 0xFF);
}

struct Damaged {
  const char* name;
  std::string bytes;
  const char* why;  // part of the reason given
};

// Builds the refused files, mostly by changing one thing in a valid one, so that the refusal can
// be put down to that change. Each comes with the words its reason must contain, which shows that
// the intended check refused it and not an earlier one. Two tests use this list, so a case added
// here is also read under the memory limit.
std::vector<Damaged> DamagedFiles() {
  const std::string cur = Cur32(4, 4, 1, 1, Distinct(4, 4));
  // The file header takes 6 bytes and one directory entry 16, so the DIB starts at byte 22. Within
  // the entry, the hotspot is at 4, the image size at 8 and the image offset at 12. Within the
  // DIB, the width is at 4, the height at 8, the bit count at 14 and the compression at 16.
  const size_t dib = 6 + 16;  // the one image's DIB
  // Each call patches a fresh copy, so the cases do not affect one another.
  auto patched = [&](size_t at, uint32_t v, int bytes = 4) {
    std::string s = cur;
    PutAt(&s, at, v, bytes);
    return s;
  };
  std::string rgb = iconfile::Directory(1, {{4, 4, 0, 0, iconfile::Dib(4, 4, 24, Distinct(4, 4))}});
  const uint32_t rgbBytes = uint32_t(rgb.size() - dib);
  std::string rowsShort = rgb, maskShort = rgb;
  // The entry now claims a 40-byte header and 10 more bytes, but a 24-bit row of 4 pixels needs
  // 12, so not even the first row fits.
  PutAt(&rowsShort, 6 + 8, 40 + 10);
  // One byte less than the real size leaves the colour rows whole and cuts only the end of the
  // mask.
  PutAt(&maskShort, 6 + 8, rgbBytes - 1);
  // One bit a pixel can name two colours, and this palette has three.
  std::string paletteTooBig = iconfile::Directory(1, {{4, 4, 0, 0, iconfile::Dib(4, 4, 1, std::vector<uint32_t>(16, 1), {}, {0, 0xFFFFFF, 0x808080})}});

  testimg::PngSpec picture;
  picture.w = 4;
  picture.h = 4;
  picture.rows = std::string(48, '\x55');
  const std::string png = testimg::Png(picture);
  auto inCursor = [](const std::string& image) { return iconfile::Directory(2, {{4, 4, 0, 0, image}}); };
  std::string longChunk = png;
  // The signature is 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, CRC 4), so byte 33
  // is the length field of the next chunk.
  PutBigEndian(&longChunk, 8 + 25, 0x7FFFFFF0);  // the chunk after IHDR
  std::string badData = png;
  // The closing IEND chunk takes 12 bytes and the CRC of IDAT the 4 before it, so the twentieth
  // byte from the end still belongs to the compressed data.
  badData[badData.size() - 20] ^= 0x5A;  // inside IDAT: its CRC no longer matches

  Ani good;
  good.frames = {Solid(8, 0xFF0000FF, 0), Solid(8, 0xFF00FF00, 0)};
  good.sequence = {0, 1};
  good.rates = {5, 5};
  // Changes a copy of the valid animation and builds the file from it, so sizes that the change
  // does not touch stay consistent. The parameter is a plain function pointer, so the lambdas
  // passed in cannot capture anything.
  auto ani = [&](void (*change)(Ani*)) {
    Ani a = good;
    change(&a);
    return AniFile(a);
  };
  const std::string goodAni = AniFile(good);
  std::string riffTooLong = goodAni, chunkTooLong = goodAni;
  // A RIFF size leaves out its own 8-byte header, so the length of the whole file is 8 too many.
  PutAt(&riffTooLong, 4, uint32_t(goodAni.size()));
  // The chunk starts after the 12 bytes of "RIFF", the size and the form type, and its size
  // follows its 4-byte name.
  PutAt(&chunkTooLong, 12 + 4, 0x00FFFFFF);  // "anih"'s size

  // An icon's bitmap header counts colour and mask rows together, so a height of 200000 means
  // 100,000, and -8 is a top-down image of 4 rows. The offset 0xFFFFFFF0 plus the image size
  // passes 2^32, so a 32-bit sum would wrap round and seem to lie inside the file. Hotspot 4 is
  // the first column outside a 4-pixel width. The header rate case clears the rate list as well,
  // because the header's rate counts only without one.
  return {
      {"nothing", "", "no cursor data"},
      {"not a cursor", "hello, world", "not an icon or cursor file"},
      {"an image count of 65,535", patched(4, 65535, 2), "65535 images"},
      {"an image count the directory cannot hold", patched(4, 200, 2), "directory past the end"},
      {"no images", patched(4, 0, 2), "no images"},
      {"an image size larger than the file", patched(6 + 8, 0x7FFFFFFF), "past the end of the file"},
      {"an image offset past the file", patched(6 + 12, 0xFFFFFFF0), "past the end of the file"},
      {"a 0 x 0 image", [&] { std::string s = patched(dib + 4, 0); PutAt(&s, dib + 8, 0); return s; }(), "bad image size 0 x 0"},
      {"a 100,000 x 100,000 image", [&] { std::string s = patched(dib + 4, 100000); PutAt(&s, dib + 8, 200000); return s; }(),
       "bad image size 100000 x 100000"},
      {"a top-down image", patched(dib + 8, uint32_t(-8)), "bad image size"},
      {"a header size past the image", patched(dib, 4000), "bad bitmap header size"},
      {"16 bits a pixel", patched(dib + 14, 16, 2), "unsupported bit depth 16"},
      {"a compressed image", patched(dib + 16, 1), "compressed"},
      {"a palette larger than the bits allow", paletteTooBig, "palette larger"},
      {"colour rows past the image", rowsShort, "pixel rows past the end"},
      {"mask rows past the image", maskShort, "mask rows past the end"},
      {"a hotspot outside the image", patched(6 + 4, 4, 2), "hotspot outside"},
      {"a PNG claiming 100,000 x 100,000", inCursor(testimg::PngClaiming(png, 100000, 100000)), "bad image size 100000 x 100000"},
      {"a PNG claiming 0 x 0", inCursor(testimg::PngClaiming(png, 0, 0)), "bad image size 0 x 0"},
      {"a PNG chunk longer than the image", inCursor(longChunk), "PNG chunk longer than the image"},
      {"a PNG cut short", inCursor(png.substr(0, png.size() - 12)), "PNG chunk past the end"},
      {"a PNG with damaged data", inCursor(badData), "PNG: "},
      {"an animation header rate of 0", ani([](Ani* a) { a->rates.clear(); a->rate = 0; }), "step 0 has a rate of 0"},
      {"a step rate of 0", ani([](Ani* a) { a->rates = {5, 0}; }), "step 1 has a rate of 0"},
      {"a sequence naming a frame that does not exist", ani([](Ani* a) { a->sequence = {0, 5}; }), "step 1 names frame 5 of 2"},
      {"a RIFF size larger than the file", riffTooLong, "RIFF size larger than the file"},
      {"a chunk larger than the file", chunkTooLong, "chunk larger than the file"},
      {"65,535 frames announced", ani([](Ani* a) { a->frameCount = 65535; }), "65535 frames"},
      {"a frame announced and missing", ani([](Ani* a) { a->frameCount = 3; }), "3 frames announced, 2 present"},
      {"a sequence shorter than its steps", ani([](Ani* a) { a->steps = 4; }), "sequence shorter than its steps"},
      {"rates shorter than the steps", ani([](Ani* a) { a->rates = {5}; }), "rates shorter than the steps"},
      {"frames that are raw bitmaps", ani([](Ani* a) { a->flags = 2; }), "not icons"},
      {"a damaged frame", ani([](Ani* a) { a->frames[1] = "junk"; }), "frame 1: not an icon or cursor file"},
      {"no animation header", testmedia::Riff::File(testmedia::Riff::List("fram", ""), "ACON"), "no animation header"},
  };
}

TEST(CursorFile, DamagedAndLyingFilesAreRefusedWithTheirReason) {
  for (const Damaged& c : DamagedFiles()) {
    // The result and the reason are new for each file, so nothing left by an earlier case can
    // satisfy the checks.
    CursorData d;
    std::string why;
    EXPECT_FALSE(ReadCursorFile(c.bytes.data(), c.bytes.size(), 32, &d, &why)) << c.name;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": the reason given was \"" << why << "\"";
    EXPECT_TRUE(d.frames.empty() && d.sequence.empty()) << c.name << ": nothing is kept of a refused file";
  }
}

// A size that lies costs no allocation of what it claims: each damaged file is read again in a
// process that may grow by 16 MB only.
TEST(CursorFile, LyingSizesAllocateNothingLarge) {
  for (const Damaged& c : DamagedFiles()) {
    // The file's bytes are built before the limit applies, so only the reader's own allocations
    // count against it. The lambda turns a refusal into 1 and an accepted file into 0.
    const int refused = WithAddressSpaceLimit(16u << 20, [&] {
      CursorData d;
      std::string why;
      return ReadCursorFile(c.bytes.data(), c.bytes.size(), 32, &d, &why) ? 0 : 1;
    });
    EXPECT_EQ(refused, 1) << c.name;
  }
}

// The fuzz targets' seeds are valid files these tests make, and the committed ones read the
// same: KT_WRITE_CURSOR_SEEDS=<folder> writes them there instead (tests/fuzz/corpus/make-seeds.sh
// calls this).
TEST(CursorFile, TheFuzzSeedsAreFilesTheseTestsMake) {
  // Without the variable the test compares the committed seeds; with it, the test writes them and
  // compares nothing.
  const char* folder = std::getenv("KT_WRITE_CURSOR_SEEDS");
  testimg::PngSpec picture;
  picture.w = 3;
  picture.h = 3;
  picture.colour = PNG_COLOR_TYPE_RGB_ALPHA;
  picture.rows = std::string(36, '\x80');
  Ani ani;
  ani.frames = {Solid(4, 0xFF0000FF, 1), Cur32(4, 4, 0, 0, Distinct(4, 4))};
  ani.sequence = {0, 1, 0};
  ani.rates = {3, 6, 9};
  // The names are paths below the corpus folder. When writing, the cursor and icon subfolders must
  // already exist, because fopen does not create them.
  const struct {
    const char* name;
    std::string bytes;
  } seeds[] = {
      {"cursor/dib32.cur", Cur32(4, 4, 1, 2, Distinct(4, 4))},
      {"cursor/mono.cur", iconfile::Directory(2, {{8, 2, 3, 1, iconfile::Dib(8, 2, 1, std::vector<uint32_t>(16, 1),
                                                                              std::vector<bool>(16, false), {0, 0xFFFFFF})}})},
      {"cursor/png.cur", iconfile::Directory(2, {{3, 3, 1, 1, testimg::Png(picture)}})},
      {"cursor/anim.ani", AniFile(ani)},
      {"icon/sizes.ico", iconfile::Directory(1, {{2, 2, 0, 0, iconfile::Dib(2, 2, 4, {1, 2, 3, 4}, {}, {0, 1, 2, 3, 4})},
                                                 {4, 4, 0, 0, iconfile::Dib(4, 4, 8, std::vector<uint32_t>(16, 7), {}, {1, 2, 3, 4, 5, 6, 7, 8})},
                                                 {3, 3, 0, 0, iconfile::Dib(3, 3, 24, Distinct(3, 3))}})},
      {"icon/png.ico", iconfile::Directory(1, {{3, 3, 0, 0, testimg::Png(picture)}})},
  };
  for (const auto& s : seeds) {
    ASSERT_FALSE(s.bytes.empty());
    CursorData d;
    std::string why;
    // Each seed must be readable before it is compared or written, so a broken one never reaches
    // the folder.
    ASSERT_TRUE(ReadCursorFile(s.bytes.data(), s.bytes.size(), 32, &d, &why)) << s.name << ": " << why;
    if (!folder) {
      const std::string path = std::string(KT_SOURCE_DIR) + "/tests/fuzz/corpus/" + s.name;
      std::ifstream in(path, std::ios::binary);
      // A file that cannot be opened gives an empty string here, and the read below then fails and
      // names its path.
      const std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Compared as read, not byte for byte: another zlib may pack the PNG seeds otherwise.
      CursorData seed;
      ASSERT_TRUE(ReadCursorFile(committed.data(), committed.size(), 32, &seed, &why)) << path << ": " << why;
      // The frame counts are compared first, which keeps the loop's index inside both lists.
      // Height needs no check of its own: equal widths and equally long pixel data imply it.
      bool same = seed.sequence == d.sequence && seed.rates == d.rates && seed.frames.size() == d.frames.size();
      for (size_t i = 0; same && i < d.frames.size(); ++i)
        same = seed.frames[i].bgra == d.frames[i].bgra && seed.frames[i].width == d.frames[i].width &&
               seed.frames[i].hotX == d.frames[i].hotX && seed.frames[i].hotY == d.frames[i].hotY;
      EXPECT_TRUE(same) << path << " differs from what the tests make: run make-seeds.sh";
      continue;
    }
    const std::string path = std::string(folder) + "/" + s.name;
    // Binary mode keeps the bytes as they are, and an existing seed is replaced.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    EXPECT_EQ(std::fwrite(s.bytes.data(), 1, s.bytes.size(), f), s.bytes.size());
    std::fclose(f);
  }
}

}  // namespace
