// The device's state slots where they do more than pass a value through: what the Direct3D
// device holds afterwards, and the pictures that depend on it.
#include <cstring>

#include "render/ktFog.h"
#include "render/ktVLight.h"
#include "tests/render/DeviceFixture.h"

namespace {

// Direct3D takes float-valued render states as a DWORD holding the float's bit pattern, so the
// bytes are copied rather than converted. Bits(0.5f) is 0x3F000000, where a plain cast would give
// 0.
DWORD Bits(float f) {
  DWORD d;
  memcpy(&d, &f, sizeof d);
  return d;
}

class States : public DeviceTest {};  // the state read-backs are DeviceTest's

TEST_F(States, RenderStatesAfterEachSlot) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below can't capture anything; each works only
    // through the device it is handed.
    void (*op)(DXRDev&);
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> expect;
  } cases[] = {
      {"poly mode 4: flat and solid", [](DXRDev& d) { d.SetPolyMode(4); },
       {{D3DRS_SHADEMODE, D3DSHADE_FLAT}, {D3DRS_FILLMODE, D3DFILL_SOLID}}},
      {"poly mode 6 changes nothing", [](DXRDev& d) { d.SetPolyMode(2), d.SetPolyMode(6); },
       {{D3DRS_SHADEMODE, D3DSHADE_GOURAUD}, {D3DRS_FILLMODE, D3DFILL_WIREFRAME}}},
      {"alpha function switches the test on", [](DXRDev& d) { d.SetAlphaFunc(D3DCMP_GREATER, 128); },
       {{D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHAFUNC, D3DCMP_GREATER}, {D3DRS_ALPHAREF, 128}}},
      {"depth bias as float bits", [](DXRDev& d) { d.SetDepthBias(0.5f, 2.0f); },
       {{D3DRS_DEPTHBIAS, Bits(0.5f)}, {D3DRS_SLOPESCALEDEPTHBIAS, Bits(2.0f)}}},
      {"clip rect, then plane 2 off", [](DXRDev& d) {
         const float r[4] = {1, 1, 5, 5};
         d.SetClipRect(r);
         // The clip rect switches on planes 0 to 3, mask 0xF. A null plane clears just its own
         // bit: 1111b without 0100b is 1011b, the 0xB expected below.
         d.SetClipPlane(2, nullptr);
       },
       {{D3DRS_CLIPPLANEENABLE, 0xB}}},
      {"points above size 1: sprites, scaling and the size", [](DXRDev& d) {
         const float p[3] = {1, 1, 0};
         d.DrawPoints(p, 1, 0, 1.5f);
       },
       {{D3DRS_POINTSPRITEENABLE, TRUE}, {D3DRS_POINTSCALEENABLE, TRUE}, {D3DRS_POINTSIZE, Bits(1.5f)}}},
      {"points of size 1: plain points", [](DXRDev& d) {
         const float p[3] = {1, 1, 0};
         d.DrawPoints(p, 1, 0, 1.0f);
       },
       {{D3DRS_POINTSPRITEENABLE, FALSE}, {D3DRS_POINTSCALEENABLE, FALSE}, {D3DRS_POINTSIZE, Bits(1.0f)}}},
      {"fog record: on whatever its enable flag", [](DXRDev& d) {
         ktFog f;
         f.SetDefaults();
         // The enable flag is 0 on purpose, yet D3DRS_FOGENABLE is expected to be TRUE. Start and
         // end are expected as float bits, the two modes as plain numbers.
         f.enable = 0, f.range = 1, f.start = 2, f.end = 9, f.pixelMode = 1, f.vertexMode = 0;
         f.colour = 0x80FF8000;
         d.SetFog(&f);
       },
       {{D3DRS_FOGENABLE, TRUE}, {D3DRS_FOGSTART, Bits(2)}, {D3DRS_FOGEND, Bits(9)},
        {D3DRS_FOGCOLOR, 0x80FF8000}, {D3DRS_FOGTABLEMODE, 1}, {D3DRS_FOGVERTEXMODE, 0},
        {D3DRS_RANGEFOGENABLE, TRUE}}},
      {"a shadow leaves depth on, stencil and blending off", [](DXRDev& d) {
         // Run in the order a shadow is drawn: volume opened, closed, then the shadow itself.
         // Culling is expected to end at NONE, not at the CW that Resize sets up before the case.
         d.BeginShadowVolume();
         d.EndShadowVolume();
         d.DrawShadow();
       },
       {{D3DRS_ZENABLE, TRUE}, {D3DRS_STENCILENABLE, FALSE}, {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_COLORWRITEENABLE, 0xFFFFFFFF}, {D3DRS_CULLMODE, D3DCULL_NONE}}},
  };
  for (const Case& c : cases) {
    // Render states persist on the device, so without this a value left by one case could satisfy
    // or spoil the next.
    dev->Resize(kW, kH);  // the defaults again
    c.op(*dev);
    for (auto& e : c.expect)
      EXPECT_EQ(RS(e.first), e.second) << c.name << ": render state " << e.first;
  }
  // The fog record keeps the colour as floats, byte / 255.
  EXPECT_FLOAT_EQ(dev->fog.colourF[0], 1.0f);
  // The colour 0x80FF8000 is packed as ARGB while the floats run R, G, B, A: FF gives 1, 80 gives
  // 128/255, 00 gives 0, and the alpha 80 comes last. The check sits after the loop, so the record
  // must also survive the Resize and the shadow calls of the last case.
  EXPECT_FLOAT_EQ(dev->fog.colourF[1], 128 / 255.0f);
  EXPECT_FLOAT_EQ(dev->fog.colourF[2], 0.0f);
  EXPECT_FLOAT_EQ(dev->fog.colourF[3], 128 / 255.0f);
}

