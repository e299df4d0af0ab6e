// The movie's texture on the real device (Direct3D 9 over GL): after two uploads it reads back
// as Frame, B, G, R, top row first.
#include "tests/render/DeviceFixture.h"

#include "media/ktAVI.h"
#include "tests/media/MovieFixtures.h"

namespace {

class MovieTexture : public DeviceTest {};

TEST_F(MovieTexture, ReadsBackAsTheFrameAfterTwoUploads) {
  ktAVI avi;
  ASSERT_TRUE(avi.Open(testmedia::Fixture("xvid_s16s").c_str(), true));
  ASSERT_GT(avi.Texture, 0);
  // With the start at counter 0, the 0 passed to ThreadStep below is movie time zero, when the
  // frame after the first is already due. The first upload takes the picture Open left, so the
  // second has to overwrite a texture already filled.
  avi.Timer.startCounter = 0;
  ASSERT_TRUE(avi.UpdateDevice());
  ASSERT_EQ(avi.ThreadStep(0), ktMovie::kStepDecoded);
  ASSERT_TRUE(avi.UpdateDevice());
  DXTexture* t = dev->textures.Get(avi.Texture);
  ASSERT_TRUE(t && t->texture);
  IDirect3DSurface9* surface = nullptr;
  ASSERT_TRUE(SUCCEEDED(static_cast<IDirect3DTexture9*>(t->texture)->GetSurfaceLevel(0, &surface)));
  Picture p = ReadPicture(surface);
  surface->Release();
  ASSERT_EQ(p.width, 160);
  ASSERT_EQ(p.height, 120);
  int wrong = 0;
  std::string first;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) {
      // Frame's rows are packed, 640 bytes each with no padding: pixel (3, 2) starts at (2 * 160 +
      // 3) * 4 = 1292.
      const uint8_t* f = avi.Frame.pixels + (y * 160 + x) * 4;
      if (p.B(x, y) != f[0] || p.G(x, y) != f[1] || p.R(x, y) != f[2]) {
        if (!wrong++)
          first = "(" + std::to_string(x) + "," + std::to_string(y) + "): texel " + Hex(p.At(x, y)) + ", frame B G R " +
                  std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]);
      }
    }
  EXPECT_EQ(wrong, 0) << "first: " << first;
  // Kept because Close sets Texture back to 0, which would leave no handle to look up.
  int handle = avi.Texture;
  avi.Close();
  EXPECT_EQ(dev->textures.Get(handle), nullptr) << "Close gave the texture back";
}

}  // namespace
