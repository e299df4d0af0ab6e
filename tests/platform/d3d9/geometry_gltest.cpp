// Vertex formats and buffers: pretransformed vertices, mesh FVFs, vertex and index buffers,
// declarations, points; volume textures, several targets, swap chains, surface copies.
#include <algorithm>

#include "tests/platform/d3d9/fixture.h"

using d3dtest::Diff;
using d3dtest::F2D;
using d3dtest::Gl;
using d3dtest::Hex;

namespace {
// Compares whole 32-bit values, so a pixel that differs only in its alpha byte is not counted.
int Count(const std::vector<uint32_t>& px, uint32_t v) { return (int)std::count(px.begin(), px.end(), v); }
}  // namespace

// Draws one 10 x 10 square straight in target pixels and probes single pixels at its edges, first
// under the full viewport and then under a smaller one. No transform is set up, since XYZRHW
// vertices skip the matrices.
TEST_F(Gl, PretransformedVerticesAreScreenPixels) {
  // The member order has to be the order the FVF implies: position, rhw, then diffuse. The stride
  // passed to each draw is the size of this struct.
  struct V {
    float x, y, z, rhw;
    DWORD c;
  };
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  dev->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetRenderState(D3DRS_ZENABLE, FALSE);
  dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  // rhw 0.5 (w = 2) must not change where the pixels land.
  V v[4] = {{10, 5, 0, 0.5f, 0xFF00FF00}, {20, 5, 0, 0.5f, 0xFF00FF00}, {20, 15, 0, 0.5f, 0xFF00FF00}, {10, 15, 0, 0.5f, 0xFF00FF00}};
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V)), D3D_OK);
  // In Direct3D 9 pixel centres lie on whole coordinates, and the left and top edges belong to a
  // shape while the right and bottom ones do not. A square from (10, 5) to (20, 15) therefore
  // lights x 10 to 19 and y 5 to 14. The two lit cases are opposite corners, and the other four
  // each step one pixel over a different edge.
  struct Case {
    int x, y;
    bool lit;
  } cases[] = {{10, 5, true}, {19, 14, true}, {9, 5, false}, {20, 5, false}, {10, 4, false}, {10, 15, false}};
  std::vector<uint32_t> px = Target();
  for (const Case& c : cases) EXPECT_EQ(px[c.y * 64 + c.x] == 0xFF00FF00, c.lit) << "pixel " << c.x << "," << c.y;
  // Under a smaller viewport the same screen coordinates hold.
  D3DVIEWPORT9 vp = {8, 4, 32, 16, 0, 1};
  // This viewport covers x 8 to 39 and y 4 to 19, so the whole square is still inside it. If the
  // viewport origin were added to the vertices, the square would begin at (18, 9) and pixel (10,
  // 5) would stay black.
  dev->SetViewport(&vp);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V));
  px = Target();
  EXPECT_EQ(Hex(px[5 * 64 + 10]), Hex(0xFF00FF00)) << "viewport offset";
  // Pixel (9, 5) is inside the viewport but left of the square, so it shows the cleared colour and
  // pins the left edge.
  EXPECT_EQ(Hex(px[5 * 64 + 9]), Hex(0xFF000000));
}

