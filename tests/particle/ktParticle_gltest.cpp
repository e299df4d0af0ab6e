// Particle systems drawn through their buffers by the real device, read back.
#include <cstring>

#include "particle/ktParticle.h"
#include "tests/render/DeviceFixture.h"

namespace {

class ParticleDraw : public DeviceTest {
 protected:
  // Two particles of half-size 4 at (16, 16) (opaque red) and (40, 40) (half-transparent green),
  // drawn with Draw under `source`/`destination` into a 64 x 64 target cleared to dark blue.
  Picture DrawTwo(ktParticle* s, uint32_t source, uint32_t destination) {
    int t = MakeTarget(64, 64);
    EXPECT_NE(t, 0);
    dev->SetRenderTarget(t, 0, 0);
    ClearTo(0xFF000040);
    Start2D(64, 64);
    s->blendSource = source;
    s->blendDestination = destination;
    s->Draw();
    dev->SetRenderTarget(0, 0, 0);
    Picture p = Target(t);
    dev->ReleaseTexture(t);
    return p;
  }
  void Fill(ktParticle* s) {
    s->SetProperty(6, "2");  // count: reset and buffers
    s->SetProperty(17, "4");
    s->SetProperty(11, "10");
    ASSERT_NE(s->current, nullptr);
    const float at[2][2] = {{16, 16}, {40, 40}};
    const uint32_t colour[2] = {0xFFFF0000, 0x8000FF00};
    for (int i = 0; i < 2; ++i) {
      defParticle& q = s->particles[i];
      q.position[0] = at[i][0], q.position[1] = at[i][1], q.position[2] = 0;
      memcpy(q.previous, q.position, 12);
      q.size = 4;
      q.colour = colour[i];
    }
    KTMATRIX identity;  // right along x, up along y
    const float eye[3] = {32, 32, -100};
    s->FillBuffers(eye, &identity);
  }
};

TEST_F(ParticleDraw, BlendedQuadsOfTheirSizeInTheirColours) {
  ktd3d9::CheckGLErrors(dev->device, true);
  ktParticle s;
  Fill(&s);
  Picture add = DrawTwo(&s, 2, 2);  // One, One
  ASSERT_EQ(add.width, 64);
  EXPECT_EQ(Hex(add.At(16, 16)), Hex(0xFFFF0040)) << add.Map();
  EXPECT_EQ(add.G(40, 40), 0xFF);
  EXPECT_EQ(add.B(40, 40), 0x40);
  // The extent: 8 pixels across, centred on the particle.
  EXPECT_EQ(add.R(13, 13), 0xFF);
  EXPECT_EQ(add.R(18, 18), 0xFF);
  EXPECT_EQ(add.R(10, 16), 0);
  EXPECT_EQ(add.R(22, 16), 0);
  EXPECT_EQ(add.R(16, 22), 0);
  EXPECT_EQ(Hex(add.At(2, 2)), Hex(0xFF000040));

  Picture over = DrawTwo(&s, 5, 6);  // SrcAlpha, InvSrcAlpha
  EXPECT_EQ(Hex(over.At(16, 16) | 0xFF000000), Hex(0xFFFF0000));
  EXPECT_NEAR(over.G(40, 40), 0x80, 2);
  EXPECT_NEAR(over.B(40, 40), 0x20, 2);

  // Factors outside the device's range keep the blend last applied.
  Picture kept = DrawTwo(&s, 0, 99);
  EXPECT_EQ(Hex(kept.At(40, 40)), Hex(over.At(40, 40)));
  EXPECT_EQ(Hex(kept.At(16, 16)), Hex(over.At(16, 16)));
  EXPECT_EQ(ktd3d9::TakeGLErrors(dev->device), 0);
}

}  // namespace
