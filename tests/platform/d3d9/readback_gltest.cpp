// Reading targets back into memory surfaces, the CPU copy behind managed-texture locks, and the
// GPU queries the benchmark times with.
#include <SDL.h>

#include <functional>

#include "tests/platform/d3d9/fixture.h"

using d3dtest::Gl;
using d3dtest::Hex;

namespace {
// Polls a query with FLUSH until it answers; false when it never does (bounded, not timed).
bool Wait(IDirect3DQuery9* q, void* data, DWORD size) {
  // Up to 20000 polls with at least 1 ms between them give the GPU some 20 seconds or more before
  // the wait gives up.
  for (int i = 0; i < 20000; ++i) {
    HRESULT hr = q->GetData(data, size, D3DGETDATA_FLUSH);
    if (hr == S_OK) return true;
    // S_FALSE means not ready yet. Any other result, such as a lost device, will not turn into an
    // answer by waiting, so it ends the loop at once.
    if (hr != S_FALSE) return false;
    SDL_Delay(1);
  }
  return false;
}
}  // namespace

// The pattern has a different mark in the top and bottom rows, so a picture returned upside down
// or with shifted rows fails the pixel comparison.
TEST_F(Gl, GetRenderTargetDataReadsRowsTopFirstIntoMemory) {
  struct Case {
    const char* why;
    D3DFORMAT format;
    uint32_t alphaOfClear;  // what the cleared pixels read back as, alpha included
  } cases[] = {
      {"A8R8G8B8 keeps alpha", D3DFMT_A8R8G8B8, 0x40000080},
      {"X8R8G8B8 reads alpha 1", D3DFMT_X8R8G8B8, 0xFF000080},
  };
  // The expected pitch is 5 * 4 = 20 bytes, with no padding at the end of a row.
  const UINT w = 5, h = 3;  // not square, odd width
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    IDirect3DSurface9* rt = nullptr;
    IDirect3DTexture9* t = MakeTarget(w, h, c.format, &rt);
    ASSERT_NE(rt, nullptr);
    IDirect3DSurface9* mem = nullptr;
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(w, h, c.format, D3DPOOL_SYSTEMMEM, &mem, nullptr), D3D_OK);
    D3DSURFACE_DESC desc;
    mem->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(desc.Width, w);
    EXPECT_EQ(desc.Format, c.format);

    // Row 0 red, a green pixel at (4,2), the rest cleared; a 2x1 viewport left set afterwards.
    dev->SetRenderTarget(0, rt);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40000080, 1, 0);
    Setup2D((float)w, (float)h);
    Rect(0, 0, (float)w, 1, 0xFFFF0000);
    Rect(4, 2, 5, 3, 0xFF00FF00);
    // Covers only pixels (1,1) and (2,1). The read must still return the whole target and leave
    // this viewport in place.
    D3DVIEWPORT9 vp = {1, 1, 2, 1, 0.0f, 1.0f};
    ASSERT_EQ(dev->SetViewport(&vp), D3D_OK);

    ASSERT_EQ(dev->GetRenderTargetData(rt, mem), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(mem->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(lr.Pitch, (INT)(w * 4));
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) {
        uint32_t got;
        // Rows are stepped by the returned pitch, and memcpy avoids reading the bytes through a
        // pointer of another type.
        std::memcpy(&got, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        uint32_t want = y == 0 ? 0xFFFF0000 : (x == 4 && y == 2) ? 0xFF00FF00 : c.alphaOfClear;
        EXPECT_EQ(Hex(got), Hex(want)) << "pixel (" << x << "," << y << ") as B,G,R,A bytes";
      }
    EXPECT_EQ(mem->UnlockRect(), D3D_OK);
    // A locked rectangle starts at its own corner.
    RECT r = {4, 2, 5, 3};
    // The rectangle's corner is 2 * 20 + 4 * 4 = 56 bytes into the surface, where the green pixel
    // lies. Starting at pixel (0,0) instead would give red.
    ASSERT_EQ(mem->LockRect(&lr, &r, 0), D3D_OK);
    uint32_t corner;
    std::memcpy(&corner, lr.pBits, 4);
    EXPECT_EQ(Hex(corner), Hex(0xFF00FF00));
    mem->UnlockRect();

    // The device is as it was: same target, same viewport, and the next draw lands in it.
    IDirect3DSurface9* cur = nullptr;
    // GetRenderTarget hands out a reference of its own, which is released after the comparison.
    dev->GetRenderTarget(0, &cur);
    EXPECT_EQ(cur, rt);
    if (cur) cur->Release();
    D3DVIEWPORT9 now;
    dev->GetViewport(&now);
    EXPECT_EQ(now.X, 1u);
    EXPECT_EQ(now.Width, 2u);
    // Although the rectangle spans the target, only the viewport may change: pixel (1,1) turns
    // white while (3,1), one past its right edge, keeps the clear colour.
    Rect(0, 0, (float)w, (float)h, 0xFFFFFFFF);
    std::vector<uint32_t> px = ktd3d9::ReadSurface(rt);
    EXPECT_EQ(Hex(px[1 * w + 1]), Hex(0xFFFFFFFF)) << "inside the viewport";
    EXPECT_EQ(Hex(px[1 * w + 3]), Hex(c.alphaOfClear)) << "outside the viewport";
    mem->Release();
    rt->Release();
    t->Release();
  }
}

