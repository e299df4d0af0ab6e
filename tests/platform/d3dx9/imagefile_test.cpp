// Image-file decoding: every kind read top row first at its size, and corrupt, short or hostile
// files refused without reading outside the data (this runs under ASan too).
#include "platform/d3dx9/imagefile.h"

#include <gtest/gtest.h>

#include "tests/platform/d3dx9/images.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/ImageFiles.h"

namespace {

// 3 x 2 pixels: distinct colours, alpha varying.
std::vector<uint8_t> Pixels() {
  // Six RGBA pixels in reading order, so pixel (x, y) starts at byte (y * 3 + x) * 4: (1, 1) is at
  // 16 and holds 40, 50, 60 with alpha 64. No two colours are equal, so a flipped row or swapped
  // channel shows up as a mismatch.
  return {255, 0, 0, 255,  0, 255, 0, 128,  0, 0, 255, 0,
          10, 20, 30, 255,  40, 50, 60, 64,  70, 80, 90, 255};
}

// The picture's pixel (x, y) as r,g,b,a (alpha 255 when it has none).
std::vector<int> At(const ktd3dx9::Picture& p, int x, int y) {
  // Rows are taken as packed, with no padding between them: at width 3 and 4 channels, pixel (1,
  // 1) starts at byte 16.
  const uint8_t* q = &p.pixels[(size_t)(y * p.width + x) * p.channels];
  if (p.channels == 1) return {q[0], q[0], q[0], 255};
  // Colour is stored blue first, so bytes 2, 1, 0 give red, green, blue.
  return {q[2], q[1], q[0], p.channels == 4 ? q[3] : 255};
}

}  // namespace

TEST(ImageFile, EveryKindDecodesTopRowFirstAtItsSize) {
  const std::vector<uint8_t> px = Pixels();
  struct Case {
    const char* why;
    std::vector<uint8_t> file;
    int channels;
    bool alpha;
    int tolerance;
  } cases[] = {
      {"PNG with alpha", imgtest::Png(3, 2, px, true), 4, true, 0},
      {"PNG without alpha", imgtest::Png(3, 2, px, false), 3, false, 0},
      {"BMP 24-bit, bottom-up", imgtest::Bmp24(3, 2, px), 3, false, 0},
      {"TGA 32-bit, bottom-left origin", imgtest::Tga32(3, 2, px, false, false), 4, true, 0},
      {"TGA 32-bit RLE, top-left origin", imgtest::Tga32(3, 2, px, true, true), 4, true, 0},
  };
  for (const Case& c : cases) {
    ktd3dx9::Picture p;
    std::string why;
    // Asserted rather than expected, because the pixel loop below indexes into p.pixels and must
    // not run on an empty picture.
    ASSERT_TRUE(ktd3dx9::DecodeImage(c.file.data(), c.file.size(), &p, &why)) << c.why << ": " << why;
    EXPECT_EQ(p.width, 3) << c.why;
    EXPECT_EQ(p.height, 2) << c.why;
    EXPECT_EQ(p.channels, c.channels) << c.why;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        // The source keeps four bytes a pixel even for the kinds that store no alpha; for those
        // the expected alpha is 255, the value At fills in.
        const uint8_t* s = &px[(y * 3 + x) * 4];
        std::vector<int> want = {s[0], s[1], s[2], c.alpha ? s[3] : 255};
        EXPECT_EQ(At(p, x, y), want) << c.why << ": pixel " << x << "," << y;
      }
  }
  // JPEG: colour within the codec's error, grey as one byte a pixel.
  std::vector<uint8_t> flat(16 * 16 * 3, 0), grey(16 * 16, 0);
  for (int i = 0; i < 16 * 16; ++i) {
    flat[i * 3] = 200;
    flat[i * 3 + 1] = 100;
    flat[i * 3 + 2] = 50;
    // Integer division comes first, so each row has one shade, 16 brighter than the row above: i =
    // 35 lies in row 2 and gives 32, and the last row gives 240.
    grey[i] = (uint8_t)(i / 16 * 16);
  }
  ktd3dx9::Picture p;
  std::string why;
  std::vector<uint8_t> jc = imgtest::Jpeg(16, 16, flat, false);
  ASSERT_TRUE(ktd3dx9::DecodeImage(jc.data(), jc.size(), &p, &why)) << why;
  EXPECT_EQ(p.channels, 3);
  std::vector<int> c = At(p, 5, 5);
  EXPECT_NEAR(c[0], 200, 3);
  EXPECT_NEAR(c[1], 100, 3);
  EXPECT_NEAR(c[2], 50, 3);
  std::vector<uint8_t> jg = imgtest::Jpeg(16, 16, grey, true);
  // The same Picture is decoded into again, so its three channels from the colour JPEG must give
  // way to one.
  ASSERT_TRUE(ktd3dx9::DecodeImage(jg.data(), jg.size(), &p, &why)) << why;
  EXPECT_EQ(p.channels, 1) << "a grey JPEG stays one byte a pixel";
  // A picture read upside down would give about 240 here, far outside the tolerance of 3.
  EXPECT_NEAR(At(p, 0, 0)[0], 0, 3) << "row 0 on top";
  EXPECT_NEAR(At(p, 0, 15)[0], 240, 3);
}

