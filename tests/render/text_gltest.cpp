// Text and atlases through the real Direct3D 9 device on GL, read back from the card.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/ktFontFile.h"
#include "render/ktTexture.h"
#include "tests/render/DeviceFixture.h"

namespace {

// The pack's font as the build makes it.
std::string MadeFont() {
  // The process number in the name keeps test runs side by side from overwriting each other's
  // file.
  std::string path = std::string(KT_TEST_TMP) + "/text_gl." + std::to_string(getpid()) + ".fon";
  std::string cmd = std::string(KT_BIN_DIR) + "/ktfont " + path + " >/dev/null";
  if (system(cmd.c_str()) != 0) return "";
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "";
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
  fclose(f);
  unlink(path.c_str());
  return out;
}

// Each drawing test opens a scene, clears it, calls Begin2D, draws, ends the scene and then reads
// the back buffer. Differences gives one entry per wrong pixel, so an empty string means a full
// match. A picture without pixels would match too, hence the tests check the width first.
class TextGL : public DeviceTest {
 protected:
  // One unit one pixel, blending by source alpha, glyph texels sampled as they are.
  void Begin2D() {
    Start2D(kW, kH);
    dev->SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    dev->SetTexFilter(D3DTEXF_POINT, 0);
  }
  // Pixels that differ from the expected ink (white where ink(x, y), black elsewhere).
  template <typename Ink>
  std::string Differences(const Picture& p, Ink ink) {
    std::string wrong;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        // Alpha is dropped, and ink must be pure white, so a grey blended pixel is reported.
        uint32_t c = p.At(x, y) & 0xFFFFFF;
        if (ink(x, y) ? c != 0xFFFFFF : c != 0) wrong += " (" + std::to_string(x) + "," + std::to_string(y) + ")=" + Hex(c);
      }
    return wrong;
  }
};

TEST_F(TextGL, FileFontDrawsItsGlyphPixels) {
  std::string fon = MadeFont();
  // The size is checked first because substr below throws when its start lies past the end.
  ASSERT_EQ(fon.size(), 879564u) << "ktfont ran";
  ktFontFile* font = new ktFontFile;
  ASSERT_TRUE(font->Create(fon.data(), static_cast<int>(fon.size())));
  ASSERT_EQ(dev->AddFont(font), 0);
  // A 4-byte header comes first, then 148-byte records of 4 leading bytes and 144 pixel bytes:
  // record 64 starts at 9476 and its pixels at 9480.
  std::string a = fon.substr(4 + 0x40 * 148 + 4, 144);  // record 0x40 is code 0x41, 'A'
  ASSERT_EQ(fon[4 + 0x40 * 148], 'A');

  ASSERT_TRUE(dev->BeginScene());
  ClearTo(0xFF000000);
  Begin2D();
  dev->DrawText(0, 10, 20, "A");
  dev->EndScene();
  Picture p = BackBuffer();
  ASSERT_EQ(p.width, kW);
  // Without this count a glyph record of zeros and a black frame would agree.
  int lit = 0;
  for (uint32_t c : p.pixels) lit += (c & 0xFFFFFF) != 0;
  EXPECT_GT(lit, 10);
  // Glyph rows are 12 bytes long although the box is 6 wide: pixel (12, 23) looks up byte 3 x 12 +
  // 2 = 38.
  EXPECT_EQ(Differences(p,
                        [&](int x, int y) {
                          return x >= 10 && x < 16 && y >= 20 && y < 32 && a[(y - 20) * 12 + (x - 10)] != 0;
                        }),
            "")
      << "'A' at (10, 20) inside its 6 x 12 box:" << p.Map();
}

TEST_F(TextGL, DeviceFontDrawsBig5) {
  ktFontBase* font = dev->CreateFont(12, "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9", 0);
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(dev->AddFont(font), 0);
  ASSERT_TRUE(dev->BeginScene());
  ClearTo(0xFF000000);
  Begin2D();
  dev->DrawText(0, 20, 10, "\xA4\xA4");  // 中
  dev->EndScene();
  Picture p = BackBuffer();
  ASSERT_EQ(p.width, kW);
  // The test has no glyph data for a device font, so it asks for ink in the cell, none outside it
  // and a stroke down the middle.
  int inside = 0, outside = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if ((p.At(x, y) & 0xFFFFFF) != 0) (x >= 20 && x < 32 && y >= 10 && y < 22 ? inside : outside)++;
  EXPECT_GT(inside, 12) << p.Map();
  EXPECT_EQ(outside, 0) << "ink outside the 12 x 12 cell at (20, 10):" << p.Map();
  int stroke = 0;  // the vertical stroke of 中 down the middle of the cell
  // The cell spans x = 20 to 31, so its middle falls between columns 25 and 26; a row counts when
  // either has blue in it.
  for (int y = 10; y < 22; ++y) stroke += (p.At(25, y) | p.At(26, y)) & 0xFF ? 1 : 0;
  EXPECT_GE(stroke, 9) << p.Map();
}

