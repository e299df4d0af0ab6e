// Device creation through the hooks, loss and reset, defaults after a reset, DEFAULT-pool
// objects, back-buffer formats and reference counts.
#include <functional>

#include "tests/platform/d3d9/fixture.h"

using d3dtest::Diff;
using d3dtest::F2D;
using d3dtest::Gl;
using d3dtest::Hex;

// Each hook here takes no device, so its setting reaches beyond this test's objects; both are put
// back before the test ends, or later capability queries and device creations would see them.
TEST_F(Gl, CreationHooksFailChosenAttemptsAndClearHardwareTnL) {
  D3DCAPS9 caps;
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  EXPECT_TRUE(caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED);
  // The same capability query is made before and after the switch, so the flag that disappears can
  // only come from the hook.
  ktd3d9::ClearHardwareTnL(true);
  d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
  EXPECT_FALSE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  ktd3d9::ClearHardwareTnL(false);

  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
  EXPECT_NE(std::string(id.Description), "") << "the GL renderer's name";
  D3DDISPLAYMODE mode;
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(d3d->GetAdapterCount(), 1u);

  // Attempts 0 and 2 fail, 1 and 3 succeed.
  ktd3d9::FailCreateDeviceAttempts(0x5);
  // A copy, because device creation may write into the parameters and pp belongs to the fixture.
  // The 0 x 0 size leaves the back buffer to follow the window's client area.
  D3DPRESENT_PARAMETERS p2 = pp;
  p2.BackBufferWidth = p2.BackBufferHeight = 0;
  IDirect3DDevice9* d2 = nullptr;
  // Attempt 0. The mask 0x5 is binary 101, bit n standing for attempt n, so bit 0 makes this one
  // fail and d2 stays null.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p2, &d2), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d2, nullptr);
  // Attempt 1, whose bit is clear. A caller that falls back from hardware to software vertex
  // processing ends up here.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p2, &d2), D3D_OK);
  ASSERT_NE(d2, nullptr);
  d2->Release();
  // Attempt 2, bit 2 of the mask, which is set again. Attempts are counted across calls, whatever
  // their arguments are.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_SW, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p2, &d2), D3DERR_NOTAVAILABLE);
  ktd3d9::FailCreateDeviceAttempts(0);
  // With the mask back at 0 nothing is forced to fail. The focus window is null, so the window has
  // to come from the presentation parameters.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p2, &d2), D3D_OK)
      << "the device window of the parameters serves";
  d2->Release();
}

TEST_F(Gl, FormatAndMultisampleChecks) {
  struct Case {
    D3DFORMAT f;
    DWORD usage;
    D3DRESOURCETYPE type;
    // True if the check must answer D3D_OK; for a false row any other result counts as a refusal.
    bool ok;
  } cases[] = {
      {D3DFMT_R8G8B8, 0, D3DRTYPE_TEXTURE, true},         {D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, true},
      {D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, true},
      {D3DFMT_A4R4G4B4, 0, D3DRTYPE_TEXTURE, true},       {D3DFMT_L8, 0, D3DRTYPE_TEXTURE, true},
      {D3DFMT_R32F, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, true},
      {D3DFMT_D24S8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, true},
      {D3DFMT_DXT2, 0, D3DRTYPE_TEXTURE, false},          {D3DFMT_DXT4, 0, D3DRTYPE_TEXTURE, false},
      {D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_VOLUMETEXTURE, false},
  };
  // The display format stays X8R8G8B8 for all rows, so the answer depends on usage, resource type
  // and format. X8R8G8B8 as a render target appears twice, accepted for a texture and refused for
  // a volume texture.
  for (const Case& c : cases)
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.f) == D3D_OK, c.ok)
        << "format " << c.f << " usage " << c.usage;
  DWORD levels = 0;
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE, &levels), D3D_OK);
  // 64 lies beyond the enumeration, which ends at 16 samples, hence the cast. The check has to
  // answer for such a value with an error code.
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, (D3DMULTISAMPLE_TYPE)64, &levels),
            D3DERR_NOTAVAILABLE);
}