// Draws the same quad from buffers with and without indices, then checks which bindings survive,
// and ends with an indexed draw from user memory. The format puts fields between position and
// colour, so a wrong size for any of them would shift the colours that are read.
TEST_F(Gl, MeshFormatsThroughVertexAndIndexBuffers) {
  // Position, normal, point size, diffuse, specular, one 3-float and one 1-float set: 52 bytes.
  const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 |
                    D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE1(1);
  struct V {
    float x, y, z, nx, ny, nz, psize;
    DWORD diffuse, specular;
    float u0, v0, w0, u1;
  };
  // Seven floats, two DWORDs and four floats give 28 + 8 + 16 bytes. Padding would move the fields
  // away from the offsets that the FVF implies.
  static_assert(sizeof(V) == 52, "layout");
  const V quad[4] = {{0, 0, 0, 0, 0, -1, 1, 0xFF0000FF, 0xFF400000, 0, 0, 0, 0},
                     {32, 0, 0, 0, 0, -1, 1, 0xFF0000FF, 0xFF400000, 0, 0, 0, 0},
                     {32, 32, 0, 0, 0, -1, 1, 0xFF0000FF, 0xFF400000, 0, 0, 0, 0},
                     {0, 32, 0, 0, 0, -1, 1, 0xFF0000FF, 0xFF400000, 0, 0, 0, 0}};
  // These are the two triangles a fan makes of vertices 0 to 3, so the indexed list and the plain
  // fan below must light the same pixels.
  const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  ASSERT_EQ(dev->CreateIndexBuffer(sizeof idx, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
  std::memcpy(p, quad, sizeof quad);
  vb->Unlock();
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
  std::memcpy(p, idx, sizeof idx);
  ib->Unlock();

  Setup2D(64, 32);
  dev->SetFVF(fvf);
  // The second argument is the diffuse colour here, so no texture is needed. Specular is added
  // after the texture stages: 0x0000FF + 0x400000 = 0x4000FF, which needs both colours to be read
  // from the right place.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  dev->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  dev->SetStreamSource(0, vb, 0, sizeof(V));
  dev->SetIndices(ib);
  struct Case {
    const char* why;
    bool indexed;
  } cases[] = {{"DrawIndexedPrimitive", true}, {"DrawPrimitive", false}};
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    if (c.indexed) ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    else ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    EXPECT_EQ(Hex(At(10, 10)), Hex(0xFF4000FF)) << c.why << ": diffuse plus specular at their offsets";
    EXPECT_EQ(Hex(At(40, 10)), Hex(0xFF000000)) << c.why;
  }
  // Buffers stay bound across draws of their own; the UP draws unbind them.
  IDirect3DVertexBuffer9* bound = nullptr;
  dev->GetStreamSource(0, &bound, nullptr, nullptr);
  EXPECT_EQ(bound, vb);
  // GetStreamSource adds a reference to the buffer it returns, and that one has to be given back
  // apart from the one held by vb.
  if (bound) bound->Release();
  dev->SetFVF(0x842);
  dev->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
  Rect(0, 0, 1, 1, 0xFFFFFFFF);
  // The variable still holds the old pointer from the first query, so finding null afterwards
  // proves that the call wrote it.
  dev->GetStreamSource(0, &bound, nullptr, nullptr);
  EXPECT_EQ(bound, nullptr) << "DrawPrimitiveUP unbinds stream 0";
  // Starts out non-null for the same reason: a GetIndices that left its argument alone would fail
  // the check.
  IDirect3DIndexBuffer9* boundIb = ib;
  dev->GetIndices(&boundIb);
  EXPECT_EQ(boundIb, nullptr) << "and the indices";
  vb->Release();
  ib->Release();

  // Indexed UP draws with 32-bit indices and a minimum index.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  Setup2D(64, 32);
  dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  // The first two vertices are fillers that no index names. Indices count from the start of this
  // array and not from the minimum index, so 2 to 5 pick the yellow quad from x 40 to 64.
  struct P {
    float x, y, z;
    DWORD c;
  } pts[6] = {{99, 99, 0, 0}, {99, 99, 0, 0}, {40, 0, 0, 0xFFFFFF00}, {64, 0, 0, 0xFFFFFF00}, {64, 32, 0, 0xFFFFFF00}, {40, 32, 0, 0xFFFFFF00}};
  const uint32_t idx32[6] = {2, 3, 4, 2, 4, 5};
  // Minimum index 2 with 4 vertices declares the range 2 to 5, which is just what the indices use.
  ASSERT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 2, 4, 2, idx32, D3DFMT_INDEX32, pts, sizeof(P)), D3D_OK);
  EXPECT_EQ(Hex(At(50, 10)), Hex(0xFFFFFF00));
  EXPECT_EQ(Hex(At(30, 10)), Hex(0xFF000000));
}

