// A Direct3D 9 device that has no Direct3D device (Init never called, or failed) stays the
// current device: every operation must be safe. No display is needed.
#include <gtest/gtest.h>

#include "render/DXRDev.h"
#include "render/DXShader.h"
#include "render/ktFog.h"
#include "render/ktRDevice.h"
#include "render/ktVLight.h"

namespace {

// Calls the device through ktRDevBase while its Direct3D device is still null, then checks the
// parts that work without one: colour packing, the stored matrices and the shared quad. Calls that
// create or begin something must report failure by their own value, and calls without a result
// only have to return. The quad is static, so every DXRDev in the process writes the same four
// corners and a test must set it before reading it. No test here calls Init.
TEST(DXRDevWithoutDevice, EveryOperationIsSafeAndReportsFailure) {
  ktRDevice config;
  DXRDev dev(&config);
  ktRDevBase& d = dev;  // through the interface, as the engine calls it
  EXPECT_FALSE(d.BeginScene());
  d.EndScene();
  EXPECT_FALSE(d.Present());
  d.Clear(0x7);
  d.Resize(640, 480);
  EXPECT_FALSE(d.BeginScene()) << "Resize must not make a device appear";

  // Creators: 0, -1 or NULL.
  defTextureDesc desc;
  uint32_t px[4] = {0};
  // A complete description with pixels and a mip chain, so that the missing device is the only
  // reason for the creators to refuse it.
  InitTextureDesc(&desc, 2, 2, 4, px, kTex2D | kTexMipChain, 1, 21, 0, 1, 1, 0, 0);
  EXPECT_EQ(d.CreateTexture(&desc), 0);
  EXPECT_EQ(d.LoadTexture("a.png", 4, kTex2D, px), 0);
  EXPECT_EQ(d.CreateRenderTarget(64, 64, 0x48, 0, 114), 0);
  EXPECT_EQ(d.CreateNormalCube(16), 0);
  EXPECT_EQ(d.CreateSwapChain(nullptr), 0);
  // Effects use -1 for failure where the texture and target creators use 0, so callers cannot
  // share one check.
  EXPECT_EQ(d.CreateEffect("x.fx"), -1);
  EXPECT_EQ(d.CreateShader(), nullptr);
  EXPECT_EQ(d.CreateFont(12, "face", 0), nullptr);
  EXPECT_EQ(d.GetAvailableTextureMem(), 0u);
  EXPECT_EQ(dev.GetVertexDecl(0x842), nullptr);

  // Everything else does nothing.
  const float rect[4] = {0, 0, 10, 10};
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  const uint32_t colours[4] = {1, 2, 3, 4};
  const KTVEC3 p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const float pts[9] = {0, 0, 0, 1, 1, 0, 2, 0, 0};
  const float v4[4] = {1, 1, 1, 1};
  KTMATRIX m;
  d.SetTexture(1, 0);
  d.UpdateTexture(1, px, 4, 0, 0, 0);
  d.ReleaseTexture(1);
  d.SetRenderTarget(1, 0, 0);
  // Target 0 is the way back to the device's own buffer, a separate case from the unknown target 1
  // above.
  d.SetRenderTarget(0, 0, 0);
  d.CopyRenderTarget(0, 1);
  d.SelectSwapChain(1);
  d.DeleteSwapChain(1);
  d.SetViewport(0, 0, 10, 10);
  d.SetClearColor(0xFF00FF00);
  d.SetOrtho2D(640, 480, 0, 1);
  d.SetPerspective(60, 1.3f, 1, 100);
  d.SetWorld(&m);
  d.MultiplyView(&m);
  d.SetTextureMatrix(&m, 3);
  d.SetTextureMatrix(&m, 99);  // a stage out of range
  d.TexGenProjective(&m);
  d.SetTexFilter(2, 0);
  d.SetTexAddress(3, 9);
  d.SetColorOp(0, 4, 2, 0);
  d.SetQuadColors(colours);
  d.SetQuadUV(uv, 1);
  d.SetQuadUVRect(rect, -1);
  d.DrawRect(rect);
  d.DrawQuad(p, 0xFFFFFFFF);
  d.DrawQuadColors(p, colours);
  d.DrawTriangle(p);
  d.DrawLine(pts, 3, 0, 1);
  d.DrawLineList(pts, 3, 0);
  d.DrawLineStrip(pts, 3, 0);
  d.DrawPoints(pts, 3, 0, 2);
  d.SetPolyMode(4);
  d.SetBlend(5, 6);
  d.SetClipRect(rect);
  // Null plane and, further down, null shadow volume: the missing device must be noticed before
  // the argument is read.
  d.SetClipPlane(2, nullptr);
  d.EnableClipPlanes(true);
  d.SetDirLight(0, v4, v4, v4);
  d.SetLightPos(1, v4);
  ktVLight light;
  d.SetLight(2, &light);
  ktFog fog;
  fog.SetDefaults();
  d.SetFog(&fog);
  d.SetMaterial(0, v4, v4, v4, v4, 8);
  d.BeginShadowVolume();
  d.DrawShadowVolume(nullptr);
  d.EndShadowVolume();
  d.DrawShadow();
  d.DrawText(0, 1, 1, "text");
  EXPECT_EQ(d.GetFont(0), nullptr);

  // The mirror of the matrices still works: it is the device-independent half.
  KTMATRIX out;
  d.GetProjection(&out);
  // An identity matrix holds 1 here, so another value shows that the projection calls above
  // reached the stored matrix although there was no device to pass it to.
  EXPECT_NE(out[0], 1.0f) << "SetPerspective still updates the copy";

  // A shader made on this device compiles nothing and ignores its setters.
  DXShader s(&dev);
  EXPECT_FALSE(s.Compile("vec4 f(vec2 t) { return vec4(1.0); }", "f", "ps_2_0"));
  EXPECT_FALSE(s.Load("missing.ps", "f", "ps_2_0"));
  // Nothing was compiled, so there is no constant table; each setter must return before looking up
  // the name.
  s.SetVector("offset", v4);
  s.SetVectorArray("offsetw", v4, 1);
  s.SetFloat("w", 1);
  s.SetInt("i", 1);
  s.SetMatrix("m", &m);
  s.Bind();
  s.Unbind();
  s.AssemblePixelShader("ps_2_0");
  EXPECT_EQ(s.pixelShader, nullptr);

  d.Release();
  d.Release();  // twice: nothing left
}

TEST(DXRDevColour, PacksARGBAndConvertsNothing) {
  ktRDevice config;
  DXRDev dev(&config);
  // Arguments come as red, green, blue, alpha and are packed with alpha on top: 4, 1, 2, 3 from
  // the high byte down gives 0x04010203.
  EXPECT_EQ(dev.MakeColor(1, 2, 3, 4), 0x04010203u);
  EXPECT_EQ(dev.ConvertColor(0x12345678), 0x12345678u);
  EXPECT_STREQ(dev.GetDriverName(), "DX9");
  // dev is local, so the global pointer must be put back before the test ends or it would dangle.
  // The check between is an EXPECT, which goes on after a failure, so the restore is always
  // reached.
  ktRDevBase* saved = g_RDevice.device;
  g_RDevice.device = &dev;
  EXPECT_EQ(g_RDevice.MakeColor(255, 0, 0, 255), 0xFFFF0000u);
  g_RDevice.device = saved;
}

TEST(DXRDevQuad, ConstructionSetsAWhiteQuadWithUnitCoordinatesOnEveryStage) {
  ktRDevice config;
  DXRDev dev(&config);
  // Colour and stage 1 are changed first; otherwise the checks could pass on values left by an
  // earlier constructor.
  dev.SetQuadColor(0x80FF0000);
  const float r[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  dev.SetQuadUVRect(r, 1);
  DXRDev fresh(&config);  // the quad is shared: a new device sets it back
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(DXRDev::quad[i].colour, 0xFFFFFFFFu);
    for (int s = 0; s < 8; ++s) {
      // Corners run (0,0), (1,0), (1,1), (0,1), around the quad and not row by row.
      const float expect[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      EXPECT_EQ(DXRDev::quad[i].uv[s][0], expect[i][0]) << "corner " << i << " stage " << s;
      EXPECT_EQ(DXRDev::quad[i].uv[s][1], expect[i][1]) << "corner " << i << " stage " << s;
    }
  }
  fresh.SetQuadUVRect(r, 1);
  // The rectangle is left, top, right, bottom. Corner 1 takes right and top, (0.75, 0.5), and
  // corner 3 takes left and bottom, so its second value is 1.0.
  EXPECT_EQ(DXRDev::quad[1].uv[1][0], 0.75f);
  EXPECT_EQ(DXRDev::quad[1].uv[1][1], 0.5f);
  EXPECT_EQ(DXRDev::quad[3].uv[1][1], 1.0f);
  EXPECT_EQ(DXRDev::quad[1].uv[0][0], 1.0f) << "stage 0 untouched";
  const KTVEC3 p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  fresh.DrawQuad(p, 0x11223344);
  // The colour is written into the shared quad even without a device, and later draws that set no
  // colour of their own would use it.
  EXPECT_EQ(DXRDev::quad[3].colour, 0x11223344u) << "DrawQuad's colour stays";
}

}  // namespace