// Walks the device through its states in order: working, lost, ready for reset, a failed reset,
// working again. Each step relies on the state the one before it left, so the order cannot be
// changed.
TEST_F(Gl, LostDeviceRecoversThroughReset) {
  // A present that loses the device.
  ktd3d9::FailPresents(dev, 1);
  // One failure was armed and this call uses it up. The next Present fails with no hook behind it,
  // because the device itself remembers that it is lost.
  EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST) << "lost until reset";
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // The hook can hold it in the not-yet-resettable state.
  ktd3d9::SetCooperativeLevelResult(dev, D3DERR_DEVICELOST);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
  // D3D_OK does not make the device report success; it lifts the override, and the device's own
  // state, still waiting for a reset, shows through again.
  ktd3d9::SetCooperativeLevelResult(dev, D3D_OK);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // A failing reset keeps it not reset; the next one recovers.
  ktd3d9::FailResets(dev, 1);
  // Reset writes the sizes it settled on into its argument, so pp is kept out of it. The same copy
  // serves the failing and the succeeding call.
  D3DPRESENT_PARAMETERS p = pp;
  EXPECT_EQ(dev->Reset(&p), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(dev->Reset(&p), D3D_OK);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
  // The next frame draws.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
  // Reading back the green of the clear shows that the new back buffer takes output, which the
  // D3D_OK of Reset alone would not prove.
  EXPECT_EQ(Hex(At(3, 3)), Hex(0xFF00FF00));
  EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// Stock Direct3D 9 refuses a reset while DEFAULT-pool resources are alive; here it must succeed
// and leave them usable. The two objects made first therefore stay alive through both resets of
// the table.
TEST_F(Gl, ResetSizesTheBackBufferAndKeepsLiveDefaultPoolObjects) {
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* target = MakeTarget(16, 16, D3DFMT_R32F, &s);
  IDirect3DSurface9* dsSurf = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &dsSurf, nullptr), D3D_OK);
  // The back buffer and the automatic depth-stencil are not in this count, and a texture and its
  // level surface count as one object.
  EXPECT_EQ(ktd3d9::LiveDefaultPoolObjects(dev), 2) << "the target texture and the depth surface";
  struct Case {
    const char* why;
    UINT w, h;
    // The expected size is looked for in several places: the parameters Reset wrote back, the new
    // back buffer, the viewport and the depth-stencil.
    UINT wantW, wantH;
  } cases[] = {
      {"an explicit size", 100, 50, 100, 50},
      {"0 x 0 means the client size", 0, 0, 64, 32},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case. Reset replaces 0 x 0 with the real size, so a shared structure
    // would carry one case's result into the next.
    D3DPRESENT_PARAMETERS p = pp;
    p.BackBufferWidth = c.w;
    p.BackBufferHeight = c.h;
    ASSERT_EQ(dev->Reset(&p), D3D_OK) << c.why << ": live DEFAULT-pool objects do not stop a reset";
    EXPECT_EQ(p.BackBufferWidth, c.wantW) << c.why;
    EXPECT_EQ(p.BackBufferHeight, c.wantH) << c.why;
    IDirect3DSurface9* back = nullptr;
    // After a reset target 0 is the new back buffer again, so asking for the render target gives
    // the surface to measure.
    ASSERT_EQ(dev->GetRenderTarget(0, &back), D3D_OK);
    D3DSURFACE_DESC d;
    back->GetDesc(&d);
    EXPECT_EQ(d.Width, c.wantW) << c.why;
    EXPECT_EQ(d.Format, D3DFMT_X8R8G8B8) << c.why;
    D3DVIEWPORT9 vp;
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, c.wantW) << c.why << ": viewport = whole back buffer";
    IDirect3DSurface9* depth = nullptr;
    // The old depth buffer would have the previous size; a width of 100 and then 64 shows that it
    // was made anew each time.
    ASSERT_EQ(dev->GetDepthStencilSurface(&depth), D3D_OK) << c.why;
    depth->GetDesc(&d);
    EXPECT_EQ(d.Width, c.wantW) << c.why << ": a new auto depth-stencil";
    depth->Release();
    back->Release();
  }
  // The surviving target still renders.
  ASSERT_EQ(dev->SetRenderTarget(0, s), D3D_OK);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1, 0);
  // The float read skips any conversion to 8 bits: white clears the single red channel of R32F to
  // 255 / 255 = 1.0.
  EXPECT_EQ(ktd3d9::ReadSurfaceFloat(s)[0], 1.0f);
  s->Release();
  target->Release();
  dsSurf->Release();
  // All three of the test's references are gone. The depth surface was never bound and goes away,
  // 2 - 1 = 1, while the device's binding keeps the target and, through it, the texture.
  EXPECT_EQ(ktd3d9::LiveDefaultPoolObjects(dev), 1) << "the target is still bound";
  IDirect3DSurface9* back = nullptr;
  dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  // Binding the back buffer makes the device drop its hold on the old target, so the last counted
  // object disappears.
  dev->SetRenderTarget(0, back);
  back->Release();
  EXPECT_EQ(ktd3d9::LiveDefaultPoolObjects(dev), 0);

  // A window with no client size left (destroyed; its SDL window lingers) gives 1 x 1.
  DestroyWindow(hwnd);
  // This comes last because the cases above need a window with a client size. Zero is asked for
  // again, so that the size has to be taken from the window and 1 x 1 is the floor it lands on.
  D3DPRESENT_PARAMETERS p = pp;
  p.BackBufferWidth = p.BackBufferHeight = 0;
  ASSERT_EQ(dev->Reset(&p), D3D_OK);
  EXPECT_EQ(p.BackBufferWidth, 1u);
  EXPECT_EQ(p.BackBufferHeight, 1u);
}

