// A window and a device for the d3d9/d3dx9 GL tests, with drawing and read-back helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/testhooks.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/win32/sdlwindow.h"
#include "platform/win32/window.h"

namespace d3dtest {

inline LRESULT Proc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// The engine's 2D vertex: FVF 0x842 (position, diffuse, eight UV sets).
struct V842 {
  float x, y, z;
  DWORD color;
  float uv[8][2];
};
static_assert(sizeof(V842) == 80, "FVF 0x842 stride");

inline std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

// A float's bits, the way float render states (fog, depth bias, point size) take it.
inline DWORD F2D(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

// Channel difference of two 0xAARRGGBB colours (largest of the four).
inline int Diff(uint32_t a, uint32_t b) {
  int m = 0;
  for (int s = 0; s < 32; s += 8) m = std::max(m, std::abs((int)((a >> s) & 255) - (int)((b >> s) & 255)));
  return m;
}

class Gl : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXA wc = {};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = "D3D9TestClass";
      ASSERT_NE(RegisterClassExA(&wc), 0);
      registered = true;
    }
    hwnd = CreateWindowExA(0, "D3D9TestClass", "d3d9", 0, 0, 0, 64, 32, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    pp = {};
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = hwnd;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
    ktd3d9::CheckGLErrors(dev, true);
  }
  void TearDown() override {
    if (dev) {
      EXPECT_EQ(ktd3d9::TakeGLErrors(dev), 0) << "GL reported errors during the test";
      EXPECT_EQ(dev->Release(), 0u) << "the test leaked references on the device";
    }
    if (d3d) d3d->Release();
    DestroyWindow(hwnd);
    ktwin32::ReleaseSDLWindow(hwnd);
  }

  // The engine's 2D set-up: lighting, depth and culling off, stage 0 MODULATE(TEXTURE, DIFFUSE).
  void Setup2D(float w, float h) {
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    Ortho(w, h);
    dev->SetFVF(0x842);
  }
  // Pixel orthographic projection: (0,0) top-left, (w,h) bottom-right, z 0..1.
  void Ortho(float w, float h) {
    D3DMATRIX p = {};
    p._11 = 2.0f / w;
    p._22 = -2.0f / h;
    p._33 = 1.0f;
    p._41 = -1.0f;
    p._42 = 1.0f;
    p._44 = 1.0f;
    D3DMATRIX i = {};
    i._11 = i._22 = i._33 = i._44 = 1.0f;
    dev->SetTransform(D3DTS_PROJECTION, &p);
    dev->SetTransform(D3DTS_WORLD, &i);
    dev->SetTransform(D3DTS_VIEW, &i);
  }
  // A rectangle as a fan, with UV 0..1 in every set (or the given ones in set 0).
  void Rect(float x0, float y0, float x1, float y1, DWORD color, float u0 = 0, float v0 = 0, float u1 = 1,
            float v1 = 1, float z = 0) {
    V842 v[4] = {};
    float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1}, us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i) {
      v[i].x = xs[i];
      v[i].y = ys[i];
      v[i].z = z;
      v[i].color = color;
      for (int s = 0; s < 8; ++s) {
        v[i].uv[s][0] = us[i];
        v[i].uv[s][1] = vs[i];
      }
    }
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V842)), D3D_OK);
  }
  // Pixels of render target 0, top row first.
  std::vector<uint32_t> Target() {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(dev->GetRenderTarget(0, &s), D3D_OK);
    std::vector<uint32_t> px = ktd3d9::ReadSurface(s);
    if (s) s->Release();
    return px;
  }
  uint32_t At(int x, int y) {
    D3DSURFACE_DESC d;
    IDirect3DSurface9* s = nullptr;
    dev->GetRenderTarget(0, &s);
    s->GetDesc(&d);
    s->Release();
    std::vector<uint32_t> px = Target();
    return px.at((size_t)y * d.Width + x);
  }
  // A texture of the given format with raw pixel rows (top first) written through a lock.
  IDirect3DTexture9* MakeTexture(UINT w, UINT h, D3DFORMAT f, const void* pixels, int bpp, UINT levels = 1) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(dev->CreateTexture(w, h, levels, 0, f, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    if (!t) return nullptr;
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < h; ++y)
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, static_cast<const uint8_t*>(pixels) + y * w * bpp, w * bpp);
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    return t;
  }
  // A render-target texture and its surface 0.
  IDirect3DTexture9* MakeTarget(UINT w, UINT h, D3DFORMAT f, IDirect3DSurface9** surface) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(dev->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, f, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
    if (t && surface) t->GetSurfaceLevel(0, surface);
    return t;
  }
  // A quad over the whole viewport at depth z in clip space (W = V = P = I, XYZ | DIFFUSE),
  // drawn with whatever depth, cull and lighting states are set.
  void ClipQuad(float z, DWORD c) {
    struct V {
      float x, y, z;
      DWORD c;
    } v[4] = {{-1, 1, z, c}, {1, 1, z, c}, {1, -1, z, c}, {-1, -1, z, c}};
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V));
  }
  // Compiles a pixel program (ps_3_0) and makes its shader; *table receives the constant table.
  IDirect3DPixelShader9* Pixel(const char* src, const char* entry, ID3DXConstantTable** table = nullptr) {
    IDirect3DPixelShader9* ps = nullptr;
    if (ID3DXBuffer* code = Code(src, entry, "ps_3_0", table)) {
      EXPECT_EQ(dev->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &ps), D3D_OK);
      code->Release();
    }
    return ps;
  }
  // The same for a vertex program with the profile given.
  IDirect3DVertexShader9* Vertex(const char* src, const char* entry, const char* profile,
                                 ID3DXConstantTable** table = nullptr) {
    IDirect3DVertexShader9* vs = nullptr;
    if (ID3DXBuffer* code = Code(src, entry, profile, table)) {
      EXPECT_EQ(dev->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &vs), D3D_OK);
      code->Release();
    }
    return vs;
  }
  // The compiled code (the caller releases it), or NULL with the compiler's text reported.
  ID3DXBuffer* Code(const char* src, const char* entry, const char* profile, ID3DXConstantTable** table) {
    ID3DXBuffer *code = nullptr, *err = nullptr;
    ID3DXConstantTable* t = nullptr;
    HRESULT hr = D3DXCompileShader(src, (UINT)std::strlen(src), nullptr, nullptr, entry, profile, 0, &code, &err, &t);
    EXPECT_EQ(hr, D3D_OK) << (err ? static_cast<const char*>(err->GetBufferPointer()) : "");
    if (err) err->Release();
    if (table) *table = t;
    else if (t) t->Release();
    return code;
  }

  HWND hwnd = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = nullptr;
  D3DPRESENT_PARAMETERS pp = {};
};

}  // namespace d3dtest