// Source and destination must agree in size and format, the source must be a render target, and
// the destination a memory surface. Each refused call breaks one of these rules.
TEST_F(Gl, GetRenderTargetDataRefusals) {
  IDirect3DSurface9 *rt = nullptr, *small = nullptr, *other = nullptr, *mem = nullptr;
  IDirect3DTexture9* t = MakeTarget(4, 4, D3DFMT_X8R8G8B8, &rt);
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &mem, nullptr), D3D_OK);
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(2, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr), D3D_OK);
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(4, 4, D3DFMT_A4R4G4B4, D3DPOOL_SYSTEMMEM, &other, nullptr), D3D_OK);
  EXPECT_EQ(dev->GetRenderTargetData(rt, small), D3DERR_INVALIDCALL) << "another size";
  EXPECT_EQ(dev->GetRenderTargetData(rt, other), D3DERR_INVALIDCALL) << "another format";
  EXPECT_EQ(dev->GetRenderTargetData(mem, rt), D3DERR_INVALIDCALL) << "memory is no source";
  EXPECT_EQ(dev->SetRenderTarget(0, mem), D3DERR_INVALIDCALL) << "memory is no target";
  IDirect3DSurface9* none = nullptr;
  // A zero width and a depth format are both refused, and the output pointer must stay null.
  EXPECT_EQ(dev->CreateOffscreenPlainSurface(0, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &none, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->CreateOffscreenPlainSurface(4, 4, D3DFMT_D24S8, D3DPOOL_SYSTEMMEM, &none, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(none, nullptr);
  // The one counted object is the render target made above; the three memory surfaces alive here
  // add nothing.
  EXPECT_EQ(ktd3d9::LiveDefaultPoolObjects(dev), 1) << "memory surfaces are not DEFAULT-pool objects";
  // The back buffer reads back too.
  IDirect3DSurface9* bb = nullptr;
  dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  D3DSURFACE_DESC d;
  // The memory surface copies the back buffer's size and format, since a mismatch in either is
  // refused.
  bb->GetDesc(&d);
  IDirect3DSurface9* bbMem = nullptr;
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &bbMem, nullptr), D3D_OK);
  // No SetRenderTarget call has succeeded in this test, so the clear lands in the back buffer. The
  // refused memory surface must not have replaced it.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1, 0);
  EXPECT_EQ(dev->GetRenderTargetData(bb, bbMem), D3D_OK);
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(bbMem).back()), Hex(0xFF123456));
  for (IDirect3DSurface9* s : {rt, small, other, mem, bb, bbMem}) s->Release();
  t->Release();
}