// Runs one good draw and six faulty ones through the same code and checks both the result code and
// a pixel. The good draw comes first as a control: it shows that the setup does light the pixel,
// so black in the later cases means that nothing was drawn.
TEST_F(Gl, BadIndexedDrawsAreRefusedAndDrawNothing) {
  struct P {
    float x, y, z;
    DWORD c;
  };
  const P quad[4] = {{0, 0, 0, 0xFFFFFFFF}, {32, 0, 0, 0xFFFFFFFF}, {32, 32, 0, 0xFFFFFFFF}, {0, 32, 0, 0xFFFFFFFF}};
  const uint16_t good[6] = {0, 1, 2, 0, 2, 3};
  const uint16_t past[6] = {0, 1, 2, 0, 2, 4};  // vertex 4 of 4
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  IDirect3DIndexBuffer9* ibPast = nullptr;
  // The buffer is made without an FVF, so the layout comes only from SetFVF below. It holds
  // exactly four vertices of 16 bytes, which makes 3 the last index that fits.
  ASSERT_EQ(dev->CreateVertexBuffer(sizeof quad, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  ASSERT_EQ(dev->CreateIndexBuffer(sizeof good, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  ASSERT_EQ(dev->CreateIndexBuffer(sizeof past, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ibPast, nullptr), D3D_OK);
  void* p = nullptr;
  vb->Lock(0, 0, &p, 0), std::memcpy(p, quad, sizeof quad), vb->Unlock();
  ib->Lock(0, 0, &p, 0), std::memcpy(p, good, sizeof good), ib->Unlock();
  ibPast->Lock(0, 0, &p, 0), std::memcpy(p, past, sizeof past), ibPast->Unlock();
  Setup2D(64, 32);
  dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);

  struct Case {
    const char* why;
    IDirect3DIndexBuffer9* indices;
    // The base is added to every index. With 1, index 3 becomes vertex 4, one past the end; with
    // -1, index 0 becomes vertex -1, before the start.
    INT base;
    // Position and colour need 16 bytes. A stride of 12 holds the position alone and leaves the
    // colour, at offset 12, outside its own vertex.
    UINT stride;
    int lock;  // 1 vertex buffer, 2 index buffer
  } cases[] = {{"a good draw", ib, 0, sizeof(P), 0},
               {"an index past the stream", ibPast, 0, sizeof(P), 0},
               {"a base vertex pushing the indices past the stream", ib, 1, sizeof(P), 0},
               {"a negative base vertex", ib, -1, sizeof(P), 0},
               {"a stride below the layout's", ib, 0, 12, 0},
               {"a locked vertex buffer", ib, 0, sizeof(P), 1},
               {"a locked index buffer", ib, 0, sizeof(P), 2}};
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    dev->SetStreamSource(0, vb, 0, c.stride);
    dev->SetIndices(c.indices);
    // The lock is held only across the draw. It is released before the checks, so a failing case
    // does not leave a locked buffer to the next one.
    if (c.lock == 1) vb->Lock(0, 0, &p, 0);
    if (c.lock == 2) ib->Lock(0, 0, &p, 0);
    HRESULT hr = dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.base, 0, 4, 0, 2);
    if (c.lock == 1) vb->Unlock();
    if (c.lock == 2) ib->Unlock();
    // Inside the loop this name hides the index array declared above. It is true for the first
    // case only.
    bool good = c.indices == ib && c.base == 0 && c.stride == sizeof(P) && !c.lock;
    EXPECT_EQ(hr, good ? D3D_OK : D3DERR_INVALIDCALL) << c.why;
    EXPECT_EQ(Hex(At(10, 10)), Hex(good ? 0xFFFFFFFF : 0xFF000000)) << c.why;
  }
  // The device keeps references to bound buffers, so they are unbound before the test gives up its
  // own.
  dev->SetStreamSource(0, nullptr, 0, 0);
  dev->SetIndices(nullptr);
  vb->Release();
  ib->Release();
  ibPast->Release();

  // Indexed UP draws: an index at or past minIndex + numVertices names a vertex not given.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  // Vertices 0 to 3 are declared, and the last index in the array is 4.
  EXPECT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, past, D3DFMT_INDEX16, quad, sizeof(P)),
            D3DERR_INVALIDCALL);
  const uint16_t below[6] = {1, 2, 3, 0, 2, 3};  // 0 is below the minimum index 1
  EXPECT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 1, 3, 2, below, D3DFMT_INDEX16, quad, sizeof(P)),
            D3DERR_INVALIDCALL);
  // Neither refused draw is followed by a clear, so this one pixel answers for both.
  EXPECT_EQ(Hex(At(10, 10)), Hex(0xFF000000));
}

