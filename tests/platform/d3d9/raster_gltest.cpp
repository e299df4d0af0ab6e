// Output-merger and rasteriser states: blending, colour mask, depth function and bias,
// stencil (two-sided, wrapping), fill modes, flat shading.
#include "tests/platform/d3d9/fixture.h"

using d3dtest::Diff;
using d3dtest::F2D;
using d3dtest::Gl;
using d3dtest::Hex;

namespace {
// Checks that Direct3D 9 render states show up in the pixels: the tests draw small shapes under
// chosen states and read the result back. Cases sit in tables that pair states with an expected
// result, and a loop clears, sets the states, draws and compares for each row. Render states
// outlive a draw, so a row or a later step starts from whatever the one before left, unless it
// sets the state again. The fixture supplies the device, the 2D setup and the pixel reads, while
// this vertex layout must match the position-plus-diffuse FVF the tests set.
struct V {
  float x, y, z;
  DWORD c;
};
}  // namespace

// Each row blends one constant source over one constant destination, so the wanted value can be
// worked out by hand. For BOTHSRCALPHA the source alpha is 0x40, about 0.25, and red becomes 160 *
// 0.25 + 32 * 0.75 = 64, which is 0x40.
TEST_F(Gl, BlendFactorsAndOperations) {
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* t = MakeTarget(2, 2, D3DFMT_A8R8G8B8, &s);
  dev->SetRenderTarget(0, s);
  const uint32_t dst = 0x80204060, src = 0x40A08060;
  struct Case {
    const char* why;
    DWORD sb, db, op;
    // DESTCOLOR, ZERO multiplies the two colours: red is 160 * 32 / 255 = 20, or 0x14. REVSUBTRACT
    // is destination minus source, so alpha is 0x80 - 0x40 = 0x40 and the colour channels, which
    // would be zero or less, clamp to 0.
    uint32_t want;
  } cases[] = {
      {"ONE, ZERO", D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, src},
      {"BOTHSRCALPHA overrides the destination", D3DBLEND_BOTHSRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, 0x70405060},
      {"BOTHINVSRCALPHA", D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, 0x50807060},
      {"BLENDFACTOR, INVBLENDFACTOR", D3DBLEND_BLENDFACTOR, D3DBLEND_INVBLENDFACTOR, D3DBLENDOP_ADD, 0x60606060},
      {"DESTCOLOR, ZERO", D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x20142024},
      // Factors outside 1 to 15 keep the row above's DESTCOLOR, ZERO (not ONE, ONE).
      {"0 and 99 keep the factors last applied", 0, 99, D3DBLENDOP_ADD, 0x20142024},
      {"REVSUBTRACT ONE, ONE", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0x40000000},
      {"MAX", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX, 0x80A08060},
  };
  // Row order matters: the row with factors 0 and 99 expects the result of the DESTCOLOR, ZERO row
  // directly above it, so no row may be put between them.
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, dst, 1, 0);
    Setup2D(2, 2);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, c.sb);
    dev->SetRenderState(D3DRS_DESTBLEND, c.db);
    dev->SetRenderState(D3DRS_BLENDOP, c.op);
    dev->SetRenderState(D3DRS_BLENDFACTOR, 0x80808080);
    Rect(0, 0, 2, 2, src);
    uint32_t p = ktd3d9::ReadSurface(s)[0];
    // The products are rounded to 8 bits, so a small difference from the hand-computed value is
    // accepted.
    EXPECT_LE(Diff(p, c.want), 2) << c.why << ": read " << Hex(p);
  }
  // Factors 0 and 16 are refused: the pair set before stays in force.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, dst, 1, 0);
  // The last row left MAX in force, which ignores the factors, so ADD must come back before the
  // factors can show in the result.
  dev->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
  dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  for (D3DRENDERSTATETYPE state : {D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA})
    for (DWORD bad : {0u, 16u}) {
      // Read before every attempt, because the four states need not hold the same value. A refused
      // call must both return the error and leave the stored state alone.
      DWORD before = 0, after = 0;
      dev->GetRenderState(state, &before);
      EXPECT_EQ(dev->SetRenderState(state, bad), D3DERR_INVALIDCALL) << state << " " << bad;
      dev->GetRenderState(state, &after);
      EXPECT_EQ(after, before) << state << " " << bad;
    }
  // The getters only prove what the device reports; this draw proves that the refused values did
  // not reach the blending either. Blending is still enabled from the loop.
  Rect(0, 0, 2, 2, src);
  uint32_t kept = ktd3d9::ReadSurface(s)[0];
  EXPECT_LE(Diff(kept, 0x20142024), 2) << "DESTCOLOR, ZERO still: read " << Hex(kept);
  // With DESTCOLOR, ZERO still on, white drawn over black would stay black and the mask test below
  // would see nothing.
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  // The colour-write mask.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0x1 | 0x4);  // red and blue
  // The source has alpha 0 and the target alpha 0xFF, so a leaked alpha write would show as 0x00
  // and a leaked green write as 0xFF.
  Rect(0, 0, 2, 2, 0x00FFFFFF);
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(s)[0]), Hex(0xFFFF00FF)) << "green and alpha masked";
  dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  s->Release();
  t->Release();
}

