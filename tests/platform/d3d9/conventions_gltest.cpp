// The Direct3D 9 conventions the layer reproduces over GL, one table of probes per convention.
// Every probe draws through the d3d9 API and reads the pixels back.
#include <cmath>

#include "tests/platform/d3d9/fixture.h"

using d3dtest::Diff;
using d3dtest::F2D;
using d3dtest::Gl;
using d3dtest::Hex;

namespace {

// Coordinates of the lit pixels of a read-back (non-black), as "x,y x,y ...".
std::string Lit(const std::vector<uint32_t>& px, int w) {
  std::string s;
  // Index i becomes column i % w and row i / w, since rows follow one another from the top without
  // gaps: at width 8, index 9 gives "1,1 ". Alpha is masked off, so opaque black counts as unlit.
  // The space after an entry is part of the result, and an expected string must carry it.
  for (size_t i = 0; i < px.size(); ++i)
    if ((px[i] & 0xFFFFFF) != 0) s += std::to_string(i % w) + "," + std::to_string(i / w) + " ";
  return s;
}


}  // namespace

// 1. Pixel centres at integers, top-left fill rule.
TEST_F(Gl, PixelCentresAreAtIntegersWithTheTopLeftFillRule) {
  // On each axis a pixel is lit when its integer centre c meets low <= c < high. From 0.25 to 1.25
  // that leaves 1 alone; from 2 to 4 it leaves 2 and 3, the 4 falling on the dropped right edge.
  struct Case {
    const char* why;
    float projW, projH;  // the orthographic projection
    float x0, y0, x1, y1;
    // An empty string stands for a fully covered target, not for no lit pixels.
    std::string lit;     // lit pixels of an 8x4 target
  } cases[] = {
      {"a rect from 0.25 to 1.25 covers only the centre (1,1)", 8, 4, 0.25f, 0.25f, 1.25f, 1.25f, "1,1 "},
      {"edges on integers keep left and top, drop right and bottom", 8, 4, 2, 1, 4, 2, "2,1 3,1 "},
      {"the full rect writes row 0 and column 0", 8, 4, 0, 0, 8, 4, ""},
      {"under the (W-1,H-1) projection too", 7, 3, 0, 0, 8, 4, ""},
  };
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* t = MakeTarget(8, 4, D3DFMT_A8R8G8B8, &s);
  ASSERT_EQ(dev->SetRenderTarget(0, s), D3D_OK);
  for (const Case& c : cases) {
    // Cleared to 0 so that the white left by the case before cannot pass for this one's.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    Setup2D(c.projW, c.projH);
    Rect(c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFF);
    std::vector<uint32_t> px = ktd3d9::ReadSurface(s);
    // Full cover is compared pixel by pixel with its alpha, which Lit would ignore.
    if (c.lit.empty()) {
      for (int i = 0; i < 32; ++i) EXPECT_EQ(Hex(px[i]), Hex(0xFFFFFFFF)) << c.why << ": pixel " << i % 8 << "," << i / 8;
    } else {
      EXPECT_EQ(Lit(px, 8), c.lit) << c.why;
    }
  }
  s->Release();
  t->Release();
}

// With pixel centres at integers, pixel i of the 8-wide rect samples u = u0 + i/8. For u0 = 0 that
// is the border between texels i-1 and i, so LINEAR takes half of each, one black and one white.
// Adding 0.5/8 moves the sample to the centre of texel i, where its neighbours weigh nothing.
TEST_F(Gl, LinearSamplingOfTexelEdgesAndCentres) {
  // Eight columns alternating black and white.
  uint32_t cols[8];
  // The even count keeps the colours alternating across the wrap: under the default WRAP, pixel 0
  // at u = 0 blends column 7, white, with column 0, black.
  for (int i = 0; i < 8; ++i) cols[i] = i % 2 ? 0xFFFFFFFF : 0xFF000000;
  IDirect3DTexture9* tex = MakeTexture(8, 1, D3DFMT_A8R8G8B8, cols, 4);
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* t = MakeTarget(8, 1, D3DFMT_A8R8G8B8, &s);
  dev->SetRenderTarget(0, s);
  struct Case {
    const char* why;
    float u0;  // texture coordinate at the rect's left edge
    bool grey;
  } cases[] = {
      {"UV 0..1 over the pixels samples texel edges: grey", 0.0f, true},
      {"moved half a texel, each pixel reads its texel", 0.5f / 8, false},
  };
  for (const Case& c : cases) {
    Setup2D(8, 1);
    dev->SetTexture(0, tex);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    Rect(0, 0, 8, 1, 0xFFFFFFFF, c.u0, 0, c.u0 + 1, 1);
    std::vector<uint32_t> px = ktd3d9::ReadSurface(s);
    for (int i = 0; i < 8; ++i) {
      uint32_t want = c.grey ? 0xFF808080 : cols[i];
      // The exact midpoint is 127.5, which may round either way, so a small difference from 0x80
      // is accepted.
      EXPECT_LE(Diff(px[i], want), 3) << c.why << ": pixel " << i << " read " << Hex(px[i]);
    }
  }
  // A Direct3D 9 stage holds a reference to its texture, so the texture is unbound before the test
  // drops its own reference.
  dev->SetTexture(0, nullptr);
  tex->Release();
  s->Release();
  t->Release();
}