// Builds a layout in which two elements overlap: the texture coordinate is the x and y of the
// position. The vertex stays at 16 bytes, with the colour at offset 12.
TEST_F(Gl, VertexDeclarationsWithSharedOffsets) {
  // Position and a texture coordinate read from the same bytes.
  const D3DVERTEXELEMENT9 el[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                  {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                                  {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                  D3DDECL_END()};
  IDirect3DVertexDeclaration9* decl = nullptr;
  ASSERT_EQ(dev->CreateVertexDeclaration(el, &decl), D3D_OK);
  UINT n = 0;
  // With a null array the call only reports how many elements there are.
  decl->GetDeclaration(nullptr, &n);
  EXPECT_EQ(n, 4u) << "three elements and the end";
  // Apart from the stream number this matches the first element of the good declaration, as method
  // 0 is D3DDECLMETHOD_DEFAULT. The refusal can thus be put down to stream 1.
  const D3DVERTEXELEMENT9 bad[] = {{1, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
  IDirect3DVertexDeclaration9* none = nullptr;
  EXPECT_EQ(dev->CreateVertexDeclaration(bad, &none), D3DERR_INVALIDCALL) << "stream 1";
  uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  IDirect3DTexture9* tex = MakeTexture(2, 2, D3DFMT_A8R8G8B8, texels, 4);
  Setup2D(2, 2);
  dev->SetVertexDeclaration(decl);
  dev->SetTexture(0, tex);
  struct V {
    float x, y, z;
    DWORD c;
  } v[4] = {{0, 0, 0, 0xFFFFFFFF}, {2, 0, 0, 0xFFFFFFFF}, {2, 2, 0, 0xFFFFFFFF}, {0, 2, 0, 0xFFFFFFFF}};
  // u, v = x, y: with the projection of 2 x 2 pixels the texture repeats every pixel.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V)), D3D_OK);
  EXPECT_EQ(Hex(At(0, 0)), Hex(0xFFFF0000)) << "uv (0,0) read from the position";
  dev->SetTexture(0, nullptr);
  dev->SetVertexDeclaration(nullptr);
  tex->Release();
  decl->Release();
}

// Measures a point by counting the lit pixels in the row through its centre, then checks how a
// texture is laid over it.
TEST_F(Gl, PointsSizesScalingAndSprites) {
  struct V {
    float x, y, z;
    DWORD c;
  };
  const V pt = {32, 16, 0, 0xFFFFFFFF};
  // The scaled case works out as 32 x 2 x sqrt(1/16) = 16 pixels. A is set in the unscaled cases
  // too and must be ignored there: with scaling on, size 8 would give 64 pixels instead of 8.
  struct Case {
    const char* why;
    float size;
    DWORD scale;
    int litWidth;  // lit pixels of row 16
  } cases[] = {
      {"POINTSIZE 1", 1, FALSE, 1},
      {"POINTSIZE 8", 8, FALSE, 8},
      {"scaling: viewport height x size x sqrt(1/A), A = 16", 2, TRUE, 16},
  };
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    Setup2D(64, 32);
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // Render states are DWORDs, and the point states expect the bit pattern of a float there. A
    // plain integer conversion would give a quite different size.
    dev->SetRenderState(D3DRS_POINTSIZE, F2D(c.size));
    dev->SetRenderState(D3DRS_POINTSCALEENABLE, c.scale);
    dev->SetRenderState(D3DRS_POINTSCALE_A, F2D(16.0f));
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &pt, sizeof(V)), D3D_OK);
    std::vector<uint32_t> px = Target();
    // Cuts out row 16, which is elements 1024 to 1087 of the 64-wide image. The other rows of a
    // large point would otherwise be counted as well.
    std::vector<uint32_t> row(px.begin() + 16 * 64, px.begin() + 17 * 64);
    EXPECT_EQ(Count(row, 0xFFFFFFFF), c.litWidth) << c.why;
  }
  // Sprites: texture coordinates run 0..1 across the point, top to bottom.
  uint32_t texels[4] = {0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF};  // red top row, blue bottom
  IDirect3DTexture9* tex = MakeTexture(2, 2, D3DFMT_A8R8G8B8, texels, 4);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  Setup2D(64, 32);
  dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  dev->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
  dev->SetRenderState(D3DRS_POINTSIZE, F2D(8.0f));
  dev->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
  dev->SetTexture(0, tex);
  dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &pt, sizeof(V));
  // A size of 8 around y = 16 covers about y 12 to 20, with the colours meeting in the middle.
  // Rows 13 and 18 keep clear of that border. The white vertex colour leaves the texture colours
  // as they are.
  EXPECT_EQ(Hex(At(32, 13)), Hex(0xFFFF0000)) << "the sprite's top half";
  EXPECT_EQ(Hex(At(32, 18)), Hex(0xFF0000FF)) << "the sprite's bottom half";
  dev->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
  dev->SetTexture(0, nullptr);
  tex->Release();
}