// Two full quads are drawn per row, red and then green, and the colour that survives at one pixel
// tells whether the second passed the depth test.
TEST_F(Gl, DepthFunctionWriteAndBias) {
  dev->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  struct Case {
    const char* why;
    DWORD func, write;
    float bias;
    float z2;
    uint32_t want;  // first quad red at z 0.5, then green at z2
  } cases[] = {
      {"LESS: equal depth loses", D3DCMP_LESS, TRUE, 0, 0.5f, 0xFFFF0000},
      {"LESSEQUAL: equal depth wins", D3DCMP_LESSEQUAL, TRUE, 0, 0.5f, 0xFF00FF00},
      {"GREATER: farther wins", D3DCMP_GREATER, TRUE, 0, 0.6f, 0xFF00FF00},
      {"ALWAYS", D3DCMP_ALWAYS, TRUE, 0, 0.9f, 0xFF00FF00},
      {"NEVER", D3DCMP_NEVER, TRUE, 0, 0.1f, 0xFF000000},
      {"no depth write: the second quad still passes LESS", D3DCMP_LESS, FALSE, 0, 0.5f, 0xFF00FF00},
      {"a negative bias pulls an equal depth in front", D3DCMP_LESS, TRUE, -0.001f, 0.5f, 0xFF00FF00},
  };
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    dev->SetRenderState(D3DRS_ZFUNC, c.func);
    // Set before the red quad, so it decides whether red leaves its depth behind. With writes off
    // the buffer keeps the cleared 1.0, and green at 0.5 passes LESS against that instead of tying
    // with 0.5.
    dev->SetRenderState(D3DRS_ZWRITEENABLE, c.write);
    dev->SetRenderState(D3DRS_DEPTHBIAS, 0);
    // Red goes down under ALWAYS, since under GREATER its 0.5 would fail against the cleared 1.0.
    // The NEVER row skips red, so the black clear colour shows that green was rejected.
    if (c.func != D3DCMP_NEVER) {
      dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
      ClipQuad(0.5f, 0xFFFF0000);
      dev->SetRenderState(D3DRS_ZFUNC, c.func);
    }
    // Only the green quad is biased: 0.5 - 0.001 is less than red's stored 0.5, so LESS passes.
    // The state takes a DWORD, so the float is handed over as its bit pattern.
    dev->SetRenderState(D3DRS_DEPTHBIAS, F2D(c.bias));
    ClipQuad(c.z2, 0xFF00FF00);
    EXPECT_EQ(Hex(At(10, 10)), Hex(c.want)) << c.why;
  }
  dev->SetRenderState(D3DRS_DEPTHBIAS, 0);
}