TEST_F(States, DefaultsAfterInitAndEveryResize) {
  // Pass 0 sees the device as the fixture set it up; pass 1 sees it after the changes and the
  // Resize at the end of pass 0.
  for (int pass = 0; pass < 2; ++pass) {
    const char* when = pass ? "after Resize" : "after Init";
    EXPECT_EQ(RS(D3DRS_ZFUNC), DWORD(D3DCMP_LESSEQUAL)) << when;
    EXPECT_EQ(RS(D3DRS_CULLMODE), DWORD(D3DCULL_CW)) << when;
    EXPECT_EQ(RS(D3DRS_LIGHTING), DWORD(FALSE)) << when;
    EXPECT_EQ(RS(D3DRS_DIFFUSEMATERIALSOURCE), DWORD(D3DMCS_COLOR1)) << when;
    EXPECT_EQ(TSS(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE)) << when;
    EXPECT_EQ(TSS(0, D3DTSS_ALPHAARG1), DWORD(D3DTA_TEXTURE)) << when;
    for (DWORD s = 0; s < 4; ++s) {
      EXPECT_EQ(SS(s, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_LINEAR)) << when << " sampler " << s;
      EXPECT_EQ(SS(s, D3DSAMP_ADDRESSW), DWORD(D3DTADDRESS_WRAP)) << when << " sampler " << s;
    }
    // Move states away from the defaults checked above, so that pass 1 can succeed only if Resize
    // puts them back. The cull mode goes from CW to NONE and the stage 0 operation from MODULATE
    // to ADD.
    dev->SetCull(D3DCULL_NONE);
    dev->SetTexFilter(D3DTEXF_NONE, 2);
    dev->SetColorOp(0, D3DTOP_ADD, D3DTA_DIFFUSE, D3DTA_TFACTOR);
    dev->Resize(kW + 8, kH);
  }
}

TEST_F(States, StoreChangesTheMirrorButNotWhatTheDeviceDrawsWith) {
  KTMATRIX m;
  // Element 12 is _41 in Direct3D's row-vector layout, the x translation. The matrices here shift
  // x by 3 and by 7, so the value read back tells which one is in use.
  m[12] = 3;
  dev->SetWorld(&m);
  KTMATRIX n;
  n[12] = 7;
  dev->StoreWorld(&n);
  D3DMATRIX w;
  dev->device->GetTransform(D3DTS_WORLD, &w);
  EXPECT_EQ(w._41, 3.0f) << "StoreWorld reached the device";
  KTMATRIX out;
  EXPECT_EQ(dev->GetWorld(&out)->m[12], 7.0f);
  // Translations add up when multiplied, so starting from the stored 7 gives 3 + 7 = 10. Had the
  // product started from the matrix the device still held, it would be 3 + 3 = 6.
  dev->MultiplyWorld(&m);  // W := m x W, from the mirror
  dev->device->GetTransform(D3DTS_WORLD, &w);
  EXPECT_EQ(w._41, 10.0f);
}