// Fills slice 0 with red and slice 1 with green, then samples each through the third texture
// coordinate. All the other coordinates stay fixed, so only w can change the colour.
TEST_F(Gl, VolumeTexturesSampleTheirSlices) {
  IDirect3DVolumeTexture9* vol = nullptr;
  ASSERT_EQ(dev->CreateVolumeTexture(2, 2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &vol, nullptr), D3D_OK);
  D3DLOCKED_BOX box;
  // A null box locks the whole level. Rows and slices are then reached through the returned
  // pitches, which may be larger than the 8 and 16 bytes that the pixels take up.
  ASSERT_EQ(vol->LockBox(0, &box, nullptr, 0), D3D_OK);
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(box.pBits) + z * box.SlicePitch + y * box.RowPitch + x * 4) =
            z ? 0xFF00FF00 : 0xFFFF0000;
  vol->UnlockBox(0);
  D3DVOLUME_DESC d;
  vol->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Depth, 2u);
  Setup2D(1, 1);
  // A coordinate set has two floats unless the FVF says otherwise. Without the size flag w would
  // not be read.
  dev->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
  dev->SetTexture(0, vol);
  // The vertices carry no colour, so the stage passes on the texture alone.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  // With two slices the centres lie at (0 + 0.5) / 2 = 0.25 and (1 + 0.5) / 2 = 0.75. Sampling at
  // a centre gives the pure slice colour even under linear filtering.
  for (float w : {0.25f, 0.75f}) {
    struct V {
      float x, y, z, u, v, w;
    } v[4] = {{0, 0, 0, 0.25f, 0.25f, w}, {1, 0, 0, 0.25f, 0.25f, w}, {1, 1, 0, 0.25f, 0.25f, w}, {0, 1, 0, 0.25f, 0.25f, w}};
    // There is no clear between the passes. If the second draw did nothing, the red of the first
    // would remain and fail the check for green.
    dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V));
    EXPECT_EQ(Hex(At(3, 3)), Hex(w < 0.5f ? 0xFFFF0000 : 0xFF00FF00)) << "slice at w " << w;
  }
  dev->SetTexture(0, nullptr);
  vol->Release();
}

// Binds two targets of equal size, clears them with one call, and then checks the rules for
// unbinding.
TEST_F(Gl, SeveralTargetsClearTogether) {
  IDirect3DSurface9 *s0 = nullptr, *s1 = nullptr;
  IDirect3DTexture9* t0 = MakeTarget(8, 8, D3DFMT_A8R8G8B8, &s0);
  IDirect3DTexture9* t1 = MakeTarget(8, 8, D3DFMT_A8R8G8B8, &s1);
  ASSERT_EQ(dev->SetRenderTarget(0, s0), D3D_OK);
  ASSERT_EQ(dev->SetRenderTarget(1, s1), D3D_OK);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1, 0);
  // The first pixel is read from target 0 and the last, 63 of 8 x 8, from target 1.
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(s0)[0]), Hex(0xFF336699));
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(s1)[63]), Hex(0xFF336699)) << "target 1 cleared with target 0";
  Setup2D(8, 8);
  Rect(0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(s0)[0]), Hex(0xFFFFFFFF)) << "fixed function writes target 0";
  ASSERT_EQ(dev->SetRenderTarget(1, nullptr), D3D_OK) << "NULL unbinds target 1";
  IDirect3DSurface9* none = nullptr;
  EXPECT_EQ(dev->GetRenderTarget(1, &none), D3DERR_NOTFOUND);
  EXPECT_EQ(dev->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL) << "target 0 cannot be unbound";
  IDirect3DSurface9* back = nullptr;
  dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  // The refused call above does not detach s0, so the back buffer is put in place before the
  // test's surfaces are released.
  dev->SetRenderTarget(0, back);
  back->Release();
  s0->Release();
  s1->Release();
  // MakeTarget hands out a texture and one of its surfaces, and each is released separately.
  t0->Release();
  t1->Release();
}