// The stencil is not read directly. A pass with colour writes off changes it, then a full-size
// rectangle is drawn where it equals a guessed value, and a white pixel confirms the guess.
TEST_F(Gl, StencilOperationsAndTwoSidedStencil) {
  Setup2D(64, 32);
  dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  const V cw[3] = {{0, 0, 0, 0xFFFFFFFF}, {40, 0, 0, 0xFFFFFFFF}, {0, 30, 0, 0xFFFFFFFF}};
  // Swapping the last two vertices covers the same pixels with the opposite winding. Point (5,5)
  // lies inside both, since 5/40 + 5/30 is below 1.
  const V ccw[3] = {cw[0], cw[2], cw[1]};
  // Count into the stencil with one pass, then show where the stencil equals a value.
  auto Show = [&](DWORD ref) {
    dev->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
    dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    dev->SetRenderState(D3DRS_STENCILREF, ref);
    // KEEP leaves the counted value untouched, so the probe can run twice on the same stencil.
    dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // Clears colour only, since the stencil holds the value under test. The colour mask is opened
    // first, because the counting pass closed it and the probe must be able to write white.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    Rect(0, 0, 64, 32, 0xFFFFFFFF);
    return At(5, 5) == 0xFFFFFFFF;
  };
  struct Case {
    const char* why;
    DWORD pass, ccwPass;
    bool twoSided;
    const V* tri;
    int times;
    DWORD expect;  // the stencil value at (5,5) afterwards
  } cases[] = {
      {"INCR twice", D3DSTENCILOP_INCR, D3DSTENCILOP_KEEP, false, cw, 2, 2},
      {"DECR from 0 wraps to 255", D3DSTENCILOP_DECR, D3DSTENCILOP_KEEP, false, cw, 1, 255},
      {"DECRSAT from 0 stays 0", D3DSTENCILOP_DECRSAT, D3DSTENCILOP_KEEP, false, cw, 1, 0},
      {"REPLACE with the reference", D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP, false, cw, 1, 7},
      {"two-sided: clockwise faces take the normal op", D3DSTENCILOP_INCR, D3DSTENCILOP_DECR, true, cw, 1, 1},
      {"two-sided: counter-clockwise faces take the CCW op", D3DSTENCILOP_INCR, D3DSTENCILOP_DECR, true, ccw, 1, 255},
  };
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1, 0);
    dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    // This is the value REPLACE stores, which is why that row expects 7; the probe changes the
    // reference afterwards, so it is set again for each row.
    dev->SetRenderState(D3DRS_STENCILREF, 7);
    dev->SetRenderState(D3DRS_STENCILPASS, c.pass);
    dev->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
    dev->SetRenderState(D3DRS_CCW_STENCILPASS, c.ccwPass);
    dev->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, c.twoSided);
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    for (int i = 0; i < c.times; ++i) dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, c.tri, sizeof(V));
    EXPECT_TRUE(Show(c.expect)) << c.why << ": stencil should be " << c.expect;
    // A second probe with the neighbouring value must fail, or a stencil test that passes
    // everywhere would satisfy the first. The mask wraps 255 + 1 to 0, keeping the reference
    // within 8 bits.
    EXPECT_FALSE(Show((c.expect + 1) & 255)) << c.why;
  }
  dev->SetRenderState(D3DRS_STENCILENABLE, FALSE);
}

TEST_F(Gl, FillModesAndFlatShading) {
  Setup2D(64, 32);
  dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  const V tri[3] = {{4, 4, 0, 0xFFFF0000}, {40, 4, 0, 0xFF00FF00}, {4, 28, 0, 0xFF0000FF}};
  struct Case {
    const char* why;
    DWORD fill, shade;
    int x, y;
    bool lit;
    // Zero skips the exact comparison, and the row then checks only whether the pixel is lit.
    uint32_t colour;  // 0: any
  } cases[] = {
      {"solid fills the inside", D3DFILL_SOLID, D3DSHADE_GOURAUD, 12, 10, true, 0},
      {"wireframe leaves the inside", D3DFILL_WIREFRAME, D3DSHADE_GOURAUD, 12, 10, false, 0},
      {"wireframe draws the top edge", D3DFILL_WIREFRAME, D3DSHADE_GOURAUD, 20, 4, true, 0},
      {"point fill draws the first vertex", D3DFILL_POINT, D3DSHADE_GOURAUD, 4, 4, true, 0xFFFF0000},
      {"point fill leaves the edges", D3DFILL_POINT, D3DSHADE_GOURAUD, 20, 4, false, 0},
      {"flat shading takes the first vertex", D3DFILL_SOLID, D3DSHADE_FLAT, 20, 10, true, 0xFFFF0000},
      {"Gouraud interpolates", D3DFILL_SOLID, D3DSHADE_GOURAUD, 4, 26, true, 0},
      {"PHONG is Gouraud", D3DFILL_SOLID, D3DSHADE_PHONG, 4, 26, true, 0},
  };
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    dev->SetRenderState(D3DRS_FILLMODE, c.fill);
    dev->SetRenderState(D3DRS_SHADEMODE, c.shade);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V));
    uint32_t p = At(c.x, c.y);
    // Alpha is masked off because the black clear colour has alpha 0xFF and would otherwise count
    // as lit.
    EXPECT_EQ((p & 0xFFFFFF) != 0, c.lit) << c.why << ": read " << Hex(p);
    if (c.colour) {
      EXPECT_EQ(Hex(p), Hex(c.colour)) << c.why;
    }
    // The y test picks out the two smooth-shaded rows. Their pixel lies 22 of 24 rows down the
    // left edge, so blue is near 22/24 of 255, about 234, well over 0x80.
    if (c.lit && !c.colour && c.y == 26) {
      EXPECT_GT(p & 0xFF, 0x80u) << c.why << ": mostly blue near the third vertex";
    }
  }
  dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
}