// 10. Targets hold what their format holds: R32F keeps 2.0; the back-buffer format (what
// targets are re-made in after a reset) clamps to 1, so x/4 reads 64, not 128.
TEST_F(Gl, FloatTargetsKeepValuesAndBackBufferFormatTargetsClamp) {
  // Writes a value above 1, which a float format can store and an 8-bit one cannot.
  IDirect3DPixelShader9* two = Pixel("vec4 two(vec2 t) { return vec4(2.0, 2.0, 2.0, 1.0); }\n", "two");
  // Reads red alone, since R32F has no other channel, and writes it to all three colours. Stored
  // 2.0 gives 2.0 / 4 = 0.5, near 0x80; stored 1.0 gives 0.25, near 0x40.
  IDirect3DPixelShader9* quarter = Pixel(
      "layout(binding = 0) uniform sampler2D tex0;\n"
      "vec4 q(vec2 t) { return vec4(texture(tex0, t).rrr / 4.0, 1.0); }\n",
      "q");
  // The result goes to an 8-bit target used by both cases, because dividing by 4 brings the value
  // back into the range it can hold.
  IDirect3DSurface9* out = nullptr;
  IDirect3DTexture9* outTex = MakeTarget(4, 4, D3DFMT_X8R8G8B8, &out);
  struct Case {
    const char* why;
    D3DFORMAT format;
    uint32_t want;
  } cases[] = {{"R32F as requested", D3DFMT_R32F, 0xFF808080}, {"the back-buffer format", pp.BackBufferFormat, 0xFF404040}};
  for (const Case& c : cases) {
    IDirect3DSurface9* s = nullptr;
    IDirect3DTexture9* t = MakeTarget(4, 4, c.format, &s);
    dev->SetRenderTarget(0, s);
    Setup2D(4, 4);
    dev->SetPixelShader(two);
    Rect(0, 0, 4, 4, 0xFFFFFFFF);
    // The target must change before t is bound as a texture; otherwise the second pass would
    // sample the surface it is drawing to.
    dev->SetRenderTarget(0, out);
    dev->SetPixelShader(quarter);
    dev->SetTexture(0, t);
    Rect(0, 0, 4, 4, 0xFFFFFFFF);
    // Index 5 is row 1, column 1 of the 4 x 4 target, 1 * 4 + 1. A difference of 1 is allowed
    // because 0.5 * 255 = 127.5 may round either way.
    EXPECT_LE(Diff(ktd3d9::ReadSurface(out)[5], c.want), 1) << c.why << ": read " << Hex(ktd3d9::ReadSurface(out)[5]);
    // Unbinding lets the device's references go, so that the releases below can free this round's
    // texture before the next one is made.
    dev->SetTexture(0, nullptr);
    dev->SetPixelShader(nullptr);
    s->Release();
    t->Release();
  }
  out->Release();
  outTex->Release();
  two->Release();
  quarter->Release();
}

