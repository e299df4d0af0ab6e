/*
 * Gives a second window its own back buffer and depth surface on the shared device. Create builds
 * them, Select makes them the current targets, and Reset rebuilds them for the remembered window.
 */
#include "render/DXSwapChain.h"

#include <cstdlib>

#include "core/ktLog.h"
#include "platform/win32/window.h"
#include "render/DXRDev.h"

DXSwapChain::~DXSwapChain() { DXSwapChain::Release(); }

void DXSwapChain::Release() {
  if (backBuffer) backBuffer->Release();
  if (depthStencil) depthStencil->Release();
  if (chain) chain->Release();
  backBuffer = depthStencil = nullptr;
  chain = nullptr;
}

bool DXSwapChain::Create(HWND w) {
  window = w;
  IDirect3DDevice9* dev = device->device;
  if (!dev) return false;
  // Works on a copy, so the device's own parameters keep their size and window.
  D3DPRESENT_PARAMETERS pp = device->presentParams;
  // Zero width and height make Direct3D take the window's client size.
  pp.BackBufferWidth = 0;
  pp.BackBufferHeight = 0;
  pp.hDeviceWindow = w;
  if (FAILED(dev->CreateAdditionalSwapChain(&pp, &chain)) || !chain) {
    chain = nullptr;
    Log(kLogRed, "IDirect3DDevice9::CreateAdditionalSwapChain Failed!");
    return false;
  }
  RECT rc = {0, 0, 0, 0};
  GetClientRect(w, &rc);
  UINT width = UINT(std::abs(rc.right - rc.left)), height = UINT(std::abs(rc.bottom - rc.top));
  // The multisampling must equal the chain's, since Direct3D 9 needs colour and depth surfaces to
  // match.
  if (FAILED(dev->CreateDepthStencilSurface(width, height, pp.AutoDepthStencilFormat,
                                            pp.MultiSampleType, pp.MultiSampleQuality, TRUE,
                                            &depthStencil, nullptr)) ||
      !depthStencil) {
    depthStencil = nullptr;
    Release();
    Log(kLogRed, "IDirect3DDevice9::CreateDepthStencilSurface Failed!");
    return false;
  }
  chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
  Log(0x9B00, "Create SwapChain:%d", int(reinterpret_cast<intptr_t>(w)));
  return true;
}

bool DXSwapChain::Reset() {
  // Release keeps the window handle, which Create needs again.
  Release();
  return Create(window);
}

void DXSwapChain::Select() {
  IDirect3DDevice9* dev = device->device;
  if (!dev) return;
  if (backBuffer) dev->SetRenderTarget(0, backBuffer);
  dev->SetDepthStencilSurface(depthStencil);
}
