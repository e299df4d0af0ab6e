// Consecutive draws that differ only in stage 0's texture go to GL as one draw: the pictures must
// be the very pixels the draws give one at a time. The scene leans on what a batch could get
// wrong: the order of overlapping blended quads, more textures than a batch holds, UVs past the
// edge (wrap), a filter change, untextured runs, fans, strips and indexed lists, a texture written
// between two draws that read it, and a texture released while a held draw still reads it.
#include "tests/platform/d3d9/fixture.h"

using d3dtest::Gl;
using d3dtest::Hex;
using d3dtest::V842;

namespace {

class Batch : public Gl {
 protected:
  // Draws the scene and returns the back buffer's pixels; *draws gets the GL draws it took.
  // `skipping`: the frame is recorded (and executed when read), as it is unless KT_D3D9_SKIP=0.
  std::vector<uint32_t> Scene(bool batching, bool skipping, int* draws) {
    ktd3d9::SetFrameSkipping(dev, skipping);
    ktd3d9::SetBatching(dev, batching);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1, 0);
    Setup2D(64, 32);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    // Ten 3x2 textures, each its own pattern with partial alpha.
    std::vector<IDirect3DTexture9*> tex;
    for (uint32_t k = 0; k < 10; ++k) {
      uint32_t px[6];
      for (uint32_t i = 0; i < 6; ++i) px[i] = ((0x40 + 0x18 * i) << 24) | (k * 0x19 << 16) | (i * 0x2A << 8) | (0xF0 - k * 0x11);
      tex.push_back(MakeTexture(3, 2, D3DFMT_A8R8G8B8, px, 4));
    }
    const int before = ktd3d9::GLDraws(dev);
    // Overlapping quads cycling through every texture, UVs running past 1.
    for (int i = 0; i < 24; ++i) {
      dev->SetTexture(0, tex[(i * 7) % 10]);
      const float x = float((i * 5) % 56), y = float((i * 3) % 24);
      Rect(x, y, x + 9.5f, y + 7.25f, 0xFFFFFFFF - (DWORD)i * 0x0A000F03, -0.3f, 0.1f, 1.7f, 1.4f);
    }
    // A filter change ends a batch; the next ones read linearly.
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    for (int i = 0; i < 6; ++i) {
      dev->SetTexture(0, tex[i]);
      Rect(3.0f + 9 * i, 20, 12.3f + 9 * i, 31, 0xC0FFFFFF, 0, 0, 2.5f, 1.5f);
    }
    // Untextured quads in a row, then a strip and an indexed list with textures.
    dev->SetTexture(0, nullptr);
    for (int i = 0; i < 4; ++i) Rect(2.0f + 15 * i, 12, 10.0f + 15 * i, 18, 0x80FF0000 + (DWORD)i * 0x3F00);
    V842 v[7] = {};  // a strip of four triangles from the first vertex and from the second
    for (int i = 0; i < 7; ++i) {
      v[i].x = 4.0f + 10 * (i / 2);
      v[i].y = i % 2 ? 26.0f : 2.0f;
      v[i].color = 0xE0FFFFFF;
      v[i].uv[0][0] = 0.37f * i;
      v[i].uv[0][1] = float(i % 2);
    }
    dev->SetTexture(0, tex[8]);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 4, v, sizeof(V842)), D3D_OK);
    dev->SetTexture(0, tex[9]);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 4, v + 1, sizeof(V842)), D3D_OK);
    const uint16_t list[6] = {2, 3, 4, 4, 3, 5};
    dev->SetTexture(0, tex[3]);
    EXPECT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 2, 4, 2, list, D3DFMT_INDEX16, v, sizeof(V842)), D3D_OK);
    dev->SetTexture(0, tex[4]);
    EXPECT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 2, 4, 2, list, D3DFMT_INDEX16, v + 1, sizeof(V842)),
              D3D_OK);
    // A texture drawn, written, drawn again: the first draw shows what it held then.
    dev->SetTexture(0, tex[0]);
    Rect(40, 2, 50, 9, 0xFFFFFFFF);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(tex[0]->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = 0xFF00FF00 + (DWORD)x;
    EXPECT_EQ(tex[0]->UnlockRect(0), D3D_OK);
    dev->SetTexture(0, tex[1]);
    Rect(50, 2, 60, 9, 0xFFFFFFFF);
    dev->SetTexture(0, tex[0]);
    Rect(45, 6, 55, 13, 0xFFFFFFFF);
    // Released while a held draw reads it: the draw keeps it alive.
    dev->SetTexture(0, tex[5]);
    Rect(20, 8, 30, 16, 0xFFFFFFFF);
    dev->SetTexture(0, tex[6]);
    const ULONG left = tex[5]->Release();
    if (batching && !skipping) {
      EXPECT_GT(left, 0u) << "the batch holds the texture";
    }  // recorded, the draws ran before the texture went
    tex[5] = nullptr;
    Rect(24, 10, 34, 18, 0xFFFFFFFF);
    dev->SetTexture(0, nullptr);
    *draws = ktd3d9::GLDraws(dev) - before;
    std::vector<uint32_t> px = Target();
    for (IDirect3DTexture9* t : tex)
      if (t) t->Release();
    return px;
  }
};

