// Fixed-function texture stages: every D3DTOP with its arguments and modifiers, result and temp
// registers, alpha test, texture transforms and coordinate generation.
#include <cmath>

#include "tests/platform/d3d9/fixture.h"

using d3dtest::Diff;
using d3dtest::Gl;
using d3dtest::Hex;

namespace {

// One colour as fractions, where 1 stands for a full byte. The expected formulas run on these
// unclamped, so a channel may leave 0..1 until To packs it.
struct C {
  float r, g, b, a;
};
// Unpacks 0xAARRGGBB, so alpha comes from the top byte though it is the last field: 0x60C04020
// gives r 192/255, g 64/255, b 32/255, a 96/255.
C Of(uint32_t v) { return {((v >> 16) & 255) / 255.f, ((v >> 8) & 255) / 255.f, (v & 255) / 255.f, (v >> 24) / 255.f}; }
uint32_t To(C c) {
  // Clamping has to come before the cast: a negative channel would wrap to a huge unsigned number
  // and spill over its neighbours once shifted. With the values used below, SUBTRACT's green is 64
  // - 96 = -32 and packs as 0, ADD's alpha is 96 + 160 = 256 and packs as 255.
  auto b = [](float v) { return (uint32_t)std::lround(std::min(1.f, std::max(0.f, v)) * 255.f); };
  return b(c.a) << 24 | b(c.r) << 16 | b(c.g) << 8 | b(c.b);
}

// Unlit XYZ|NORMAL drawing, no culling or depth, stage 0 showing `tx` at generated coordinates.
void TexGen(IDirect3DDevice9* dev, IDirect3DTexture9* tx, DWORD tci, DWORD flags) {
  dev->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetRenderState(D3DRS_ZENABLE, FALSE);
  // The vertices drawn after this must be six packed floats, position then normal. They carry no
  // texture coordinates, so what reaches the sampler has to come from the generator chosen by
  // `tci`.
  dev->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
  dev->SetTexture(0, tx);
  // Just the colour operation is chosen here; its arguments and the alpha operation stay as the
  // device has them.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  // The upper half of this value picks the generator (normal, position, reflection, sphere map),
  // the lower half a coordinate set. The callers put it back to 0, plain set 0, when they are
  // done.
  dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, tci);
  // The flags say how many components leave the texture matrix. With 0 the matrix is not applied
  // at all, so callers that set D3DTS_TEXTURE0 need a COUNT flag here.
  dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, flags);
}

}  // namespace