// 14. Reset restores Direct3D 9's defaults and unbinds stages, streams and shaders.
TEST_F(Gl, ResetRestoresTheDefaults) {
  uint32_t red = 0xFFFF0000;
  IDirect3DTexture9* tex = MakeTexture(1, 1, D3DFMT_A8R8G8B8, &red, 4);
  // Returns zero for every pixel and stays bound across the reset, so that a reset that leaves
  // shaders bound is noticed.
  IDirect3DPixelShader9* ps = Pixel("vec4 z(vec2 t) { return vec4(0.0); }\n", "z");
  Setup2D(64, 32);
  dev->SetTexture(1, tex);
  // Stage 1 multiplies the colour of stage 0 by the red texel: white times red is red. That proves
  // the stage works before its loss is tested.
  dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  Rect(0, 0, 64, 32, 0xFFFFFFFF);
  EXPECT_EQ(Hex(At(2, 2)), Hex(0xFFFF0000)) << "stage 1 modulates before the reset";
  // Each value differs from the default expected for the same state further down, so a state the
  // reset forgets cannot pass by chance.
  const DWORD changed[][2] = {{D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_STENCILENABLE, TRUE}, {D3DRS_FOGENABLE, TRUE},
                              {D3DRS_COLORWRITEENABLE, 1}, {D3DRS_BLENDOP, D3DBLENDOP_MAX},
                              {D3DRS_TEXTUREFACTOR, 0}, {D3DRS_BLENDFACTOR, 0}};
  for (auto& c : changed) dev->SetRenderState((D3DRENDERSTATETYPE)c[0], c[1]);
  // Sampler 5 and stage 3 lie inside the ranges the loops below check; their defaults are point
  // filtering and coordinate set 3.
  dev->SetSamplerState(5, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  dev->SetTextureStageState(3, D3DTSS_TEXCOORDINDEX, 0);
  dev->SetPixelShader(ps);
  D3DPRESENT_PARAMETERS p = pp;
  ASSERT_EQ(dev->Reset(&p), D3D_OK);

  struct Case {
    D3DRENDERSTATETYPE state;
    // Render states are DWORDs, so float states are compared by their bit pattern: F2D(1.0f) is
    // 0x3F800000. The rows from D3DRS_LIGHTING on are not in the changed list; they pin down the
    // default itself.
    DWORD value;
  } cases[] = {
      {D3DRS_ALPHATESTENABLE, FALSE}, {D3DRS_STENCILENABLE, FALSE},      {D3DRS_FOGENABLE, FALSE},
      {D3DRS_COLORWRITEENABLE, 0xF},  {D3DRS_BLENDOP, D3DBLENDOP_ADD},   {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
      {D3DRS_BLENDFACTOR, 0xFFFFFFFF}, {D3DRS_LIGHTING, TRUE},           {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_SRCBLEND, D3DBLEND_ONE},    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
      {D3DRS_ZENABLE, D3DZB_TRUE},    {D3DRS_FOGEND, F2D(1.0f)},          {D3DRS_POINTSIZE, F2D(1.0f)},
  };
  for (const Case& c : cases) {
    DWORD v = 0;
    dev->GetRenderState(c.state, &v);
    EXPECT_EQ(v, c.value) << "render state " << c.state;
  }
  // Starts at 1 because stage 0 differs: its default colour operation is MODULATE, not DISABLE. By
  // default each stage uses the coordinate set of its own number.
  for (DWORD st = 1; st < 8; ++st) {
    DWORD op = 0, tci = 99;
    dev->GetTextureStageState(st, D3DTSS_COLOROP, &op);
    dev->GetTextureStageState(st, D3DTSS_TEXCOORDINDEX, &tci);
    EXPECT_EQ(op, (DWORD)D3DTOP_DISABLE) << "stage " << st;
    EXPECT_EQ(tci, st) << "stage " << st;
  }
  for (DWORD sm = 4; sm < 8; ++sm) {
    // None of the starting values is the expected answer, so a getter that writes nothing fails
    // the check.
    DWORD mn = 0, mip = 9, u = 0;
    dev->GetSamplerState(sm, D3DSAMP_MINFILTER, &mn);
    dev->GetSamplerState(sm, D3DSAMP_MIPFILTER, &mip);
    dev->GetSamplerState(sm, D3DSAMP_ADDRESSU, &u);
    EXPECT_EQ(mn, (DWORD)D3DTEXF_POINT) << "sampler " << sm;
    EXPECT_EQ(mip, (DWORD)D3DTEXF_NONE) << "sampler " << sm;
    EXPECT_EQ(u, (DWORD)D3DTADDRESS_WRAP) << "sampler " << sm;
  }
  // Starts non-null, so the getter must write the null itself. With nothing bound no reference is
  // handed out, and none has to be released.
  IDirect3DBaseTexture9* bound = tex;
  dev->GetTexture(1, &bound);
  EXPECT_EQ(bound, nullptr) << "stages unbound";
  IDirect3DPixelShader9* shader = ps;
  dev->GetPixelShader(&shader);
  EXPECT_EQ(shader, nullptr) << "shaders unbound";

  // Drawn again the engine's way: stage 1 has no effect any more.
  Setup2D(64, 32);
  // White times the old stage 1 would give red again, as it did before the reset.
  Rect(0, 0, 64, 32, 0xFFFFFFFF);
  EXPECT_EQ(Hex(At(2, 2)), Hex(0xFFFFFFFF));
  ps->Release();
  tex->Release();
}

// Follows one texture through its owners: the caller, its level surface, then the device's
// binding. Each Release returns the count that is left, which shows who still holds on.
TEST_F(Gl, ReferenceCountsFollowDirect3D) {
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(dev->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
  IDirect3DSurface9* s = nullptr;
  ASSERT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
  // The texture had two references, the caller's and the surface's. From here on the test reaches
  // it through s alone.
  EXPECT_EQ(t->Release(), 1u) << "the surface keeps its texture alive";
  EXPECT_EQ(ktd3d9::LiveDefaultPoolObjects(dev), 1);
  ASSERT_EQ(dev->SetRenderTarget(0, s), D3D_OK);
  // After this the test owns nothing. The binding keeps the surface alive, the surface keeps the
  // texture, and the clear below still has somewhere to draw.
  EXPECT_EQ(s->Release(), 1u) << "the device holds what is bound";
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1, 0);
  EXPECT_EQ(Hex(At(0, 0)), Hex(0xFF112233));
  IDirect3DSurface9* back = nullptr;
  dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  // Replacing the target starts the chain: the device lets go of the surface, the surface of its
  // texture, and the count falls from 1 to 0.
  dev->SetRenderTarget(0, back);
  back->Release();
  EXPECT_EQ(ktd3d9::LiveDefaultPoolObjects(dev), 0) << "unbinding released the last reference";

  // Zero sizes and volume targets are refused.
  IDirect3DTexture9* none = nullptr;
  EXPECT_EQ(dev->CreateTexture(0, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &none, nullptr), D3DERR_INVALIDCALL);
  IDirect3DVolumeTexture9* vol = nullptr;
  // The same combination that CheckDeviceFormat refuses above, so query and creation agree.
  EXPECT_EQ(dev->CreateVolumeTexture(4, 4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &vol, nullptr),
            D3DERR_INVALIDCALL);
}

// What a Get... call hands out, as one type for a table of them.
template <class T, class Get>
IDirect3DUnknown9* Held(Get get) {
  // Stays null if the getter writes nothing, and the comparison with the bound object then fails.
  // The reference the getter took passes on to the caller, who must release it.
  T* object = nullptr;
  get(&object);
  return object;
}

// Every Set... call that binds an object holds one reference to it, whatever was bound before:
// binding again what is bound (the device's the only reference left) keeps it alive and takes no
// second one, Get... hands out a reference of the caller's own, and unbinding lets the device's go.
TEST_F(Gl, EachBindingHoldsOneReference) {
  // Every object made here starts with one reference, the test's own. The loop gives each of them
  // up in turn, so there is no release for them at the end.
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(dev->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
  IDirect3DSurface9* target = nullptr;
  ASSERT_EQ(dev->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr), D3D_OK);
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &depth, nullptr), D3D_OK);
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
  IDirect3DVertexDeclaration9* decl = nullptr;
  ASSERT_EQ(dev->CreateVertexDeclaration(elements, &decl), D3D_OK);
  // Kept to be put back when the test's depth surface is unbound. This getter's reference is
  // separate from the loop's counting and is released at the end.
  IDirect3DSurface9* autoDepth = nullptr;
  ASSERT_EQ(dev->GetDepthStencilSurface(&autoDepth), D3D_OK);

  struct Binding {
    const char* what;
    IDirect3DUnknown9* object;
    // True binds the object; false puts null in the slot, or the automatic depth-stencil in the
    // depth row.
    std::function<HRESULT(bool bind)> set;
    std::function<IDirect3DUnknown9*()> get;  // with a reference of the caller's own
  };
  UINT offset = 0, stride = 0;
  // The lambdas capture the local variables by reference, so the table must not outlive them. The
  // colour target goes into slot 1 because slot 0 cannot be set to null.
  const Binding bindings[] = {
      {"stream source", vb, [&](bool on) { return dev->SetStreamSource(0, on ? vb : nullptr, 0, 12); },
       [&] { return Held<IDirect3DVertexBuffer9>([&](auto** b) { dev->GetStreamSource(0, b, &offset, &stride); }); }},
      {"indices", ib, [&](bool on) { return dev->SetIndices(on ? ib : nullptr); },
       [&] { return Held<IDirect3DIndexBuffer9>([&](auto** b) { dev->GetIndices(b); }); }},
      {"render target 1", target, [&](bool on) { return dev->SetRenderTarget(1, on ? target : nullptr); },
       [&] { return Held<IDirect3DSurface9>([&](auto** s) { dev->GetRenderTarget(1, s); }); }},
      {"depth-stencil", depth, [&](bool on) { return dev->SetDepthStencilSurface(on ? depth : autoDepth); },
       [&] { return Held<IDirect3DSurface9>([&](auto** s) { dev->GetDepthStencilSurface(s); }); }},
      {"texture", tex, [&](bool on) { return dev->SetTexture(3, on ? tex : nullptr); },
       [&] { return Held<IDirect3DBaseTexture9>([&](auto** t) { dev->GetTexture(3, t); }); }},
      {"declaration", decl, [&](bool on) { return dev->SetVertexDeclaration(on ? decl : nullptr); },
       [&] { return Held<IDirect3DVertexDeclaration9>([&](auto** d) { dev->GetVertexDeclaration(d); }); }},
  };
  // The count of each object runs: 1 created, 2 bound, 1 released by the test, 1 bound again, 2
  // after the getter, 1 released, 2 after AddRef, 1 unbound, 0 released.
  for (const Binding& b : bindings) {
    SCOPED_TRACE(b.what);
    ASSERT_EQ(b.set(true), D3D_OK);
    EXPECT_EQ(b.object->Release(), 1u) << "the device holds what is bound";
    // A setter that released the old object before taking its reference to the new one would
    // destroy it here, since both are the same object with a count of 1.
    ASSERT_EQ(b.set(true), D3D_OK);  // bound again: the device's reference is the only one
    IDirect3DUnknown9* bound = b.get();
    ASSERT_EQ(bound, b.object);
    EXPECT_EQ(bound->Release(), 1u) << "still bound, once";
    // The test takes a reference again so that the object outlives the unbinding and the last
    // Release can show that nothing else held it.
    EXPECT_EQ(b.object->AddRef(), 2u);
    ASSERT_EQ(b.set(false), D3D_OK);
    EXPECT_EQ(b.object->Release(), 0u) << "unbinding let the device's reference go";
  }
  autoDepth->Release();
}

