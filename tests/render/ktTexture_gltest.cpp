// Packed images drawn on the real device: an image sampled at its own edge must read its own
// texels, never the next image in the atlas or the space between them.
#include <string>

#include "render/ktTexture.h"
#include "tests/render/DeviceFixture.h"

namespace {

// A w x h image of one colour (0xRRGGBB) with bytes bytes a pixel (opaque where there is alpha).
struct Solid : ktImage {
  Solid(int w, int h, int bytes, uint32_t rgb) {
    Create(w, h, bytes);
    for (int i = 0; i < w * h; ++i) {
      uint8_t* p = pixels + size_t(i) * size_t(bytes);
      p[0] = uint8_t(rgb), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb >> 16);
      if (bytes == 4) p[3] = 0xFF;
    }
  }
};

class AtlasEdges : public DeviceTest {
 protected:
  // The player's window size: under Begin2D's (W - 1, H - 1) projection, an edge at x = 5 lies
  // within a hair of pixel 5's sample point.
  void SetUp() override { Open(640, 480); }
};

TEST_F(AtlasEdges, NoPixelTakesTheNeighboursColour) {
  const uint32_t kBackground = 0xFFFFFF, kColours[2] = {0xFF0000, 0x0000FF};
  const int kSize = 8;
  // Left and top window edges, the player's Back corner (5, 22), the right and bottom edges,
  // the middle, and places off the pixel grid.
  const float kOrigins[][2] = {{0, 0},     {5, 22},   {20, 3},     {632, 472}, {600, 40},
                               {320, 240}, {5, 100},  {100.5f, 7}, {60.25f, 300.75f}, {400, 5}};
  const struct {
    const char* name;
    uint32_t value;
  } kFilters[] = {{"point", D3DTEXF_POINT}, {"linear", D3DTEXF_LINEAR}};

  for (int bytes : {3, 4}) {
    ktTexture cache;
    float uv[2][4];
    Solid left(kSize, kSize, bytes, kColours[0]), right(kSize, kSize, bytes, kColours[1]);
    const int handle = cache.AddImage("left", &left, uv[0], kTex2D);
    ASSERT_NE(handle, 0);
    ASSERT_EQ(cache.AddImage("right", &right, uv[1], kTex2D), handle) << "one atlas holds both";
    // Neighbours: the second image beside or below the first, within two texels of it.
    const bool beside = uv[0][1] == uv[1][1];
    const float apart = (beside ? uv[1][0] - uv[0][2] : uv[1][1] - uv[0][3]) * float(cache.atlasSize);
    ASSERT_GE(apart, 0.0f);
    ASSERT_LE(apart, 2.0f);

    for (const auto& filter : kFilters)
      for (int which = 0; which < 2; ++which) {
        const std::string what = std::to_string(bytes) + "-byte atlas, " + filter.name + ", image " +
                                 std::to_string(which);
        int target = MakeTarget(640, 480);
        ASSERT_NE(target, 0);
        dev->SetRenderTarget(target, 0, 0);
        ClearTo(0xFF000000 | kBackground);
        Start2D(639, 479);  // Begin2D's projection
        dev->SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        dev->SetTexFilter(filter.value, 0);
        dev->SetTexture(handle, 0);
        dev->SetQuadUVRect(uv[which], 0);
        for (const auto& o : kOrigins) {
          const float r[4] = {o[0], o[1], o[0] + kSize, o[1] + kSize};
          dev->DrawRect(r);
        }
        dev->SetTexFilter(D3DTEXF_POINT, 0);
        dev->SetRenderTarget(0, 0, 0);
        Picture p = Target(target);
        dev->ReleaseTexture(target);
        ASSERT_EQ(p.width, 640) << what;

        const uint32_t want = kColours[which];
        int wrong = 0;
        std::string first;
        for (int y = 0; y < p.height; ++y)
          for (int x = 0; x < p.width; ++x) {
            const uint32_t got = p.At(x, y) & 0xFFFFFF;
            if (got == want || got == kBackground) continue;
            if (!wrong++) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + Hex(got);
          }
        EXPECT_EQ(wrong, 0) << what << ": pixels neither the image's colour nor the background, first "
                            << first;
        for (const auto& o : kOrigins)
          EXPECT_EQ(p.At(int(o[0]) + kSize / 2, int(o[1]) + kSize / 2) & 0xFFFFFF, want)
              << what << ": the image at (" << o[0] << ", " << o[1] << ") shows";
      }
  }
}

}  // namespace