// Draws one flat rectangle per operation and compares its first pixel with the same formula worked
// out in floats. DOTPRODUCT3 is checked apart, after the table, because its one sum over red,
// green and blue fills the whole pixel.
TEST_F(Gl, EveryStageOperationComputesItsFormula) {
  // Stage 0: arg1 = TEXTURE, arg2 = DIFFUSE, arg0 = TFACTOR; the same for alpha.
  const uint32_t tex = 0x60C04020, dif = 0xA0306090, tf = 0x40808080;
  // The texture and the diffuse colour differ in each channel, so swapped arguments show up in the
  // result. The factor's alpha (64) differs from its colour (128), which tells a blend by alpha
  // from a blend by channel.
  const C t = Of(tex), d = Of(dif), f = Of(tf);
  // Applies one scalar formula to the four channels, alpha included, for the operations whose
  // colour and alpha halves are the same. The lambdas passed in must capture nothing, or they
  // would not convert to a plain function pointer.
  auto each = [](C a, C b, float (*op)(float, float)) { return C{op(a.r, b.r), op(a.g, b.g), op(a.b, b.b), op(a.a, b.a)}; };
  struct Case {
    const char* why;
    DWORD op;
    C want;
  } cases[] = {
      {"SELECTARG1", D3DTOP_SELECTARG1, t},
      {"SELECTARG2", D3DTOP_SELECTARG2, d},
      {"MODULATE", D3DTOP_MODULATE, each(t, d, [](float a, float b) { return a * b; })},
      {"MODULATE2X", D3DTOP_MODULATE2X, each(t, d, [](float a, float b) { return 2 * a * b; })},
      {"MODULATE4X", D3DTOP_MODULATE4X, each(t, d, [](float a, float b) { return 4 * a * b; })},
      {"ADD", D3DTOP_ADD, each(t, d, [](float a, float b) { return a + b; })},
      {"ADDSIGNED", D3DTOP_ADDSIGNED, each(t, d, [](float a, float b) { return a + b - 0.5f; })},
      {"ADDSIGNED2X", D3DTOP_ADDSIGNED2X, each(t, d, [](float a, float b) { return 2 * (a + b - 0.5f); })},
      {"SUBTRACT", D3DTOP_SUBTRACT, each(t, d, [](float a, float b) { return a - b; })},
      {"ADDSMOOTH", D3DTOP_ADDSMOOTH, each(t, d, [](float a, float b) { return a + b - a * b; })},
      {"BLENDDIFFUSEALPHA", D3DTOP_BLENDDIFFUSEALPHA,
       {t.r * d.a + d.r * (1 - d.a), t.g * d.a + d.g * (1 - d.a), t.b * d.a + d.b * (1 - d.a), t.a * d.a + d.a * (1 - d.a)}},
      {"BLENDTEXTUREALPHA", D3DTOP_BLENDTEXTUREALPHA,
       {t.r * t.a + d.r * (1 - t.a), t.g * t.a + d.g * (1 - t.a), t.b * t.a + d.b * (1 - t.a), t.a * t.a + d.a * (1 - t.a)}},
      {"BLENDFACTORALPHA", D3DTOP_BLENDFACTORALPHA,
       {t.r * f.a + d.r * (1 - f.a), t.g * f.a + d.g * (1 - f.a), t.b * f.a + d.b * (1 - f.a), t.a * f.a + d.a * (1 - f.a)}},
      {"BLENDTEXTUREALPHAPM", D3DTOP_BLENDTEXTUREALPHAPM,
       {t.r + d.r * (1 - t.a), t.g + d.g * (1 - t.a), t.b + d.b * (1 - t.a), t.a + d.a * (1 - t.a)}},
      {"BLENDCURRENTALPHA (stage 0: diffuse)", D3DTOP_BLENDCURRENTALPHA,
       {t.r * d.a + d.r * (1 - d.a), t.g * d.a + d.g * (1 - d.a), t.b * d.a + d.b * (1 - d.a), t.a * d.a + d.a * (1 - d.a)}},
      {"MODULATEALPHA_ADDCOLOR", D3DTOP_MODULATEALPHA_ADDCOLOR,
       {t.r + t.a * d.r, t.g + t.a * d.g, t.b + t.a * d.b, 0}},
      {"MODULATECOLOR_ADDALPHA", D3DTOP_MODULATECOLOR_ADDALPHA,
       {t.r * d.r + t.a, t.g * d.g + t.a, t.b * d.b + t.a, 0}},
      {"MODULATEINVALPHA_ADDCOLOR", D3DTOP_MODULATEINVALPHA_ADDCOLOR,
       {(1 - t.a) * d.r + t.r, (1 - t.a) * d.g + t.g, (1 - t.a) * d.b + t.b, 0}},
      {"MODULATEINVCOLOR_ADDALPHA", D3DTOP_MODULATEINVCOLOR_ADDALPHA,
       {(1 - t.r) * d.r + t.a, (1 - t.g) * d.g + t.a, (1 - t.b) * d.b + t.a, 0}},
      {"MULTIPLYADD", D3DTOP_MULTIPLYADD, {f.r + t.r * d.r, f.g + t.g * d.g, f.b + t.b * d.b, f.a + t.a * d.a}},
      {"LERP", D3DTOP_LERP,
       {f.r * t.r + (1 - f.r) * d.r, f.g * t.g + (1 - f.g) * d.g, f.b * t.b + (1 - f.b) * d.b, f.a * t.a + (1 - f.a) * d.a}},
  };
  // With a single texel, the sampled colour does not depend on the rectangle's coordinates or on
  // the filter.
  IDirect3DTexture9* tx = MakeTexture(1, 1, D3DFMT_A8R8G8B8, &tex, 4);
  IDirect3DSurface9* s = nullptr;
  // The target comes back as a texture plus its surface in `s`; the test releases both at the end.
  IDirect3DTexture9* target = MakeTarget(2, 2, D3DFMT_A8R8G8B8, &s);
  dev->SetRenderTarget(0, s);
  for (const Case& c : cases) {
    // Runs before the case's own states, so that whatever it sets, the lines below have the last
    // word.
    Setup2D(2, 2);
    dev->SetTexture(0, tx);
    // The factor serves twice: as argument 0 of the three-argument operations and as the weight of
    // BLENDFACTORALPHA, which reads its alpha, 64/255.
    dev->SetRenderState(D3DRS_TEXTUREFACTOR, tf);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
    // Argument 0 matters to MULTIPLYADD and LERP; the two-argument operations ignore it. For LERP
    // it is the weight of argument 1: red is (128 * 192 + 127 * 48) / 255, about 120.
    dev->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TFACTOR);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG0, D3DTA_TFACTOR);
    // These four operations exist for colour alone. The test relies on their enum values being
    // consecutive, so the two ends of the range cover exactly the four.
    const bool colourOnly = c.op >= D3DTOP_MODULATEALPHA_ADDCOLOR && c.op <= D3DTOP_MODULATEINVCOLOR_ADDALPHA;
    // A colour-only operation is not valid as an alpha operation, so alpha then just passes the
    // texture's through; the other cases run the same operation on both halves.
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, colourOnly ? (DWORD)D3DTOP_SELECTARG1 : c.op);
    Rect(0, 0, 2, 2, dif);
    C want = c.want;
    // The table gives these cases an alpha of 0, while SELECTARG1 draws the texture's alpha, 0x60.
    if (colourOnly) want.a = t.a;
    uint32_t p = ktd3d9::ReadSurface(s)[0];
    // A difference of up to 2 leaves room for rounding in the pipeline. MODULATE's red, for one,
    // is 192 * 48 / 255 = 36.1, which no byte holds exactly.
    EXPECT_LE(Diff(p, To(want)), 2) << c.why << ": read " << Hex(p) << ", want " << Hex(To(want));
  }
  // DOTPRODUCT3 goes to every channel, alpha included.
  Setup2D(2, 2);
  dev->SetTexture(0, tx);
  // No alpha operation is set to match: this operation writes its sum to alpha by itself, whatever
  // ALPHAOP says.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
  Rect(0, 0, 2, 2, dif);
  // The factor 4 comes from expanding both arguments from 0..1 to -1..1: (2a - 1)(2b - 1) = 4(a -
  // 0.5)(b - 0.5). Here the products are about -0.079, 0.031 and -0.024, so the result is about
  // -0.29 and the clamp below makes it 0.
  float dot = 4 * ((t.r - .5f) * (d.r - .5f) + (t.g - .5f) * (d.g - .5f) + (t.b - .5f) * (d.b - .5f));
  dot = std::min(1.f, std::max(0.f, dot));
  EXPECT_LE(Diff(ktd3d9::ReadSurface(s)[0], To({dot, dot, dot, dot})), 2) << "DOTPRODUCT3";
  // A bound texture is also referenced by the device, so it is unbound before the test gives up
  // its own reference.
  dev->SetTexture(0, nullptr);
  tx->Release();
  s->Release();
  target->Release();
}