// 2. One orientation: row 0 is the top row and v = 0, for textures, targets and copies.
TEST_F(Gl, RowZeroIsTheTopRowEverywhere) {
  uint32_t texels[4 * 4];
  for (int i = 0; i < 16; ++i) texels[i] = i < 4 ? 0xFFFF0000 : 0xFF0000FF;  // red row 0
  IDirect3DTexture9* tex = MakeTexture(4, 4, D3DFMT_A8R8G8B8, texels, 4);
  IDirect3DSurface9 *sa = nullptr, *sb = nullptr;
  IDirect3DTexture9* a = MakeTarget(4, 4, D3DFMT_A8R8G8B8, &sa);
  IDirect3DTexture9* b = MakeTarget(4, 4, D3DFMT_A8R8G8B8, &sb);

  // A texture's row 0 drawn over a target lands in row 0.
  dev->SetRenderTarget(0, sa);
  Setup2D(4, 4);
  dev->SetTexture(0, tex);
  Rect(0, 0, 4, 4, 0xFFFFFFFF);
  // At width 4, index 0 is in row 0 and index 4 starts row 1. An upside-down draw would put blue
  // in the first of them, as three of the four texture rows are blue.
  std::vector<uint32_t> pa = ktd3d9::ReadSurface(sa);
  EXPECT_EQ(Hex(pa[0]), Hex(0xFFFF0000)) << "texture row 0 -> target row 0";
  EXPECT_EQ(Hex(pa[4]), Hex(0xFF0000FF));

  struct Case {
    const char* why;
    bool copy;  // StretchRect instead of drawing A
  } cases[] = {{"a band drawn at y 0..1 into A, A drawn into B", false}, {"A copied into B", true}};
  for (const Case& c : cases) {
    dev->SetRenderTarget(0, sa);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    // With no texture bound the band takes its red from the vertices alone. It also takes the
    // texture of the first probe off the stage.
    dev->SetTexture(0, nullptr);
    Rect(0, 0, 4, 1, 0xFFFF0000);
    dev->SetRenderTarget(0, sb);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    if (c.copy) {
      // Null rectangles mean the whole surfaces. Both are 4x4, so the copy is one to one and
      // LINEAR has no reason to mix the red row with the black one below it.
      ASSERT_EQ(dev->StretchRect(sa, nullptr, sb, nullptr, D3DTEXF_LINEAR), D3D_OK);
    } else {
      dev->SetTexture(0, a);
      Rect(0, 0, 4, 4, 0xFFFFFFFF);
      // A goes off the stage here because the next pass makes it the render target again, and a
      // surface should not be read and drawn to at once.
      dev->SetTexture(0, nullptr);
    }
    std::vector<uint32_t> pb = ktd3d9::ReadSurface(sb);
    // Row 3 starts at index 12. Checking both the first and the last row tells a flipped B, with
    // its red at the bottom, from one that is red all over.
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(Hex(pb[x]), Hex(0xFFFF0000)) << c.why << ": B row 0, x " << x;
      EXPECT_EQ(Hex(pb[12 + x]), Hex(0xFF000000)) << c.why << ": B row 3, x " << x;
    }
  }
  dev->SetTexture(0, nullptr);
  tex->Release();
  sa->Release();
  sb->Release();
  a->Release();
  b->Release();
}