// Gives a second window its own chain and uses both chains in turn, to show that neither disturbs
// the other. The object counts at the end check that the chain leaves nothing behind.
TEST_F(Gl, AdditionalSwapChainsPresentTheirOwnBackBuffer) {
  HWND other = CreateWindowExA(0, "D3D9TestClass", "chain", 0, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  // Width and height stay zero, which asks the device to take them from the window. It writes the
  // chosen size back into this struct, where the check below reads it.
  D3DPRESENT_PARAMETERS cp = {};
  cp.hDeviceWindow = other;
  cp.Windowed = TRUE;
  cp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  IDirect3DSwapChain9* chain = nullptr;
  ASSERT_EQ(dev->CreateAdditionalSwapChain(&cp, &chain), D3D_OK);
  EXPECT_EQ(cp.BackBufferWidth, 40u) << "the window's client size";
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  ASSERT_EQ(dev->SetRenderTarget(0, back), D3D_OK);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(back)[0]), Hex(0xFF0000FF));
  EXPECT_EQ(chain->Present(nullptr, nullptr, nullptr, nullptr, 0), D3D_OK);
  // The device's own chain is untouched and still presents.
  IDirect3DSurface9* own = nullptr;
  dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &own);
  dev->SetRenderTarget(0, own);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
  EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // The device's own buffer has since been cleared to green and presented, so blue here shows that
  // the two chains do not share pixels.
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(back)[0]), Hex(0xFF0000FF));
  // The device's own back buffer is held through own at this point and is not part of the count.
  EXPECT_EQ(ktd3d9::LiveDefaultPoolObjects(dev), 2) << "the chain and its back buffer";
  D3DPRESENT_PARAMETERS got = {};
  chain->GetPresentParameters(&got);
  EXPECT_EQ(got.hDeviceWindow, other);
  // The implicit chain is the device's own.
  IDirect3DSwapChain9* implicit = nullptr;
  ASSERT_EQ(dev->GetSwapChain(0, &implicit), D3D_OK);
  IDirect3DSurface9* implicitBack = nullptr;
  implicit->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &implicitBack);
  // Compares pointers: both ways of asking must return the same surface object and not two
  // wrappers for it.
  EXPECT_EQ(implicitBack, own);
  EXPECT_EQ(implicit->Present(nullptr, nullptr, nullptr, nullptr, 0), D3D_OK);
  implicitBack->Release();
  implicit->Release();
  own->Release();
  back->Release();
  // Zero means that this was the last reference. The target was switched to own and back was
  // released first, so neither keeps the chain alive.
  EXPECT_EQ(chain->Release(), 0u);
  // The count falls from 2 to 0, so the back buffer goes away together with its chain.
  EXPECT_EQ(ktd3d9::LiveDefaultPoolObjects(dev), 0);
  // The window is destroyed only after the chain that presents into it has gone.
  DestroyWindow(other);
  ktwin32::ReleaseSDLWindow(other);
}