TEST_F(Gl, QueryKindsAndSizes) {
  struct Case {
    D3DQUERYTYPE type;
    HRESULT support;
    DWORD size;
  } cases[] = {
      {D3DQUERYTYPE_EVENT, D3D_OK, 4},
      {D3DQUERYTYPE_TIMESTAMP, D3D_OK, 8},
      {D3DQUERYTYPE_TIMESTAMPDISJOINT, D3D_OK, 4},
      {D3DQUERYTYPE_TIMESTAMPFREQ, D3D_OK, 8},
      {D3DQUERYTYPE_OCCLUSION, D3DERR_NOTAVAILABLE, 0},
      {D3DQUERYTYPE_VCACHE, D3DERR_NOTAVAILABLE, 0},
  };
  for (const Case& c : cases) {
    // A null output pointer only asks whether the kind is supported and creates nothing.
    EXPECT_EQ(dev->CreateQuery(c.type, nullptr), c.support) << "support of kind " << c.type;
    if (c.support != D3D_OK) continue;
    IDirect3DQuery9* q = nullptr;
    ASSERT_EQ(dev->CreateQuery(c.type, &q), D3D_OK);
    EXPECT_EQ(q->GetType(), c.type);
    EXPECT_EQ(q->GetDataSize(), c.size);
    uint64_t v = 0;
    // Two bytes are fewer than the 4 or 8 that any supported kind returns, so the size check must
    // refuse them even though the query was never issued.
    EXPECT_EQ(q->GetData(&v, 2, 0), D3DERR_INVALIDCALL) << "a size too small for kind " << c.type;
    q->Release();
  }
  IDirect3DQuery9* freq = nullptr;
  dev->CreateQuery(D3DQUERYTYPE_TIMESTAMPFREQ, &freq);
  freq->Issue(D3DISSUE_END);
  uint64_t f = 0;
  ASSERT_TRUE(Wait(freq, &f, sizeof f));
  // One thousand million ticks a second means that timestamps count nanoseconds.
  EXPECT_EQ(f, 1000000000ull);
  freq->Release();
  IDirect3DQuery9* disjoint = nullptr;
  dev->CreateQuery(D3DQUERYTYPE_TIMESTAMPDISJOINT, &disjoint);
  EXPECT_EQ(disjoint->Issue(D3DISSUE_BEGIN), D3D_OK);
  EXPECT_EQ(disjoint->Issue(D3DISSUE_END), D3D_OK);
  // Starts as TRUE so that the FALSE expected below has to come from the query.
  BOOL dj = TRUE;
  ASSERT_TRUE(Wait(disjoint, &dj, sizeof dj));
  EXPECT_EQ(dj, FALSE);
  disjoint->Release();
}