// 3. Winding: Direct3D's clockwise is what CULLMODE CW removes, in a target and the back buffer.
TEST_F(Gl, ClockwiseTrianglesAreCulledByCullModeCW) {
  IDirect3DSurface9 *target = nullptr, *back = nullptr;
  IDirect3DTexture9* t = MakeTarget(16, 16, D3DFMT_A8R8G8B8, &target);
  // Fetched before the loop binds anything else, so this is the surface the test started with. The
  // call adds a reference, which is released at the end.
  dev->GetRenderTarget(0, &back);
  struct V {
    float x, y, z;
    DWORD c;
  };
  // With y growing downwards, going from (0,0) right to (10,0) and then to (0,10) is clockwise as
  // seen on the screen.
  const V cw[3] = {{0, 0, 0, 0xFFFFFFFF}, {10, 0, 0, 0xFFFFFFFF}, {0, 10, 0, 0xFFFFFFFF}};
  // Swapping the last two corners reverses the winding but covers the same area, so a difference
  // in the result comes from culling and not from position.
  const V ccw[3] = {cw[0], cw[2], cw[1]};
  struct Case {
    const char* why;
    IDirect3DSurface9* surface;
    DWORD cull;
    const V* tri;
    bool drawn;
  } cases[] = {
      {"target, CW cull, clockwise", target, D3DCULL_CW, cw, false},
      {"target, CW cull, reversed", target, D3DCULL_CW, ccw, true},
      {"target, CCW cull, clockwise", target, D3DCULL_CCW, cw, true},
      {"target, CCW cull, reversed", target, D3DCULL_CCW, ccw, false},
      {"back buffer, CW cull, clockwise", back, D3DCULL_CW, cw, false},
      {"back buffer, CW cull, reversed", back, D3DCULL_CW, ccw, true},
  };
  for (const Case& c : cases) {
    dev->SetRenderTarget(0, c.surface);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    Setup2D(16, 16);
    // The vertex format and cull mode are set after Setup2D, so that no state set in there can
    // replace them. The format must match V: three floats, then the colour.
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    dev->SetRenderState(D3DRS_CULLMODE, c.cull);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, c.tri, sizeof(V)), D3D_OK);
    // Pixel (2,2) lies well inside the triangle, since 2 + 2 is less than 10. A culled triangle
    // leaves the opaque black of the clear, which makes the comparison false.
    EXPECT_EQ(At(2, 2) == 0xFFFFFFFF, c.drawn) << c.why;
  }
  // The last cases bind the back buffer, so the target is no longer in use when its references are
  // dropped.
  back->Release();
  target->Release();
  t->Release();
}

// 4. Clip-space depth runs 0..1.
TEST_F(Gl, ClipDepthRunsFromZeroToOne) {
  dev->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  // The first case tells the two conventions apart: in GL's usual clip range of -1 to 1, z = -0.1
  // would be visible, while in Direct3D's 0 to 1 it is cut off. The first three cases use z2 = 2
  // to leave the second quad out.
  struct Case {
    const char* why;
    float z1;
    DWORD c1;
    float z2;
    DWORD c2;
    uint32_t want;
  } cases[] = {
      {"z = -0.1 is in front of the near plane: clipped", -0.1f, 0xFFFF0000, 2.0f, 0, 0xFF000000},
      {"z = 0 is on the near plane: drawn", 0.0f, 0xFFFF0000, 2.0f, 0, 0xFFFF0000},
      {"z = 1 is on the far plane: drawn", 1.0f, 0xFFFF0000, 2.0f, 0, 0xFFFF0000},
      {"LESSEQUAL: z 0.5 drawn first beats 0.75", 0.5f, 0xFFFF0000, 0.75f, 0xFF00FF00, 0xFFFF0000},
      {"LESSEQUAL: z 0.5 drawn second beats 0.75", 0.75f, 0xFF00FF00, 0.5f, 0xFFFF0000, 0xFFFF0000},
  };
  for (const Case& c : cases) {
    // Depth is cleared to 1, which still lets z = 1 through, as 1 <= 1. Without this the depths of
    // the case before would decide. After a quad at 0.5, one at 0.75 fails and red stays; after
    // 0.75, one at 0.5 passes and red covers green.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    ClipQuad(c.z1, c.c1);
    ClipQuad(c.z2, c.c2);  // z 2 lies behind the far plane: never drawn
    EXPECT_EQ(Hex(At(32, 16)), Hex(c.want)) << c.why;
  }
}