// Asks for both changes in a single reset, then draws, copies and presents, since a multisampled
// picture has to be resolved before its pixels can be read.
TEST_F(Gl, MultisampledBackBufferAndSixteenBitDepth) {
  D3DPRESENT_PARAMETERS p = pp;
  p.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
  p.AutoDepthStencilFormat = D3DFMT_D16;
  ASSERT_EQ(dev->Reset(&p), D3D_OK);
  IDirect3DSurface9* back = nullptr;
  dev->GetRenderTarget(0, &back);
  D3DSURFACE_DESC d;
  back->GetDesc(&d);
  EXPECT_EQ(d.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
  D3DLOCKED_RECT lr;
  EXPECT_EQ(back->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL) << "multisampled surfaces cannot be locked";
  IDirect3DSurface9* depth = nullptr;
  dev->GetDepthStencilSurface(&depth);
  depth->GetDesc(&d);
  EXPECT_EQ(d.Format, D3DFMT_D16);
  depth->Release();
  // Depth testing works on the 16-bit buffer; the picture resolves for reading and presenting.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
  // A reset turns lighting and culling back on. These vertices carry no normals and should show
  // their own colour, so both are switched off.
  dev->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  // The nearer quad is drawn first and leaves depth 0.25. The farther one at 0.5 then fails the
  // default less-or-equal test, so the red stays; without depth testing the later green would win.
  ClipQuad(0.25f, 0xFFFF0000);
  ClipQuad(0.5f, 0xFF00FF00);
  // Row 16, column 32 of a 64-wide picture, its centre and well away from the edges.
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(back)[16 * 64 + 32]), Hex(0xFFFF0000));
  // Copied into a smaller target: resolved, then scaled.
  IDirect3DSurface9* small = nullptr;
  IDirect3DTexture9* t = MakeTarget(16, 8, D3DFMT_X8R8G8B8, &small);
  ASSERT_EQ(dev->StretchRect(back, nullptr, small, nullptr, D3DTEXF_LINEAR), D3D_OK);
  // Row 4, column 8 is the centre of the 16 x 8 copy. The source is red all around that point, so
  // linear filtering leaves the colour exact.
  EXPECT_EQ(Hex(ktd3d9::ReadSurface(small)[4 * 16 + 8]), Hex(0xFFFF0000));
  EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  small->Release();
  t->Release();
  back->Release();
}

