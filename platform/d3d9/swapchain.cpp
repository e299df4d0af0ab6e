// Additional swap chains: each one a back-buffer framebuffer of its own, shown in its own SDL
// window through the device's GL context.
#include <SDL.h>

#include "platform/d3d9/resources.h"
#include "platform/win32/sdlwindow.h"

namespace ktd3d9 {

SwapChain::~SwapChain() {
  if (back && !implicitChain) back->Release();
}

void SwapChain::Orphaned() { device = nullptr; }

HRESULT SwapChain::Present(const RECT* src, const RECT* dst, HWND override, const RGNDATA* dirty, DWORD flags) {
  KT_GL_THREAD();
  if (!device) return D3DERR_INVALIDCALL;
  if (implicitChain) return device->Present(src, dst, override, dirty);
  if (device->lost || device->notReset) return D3DERR_DEVICELOST;
  device->MakeCurrent();  // held draws reach the back buffer before it is shown
  // Same context, other drawable; the device's own window is made current again after.
  if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(device->context)) != 0) return D3DERR_INVALIDCALL;
  if (WindowOnScreen(window)) {
    BlitToWindow(device, back, window);
    SDL_GL_SwapWindow(window);
  }
  SDL_GL_MakeCurrent(device->window, static_cast<SDL_GLContext>(device->context));
  device->Check("SwapChain::Present");
  pacer.Wait(pp.PresentationInterval, window);
  return D3D_OK;
}

HRESULT SwapChain::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  Surface* b = implicitChain && device ? device->backBuffer : back;
  if (index != 0 || !b) return D3DERR_INVALIDCALL;
  b->AddRef();
  *out = b;
  return D3D_OK;
}

HRESULT SwapChain::GetPresentParameters(D3DPRESENT_PARAMETERS* out) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  *out = implicitChain && device ? device->pp : pp;
  return D3D_OK;
}

HRESULT Device::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* in, IDirect3DSwapChain9** out) {
  KT_GL_THREAD();
  if (!in || !out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  SDL_Window* w = ktwin32::GetSDLWindow(in->hDeviceWindow);
  if (!w) return D3DERR_INVALIDCALL;
  if (in->BackBufferFormat == D3DFMT_UNKNOWN) in->BackBufferFormat = pp.BackBufferFormat;
  ResolvePresentParameters(in->hDeviceWindow, in);
  const FormatInfo* f = FindFormat(in->BackBufferFormat);
  if (!f || !f->renderable) return D3DERR_INVALIDCALL;
  SwapChain* c = new SwapChain(this, w, in->hDeviceWindow);
  c->pp = *in;
  // Multisampled like the parameters ask, so that a depth buffer made to match fits it.
  D3DMULTISAMPLE_TYPE ms = in->MultiSampleType > D3DMULTISAMPLE_NONMASKABLE && (int)in->MultiSampleType <= MaxSamples()
                               ? in->MultiSampleType
                               : D3DMULTISAMPLE_NONE;
  c->back = new Surface(this, in->BackBufferFormat, in->BackBufferWidth, in->BackBufferHeight, D3DUSAGE_RENDERTARGET,
                        ms, false);
  c->track.reset(new TrackOf<SwapChain>(c, this, D3DPOOL_DEFAULT));
  *out = c;
  return D3D_OK;
}

HRESULT Device::GetSwapChain(UINT index, IDirect3DSwapChain9** out) {
  KT_GL_THREAD();
  if (!out || index != 0) return D3DERR_INVALIDCALL;
  if (chains.empty()) {
    SwapChain* c = new SwapChain(this, window, hwnd);
    c->implicitChain = true;
    chains.push_back(c);
  }
  chains[0]->AddRef();
  *out = chains[0];
  return D3D_OK;
}

}  // namespace ktd3d9