TEST_F(States, TexGenAndTextureMatrices) {
  dev->TexGenSphereMap();
  EXPECT_EQ(TSS(0, D3DTSS_TEXCOORDINDEX), DWORD(D3DTSS_TCI_SPHEREMAP));
  EXPECT_EQ(TSS(0, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_COUNT3));
  KTMATRIX m;
  m[12] = 0.5f;
  dev->TexGenProjective(&m);
  EXPECT_EQ(SS(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
  EXPECT_EQ(TSS(0, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_COUNT4 | D3DTTFF_PROJECTED));
  D3DMATRIX t;
  // Read from the device itself, because the projective matrix goes there without entering the
  // mirror that GetTextureMatrix returns.
  dev->device->GetTransform(D3DTS_TEXTURE0, &t);
  EXPECT_EQ(t._41, 0.5f) << "the device gets the projective matrix";
  KTMATRIX mirror;
  EXPECT_EQ(dev->GetTextureMatrix(&mirror, 0)->m[12], 0.0f) << "the mirror keeps its own";
  dev->MultiplyTextureMatrix(&m, 1);
  // The second call must build on the first: stage 1 starts at identity, so x goes 0, 0.5, 1.0.
  dev->MultiplyTextureMatrix(&m, 1);
  EXPECT_EQ(dev->GetTextureMatrix(&mirror, 1)->m[12], 1.0f) << "m x m x I";
  // Setting identity also switches the stage's transform off, which the flags show.
  dev->SetTextureMatrixIdentity(1);
  EXPECT_EQ(TSS(1, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_DISABLE));
  dev->TexGenOff();
  EXPECT_EQ(TSS(0, D3DTSS_TEXCOORDINDEX), 0u);
}

TEST_F(States, StageOperationsAndCoordinateSourcesReachTheirOwnStates) {
  // The four arguments used across these two calls all differ, so a swapped argument or a mix-up
  // of colour and alpha shows up in the read-backs.
  dev->SetColorOp(1, D3DTOP_ADD, D3DTA_DIFFUSE, D3DTA_TFACTOR);
  dev->SetAlphaOp(1, D3DTOP_SELECTARG2, D3DTA_CURRENT, D3DTA_TEXTURE);
  EXPECT_EQ(TSS(1, D3DTSS_COLOROP), DWORD(D3DTOP_ADD));
  EXPECT_EQ(TSS(1, D3DTSS_COLORARG1), DWORD(D3DTA_DIFFUSE));
  EXPECT_EQ(TSS(1, D3DTSS_COLORARG2), DWORD(D3DTA_TFACTOR));
  EXPECT_EQ(TSS(1, D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG2));
  EXPECT_EQ(TSS(1, D3DTSS_ALPHAARG1), DWORD(D3DTA_CURRENT));
  EXPECT_EQ(TSS(1, D3DTSS_ALPHAARG2), DWORD(D3DTA_TEXTURE));
  EXPECT_EQ(TSS(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE)) << "stage 0 keeps its own";

  struct Case {
    const char* name;
    void (DXRDev::*gen)();
    DWORD index, flags;
  } cases[] = {
      {"position", &DXRDev::TexGenPosition, D3DTSS_TCI_CAMERASPACEPOSITION, D3DTTFF_COUNT3},
      {"reflection", &DXRDev::TexGenReflection, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, D3DTTFF_COUNT3},
      {"normal", &DXRDev::TexGenNormal, D3DTSS_TCI_CAMERASPACENORMAL, D3DTTFF_COUNT3},
      {"off", &DXRDev::TexGenOff, 0, D3DTTFF_DISABLE},
  };
  // No reset between cases: each generator must overwrite what the one before left, and "off" must
  // undo the normal generator's index and flags.
  for (const Case& c : cases) {
    (dev->*c.gen)();
    EXPECT_EQ(TSS(0, D3DTSS_TEXCOORDINDEX), c.index) << c.name;
    EXPECT_EQ(TSS(0, D3DTSS_TEXTURETRANSFORMFLAGS), c.flags) << c.name;
  }
}

TEST_F(States, LightsStartFromAZeroedLightAndAimAtTheOrigin) {
  const float ambient[4] = {0.1f, 0.2f, 0.3f, 1}, diffuse[4] = {1, 1, 1, 1}, pos[3] = {1, 2, 3};
  dev->SetDirLight(5, ambient, diffuse, pos);  // light 5 was never set
  D3DLIGHT9 l;
  // Filled with a non-zero pattern so that the zeros checked below can only have come from
  // GetLight.
  memset(&l, 0x7F, sizeof l);
  ASSERT_TRUE(SUCCEEDED(dev->device->GetLight(5, &l)));
  EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_FLOAT_EQ(l.Ambient.g, 0.2f);
  EXPECT_FLOAT_EQ(l.Position.z, 3);
  EXPECT_EQ(l.Range, 0.0f) << "fields nobody set come from a zeroed light";
  EXPECT_EQ(l.Direction.x, 0.0f);
  // SetDirLight alone has to turn on both the global lighting state, which is off by default, and
  // the light itself.
  EXPECT_EQ(RS(D3DRS_LIGHTING), DWORD(TRUE));
  BOOL on = FALSE;
  dev->device->GetLightEnable(5, &on);
  EXPECT_TRUE(on);

  const float p[3] = {0, 0, 2}, origin[3] = {0, 0, 0};
  ktVLight point;
  point.SetPoint();
  // The light is set as a point light first, since SetLightPos changes an existing light and must
  // leave its type alone.
  dev->SetLight(6, &point);
  // The direction is the negated position scaled to unit length: (0, 0, 2) has length 2 and gives
  // (0, 0, -1).
  dev->SetLightPos(6, p);
  dev->device->GetLight(6, &l);
  EXPECT_EQ(l.Type, D3DLIGHT_POINT) << "the rest of the light stays";
  EXPECT_FLOAT_EQ(l.Position.z, 2.0f);
  EXPECT_FLOAT_EQ(l.Direction.z, -1.0f) << "towards the origin, unit length";
  // A position of length zero can't be normalised. Dividing by it would give NaN, which compares
  // unequal to 0 and would fail the checks below.
  dev->SetLightPos(6, origin);
  dev->device->GetLight(6, &l);
  EXPECT_EQ(l.Direction.x, 0.0f);
  EXPECT_EQ(l.Direction.z, 0.0f) << "a light at the origin keeps a zero direction";
  dev->DisableLight(6);
  // The variable still holds TRUE from light 5, so FALSE here must come from the device.
  dev->device->GetLightEnable(6, &on);
  EXPECT_FALSE(on);
}

// CULLMODE CW culls faces that run clockwise on screen: with y down, (0,0) (10,0) (0,10) is one.
TEST_F(States, CullModeCWCullsScreenClockwiseTriangles) {
  // Run on the back buffer and on a texture target, since a vertical flip in just one of them
  // would reverse the winding there and cull the wrong triangle.
  for (int inTarget = 0; inTarget < 2; ++inTarget) {
    int t = inTarget ? MakeTarget(16, 16) : 0;
    dev->SetRenderTarget(t, 0, 0);
    const KTVEC3 cw[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    // The same corners with the last two swapped, so only the winding differs and both cover the
    // same pixels.
    const KTVEC3 ccw[3] = {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}};
    for (int reversed = 0; reversed < 2; ++reversed) {
      Start2D(16, 16);
      ClearTo(0xFF000000);
      // Set after Start2D, so the cull mode under test is the one in force when the triangle is
      // drawn.
      dev->SetCull(D3DCULL_CW);
      dev->DrawTriangle(reversed ? ccw : cw);
      Picture p = inTarget ? Target(t) : BackBuffer();
      // Alpha is masked off because the clear colour 0xFF000000 is itself non-zero. In the 16 x 16
      // target a unit is a pixel, and (2,2) lies well inside the triangle, as 2 + 2 is less than
      // 10.
      bool drawn = (p.At(2, 2) & 0xFFFFFF) != 0;
      EXPECT_EQ(drawn, reversed == 1) << (inTarget ? "target" : "back buffer") << ", "
                                      << (reversed ? "counter-clockwise" : "clockwise") << p.Map();
    }
    // Go back to the back buffer before the target's texture is released. Handle 0 stands for the
    // back buffer and is never released.
    dev->SetRenderTarget(0, 0, 0);
    if (t) dev->ReleaseTexture(t);
  }
}

}  // namespace