// The loop builds a common base state, lets the case change what it is about, then draws. The
// expected pixels are worked out by hand from the two colours below.
TEST_F(Gl, ArgumentsModifiersStagesAndRegisters) {
  // The alphas differ, 0x60 against 0xA0, so the top byte of a pixel tells which source its alpha
  // came from.
  const uint32_t tex = 0x60C04020, dif = 0xA0306090;
  IDirect3DTexture9* tx = MakeTexture(1, 1, D3DFMT_A8R8G8B8, &tex, 4);
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* target = MakeTarget(2, 2, D3DFMT_A8R8G8B8, &s);
  dev->SetRenderTarget(0, s);
  struct Case {
    const char* why;
    // Called last before drawing, so it can override the base state. It gets the device as a
    // parameter because a plain function pointer cannot capture it.
    void (*set)(IDirect3DDevice9*);
    uint32_t want;
  } cases[] = {
      {"COMPLEMENT of the texture", [](IDirect3DDevice9* d) {
         d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         // The complement is taken per channel: 255 - 0xC0 = 0x3F, 255 - 0x40 = 0xBF, 255 - 0x20 =
         // 0xDF. Alpha is not touched, as its argument is set apart from the colour's.
         d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT);
       }, 0xA03FBFDF},
      {"ALPHAREPLICATE of the texture", [](IDirect3DDevice9* d) {
         d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         // Copies the texture's alpha, 0x60, into red, green and blue before the operation sees
         // them.
         d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
       }, 0xA0606060},
      {"ALPHAOP DISABLE under a live COLOROP passes the alpha through", [](IDirect3DDevice9* d) {
         d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         // Disabling alpha alone does not end the cascade. Alpha keeps the value it came in with,
         // at stage 0 the diffuse 0xA0, not the texture's 0x60.
         d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
       }, 0xA0C04020},
      {"stage 1 takes CURRENT from stage 0", [](IDirect3DDevice9* d) {
         d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
         // Stage 0 hands on the diffuse colour and this stage doubles it: 0x30 becomes 0x60, 0x60
         // becomes 0xC0, and 0x90 would be 0x120, so it saturates at 0xFF.
         d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
         d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
         d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
         d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
         d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
       }, 0xA060C0FF},
      {"a result kept in TEMP, read back by stage 1", [](IDirect3DDevice9* d) {
         d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         // Stage 0 now writes to TEMP and leaves CURRENT as it was, the diffuse colour. If the
         // redirection were ignored, stage 1 would not find the texture's colour in TEMP.
         d->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
         d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEMP);
         d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
         d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
       }, 0xA0C04020},
      {"a disabled stage 1 ends the cascade", [](IDirect3DDevice9* d) {
         d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
         // Stage 2 is set up to show the texture factor, so if the cascade went on past the
         // disabled stage 1, the pixel would no longer have the texture's colour.
         d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         d->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TFACTOR);
       }, 0xA0C04020},
      {"specular added after the stages", [](IDirect3DDevice9* d) {
         d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
       }, 0xA0C04020},  // the rect's vertices have no specular: adds 0
  };
  for (const Case& c : cases) {
    Setup2D(2, 2);
    // Clears what an earlier case set up in the later stages. The result register matters most: a
    // stage 0 still writing to TEMP would leave the next case's CURRENT without its result.
    for (DWORD st = 0; st < 8; ++st) {
      dev->SetTextureStageState(st, D3DTSS_RESULTARG, D3DTA_CURRENT);
      if (st) dev->SetTextureStageState(st, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }
    // The base alpha is the diffuse one, which is why the expected pixels start with 0xA0 even
    // where the colour is the texture's.
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    dev->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    dev->SetTexture(0, tx);
    c.set(dev);
    Rect(0, 0, 2, 2, dif);
    uint32_t p = ktd3d9::ReadSurface(s)[0];
    EXPECT_LE(Diff(p, c.want), 1) << c.why << ": read " << Hex(p);
  }
  dev->SetTexture(0, nullptr);
  tx->Release();
  s->Release();
  target->Release();
}

