// A real window with a real Direct3D 9 device (over GL) for the render tests, and read-back
// helpers that name what they read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ktApp.h"
#include "platform/d3d9/testhooks.h"
#include "render/DXRDev.h"
#include "render/DXTexture.h"
#include "render/ktRDevice.h"

// Pixels of a surface, top row first, as 0xAARRGGBB.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  int R(int x, int y) const { return int(At(x, y) >> 16 & 0xFF); }
  int G(int x, int y) const { return int(At(x, y) >> 8 & 0xFF); }
  int B(int x, int y) const { return int(At(x, y) & 0xFF); }
  // The picture as rows of '#' (any of r, g, b above 127) and '.', for failure messages.
  std::string Map() const {
    std::string s;
    for (int y = 0; y < height; ++y) {
      s += "\n  ";
      for (int x = 0; x < width; ++x) s += (R(x, y) > 127 || G(x, y) > 127 || B(x, y) > 127) ? '#' : '.';
    }
    return s;
  }
};

inline std::string Hex(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "%08X", v);
  return b;
}

inline Picture ReadPicture(IDirect3DSurface9* surface) {
  Picture p;
  if (!surface) return p;
  D3DSURFACE_DESC d;
  if (FAILED(surface->GetDesc(&d))) return p;
  p.width = int(d.Width), p.height = int(d.Height);
  p.pixels = ktd3d9::ReadSurface(surface);
  if (p.pixels.size() != size_t(p.width) * size_t(p.height)) p.width = p.height = 0;
  return p;
}

class DeviceTest : public ::testing::Test {
 protected:
  static constexpr int kW = 64, kH = 48;
  ktApp app;
  ktRDevice config;
  DXRDev* dev = nullptr;
  ktRDevBase* savedCurrent = nullptr;

  // Window and device; the device is current while the test runs.
  void Open(int width = kW, int height = kH) {
    ASSERT_TRUE(app.Create("RenderTest", width, height, 32, false, 24, 8));
    dev = new DXRDev(&config);
    savedCurrent = g_RDevice.device;
    g_RDevice.device = dev;
    ASSERT_TRUE(dev->Init(app.window)) << "no Direct3D device over GL";
  }
  void SetUp() override { Open(); }
  void TearDown() override {
    if (dev) {
      dev->Release();
      delete dev;
      g_RDevice.device = savedCurrent;
    }
    app.Destroy();
  }

  Picture BackBuffer() { return ReadPicture(dev->defaultTarget); }
  Picture Target(int handle) {
    DXTexture* t = dev->textures.Get(handle);
    return ReadPicture(t && t->surfaces.count ? t->surfaces[0] : nullptr);
  }
  // A 2D render target with its depth surface, as the player makes them.
  int MakeTarget(int w, int h, uint32_t format = D3DFMT_X8R8G8B8) {
    return dev->CreateRenderTarget(w, h, kTex2D | kTexDepth, 0, format);
  }
  // The 2D state every probe starts from: ortho over (w, h), no depth test, no culling, no
  // blending, no lighting, stage 0 empty, a white quad with unit coordinates on every stage.
  void Start2D(float w, float h) {
    dev->SetOrtho2D(w, h, 0, 1);
    dev->SetDepthTest(false);
    dev->SetCull(D3DCULL_NONE);
    dev->EnableBlend(false);
    dev->EnableLighting(false);
    dev->SetTexture(0, 0);
    dev->SetQuadColor(0xFFFFFFFF);
    for (int s = 0; s < 8; ++s) dev->ResetQuadUV(s);
  }
  void ClearTo(uint32_t colour) {
    dev->SetClearColor(colour);
    dev->Clear(0x1);
  }
  // Direct3D states as the device holds them (0xDEADBEEF when it would not say).
  DWORD RS(D3DRENDERSTATETYPE s) {
    DWORD v = 0xDEADBEEF;
    dev->device->GetRenderState(s, &v);
    return v;
  }
  DWORD TSS(DWORD stage, D3DTEXTURESTAGESTATETYPE t) {
    DWORD v = 0xDEADBEEF;
    dev->device->GetTextureStageState(stage, t, &v);
    return v;
  }
  DWORD SS(DWORD stage, D3DSAMPLERSTATETYPE t) {
    DWORD v = 0xDEADBEEF;
    dev->device->GetSamplerState(stage, t, &v);
    return v;
  }
  // A texture of w x h texels from 0xAARRGGBB values, top row first.
  int MakeTexture(int w, int h, const std::vector<uint32_t>& texels) {
    defTextureDesc d;
    InitTextureDesc(&d, uint32_t(w), uint32_t(h), 4, texels.data(), kTex2D, 1, D3DFMT_A8R8G8B8, 0,
                    D3DPOOL_MANAGED, 1, 0, 0);
    return dev->CreateTexture(&d);
  }
};