// Timestamps bracket two batches of draws and an event follows them all. Waiting for the event
// first means that the picture and the three times can then be checked against the order of issue.
TEST_F(Gl, EventCompletesAfterDrawsAndTimestampsRunInOrder) {
  IDirect3DQuery9 *event = nullptr, *t0 = nullptr, *t1 = nullptr, *t2 = nullptr;
  ASSERT_EQ(dev->CreateQuery(D3DQUERYTYPE_EVENT, &event), D3D_OK);
  ASSERT_EQ(dev->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &t0), D3D_OK);
  ASSERT_EQ(dev->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &t1), D3D_OK);
  ASSERT_EQ(dev->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &t2), D3D_OK);
  BOOL done = FALSE;
  EXPECT_EQ(event->GetData(&done, sizeof done, 0), S_OK) << "a query never issued answers at once";
  EXPECT_EQ(done, TRUE);

  IDirect3DSurface9* rt = nullptr;
  IDirect3DTexture9* tex = MakeTarget(256, 256, D3DFMT_X8R8G8B8, &rt);
  dev->SetRenderTarget(0, rt);
  Setup2D(256, 256);
  ASSERT_EQ(t0->Issue(D3DISSUE_END), D3D_OK);
  // Twenty full-target fills give the GPU work between t0 and t1. They end in a dark blue, so the
  // green found later can only come from the draw after t1.
  for (int i = 0; i < 20; ++i) Rect(0, 0, 256, 256, 0xFF000000 | (DWORD)(i * 10));
  ASSERT_EQ(t1->Issue(D3DISSUE_END), D3D_OK);
  Rect(0, 0, 256, 256, 0xFF00FF00);
  ASSERT_EQ(t2->Issue(D3DISSUE_END), D3D_OK);
  ASSERT_EQ(event->Issue(D3DISSUE_END), D3D_OK);
  // The earlier poll left this TRUE, so it is cleared to make the check after the wait meaningful.
  done = FALSE;
  ASSERT_TRUE(Wait(event, &done, sizeof done)) << "the event never completed";
  EXPECT_EQ(done, TRUE);
  // Once the event has completed, the draws before it have reached the target.
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(rt)[0]), Hex(0xFF00FF00));
  uint64_t a = 0, b = 0, c = 0;
  ASSERT_TRUE(Wait(t0, &a, sizeof a));
  ASSERT_TRUE(Wait(t1, &b, sizeof b));
  ASSERT_TRUE(Wait(t2, &c, sizeof c));
  EXPECT_GT(a, 0u);
  // Equal times are accepted, because a coarse clock may give two neighbouring timestamps the same
  // value.
  EXPECT_LE(a, b) << "the draws between t0 and t1 took a negative time";
  EXPECT_LE(b, c);
  // Polling without data is allowed.
  EXPECT_EQ(t2->GetData(nullptr, 0, 0), S_OK);
  // A lost device answers DEVICELOST.
  ktd3d9::FailPresents(dev, 1);
  EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(event->GetData(&done, sizeof done, D3DGETDATA_FLUSH), D3DERR_DEVICELOST);
  EXPECT_EQ(dev->Reset(&pp), D3D_OK);
  // The same query object is polled again without being recreated or issued anew.
  EXPECT_EQ(event->GetData(&done, sizeof done, 0), S_OK) << "queries outlive a Reset";
  for (IDirect3DQuery9* q : {event, t0, t1, t2}) q->Release();
  rt->Release();
  tex->Release();
}