TEST_F(Gl, AlphaTestComparesAgainstTheReference) {
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* target = MakeTarget(2, 2, D3DFMT_A8R8G8B8, &s);
  dev->SetRenderTarget(0, s);
  struct Case {
    // The pixel's alpha stands on the left of the comparison and the reference on the right: LESS
    // with 0x81 passes since 0x80 < 0x81, LESS with 0x80 fails. The references 0x7F, 0x80 and 0x81
    // probe both sides of equality.
    DWORD func, ref;
    bool drawn;  // a pixel of alpha 0x80
  } cases[] = {{D3DCMP_NEVER, 0, false},       {D3DCMP_LESS, 0x80, false},   {D3DCMP_LESS, 0x81, true},
               {D3DCMP_EQUAL, 0x80, true},     {D3DCMP_EQUAL, 0x7F, false},  {D3DCMP_LESSEQUAL, 0x80, true},
               {D3DCMP_GREATER, 0x80, false},  {D3DCMP_GREATER, 0x7F, true}, {D3DCMP_NOTEQUAL, 0x80, false},
               {D3DCMP_GREATEREQUAL, 0x80, true}, {D3DCMP_ALWAYS, 0xFF, true}};
  for (const Case& c : cases) {
    // The target must be 0 before each draw, since a nonzero pixel is the sign that the rectangle
    // was drawn. Without it, a rejected case would still show the previous one's pixel.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    Setup2D(2, 2);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    dev->SetRenderState(D3DRS_ALPHAREF, c.ref);
    Rect(0, 0, 2, 2, 0x80FFFFFF);
    EXPECT_EQ(ktd3d9::ReadSurface(s)[0] != 0, c.drawn) << "func " << c.func << " ref " << Hex(c.ref);
  }
  // Turned off again so that later drawing on this device is not filtered by the last reference,
  // 0xFF.
  dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  s->Release();
  target->Release();
}