// 5. Binding target 0 resets the viewport; Clear honours the viewport.
TEST_F(Gl, TargetBindingResetsTheViewportAndClearHonoursIt) {
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* t = MakeTarget(64, 32, D3DFMT_A8R8G8B8, &s);
  // The small viewport is set before the target is bound, so that a missing reset shows: the size
  // would still read 4x4 and the clear would stop at the corner.
  D3DVIEWPORT9 small = {0, 0, 4, 4, 0, 1};
  ASSERT_EQ(dev->SetViewport(&small), D3D_OK);
  ASSERT_EQ(dev->SetRenderTarget(0, s), D3D_OK);
  D3DVIEWPORT9 vp;
  dev->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 64u);
  EXPECT_EQ(vp.Height, 32u);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
  std::vector<uint32_t> px = ktd3d9::ReadSurface(s);
  EXPECT_EQ(Hex(px[0]), Hex(0xFF00FF00));
  // The last pixel is (63,31), far outside the 4x4 viewport set at the start.
  EXPECT_EQ(Hex(px.back()), Hex(0xFF00FF00)) << "binding a target, then clearing, fills all of it";

  D3DVIEWPORT9 square = {8, 8, 4, 4, 0, 1};
  ASSERT_EQ(dev->SetViewport(&square), D3D_OK);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0);
  px = ktd3d9::ReadSurface(s);
  // The viewport covers 8 to 11 on both axes, so 7 and 12 are the first pixels outside it. Row 23
  // catches a flipped y: in a target 32 high, row 8 would land in 31 - 8 = 23.
  struct Case {
    int x, y;
    uint32_t want;
  } cases[] = {{8, 8, 0xFFFF0000}, {11, 11, 0xFFFF0000}, {7, 8, 0xFF00FF00},  {12, 8, 0xFF00FF00},
               {8, 7, 0xFF00FF00}, {8, 12, 0xFF00FF00},  {8, 23, 0xFF00FF00}, {0, 0, 0xFF00FF00}};
  for (const Case& c : cases)
    EXPECT_EQ(Hex(px[c.y * 64 + c.x]), Hex(c.want)) << "after clearing viewport (8,8,4,4): pixel " << c.x << "," << c.y;
  // Rectangles are cleared where they meet the viewport.
  D3DVIEWPORT9 whole = {0, 0, 64, 32, 0, 1};
  // The viewport is widened for the black clear, which would otherwise reach just the 4x4 square
  // and leave the old green around it.
  dev->SetViewport(&whole);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  dev->SetViewport(&square);
  // The corners are x1, y1, x2, y2, with the second pair excluded. The first rectangle meets the
  // viewport in pixels 8 and 9 of both axes; the second starts at x 30, beyond the viewport's last
  // column, 11.
  D3DRECT rects[2] = {{0, 0, 10, 10}, {30, 0, 40, 5}};
  ASSERT_EQ(dev->Clear(2, rects, D3DCLEAR_TARGET, 0xFFFFFFFF, 1, 0), D3D_OK);
  px = ktd3d9::ReadSurface(s);
  EXPECT_EQ(Hex(px[9 * 64 + 9]), Hex(0xFFFFFFFF)) << "rectangle and viewport overlap";
  EXPECT_EQ(Hex(px[5 * 64 + 5]), Hex(0xFF000000)) << "in the rectangle, outside the viewport";
  EXPECT_EQ(Hex(px[2 * 64 + 32]), Hex(0xFF000000)) << "the second rectangle lies outside the viewport";
  // Restoring the back buffer resets the viewport too.
  IDirect3DSurface9* back = nullptr;
  dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  dev->SetRenderTarget(0, back);
  // The viewport still began at x 8 before the back buffer was bound, so reading 0 here shows that
  // the binding reset it.
  dev->GetViewport(&vp);
  EXPECT_EQ(vp.X, 0u);
  EXPECT_EQ(vp.Width, 64u);
  back->Release();
  s->Release();
  t->Release();
}