TEST(ImageFile, CorruptShortAndHostileFilesAreRefused) {
  const std::vector<uint8_t> px = Pixels();
  std::vector<uint8_t> png = imgtest::Png(3, 2, px, true), bmp = imgtest::Bmp24(3, 2, px);
  std::vector<uint8_t> tga = imgtest::Tga32(3, 2, px, true, false);
  std::vector<uint8_t> jpg = imgtest::Jpeg(16, 16, std::vector<uint8_t>(16 * 16 * 3, 90), false);
  // The vector comes in by value, so each case shortens its own copy and the good file stays whole
  // for the other cases.
  auto cut = [](std::vector<uint8_t> v, size_t n) {
    v.resize(n);
    return v;
  };
  // Overwrites four bytes, low byte first, in a copy. Returning the copy lets patches nest: in the
  // BMP header the width is at 18 and the height at 22, so two calls change both.
  auto patch32 = [](std::vector<uint8_t> v, size_t at, uint32_t x) {
    imgtest::Put32(v, at, x);
    return v;
  };
  // The same for two-byte fields, such as the bit depth at 28 of a BMP or the width at 12 and
  // height at 14 of a TGA.
  auto patch16 = [](std::vector<uint8_t> v, size_t at, uint32_t x) {
    imgtest::Put16(v, at, x);
    return v;
  };
  std::vector<uint8_t> rleOverrun = tga;
  // Byte 18 is the first packet header, straight after the TGA header. The top bit marks a run and
  // the low seven bits hold its length less one: 0x0F + 1 = 16.
  rleOverrun[18] = 0x8F;  // a run of 16 pixels in a 6-pixel picture
  struct Case {
    const char* why;
    std::vector<uint8_t> file;
  } cases[] = {
      {"garbage", std::vector<uint8_t>(100, 0x5A)},
      {"empty", {}},
      {"PNG cut in its data", cut(png, png.size() / 2)},
      {"PNG cut after the signature", cut(png, 12)},
      {"JPEG cut in half", cut(jpg, jpg.size() / 2)},
      {"BMP cut in its pixels", cut(bmp, bmp.size() - 4)},
      {"BMP header claims 60000 x 60000", patch32(patch32(bmp, 18, 60000), 22, 60000)},
      {"BMP with zero width", patch32(bmp, 18, 0)},
      {"BMP pixel offset past the end", patch32(bmp, 10, 0x7FFFFFF0)},
      {"BMP 8-bit with a palette past the end", patch32(patch16(bmp, 28, 8), 46, 200)},
      {"TGA RLE run past the picture", rleOverrun},
      {"TGA cut in its packets", cut(tga, tga.size() - 3)},
      {"TGA 65535 x 65535", patch16(patch16(tga, 12, 65535), 14, 65535)},
      {"TGA with a colour map past the end", patch16([&] { auto v = tga; v[1] = 1; v[7] = 32; return v; }(), 5, 60000)},
  };
  for (const Case& c : cases) {
    ktd3dx9::Picture p;
    std::string why;
    EXPECT_FALSE(ktd3dx9::DecodeImage(c.file.data(), c.file.size(), &p, &why)) << c.why;
    EXPECT_FALSE(why.empty()) << c.why << ": a reason is given";
    // A refusal must also leave no pixels behind, so a caller that looks at the picture anyway
    // finds no half-decoded rows.
    EXPECT_TRUE(p.pixels.empty()) << c.why;
  }
}