// Each texel has its own colour, so the pixel read back tells which quarter of the texture the
// transformed coordinate fell into.
TEST_F(Gl, TextureTransformsAndCoordinateGeneration) {
  // A 2x2 texture: red, green / blue, white.
  uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  IDirect3DTexture9* tx = MakeTexture(2, 2, D3DFMT_A8R8G8B8, texels, 4);
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* target = MakeTarget(1, 1, D3DFMT_A8R8G8B8, &s);
  dev->SetRenderTarget(0, s);
  D3DMATRIX m = {};
  struct Case {
    const char* why;
    DWORD flags, tci;
    // Two-dimensional coordinates enter the matrix as (u, v, 1, 0), so the shift sits in the third
    // row, not the fourth. With _31 = 0.5, u goes from 0.25 to 0.75 and picks green; with _32 =
    // 0.5, v does and picks blue.
    float m31, m32, m33, m34;  // third row of the texture matrix (identity elsewhere)
    float z;                   // the vertices' depth, for camera-space position
    uint32_t want;
  } cases[] = {
      {"COUNT2: (u,v,1,0) x M moves by the third row", D3DTTFF_COUNT2, 0, 0.5f, 0, 1, 0, 0, 0xFF00FF00},
      {"COUNT2 with a second-column shift", D3DTTFF_COUNT2, 0, 0, 0.5f, 1, 0, 0, 0xFF0000FF},
      {"PROJECTED COUNT3 divides by the third component", D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, 0, 0, 0, 2, 0, 0,
       0xFFFF0000},
      {"camera-space position as coordinates", D3DTTFF_COUNT2, D3DTSS_TCI_CAMERASPACEPOSITION, 0, 0, 1, 0, 0,
       0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    Setup2D(1, 1);
    dev->SetTexture(0, tx);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags);
    dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.tci);
    // Rebuilt for each case, so nothing is left of the previous matrix.
    m = {};
    m._11 = m._22 = m._44 = 1;
    m._31 = c.m31;
    m._32 = c.m32;
    m._33 = c.m33;
    m._34 = c.m34;
    // A generated position enters as (x, y, z, 1), so here the fourth row does the moving: (0, 0,
    // 0) becomes (0.75, 0.75), the white texel. The case's third-row values are not used.
    if (c.tci == D3DTSS_TCI_CAMERASPACEPOSITION) {
      // The pixel's sample point is its top-left corner, camera-space (0, 0, 0): move it into
      // the white texel.
      m = {};
      m._11 = m._22 = m._33 = m._44 = 1;
      m._41 = m._42 = 0.75f;
    }
    dev->SetTransform(D3DTS_TEXTURE0, &m);
    // UV of the one pixel: (0.25, 0.25), the red texel; projected case: (0.5, 0.5) / 2.
    float u = c.flags & D3DTTFF_PROJECTED ? 0.5f : 0.25f;
    // The same number is passed for the four coordinates, so the coordinate is constant over the
    // rectangle. The projected case starts from 0.5, the border between texels, and reaches red
    // only if (0.5, 0.5, 2) is divided down to 0.25.
    Rect(0, 0, 1, 1, 0xFFFFFFFF, u, u, u, u, c.z);
    uint32_t p = ktd3d9::ReadSurface(s)[0];
    EXPECT_EQ(Hex(p), Hex(c.want)) << c.why;
  }
  // Both states go back to 0, or later draws on this device would still have their coordinates
  // transformed or generated.
  dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
  dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  dev->SetTexture(0, nullptr);
  tx->Release();
  s->Release();
  target->Release();
}