// 6. Sampler state belongs to the stage; NONE is nearest; one-level textures sample under any
// mip filter; WRAP by default.
TEST_F(Gl, SamplerStateBelongsToTheStage) {
  uint32_t texels[2] = {0xFF000000, 0xFFFFFFFF};
  IDirect3DTexture9* tex = MakeTexture(2, 1, D3DFMT_A8R8G8B8, texels, 4);
  IDirect3DPixelShader9* ps = Pixel(
      "layout(binding = 0) uniform sampler2D tex0;\n"
      "layout(binding = 1) uniform sampler2D tex1;\n"
      "vec4 two(vec2 t) { return vec4(texture(tex0, t).r, texture(tex1, t).r, 0.0, 1.0); }\n",
      "two");
  ASSERT_NE(ps, nullptr);
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* t = MakeTarget(2, 1, D3DFMT_A8R8G8B8, &s);
  dev->SetRenderTarget(0, s);
  Setup2D(2, 1);
  dev->SetPixelShader(ps);
  dev->SetTexture(0, tex);
  // Both stages share one texture, so different results can come just from the stages' own sampler
  // state. GL also keeps filters in the texture object, and if those were used, both reads would
  // follow the same filter.
  dev->SetTexture(1, tex);
  struct Case {
    const char* why;
    DWORD f0, f1;
    int r, g;  // expected red (stage 0) and green (stage 1) of pixel 1
  } cases[] = {
      {"POINT on stage 0, LINEAR on stage 1: two values at a texel edge", D3DTEXF_POINT, D3DTEXF_LINEAR, 255, 128},
      {"NONE means nearest", D3DTEXF_NONE, D3DTEXF_LINEAR, 255, 128},
      {"and the other way round", D3DTEXF_LINEAR, D3DTEXF_NONE, 128, 255},
  };
  for (const Case& c : cases) {
    for (DWORD st = 0; st < 2; ++st) {
      DWORD f = st ? c.f1 : c.f0;
      dev->SetSamplerState(st, D3DSAMP_MINFILTER, f);
      dev->SetSamplerState(st, D3DSAMP_MAGFILTER, f);
      dev->SetSamplerState(st, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    }
    Rect(0, 0, 2, 1, 0xFFFFFFFF);  // pixel 1 samples u = 0.5: the edge between the texels
    // At u = 0.5 a nearest filter takes texel floor(0.5 * 2) = 1, white, which gives 255. LINEAR
    // takes half of black and half of white, which gives about 128.
    uint32_t p = ktd3d9::ReadSurface(s)[1];
    EXPECT_LE(std::abs((int)((p >> 16) & 255) - c.r), 2) << c.why << ": read " << Hex(p);
    EXPECT_LE(std::abs((int)((p >> 8) & 255) - c.g), 2) << c.why << ": read " << Hex(p);
  }
  // Back to fixed function for the second table, with stage 1 emptied so that it plays no part.
  dev->SetPixelShader(nullptr);
  dev->SetTexture(1, nullptr);

  // Fixed function: defaults and the engine's LINEAR/LINEAR/LINEAR on a one-level texture.
  uint32_t four[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
  IDirect3DTexture9* row = MakeTexture(4, 1, D3DFMT_A8R8G8B8, four, 4);
  IDirect3DSurface9* s4 = nullptr;
  IDirect3DTexture9* t4 = MakeTarget(4, 1, D3DFMT_A8R8G8B8, &s4);
  dev->SetRenderTarget(0, s4);
  Setup2D(4, 1);
  dev->SetTexture(0, row);
  struct Case2 {
    const char* why;
    DWORD filter, mip, address;
    // Pixel 0 samples exactly this u. At -0.25/4 the position is a quarter texel left of the row,
    // which wraps to 3.75: nearest picks texel 3. LINEAR weighs texel 3, centred at 3.5, by 0.75
    // and texel 0, centred at 4.5, by 0.25. For red that is 0.75 * 0xA0 + 0.25 * 0x10 = 0x7C.
    float u0;
    uint32_t want0;  // pixel 0
  } cases2[] = {
      {"one-level texture, LINEAR with MIPFILTER LINEAR, texel centres", D3DTEXF_LINEAR, D3DTEXF_LINEAR,
       D3DTADDRESS_WRAP, 0.5f / 4, 0xFF102030},
      {"u = -1/4 texel wraps to the last column by default", D3DTEXF_POINT, D3DTEXF_NONE, D3DTADDRESS_WRAP,
       -0.25f / 4, 0xFFA0B0C0},
      {"CLAMP keeps the first column", D3DTEXF_POINT, D3DTEXF_NONE, D3DTADDRESS_CLAMP, -0.25f / 4, 0xFF102030},
      // Filters Direct3D 9 has no meaning for filter linearly: a quarter of texel 0, three
      // quarters of the wrapped last one.
      {"LINEAR itself, a quarter texel left", D3DTEXF_LINEAR, D3DTEXF_NONE, D3DTADDRESS_WRAP, -0.25f / 4, 0xFF7C8C9C},
      {"filter 4 acts as LINEAR", 4, D3DTEXF_NONE, D3DTADDRESS_WRAP, -0.25f / 4, 0xFF7C8C9C},
      {"filter 5 acts as LINEAR", 5, D3DTEXF_NONE, D3DTADDRESS_WRAP, -0.25f / 4, 0xFF7C8C9C},
      {"PYRAMIDALQUAD acts as LINEAR", 6, D3DTEXF_NONE, D3DTADDRESS_WRAP, -0.25f / 4, 0xFF7C8C9C},
      {"filter 9 acts as LINEAR", 9, D3DTEXF_NONE, D3DTADDRESS_WRAP, -0.25f / 4, 0xFF7C8C9C},
      {"MIPFILTER above LINEAR acts as LINEAR", 5, 7, D3DTADDRESS_WRAP, -0.25f / 4, 0xFF7C8C9C},
  };
  for (const Case2& c : cases2) {
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
    // In GL a texture without its full mip chain is incomplete under a mipmap filter and reads
    // black unless its level range is limited, which the first case would show.
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mip);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
    Rect(0, 0, 4, 1, 0xFFFFFFFF, c.u0, 0, c.u0 + 1, 1);
    uint32_t p = ktd3d9::ReadSurface(s4)[0];
    EXPECT_LE(Diff(p, c.want0), 1) << c.why << ": read " << Hex(p);
  }
  dev->SetTexture(0, nullptr);
  ps->Release();
  tex->Release();
  row->Release();
  s->Release();
  t->Release();
  s4->Release();
  t4->Release();
}

// 7. Missing inputs: an empty stage reads white in fixed function, (0,0,0,1) in a pixel shader.
TEST_F(Gl, EmptyStagesReadWhiteInFixedFunctionAndBlackInAPixelShader) {
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* t = MakeTarget(8, 8, D3DFMT_A8R8G8B8, &s);
  dev->SetRenderTarget(0, s);

  // Fixed function, stage 0 empty: the diffuse colour, blended over blue.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
  Setup2D(8, 8);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  Rect(0, 0, 8, 8, 0x80FF0000);
  // The source alpha is 128/255, so red becomes 128, or 0x80, and the blue below keeps 127, or
  // 0x7F. The blended alpha is not part of this probe and is masked off.
  EXPECT_LE(Diff(ktd3d9::ReadSurface(s)[0] & 0xFFFFFF, 0x80007F), 1) << "read " << Hex(ktd3d9::ReadSurface(s)[0]);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

  // A line strip with no diffuse colour in its vertices draws white.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  dev->SetFVF(D3DFVF_XYZ);
  float line[3][3] = {{0, 2, 0}, {8, 2, 0}, {8, 6, 0}};
  // The count is of segments, not vertices: three points make two. The stride of 12 is three
  // floats, as the format holds a position and nothing else.
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_LINESTRIP, 2, line, 12), D3D_OK);
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(s)[2 * 8 + 3]), Hex(0xFFFFFFFF)) << "the line's pixel (3,2)";

  // A pixel shader reading an empty stage gets (0,0,0,1).
  IDirect3DPixelShader9* ps = Pixel(
      "layout(binding = 1) uniform sampler2D tex1;\n"
      "vec4 f(vec2 t) { return texture(tex1, t) + vec4(0.0, 0.0, 0.25, 0.0); }\n",
      "f");
  ASSERT_NE(ps, nullptr);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1, 0);
  // The strip left a format with the position alone, so it is replaced before Rect draws with a
  // colour and texture coordinates.
  dev->SetFVF(0x842);
  dev->SetPixelShader(ps);
  Rect(0, 0, 8, 8, 0xFFFFFFFF);
  // Black plus 0.25 blue gives 0.25 * 255, about 0x40, with alpha 1. A white empty stage, or a
  // draw that never happened, would leave the pixel white.
  EXPECT_LE(Diff(ktd3d9::ReadSurface(s)[9], 0xFF000040), 1) << "tex1 with stage 1 empty";
  dev->SetPixelShader(nullptr);
  ps->Release();
  s->Release();
  t->Release();
}