TEST_F(TextGL, AtlasesHoldTheirTexelsExactly) {
  ktTexture cache;
  ktImage rgb, rgba;
  ASSERT_TRUE(rgb.Create(3, 2, 3));
  ASSERT_TRUE(rgba.Create(2, 2, 4));
  for (int i = 0; i < rgb.size; ++i) rgb.pixels[i] = static_cast<uint8_t>(i * 13 + 1);
  // The last byte wraps to 2, but all 16 stay different, so a swapped channel or texel shows.
  for (int i = 0; i < rgba.size; ++i) rgba.pixels[i] = static_cast<uint8_t>(i * 17 + 3);
  float uv[4], uv3[4], uv4[4];
  int h3 = cache.AddImage("rgb", &rgb, uv3, kTex2D);
  int h4 = cache.AddImage("rgba", &rgba, uv4, kTex2D);
  // Multiples of 1/1024 are exact in a float, so the cast gives back whole texel positions.
  const int x3 = static_cast<int>(uv3[0] * 1024), y3 = static_cast<int>(uv3[1] * 1024);
  const int x4 = static_cast<int>(uv4[0] * 1024), y4 = static_cast<int>(uv4[1] * 1024);
  ASSERT_GT(h3, 0);
  ASSERT_GT(h4, 0);
  ASSERT_NE(h3, h4);
  ktImage later;  // a second image into the RGB atlas goes up by UpdateTexture
  ASSERT_TRUE(later.Create(1, 1, 3));
  later.pixels[0] = 0x11, later.pixels[1] = 0x22, later.pixels[2] = 0x33;
  ASSERT_EQ(cache.AddImage("later", &later, uv, kTex2D), h3);
  int lx = static_cast<int>(uv[0] * 1024), ly = static_cast<int>(uv[1] * 1024);

  auto level0 = [&](int handle) {
    DXTexture* t = dev->textures.Get(handle);
    IDirect3DSurface9* s = nullptr;
    Picture p;
    if (t && t->texture && SUCCEEDED(static_cast<IDirect3DTexture9*>(t->texture)->GetSurfaceLevel(0, &s))) {
      p = ReadPicture(s);
      // GetSurfaceLevel adds a reference, which has to be given back.
      s->Release();
    }
    return p;
  };
  Picture t3 = level0(h3), t4 = level0(h4);
  ASSERT_EQ(t3.width, 1024);
  ASSERT_EQ(t4.width, 1024);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint8_t* px = rgb.pixels + (y * 3 + x) * 3;
      // The first source byte ends up lowest: texel (2, 1) has bytes 196, 209, 222 and reads back
      // as FFDED1C4.
      uint32_t want = 0xFF000000u | uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
      EXPECT_EQ(Hex(t3.At(x3 + x, y3 + y)), Hex(want)) << "RGB atlas texel (" << x << ", " << y << ")";
    }
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      const uint8_t* px = rgba.pixels + (y * 2 + x) * 4;
      uint32_t want = uint32_t(px[3]) << 24 | uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
      EXPECT_EQ(Hex(t4.At(x4 + x, y4 + y)), Hex(want)) << "RGBA atlas texel (" << x << ", " << y << ")";
    }
  EXPECT_EQ(Hex(t3.At(lx, ly)), "FF332211") << "the later image at (" << lx << ", " << ly << ")";
  // Edge texels are repeated around the image so that a filtered sample at its rim does not pick
  // up a neighbouring image.
  EXPECT_EQ(Hex(t3.At(x3 + 3, y3 + 1)), Hex(t3.At(x3 + 2, y3 + 1))) << "the gutter repeats the last column";
  EXPECT_EQ(Hex(t3.At(x3 - 1, y3 - 1)), Hex(t3.At(x3, y3))) << "and the corner texel";
  cache.Clear();
}

}  // namespace