TEST_F(Gl, CameraSpaceNormalAndReflectionCoordinates) {
  // Red (0,0), green (1,0) / blue (0,1), white (1,1); coordinates (0.3 x + 0.45, 0.3 y + 0.45), clear
  // of texel edges for components -1, 0 and 1.
  uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  IDirect3DTexture9* tx = MakeTexture(2, 2, D3DFMT_A8R8G8B8, texels, 4);
  // The layout must match the FVF set by TexGen; its size is passed as the stride.
  struct V {
    float x, y, z, nx, ny, nz;
  };
  struct Case {
    const char* why;
    DWORD tci;
    float nx, ny, nz;
    bool useZ;  // map the vector's z, not x, to u
    uint32_t want;
  } cases[] = {
      {"normal +x", D3DTSS_TCI_CAMERASPACENORMAL, 1, 0, 0, false, 0xFF00FF00},
      {"normal -x", D3DTSS_TCI_CAMERASPACENORMAL, -1, 0, 0, false, 0xFFFF0000},
      {"normal +y reads the lower row", D3DTSS_TCI_CAMERASPACENORMAL, 0, 1, 0, false, 0xFF0000FF},
      // Facing the eye, the reflected view vector points back at it: z < 0.
      {"reflection of the view off a facing quad", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, 0, 0, -1, true, 0xFFFF0000},
  };
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    TexGen(dev, tx, c.tci, D3DTTFF_COUNT2);
    D3DMATRIX m = {};
    // Chooses which component of the vector feeds u. The reflection is tested through z: a
    // negative z keeps u below 0.45, in the red left column, while a vector pointing away from the
    // eye would push it towards green.
    if (c.useZ) m._31 = 0.3f;
    else m._11 = 0.3f;
    m._22 = 0.3f;
    // Generated vectors have a fourth component of 1, so the offset belongs in the fourth row. A
    // normal of +x gives u = 0.3 + 0.45 = 0.75, green; -x gives 0.15, red.
    m._41 = 0.45f;
    m._42 = 0.45f;
    m._33 = m._44 = 1;
    dev->SetTransform(D3DTS_TEXTURE0, &m);
    // Corners in fan order from the top left, covering the whole target. The four share one
    // normal, so a normal-based coordinate is the same at each pixel.
    V v[4] = {{-1, 1, 0.5f, c.nx, c.ny, c.nz}, {1, 1, 0.5f, c.nx, c.ny, c.nz}, {1, -1, 0.5f, c.nx, c.ny, c.nz},
              {-1, -1, 0.5f, c.nx, c.ny, c.nz}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V)), D3D_OK);
    EXPECT_EQ(Hex(At(32, 16)), Hex(c.want)) << c.why;
  }
  dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
  dev->SetTexture(0, nullptr);
  tx->Release();
}