// 8. D3DCOLOR is 0xAARRGGBB wherever it appears.
TEST_F(Gl, D3DColorIsAARRGGBBEverywhere) {
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* t = MakeTarget(4, 4, D3DFMT_A8R8G8B8, &s);
  dev->SetRenderTarget(0, s);
  uint32_t white = 0xFFFFFFFF;
  IDirect3DTexture9* tex = MakeTexture(1, 1, D3DFMT_A8R8G8B8, &white, 4);
  struct Case {
    const char* why;
    int source;  // 0 vertex, 1 clear, 2 texture factor, 3 border colour, 4 fog colour
  } cases[] = {{"vertex colour", 0}, {"clear colour", 1}, {"texture factor", 2}, {"border colour", 3}, {"fog colour", 4}};
  // The three pure colours show a swapped channel at once. The last has four different bytes and a
  // partial alpha: with red and blue exchanged it would read 0x80563412.
  const DWORD colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80123456};
  for (const Case& c : cases) {
    for (DWORD col : colours) {
      // For the other sources the target starts at 0, so a rect that is not drawn cannot match.
      // The clear colour case draws nothing and reads the clear itself.
      dev->Clear(0, nullptr, D3DCLEAR_TARGET, c.source == 1 ? col : 0, 1, 0);
      Setup2D(4, 4);
      // The second alpha argument is CURRENT by default, which in stage 0 is the diffuse colour,
      // so the vertex alpha reaches the target. The texture factor and border cases replace this
      // below.
      dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
      if (c.source == 2) {
        dev->SetRenderState(D3DRS_TEXTUREFACTOR, col);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
      }
      if (c.source == 3) {
        dev->SetTexture(0, tex);
        // The rect for this case runs from 2 to 3 in u and v, wholly outside the texture, so its
        // pixels read the border and none of the white texel.
        dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
        dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
        dev->SetSamplerState(0, D3DSAMP_BORDERCOLOR, col);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      }
      if (c.source == 4) {  // linear vertex fog entirely fogged: z beyond the end
        dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
        dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
        // The fog distances are floats, but SetRenderState takes a DWORD, hence F2D. At z = 1 the
        // factor is (0.5 - 1) / (0.5 - 0) = -1, clamped to 0, which leaves nothing of the vertex
        // colour.
        dev->SetRenderState(D3DRS_FOGSTART, F2D(0.0f));
        dev->SetRenderState(D3DRS_FOGEND, F2D(0.5f));
        dev->SetRenderState(D3DRS_FOGCOLOR, col);
      }
      if (c.source != 1) {
        DWORD vc = c.source == 0 ? col : (c.source == 4 ? (0xFF000000 | (col & 0xFF000000)) : 0xFFFFFFFF);
        // Fog replaces red, green and blue but not alpha, so the alpha to be read back must come
        // from the vertex. For 0x80123456 the vertex is 0x80FFFFFF, and its white has to
        // disappear.
        if (c.source == 4) vc = (col & 0xFF000000) | 0x00FFFFFF;
        if (c.source == 3) Rect(0, 0, 4, 4, vc, 2, 2, 3, 3);
        else Rect(0, 0, 4, 4, vc, 0, 0, 1, 1, c.source == 4 ? 1.0f : 0.0f);
      }
      uint32_t p = ktd3d9::ReadSurface(s)[5];
      EXPECT_LE(Diff(p, col), 1) << c.why << " " << Hex(col) << ": read " << Hex(p);
      // Fog, the texture and the address modes are put back after each colour, as the next source
      // would otherwise be drawn with them.
      dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
      dev->SetTexture(0, nullptr);
      dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
      dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
  }
  tex->Release();
  s->Release();
  t->Release();
}

