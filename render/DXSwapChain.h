// DXSwapChain: an extra presentation chain of the Direct3D 9 device for another window.
#pragma once

#include "platform/d3d9/d3d9.h"

class DXRDev;

class DXSwapChain {
 public:
  HWND window = nullptr;
  DXRDev* device;
  IDirect3DSwapChain9* chain = nullptr;
  IDirect3DSurface9* backBuffer = nullptr;
  IDirect3DSurface9* depthStencil = nullptr;

  explicit DXSwapChain(DXRDev* device) : device(device) {}
  DXSwapChain(const DXSwapChain&) = delete;
  DXSwapChain& operator=(const DXSwapChain&) = delete;
  virtual ~DXSwapChain();
  // Releases the chain, its back buffer and its depth surface.
  virtual void Release();
  // A chain of the window's client size in the device's formats with its own depth surface;
  // false (logged) when either cannot be made.
  virtual bool Create(HWND window);
  virtual bool Reset();
  // Its back buffer becomes render target 0, its depth surface the depth-stencil surface.
  virtual void Select();
};