// A sphere map is the picture of a mirror ball seen from the eye: a surface turned up-left
// reflects what lies at the map's top-left, so a ball shows the map upright (u = Rx/m + 1/2,
// v = -Ry/m + 1/2, m = 2|R - (0,0,1)| in Direct3D's camera space, where the eye looks down +z).
TEST_F(Gl, SphereMapShowsTheMapUprightOnAMirrorBall) {
  // Top row red, green; bottom row blue, white.
  uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  IDirect3DTexture9* tx = MakeTexture(2, 2, D3DFMT_A8R8G8B8, texels, 4);
  struct V {
    float x, y, z, nx, ny, nz;
  };
  TexGen(dev, tx, D3DTSS_TCI_SPHEREMAP, D3DTTFF_COUNT3);  // as the engine's TexGenSphereMap
  // A quad over part of the screen (W = V = P = I, so positions are clip coordinates, y up).
  auto Quad = [&](float x0, float y0, float x1, float y1, float nx, float ny, float nz) {
    // The sphere-map formula needs unit normals, and no render state is set here to normalise
    // them, so the callers may pass rough directions such as (-1, 1, -2).
    float l = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= l, ny /= l, nz /= l;
    V v[4] = {{x0, y1, 0.5f, nx, ny, nz}, {x1, y1, 0.5f, nx, ny, nz}, {x1, y0, 0.5f, nx, ny, nz},
              {x0, y0, 0.5f, nx, ny, nz}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V)), D3D_OK);
  };
  // Without a local viewer the view vector is (0,0,1): u = nx/2 + 1/2, v = -ny/2 + 1/2.
  dev->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  // Normalised, the normal is about (-0.41, 0.41, -0.82), so u and v are both about 0.30, the red
  // texel. The other three quads flip the signs of x and y, which moves u or v to about 0.70.
  Quad(-1, 0, 0, 1, -1, 1, -2);  // top-left of the screen, turned up-left
  Quad(0, 0, 1, 1, 1, 1, -2);    // top-right, turned up-right
  Quad(-1, -1, 0, 0, -1, -1, -2);
  Quad(0, -1, 1, 0, 1, -1, -2);
  struct Probe {
    const char* why;
    int x, y;
    uint32_t want;
  } probes[] = {
      {"turned up-left reflects the map's top-left", 16, 8, 0xFFFF0000},
      {"turned up-right reflects the map's top-right", 48, 8, 0xFF00FF00},
      {"turned down-left reflects the map's bottom-left", 16, 24, 0xFF0000FF},
      {"turned down-right reflects the map's bottom-right", 48, 24, 0xFFFFFFFF},
  };
  // The four quads do not overlap, so one read of the target serves the four probes. Rows are 64
  // pixels long.
  std::vector<uint32_t> px = Target();
  for (const Probe& p : probes) EXPECT_EQ(Hex(px[p.y * 64 + p.x]), Hex(p.want)) << p.why;

  // A quad facing the eye, turned slightly left, at the right of the view: from a local viewer the
  // eye looks at it from the left, so the reflection leans right (u about 0.57); without one it
  // leans left (u 0.4).
  struct Case {
    const char* why;
    DWORD localViewer;
    uint32_t want;
  } cases[] = {
      {"view direction (0,0,1)", FALSE, 0xFFFF0000},
      {"local viewer: view vector from the eye to the vertex", TRUE, 0xFF00FF00},
  };
  // The local-viewer case comes last and leaves the state at TRUE, Direct3D's default.
  for (const Case& c : cases) {
    dev->SetRenderState(D3DRS_LOCALVIEWER, c.localViewer);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    // The slight upward tilt of the normal keeps v at about 0.49 without a local viewer, still in
    // the top row, so the two cases differ in u alone: red on the left, green on the right.
    Quad(0.6f, 0.2f, 1.0f, 0.6f, -0.2f, 0.02f, -0.98f);
    // The quad starts at x = 0.6, column 51.2 of 64, so column 58 lies well inside it.
    EXPECT_EQ(Hex(At(58, 10)), Hex(c.want)) << c.why;
  }
  dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
  dev->SetTexture(0, nullptr);
  tx->Release();
}