TEST_F(Batch, BatchedDrawsGiveTheSamePixelsAsDrawsOneAtATime) {
  for (bool skipping : {false, true}) {
    SCOPED_TRACE(skipping ? "frames recorded" : "frames drawn as they come");
    int single = 0, batched = 0;
    const std::vector<uint32_t> one = Scene(false, skipping, &single);
    const std::vector<uint32_t> many = Scene(true, skipping, &batched);
    ASSERT_EQ(one.size(), many.size());
    ASSERT_EQ(one.size(), 64u * 32u);
    int differing = 0;
    for (size_t i = 0; i < one.size(); ++i)
      if (one[i] != many[i] && ++differing <= 8)
        ADD_FAILURE() << "pixel (" << i % 64 << ", " << i / 64 << "): alone " << Hex(one[i]) << ", batched "
                      << Hex(many[i]);
    EXPECT_EQ(differing, 0);
    EXPECT_LT(batched, single / 2) << "the draws were batched (" << batched << " GL draws for " << single << ")";
    // The scene shows what it drew: more than the clear colour.
    int cleared = 0;
    for (uint32_t p : one) cleared += p == 0xFF204060;
    EXPECT_LT(cleared, 64 * 32 / 2);
  }
}

// A batch is drawn before anything reads or replaces what it draws into.
TEST_F(Batch, HeldDrawsReachTheTargetBeforeItIsReadOrChanged) {
  ktd3d9::SetBatching(dev, true);
  const uint32_t red = 0xFFFF0000;
  IDirect3DTexture9* t = MakeTexture(1, 1, D3DFMT_A8R8G8B8, &red, 4);
  IDirect3DTexture9* u = MakeTexture(1, 1, D3DFMT_A8R8G8B8, &red, 4);
  ASSERT_TRUE(t && u);
  IDirect3DSurface9* other = nullptr;
  IDirect3DTexture9* target = MakeTarget(64, 32, D3DFMT_X8R8G8B8, &other);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(dev->GetRenderTarget(0, &back), D3D_OK);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  Setup2D(64, 32);
  dev->SetTexture(0, t);
  Rect(0, 0, 8, 8, 0xFFFFFFFF);
  dev->SetTexture(0, u);
  Rect(8, 0, 16, 8, 0xFFFFFFFF);
  EXPECT_EQ(Hex(At(12, 4)), Hex(red)) << "a read-back sees held draws";
  dev->SetTexture(0, t);
  Rect(0, 8, 8, 16, 0xFFFFFFFF);
  // Switching targets: the held draw lands in the back buffer, not the new target.
  dev->SetRenderTarget(0, other);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
  dev->SetTexture(0, u);
  Rect(0, 16, 8, 24, 0xFFFFFFFF);
  dev->SetRenderTarget(0, back);
  EXPECT_EQ(Hex(At(4, 12)), Hex(red)) << "the draw before the switch";
  EXPECT_EQ(Hex(At(4, 20)), Hex(0xFF000000)) << "the draw into the other target stayed there";
  dev->SetTexture(0, nullptr);
  back->Release();
  other->Release();
  target->Release();
  t->Release();
  u->Release();
}

}  // namespace