// Headers claiming far more than their bytes hold are refused before the picture is allocated,
// and JPEG data that stops early is a failure, not invented rows; 64 MB of address space spare.
TEST(ImageFile, LyingSizesAreRefusedCheaply) {
  const std::string jpg = testimg::Jpeg(64, 64, 3, std::string(64 * 64 * 3, 'q'), 50);
  testimg::PngSpec ps;
  ps.w = ps.h = 4;
  ps.rows = std::string(48, 'z');
  // The first 33 bytes of a PNG are its 8-byte signature and the 25-byte header chunk, which is
  // why the palette case splices its chunk in at that point.
  const std::string png = testimg::Png(ps);
  struct Case {
    const char* why;
    std::string file;
    // Text that must occur in the message, so that a file refused for some unrelated cause does
    // not pass.
    const char* reason;
  } const cases[] = {
      {"JPEG of 16000 x 16000", testimg::JpegClaiming(jpg, 16000, 16000), "JPEG: the file is too short for its size"},
      {"JPEG whose data stops early", testimg::JpegEndingEarly(jpg), "premature end"},
      {"PNG of 16000 x 16000", testimg::PngClaiming(png, 16000, 16000), "PNG: the file is too short for its size"},
      // A suggested-palette chunk after the header whose length claims 1.5 GB: a few bytes follow.
      {"PNG with a palette chunk claiming 1.5 GB", png.substr(0, 33) + std::string("\x5A\0\0\0sPLTabc", 11) + png.substr(33),
       "PNG: "},
      {"run-length TGA of 16000 x 16000", testimg::Tga(10, 16000, 16000, 24, 0x20, "\xFF\x01\x02\x03"),
       "TGA: the file is too short for its size"},
      {"TGA of 16000 x 16000 in four bytes of pixels", testimg::Tga(2, 16000, 16000, 24, 0x20, "\x01\x02\x03\x04"),
       "TGA: pixel data past the end of the file"},
  };
  for (const Case& c : cases) {
    // At three bytes a pixel, 16000 x 16000 needs 768 MB, twelve times the 64 MB allowed here, so
    // allocating the claimed picture before checking the file's length cannot succeed.
    int result = WithAddressSpaceLimit(64 << 20, [&] {
      ktd3dx9::Picture p;
      std::string why;
      bool decoded = ktd3dx9::DecodeImage(c.file.data(), c.file.size(), &p, &why);
      // Only an int comes back from the lambda, so the message that did not match is printed here.
      if (why.find(c.reason) == std::string::npos) fprintf(stderr, "%s: %s\n", c.why, why.c_str());
      // Two independent bits: 0 needs both a refusal and the expected text, and a decode that
      // succeeds with no message gives 3.
      return (decoded ? 1 : 0) | (why.find(c.reason) == std::string::npos ? 2 : 0);
    });
    EXPECT_EQ(result, 0) << c.why << " (-1: died within 64 MB; 1: decoded; 2: another reason)";
  }
  ktd3dx9::Picture whole;
  std::string why;
  // The JPEG that the first two cases were made from decodes when left alone, so their refusals
  // come from the changes and not from the base file.
  EXPECT_TRUE(ktd3dx9::DecodeImage(jpg.data(), jpg.size(), &whole, &why)) << why;
}