// Carries one small picture, a red 2 x 2 corner on a dark 4 x 4 surface, through a fill, a stretch
// and a lock. Mip generation is checked on a texture of its own.
TEST_F(Gl, SurfaceCopiesLocksFillsAndMips) {
  IDirect3DSurface9 *a = nullptr, *b = nullptr;
  IDirect3DTexture9* ta = MakeTarget(4, 4, D3DFMT_A8R8G8B8, &a);
  IDirect3DTexture9* tb = MakeTarget(8, 8, D3DFMT_A8R8G8B8, &b);
  // Right and bottom are exclusive, so this covers pixels 0 and 1 in both directions.
  RECT quarter = {0, 0, 2, 2};
  ASSERT_EQ(dev->ColorFill(a, nullptr, 0xFF102030), D3D_OK);
  ASSERT_EQ(dev->ColorFill(a, &quarter, 0xFFFF0000), D3D_OK);
  std::vector<uint32_t> pa = ktd3d9::ReadSurface(a);
  EXPECT_EQ(Hex(pa[0]), Hex(0xFFFF0000));
  EXPECT_EQ(Hex(pa[3]), Hex(0xFF102030));
  // A stretch to twice the size keeps the corner where it was.
  ASSERT_EQ(dev->StretchRect(a, nullptr, b, nullptr, D3DTEXF_NONE), D3D_OK);
  std::vector<uint32_t> pb = ktd3d9::ReadSurface(b);
  // Halving the coordinates leads back to the source: (3, 3) comes from (1, 1), the last red
  // pixel, and (4, 4) from (2, 2), the first one outside. Without filtering the edge between them
  // stays sharp.
  EXPECT_EQ(Hex(pb[3 * 8 + 3]), Hex(0xFFFF0000));
  EXPECT_EQ(Hex(pb[4 * 8 + 4]), Hex(0xFF102030));
  // Locking a target reads its pixels; writing through the lock changes them.
  D3DLOCKED_RECT lr;
  ASSERT_EQ(a->LockRect(&lr, nullptr, 0), D3D_OK);
  EXPECT_EQ(Hex(*static_cast<uint32_t*>(lr.pBits)), Hex(0xFFFF0000));
  // Pitch is in bytes, so a quarter of it is the step from row to row in pixels. This writes pixel
  // (3, 3), which is element 15 in the packed copy read back below.
  static_cast<uint32_t*>(lr.pBits)[lr.Pitch / 4 * 3 + 3] = 0xFF00FF00;
  EXPECT_EQ(a->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL) << "locked twice";
  // The refused second lock does not count: one unlock ends the first lock and succeeds.
  ASSERT_EQ(a->UnlockRect(), D3D_OK);
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(a)[15]), Hex(0xFF00FF00));
  // Mip levels generated from level 0.
  IDirect3DTexture9* mip = nullptr;
  // Zero levels asks for the full chain: 4 x 4, 2 x 2 and 1 x 1.
  ASSERT_EQ(dev->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mip, nullptr), D3D_OK);
  EXPECT_EQ(mip->GetLevelCount(), 3u);
  ASSERT_EQ(mip->LockRect(0, &lr, nullptr, 0), D3D_OK);
  // Columns alternate between black and white, so every 2 x 2 block holds two of each and averages
  // to mid grey at the first step down.
  for (int i = 0; i < 16; ++i) static_cast<uint32_t*>(lr.pBits)[i] = i % 2 ? 0xFFFFFFFF : 0xFF000000;
  mip->UnlockRect(0);
  mip->SetAutoGenFilterType(D3DTEXF_LINEAR);
  mip->GenerateMipSubLevels();
  IDirect3DSurface9* top = nullptr;
  mip->GetSurfaceLevel(2, &top);
  // The exact mean of 0 and 255 is 127.5, which can round either way at each level, so a small
  // difference is allowed.
  EXPECT_LE(Diff(ktd3d9::ReadSurface(top)[0], 0xFF808080), 2) << "the 1x1 level averages black and white";
  top->Release();
  mip->Release();
  a->Release();
  b->Release();
  ta->Release();
  tb->Release();
}