// The shader object and its constant table outlive the reset, but the binding does not, so the
// shader is set again before drawing.
TEST_F(Gl, ShadersSurviveReset) {
  ID3DXConstantTable* table = nullptr;
  IDirect3DPixelShader9* ps = Pixel("uniform vec4 c;\nvec4 f(vec2 t) { return c; }\n", "f", &table);
  ASSERT_TRUE(ps && table);
  D3DPRESENT_PARAMETERS p = pp;
  ASSERT_EQ(dev->Reset(&p), D3D_OK);
  Setup2D(64, 32);
  dev->SetPixelShader(ps);
  // Red 0, green 0, blue 1, alpha 1, which reads back as 0xFF0000FF. The white of the rectangle
  // plays no part, because the shader returns the constant alone.
  D3DXVECTOR4 c = {0, 0, 1, 1};
  table->SetVector(dev, "c", &c);
  Rect(0, 0, 64, 32, 0xFFFFFFFF);
  EXPECT_EQ(Hex(At(3, 3)), Hex(0xFF0000FF));
  // Unbound first, so that the device keeps no reference once the test releases the shader.
  dev->SetPixelShader(nullptr);
  ps->Release();
  table->Release();
}

// The second device lives and dies between two draws of the first. Setup2D is not called again, so
// the later draw relies on the first device's state having survived.
TEST_F(Gl, TwoDevicesShareTheContextWithoutDisturbingEachOther) {
  Setup2D(64, 32);
  Rect(0, 0, 64, 32, 0xFFFF0000);
  D3DPRESENT_PARAMETERS p2 = pp;
  p2.BackBufferWidth = p2.BackBufferHeight = 0;
  IDirect3DDevice9* d2 = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p2, &d2), D3D_OK);
  // If the two shared a back buffer, this blue would replace the red drawn before and show up at
  // (40, 10).
  d2->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
  d2->SetRenderState(D3DRS_LIGHTING, FALSE);
  d2->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  // Zero means the second device is really gone, so its teardown is also part of what the first
  // one must withstand.
  EXPECT_EQ(d2->Release(), 0u);
  // The first device draws on with its own state.
  Rect(0, 0, 32, 32, 0xFF00FF00);
  // The green covers columns 0 to 31. Column 10 lies inside it, and column 40 still shows the red
  // from before the second device existed.
  EXPECT_EQ(Hex(At(10, 10)), Hex(0xFF00FF00));
  EXPECT_EQ(Hex(At(40, 10)), Hex(0xFFFF0000)) << "its back buffer is its own";
}