// A managed texture keeps a CPU copy, as on Direct3D 9: a picture locked and written every frame
// is never read back from GL, and whatever writes the image another way makes the next lock read
// it again.
TEST_F(Gl, ManagedTextureLocksUseACopyKeptInStep) {
  // The low byte numbers the texels from 1, row by row, so a wrong position shows in the value:
  // texel (3,1) is entry 1 * 4 + 3 = 7, which holds 8.
  const uint32_t start[8] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004,
                             0xFF000005, 0xFF000006, 0xFF000007, 0xFF000008};
  IDirect3DTexture9* t = MakeTexture(4, 2, D3DFMT_A8R8G8B8, start, 4);
  ASSERT_NE(t, nullptr);
  auto Texel = [&](UINT level, int x, int y) {
    D3DLOCKED_RECT lr;
    uint32_t v = 0;
    EXPECT_EQ(t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
    t->UnlockRect(level);
    return v;
  };
  // The count is taken after the texture is filled; the read lock and the write lock that follow
  // must leave it unchanged.
  const int before = ktd3d9::Readbacks(dev);
  EXPECT_EQ(Hex(Texel(0, 3, 1)), Hex(0xFF000008));
  // A rectangle: the full row pitch, the pointer at the rectangle's corner.
  D3DLOCKED_RECT lr;
  // Covers texels (1,1) and (2,1), but only the first is overwritten. The second must keep its 7,
  // which shows that unlocking sends back the rest of the rectangle intact. The pitch stays 4 * 4
  // = 16, not the 8 bytes of the rectangle's own width.
  RECT r = {1, 1, 3, 2};
  ASSERT_EQ(t->LockRect(0, &lr, &r, 0), D3D_OK);
  EXPECT_EQ(lr.Pitch, 16);
  const uint32_t mark = 0xFF00FF00;
  std::memcpy(lr.pBits, &mark, 4);
  t->UnlockRect(0);
  EXPECT_EQ(ktd3d9::Readbacks(dev), before) << "locks of a managed texture read GL again";
  // The write reached GL: drawn point-sampled over the 64x32 back buffer, a texel is 16x16 pixels.
  Setup2D(4, 2);
  dev->SetTexture(0, t);
  Rect(0, 0, 4, 2, 0xFFFFFFFF);
  dev->SetTexture(0, nullptr);
  EXPECT_EQ(Hex(At(24, 24)), Hex(mark)) << "texel (1,1)";
  EXPECT_EQ(Hex(At(40, 24)), Hex(0xFF000007)) << "texel (2,1)";

  IDirect3DSurface9* level0 = nullptr;
  // Gives the writers below a way to reach the image without locking the texture.
  t->GetSurfaceLevel(0, &level0);
  struct Case {
    const char* why;
    std::function<void()> write;
    uint32_t want;  // texel (0,0) afterwards
  } cases[] = {
      {"D3DXLoadSurfaceFromMemory",
       [&] {
         const uint32_t px[8] = {0xFF123456, 0, 0, 0, 0, 0, 0, 0};
         RECT all = {0, 0, 4, 2};
         D3DXLoadSurfaceFromMemory(level0, nullptr, nullptr, px, D3DFMT_A8R8G8B8, 16, nullptr, &all, D3DX_FILTER_NONE, 0);
       },
       0xFF123456},
      {"ColorFill", [&] { dev->ColorFill(level0, nullptr, 0xFF654321); }, 0xFF654321},
      {"drawn into as a render target",
       [&] {
         IDirect3DSurface9* back = nullptr;
         dev->GetRenderTarget(0, &back);
         dev->SetRenderTarget(0, level0);
         dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFABCDEF, 1, 0);
         // The former target is put back before the texture is locked again, and the reference
         // from GetRenderTarget is then dropped.
         dev->SetRenderTarget(0, back);
         back->Release();
       },
       0xFFABCDEF},
  };
  for (const Case& c : cases) {
    // Without this lock the copy might already be out of date, and the next lock would read the
    // image again whether or not the write had marked the copy as stale.
    Texel(0, 0, 0);  // the copy is valid before the write
    c.write();
    EXPECT_EQ(Hex(Texel(0, 0, 0)), Hex(c.want)) << "a lock after " << c.why << " reads a stale copy";
  }
  level0->Release();
  t->Release();

  // GenerateMipSubLevels rewrites the levels below the first.
  const uint32_t grey[4] = {0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080};
  IDirect3DTexture9* mips = MakeTexture(2, 2, D3DFMT_A8R8G8B8, grey, 4, 2);
  ASSERT_NE(mips, nullptr);
  ASSERT_EQ(mips->LockRect(1, &lr, nullptr, 0), D3D_OK);
  // Level 1 of a 2x2 texture is a single texel of 4 bytes. Zeroing it makes sure that the grey
  // found later was generated, since the average of four equal greys is that same grey.
  std::memset(lr.pBits, 0, 4);
  mips->UnlockRect(1);
  mips->GenerateMipSubLevels();
  ASSERT_EQ(mips->LockRect(1, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  uint32_t v;
  std::memcpy(&v, lr.pBits, 4);
  mips->UnlockRect(1);
  EXPECT_EQ(Hex(v), Hex(0xFF808080)) << "level 1 after GenerateMipSubLevels";
  mips->Release();
}