TEST_F(Gl, LinesDrawTheirLastPixelUnlessAskedNot) {
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* t = MakeTarget(16, 16, D3DFMT_A8R8G8B8, &s);
  dev->SetRenderTarget(0, s);
  struct P {
    float x, y, z;
  };
  // An outline drawn the engine's way: four separate lines, two of them drawn backwards.
  const P frame[8] = {{2, 2, 0}, {10, 2, 0}, {10, 8, 0}, {10, 2, 0}, {10, 8, 0}, {2, 8, 0}, {2, 2, 0}, {2, 8, 0}};
  // Two joined segments whose final vertex is (9,14), leaving row 15 free below it to reveal a
  // last pixel drawn too large.
  const P strip[3] = {{1, 12, 0}, {9, 12, 0}, {9, 14, 0}};
  struct Case {
    const char* why;
    D3DPRIMITIVETYPE type;
    const P* v;
    UINT prims;
    DWORD lastPixel;
    int x, y;
    bool lit;
    float pointSize;
  } cases[] = {
      {"a strip's last vertex", D3DPT_LINESTRIP, strip, 2, TRUE, 9, 14, true, 5},
      {"not with LASTPIXEL off", D3DPT_LINESTRIP, strip, 2, FALSE, 9, 14, false, 5},
      {"a strip's first vertex", D3DPT_LINESTRIP, strip, 2, FALSE, 1, 12, true, 5},
      {"the outline's top-right corner, where two lines end", D3DPT_LINELIST, frame, 4, TRUE, 10, 2, true, 5},
      {"the outline's bottom-left corner", D3DPT_LINELIST, frame, 4, TRUE, 2, 8, true, 5},
      {"one pixel past a line's end stays dark", D3DPT_LINELIST, frame, 4, TRUE, 11, 2, false, 5},
      {"an end shared by no other line, LASTPIXEL off", D3DPT_LINELIST, frame, 4, FALSE, 10, 2, false, 5},
      // Point size 1, the default: the ends are drawn with the points the line's program makes.
      {"a strip's last vertex, point size 1", D3DPT_LINESTRIP, strip, 2, TRUE, 9, 14, true, 1},
      {"the outline's top-right corner, point size 1", D3DPT_LINELIST, frame, 4, TRUE, 10, 2, true, 1},
      {"one pixel past a line's end, point size 1", D3DPT_LINELIST, frame, 4, TRUE, 11, 2, false, 1},
  };
  // In the outline, the top and right lines both end at (10,2), and the bottom and left lines both
  // end at (2,8). No line starts at either corner, so each is lit only if last pixels are drawn.
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    Setup2D(16, 16);
    // The vertices hold a position only, and without a diffuse colour they draw white, which is
    // what the lit test looks for.
    dev->SetFVF(D3DFVF_XYZ);
    dev->SetRenderState(D3DRS_LASTPIXEL, c.lastPixel);
    dev->SetRenderState(D3DRS_POINTSIZE, F2D(c.pointSize));  // must not widen the last pixel
    ASSERT_EQ(dev->DrawPrimitiveUP(c.type, c.prims, c.v, sizeof(P)), D3D_OK);
    std::vector<uint32_t> px = ktd3d9::ReadSurface(s);
    EXPECT_EQ(px[c.y * 16 + c.x] == 0xFFFFFFFF, c.lit) << c.why;
    // Checks the pixel just below the strip's end; a point 5 pixels wide centred on row 14 would
    // reach it.
    if (c.lit && c.y == 14) {
      EXPECT_EQ(px[15 * 16 + 9], 0u) << c.why << ": one pixel only";
    }
  }
  dev->SetRenderState(D3DRS_LASTPIXEL, TRUE);
  dev->SetRenderState(D3DRS_POINTSIZE, F2D(1.0f));
  s->Release();
  t->Release();
}