// 9. Channels a format lacks read 1.
TEST_F(Gl, AbsentChannelsReadOne) {
  struct Case {
    const char* why;
    D3DFORMAT format;
    // Texels are given as bytes in memory, lowest first. 0x1F, 0x7C is the word 0x7C1F: alpha bit
    // 0, red 31, green 0, blue 31. 0x21, 0x83 is 0x8321, whose digits double to 0x88332211. The
    // R32F bytes are the float 0.5, read as 0x80.
    uint8_t texel[16];
    int bytes;
    uint32_t want;  // as read through stage 0 (colour and alpha) into an A8R8G8B8 target
  } cases[] = {
      {"R8G8B8: alpha 1", D3DFMT_R8G8B8, {0x30, 0x20, 0x10}, 3, 0xFF102030},
      {"A8R8G8B8 keeps its alpha", D3DFMT_A8R8G8B8, {0x30, 0x20, 0x10, 0x40}, 4, 0x40102030},
      {"X8R8G8B8: a zero fourth byte still reads alpha 1", D3DFMT_X8R8G8B8, {0x30, 0x20, 0x10, 0x00}, 4, 0xFF102030},
      {"L8: grey in r, g and b, alpha 1", D3DFMT_L8, {0x55}, 1, 0xFF555555},
      {"A8: black with alpha", D3DFMT_A8, {0x66}, 1, 0x66000000},
      {"A1R5G5B5, alpha bit clear", D3DFMT_A1R5G5B5, {0x1F, 0x7C}, 2, 0x00FF00FF},
      {"A4R4G4B4", D3DFMT_A4R4G4B4, {0x21, 0x83}, 2, 0x88332211},
      {"R32F: green, blue and alpha 1", D3DFMT_R32F, {0x00, 0x00, 0x00, 0x3F}, 4, 0xFF80FFFF},
  };
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* t = MakeTarget(2, 2, D3DFMT_A8R8G8B8, &s);
  dev->SetRenderTarget(0, s);
  for (const Case& c : cases) {
    uint8_t px[4 * 16];
    // The four texels are packed at the format's own size, so a 3-byte format has rows of 6 bytes
    // with no padding.
    for (int i = 0; i < 4; ++i) std::memcpy(px + i * c.bytes, c.texel, c.bytes);
    IDirect3DTexture9* tex = MakeTexture(2, 2, c.format, px, c.bytes);
    ASSERT_NE(tex, nullptr) << c.why;
    Setup2D(2, 2);
    dev->SetTexture(0, tex);
    // Colour and alpha are both taken straight from the texture, so the result shows what the
    // format gave and not a product with the vertex colour.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    Rect(0, 0, 2, 2, 0xFFFFFFFF);
    uint32_t p = ktd3d9::ReadSurface(s)[0];
    EXPECT_LE(Diff(p, c.want), 1) << c.why << ": read " << Hex(p);
    dev->SetTexture(0, nullptr);
    tex->Release();
  }

  // Alpha-0 pixels put into X8R8G8B8, by lock and by conversion, still show under SRCALPHA.
  uint32_t transparent[4] = {0x00FF0000, 0x00FF0000, 0x00FF0000, 0x00FF0000};
  // This texture receives the words as they are, with a zero in the unused byte. The other one
  // goes through a conversion from A8R8G8B8, where that zero is a real alpha.
  IDirect3DTexture9* byLock = MakeTexture(2, 2, D3DFMT_X8R8G8B8, transparent, 4);
  IDirect3DTexture9* byConversion = nullptr;
  ASSERT_EQ(D3DXCreateTexture(dev, 2, 2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &byConversion), D3D_OK);
  IDirect3DSurface9* cs = nullptr;
  byConversion->GetSurfaceLevel(0, &cs);
  RECT r = {0, 0, 2, 2};
  // The pitch of 8 is one row of two 4-byte pixels.
  ASSERT_EQ(D3DXLoadSurfaceFromMemory(cs, nullptr, nullptr, transparent, D3DFMT_A8R8G8B8, 8, nullptr, &r, D3DX_FILTER_NONE, 0),
            D3D_OK);
  cs->Release();
  for (IDirect3DTexture9* tex : {byLock, byConversion}) {
    // Over blue the two outcomes differ: with alpha read as 1 red replaces it, while a leaked
    // alpha of 0 would leave the blue unchanged.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
    Setup2D(2, 2);
    dev->SetTexture(0, tex);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Rect(0, 0, 2, 2, 0xFFFFFFFF);
    // The target's alpha is forced to 0xFF on this side, so just the visible colour is compared.
    EXPECT_EQ(Hex(ktd3d9::ReadSurface(s)[0] | 0xFF000000), Hex(0xFFFF0000))
        << (tex == byLock ? "by lock" : "by conversion");
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  }
  dev->SetTexture(0, nullptr);
  byLock->Release();
  byConversion->Release();
  s->Release();
  t->Release();
}