// Uses surfaces that belong to textures as render and depth targets: a level of a depth texture
// first, then a single face of a cube.
TEST_F(Gl, DepthTexturesCubeFacesAndLargerDepthBuffers) {
  // A depth texture as the depth-stencil surface of a smaller target.
  IDirect3DTexture9* depthTex = nullptr;
  ASSERT_EQ(dev->CreateTexture(32, 32, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3DPOOL_DEFAULT, &depthTex, nullptr), D3D_OK);
  IDirect3DSurface9* depth = nullptr;
  depthTex->GetSurfaceLevel(0, &depth);
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* t = MakeTarget(16, 16, D3DFMT_A8R8G8B8, &s);
  ASSERT_EQ(dev->SetRenderTarget(0, s), D3D_OK);
  ASSERT_EQ(dev->SetDepthStencilSurface(depth), D3D_OK) << "larger than the target";
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
  dev->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetRenderState(D3DRS_ZENABLE, TRUE);
  dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  ClipQuad(0.3f, 0xFFFF0000);
  // The farther quad has to come second. It covers the same pixels, so without a working depth
  // test it would overwrite the red one; in the other order red would win in either case.
  ClipQuad(0.6f, 0xFF00FF00);
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(s)[8 * 16 + 8]), Hex(0xFFFF0000)) << "the nearer quad stays";
  EXPECT_TRUE(ktd3d9::ReadSurface(depth).empty()) << "depth surfaces have no colour to read";

  // A face of a cube render target.
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(dev->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr), D3D_OK);
  IDirect3DSurface9* face = nullptr;
  ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &face), D3D_OK);
  ASSERT_EQ(dev->SetRenderTarget(0, face), D3D_OK);
  // Unbinds the depth surface while the test still owns it, well before its release at the end.
  dev->SetDepthStencilSurface(nullptr);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1, 0);
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(face)[63]), Hex(0xFF123456));
  IDirect3DSurface9* other = nullptr;
  cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_Y, 0, &other);
  // The test never writes this face. It reads as black, with full alpha because X8R8G8B8 stores
  // none.
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(other)[0]), Hex(0xFF000000)) << "only that face";
  IDirect3DSurface9* back = nullptr;
  dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  dev->SetRenderTarget(0, back);
  back->Release();
  other->Release();
  face->Release();
  cube->Release();
  depth->Release();
  depthTex->Release();
  s->Release();
  t->Release();
}

// Pairs a multisampled back buffer with a matching depth buffer, then keeps that depth buffer
// bound while the target changes to one that differs in size and sample count.
TEST_F(Gl, MultisampledChainsAndDepthBuffersThatDoNotFit) {
  HWND other = CreateWindowExA(0, "D3D9TestClass", "chain", 0, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
  D3DPRESENT_PARAMETERS cp = {};
  cp.hDeviceWindow = other;
  cp.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
  IDirect3DSwapChain9* chain = nullptr;
  ASSERT_EQ(dev->CreateAdditionalSwapChain(&cp, &chain), D3D_OK);
  IDirect3DSurface9 *back = nullptr, *depth = nullptr;
  chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
  // Size and sample count are those of the chain's back buffer, 40 x 20 with 4 samples, since a
  // target and its depth buffer must agree in sample count to be used together.
  ASSERT_EQ(dev->CreateDepthStencilSurface(40, 20, D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES, 0, TRUE, &depth, nullptr), D3D_OK);
  dev->SetRenderTarget(0, back);
  dev->SetDepthStencilSurface(depth);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 1, 0);
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(back)[0]), Hex(0xFF00FF00)) << "a chain's back buffer matching its depth buffer";
  EXPECT_EQ(chain->Present(nullptr, nullptr, nullptr, nullptr, 0), D3D_OK);
  // A single-sampled target with the multisampled depth buffer still draws, without depth.
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* t = MakeTarget(8, 8, D3DFMT_A8R8G8B8, &s);
  // Only the target changes here. The 40 x 20 depth buffer with 4 samples stays bound next to an 8
  // x 8 target with one sample, which is the mismatch under test.
  dev->SetRenderTarget(0, s);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(s)[0]), Hex(0xFF0000FF));
  IDirect3DSurface9* own = nullptr;
  dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &own);
  dev->SetRenderTarget(0, own);
  // Both bindings are reset before the releases, so the device keeps no reference to the test's
  // surfaces.
  dev->SetDepthStencilSurface(nullptr);
  own->Release();
  s->Release();
  t->Release();
  depth->Release();
  back->Release();
  chain->Release();
  DestroyWindow(other);
  ktwin32::ReleaseSDLWindow(other);
}
