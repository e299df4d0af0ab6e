// DXRDev: creation, the frame, device loss and reset, release.
#include "render/DXRDev.h"

#include <cstring>

#include "core/ktLog.h"
#include "platform/win32/window.h"
#include "render/DXEffectBase.h"
#include "render/DXFont.h"
#include "render/DXSwapChain.h"
#include "render/DXTexture.h"
#include "render/ktRDevice.h"

D3DCAPS9 g_D3DCaps;

namespace {
const uint32_t kLogInfo = 0x9B00;
}  // namespace

DXQuadVertex DXRDev::quad[4];
const uint16_t DXRDev::quadIndices[4] = {0, 1, 2, 3};
const uint16_t DXRDev::triangleIndices[3] = {0, 1, 2};

ktRDevBase* CreateRenderDevice(ktRDevice* config) { return new DXRDev(config); }

DXRDev::DXRDev(ktRDevice* config) : config(config), textures(this) {
  InitializeCriticalSection(&sceneLock);
  fog.SetDefaults();
  // The quad starts white with (0,0) (1,0) (1,1) (0,1) on every stage.
  for (int stage = 0; stage < 8; ++stage) ResetQuadUV(stage);
  SetQuadColor(0xFFFFFFFF);
  for (DXQuadVertex& v : quad) v.x = v.y = v.z = 0;
}

DXRDev::~DXRDev() {
  DXRDev::Release();
  DeleteCriticalSection(&sceneLock);
}

bool DXRDev::Init(HWND window) {
  Log(kLogInfo, "Direct3DCreate9(%d)", D3D_SDK_VERSION);
  d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!d3d) {
    Log(kLogRed, "Direct3DCreate9(%d) Failed!", D3D_SDK_VERSION);
    return false;
  }
  name = "DX9 ";
  if (config->adapter > 0) {
    UINT count = d3d->GetAdapterCount();
    Log(kLogInfo, "AdapterCount %d", int(count));
    if (config->adapter >= count) {
      Log(kLogRed, "Wrong Adapter ID:%d", int(config->adapter));
      config->adapter = 0;
    }
  }
  d3d->GetDeviceCaps(config->adapter, D3DDEVTYPE_HAL, &g_D3DCaps);
  d3d->GetAdapterDisplayMode(config->adapter, &displayMode);

  memset(&presentParams, 0, sizeof(presentParams));
  presentParams.BackBufferWidth = 0;
  presentParams.BackBufferHeight = 0;
  presentParams.BackBufferFormat = displayMode.Format;
  presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
  presentParams.hDeviceWindow = window;
  presentParams.Windowed = (config->flags & kRDevFullScreen) ? FALSE : TRUE;
  presentParams.EnableAutoDepthStencil = TRUE;
  presentParams.AutoDepthStencilFormat = config->depthBits == 16 ? D3DFMT_D16 : D3DFMT_D24S8;
  presentParams.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
  presentParams.PresentationInterval =
      (config->flags & kRDevPresentVSync) ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
  presentParams.MultiSampleType = D3DMULTISAMPLE_TYPE(config->multiSampleType);
  GetClientRect(window, &client);

  if (presentParams.MultiSampleType != D3DMULTISAMPLE_NONE) {
    DWORD levels = 0;
    bool colourOk = SUCCEEDED(d3d->CheckDeviceMultiSampleType(
        config->adapter, D3DDEVTYPE_HAL, presentParams.BackBufferFormat, TRUE,
        presentParams.MultiSampleType, &levels));
    bool depthOk = colourOk && SUCCEEDED(d3d->CheckDeviceMultiSampleType(
                                   config->adapter, D3DDEVTYPE_HAL,
                                   presentParams.AutoDepthStencilFormat, TRUE,
                                   presentParams.MultiSampleType, nullptr));
    if (colourOk && depthOk) {
      Log(kLogInfo, "Use MultiSampleType(%d) MaxQuality(%d)", int(presentParams.MultiSampleType),
          int(levels));
      presentParams.MultiSampleQuality = levels > 0 ? levels - 1 : 0;
    } else {
      Log(kLogRed, "Not Support MultiSampleType(%d)", int(presentParams.MultiSampleType));
    }
  }

  CreateDevice(window);
  if (!device) {
    if (presentParams.AutoDepthStencilFormat != D3DFMT_D16) {
      Log(kLogRed, "CreateDevice::D3DFMT_D24S8 failed...try D3DFMT_D16");
      presentParams.AutoDepthStencilFormat = D3DFMT_D16;
    } else {
      Log(kLogRed, "CreateDevice::D3DFMT_D16 failed...try D3DFMT_D24S8");
      presentParams.AutoDepthStencilFormat = D3DFMT_D24S8;
    }
    CreateDevice(window);
    if (!device) {
      Log(kLogRed, "D3D::CreateDevice() Failed!");
      d3d->Release();  // nothing owns it otherwise
      d3d = nullptr;
      return false;
    }
  }

  SetDefaultStates();
  devFlags |= kOwned;
  device->GetRenderTarget(0, &defaultTarget);
  device->GetDepthStencilSurface(&defaultDepth);
  CreateShadowQuad();
  D3DADAPTER_IDENTIFIER9 id;
  memset(&id, 0, sizeof(id));
  if (SUCCEEDED(d3d->GetAdapterIdentifier(config->adapter, 0, &id))) {
    id.Description[sizeof(id.Description) - 1] = 0;
    name += id.Description;
  }
  return true;
}

void DXRDev::CreateDevice(HWND window) {
  struct Attempt {
    bool needsHWTL;
    const char* log;
    D3DDEVTYPE type;
    DWORD behaviour;
    const char* tag;
  } attempts[] = {
      {true, "CreateDevice(HAL_D3DCREATE_HARDWARE_VERTEXPROCESSING)", D3DDEVTYPE_HAL,
       D3DCREATE_HARDWARE_VERTEXPROCESSING, "(HAL_HW) "},
      {false, "CreateDevice(HAL_D3DCREATE_SOFTWARE_VERTEXPROCESSING)", D3DDEVTYPE_HAL,
       D3DCREATE_SOFTWARE_VERTEXPROCESSING, "(HAL_SW) "},
      {false, "CreateDevice(SW_D3DCREATE_SOFTWARE_VERTEXPROCESSING)", D3DDEVTYPE_SW,
       D3DCREATE_SOFTWARE_VERTEXPROCESSING, "(SW) "},
      {false, "CreateDevice(REF_D3DCREATE_SOFTWARE_VERTEXPROCESSING)", D3DDEVTYPE_REF,
       D3DCREATE_SOFTWARE_VERTEXPROCESSING, "(REF) "},
  };
  for (const Attempt& a : attempts) {
    if (a.needsHWTL && !(g_D3DCaps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) continue;
    Log(kLogInfo, "%s", a.log);
    IDirect3DDevice9* made = nullptr;
    HRESULT hr = d3d->CreateDevice(config->adapter, a.type, window, a.behaviour, &presentParams,
                                   &made);
    name += a.tag;
    if (SUCCEEDED(hr) && made) {
      device = made;
      return;
    }
  }
}

void DXRDev::AttachDevice(IDirect3DDevice9* d) {
  device = d;
  if (device) SetDefaultStates();
}

void DXRDev::SetDefaultStates() {
  if (!device) return;
  SetRS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  SetRS(D3DRS_ZENABLE, TRUE);
  SetRS(D3DRS_ZWRITEENABLE, TRUE);
  SetRS(D3DRS_SPECULARENABLE, FALSE);
  SetRS(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  SetRS(D3DRS_FILLMODE, D3DFILL_SOLID);
  SetRS(D3DRS_DITHERENABLE, FALSE);
  SetRS(D3DRS_CULLMODE, D3DCULL_CW);
  SetRS(D3DRS_LIGHTING, FALSE);
  SetRS(D3DRS_COLORVERTEX, TRUE);
  SetRS(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  SetRS(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
  SetRS(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
  SetRS(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
  SetColorOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  SetAlphaOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  for (int s = 0; s < 4; ++s) {
    SetTexFilter(D3DTEXF_LINEAR, s);
    SetTexAddress(D3DTADDRESS_WRAP, s);
  }
  D3DCLIPSTATUS9 status = {D3DCS_ALL, D3DCS_ALL};
  device->SetClipStatus(&status);
}

void DXRDev::CreateShadowQuad() {
  if (!device || shadowQuad) return;
  IDirect3DVertexBuffer9* vb = nullptr;
  if (FAILED(device->CreateVertexBuffer(4 * 20, D3DUSAGE_WRITEONLY, D3DFVF_XYZRHW | D3DFVF_DIFFUSE,
                                        D3DPOOL_MANAGED, &vb, nullptr)) ||
      !vb)
    return;  // not reported: the shadow is simply not drawn
  struct V {
    float x, y, z, rhw;
    uint32_t colour;
  };
  float w = float(client.right - client.left), h = float(client.bottom - client.top);
  V* v = nullptr;
  if (SUCCEEDED(vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0)) && v) {
    const V corners[4] = {{0, h, 0, 1, 0x7F000000},
                          {0, 0, 0, 1, 0x7F000000},
                          {w, h, 0, 1, 0x7F000000},
                          {w, 0, 0, 1, 0x7F000000}};
    memcpy(v, corners, sizeof(corners));
    vb->Unlock();
  }
  shadowQuad = vb;
}

void DXRDev::LogError(HRESULT result) {
  const char* text = nullptr;
  switch (result) {
    case D3DERR_DEVICELOST: text = "D3DERR_DEVICELOST"; break;
    case D3DERR_INVALIDCALL: text = "D3DERR_INVALIDCALL"; break;
    case D3DERR_DRIVERINTERNALERROR: text = "D3DERR_DRIVERINTERNALERROR"; break;
    case E_OUTOFMEMORY: text = "E_OUTOFMEMORY"; break;
    case D3DERR_OUTOFVIDEOMEMORY: text = "D3DERR_OUTOFVIDEOMEMORY"; break;
    default: return;
  }
  Log(kLogRed, "%s", text);
}

const char* DXRDev::GetDeviceName() { return name.text ? name.text : ""; }
const char* DXRDev::GetDriverName() { return "DX9"; }
uint32_t DXRDev::ConvertColor(uint32_t colour) { return colour; }

uint32_t DXRDev::MakeColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

ktFontBase* DXRDev::CreateFont(int size, const char* face, int weight) {
  // Returned even when no face opened: the font then draws with the GDI layer's system font.
  DXFont* font = new DXFont;
  font->device = this;
  font->CreateFont(face, size, weight);
  return font;
}

void DXRDev::SetClearColor(uint32_t colour) { clearColour = colour; }

void DXRDev::Clear(uint32_t flags) {
  if (!device) return;
  DWORD d3dFlags = 0;
  if (flags & 0x1) d3dFlags |= D3DCLEAR_TARGET;
  if (flags & 0x2) d3dFlags |= D3DCLEAR_ZBUFFER;
  if (flags & 0x4) d3dFlags |= D3DCLEAR_STENCIL;
  device->Clear(0, nullptr, d3dFlags, clearColour, 1.0f, 0);
}

bool DXRDev::BeginScene() {
  if (!device) return false;
  if (devFlags & kLost) {
    if (!RestoreDevice()) return false;  // still lost: skip the frame, holding nothing
    devFlags &= ~kLost;
  }
  EnterCriticalSection(&sceneLock);
  ++scenesOpen;
  device->BeginScene();
  return true;
}

void DXRDev::EndScene() {
  // A frame whose BeginScene failed took no lock: its EndScene must not release one.
  if (!device || scenesOpen == 0) return;
  device->EndScene();
  --scenesOpen;
  LeaveCriticalSection(&sceneLock);
}

bool DXRDev::Present() {
  if (!device) return false;
  if (selectedChain) {
    EnterCriticalSection(&sceneLock);
    if (selectedChain->chain) selectedChain->chain->Present(nullptr, nullptr, nullptr, nullptr, 0);
    LeaveCriticalSection(&sceneLock);
    return true;
  }
  EnterCriticalSection(&sceneLock);
  HRESULT hr = device->Present(nullptr, nullptr, nullptr, nullptr);
  LeaveCriticalSection(&sceneLock);
  if (SUCCEEDED(hr)) return true;
  if (hr == D3DERR_DEVICELOST) devFlags |= kLost;
  LogError(hr);
  return false;
}

void DXRDev::OnLostDevice() {
  if (defaultTarget) defaultTarget->Release();
  if (defaultDepth) defaultDepth->Release();
  defaultTarget = defaultDepth = nullptr;
  textures.OnLostDevice();
}

bool DXRDev::RestoreDevice() {
  if (!device) return false;
  HRESULT hr = device->TestCooperativeLevel();
  if (SUCCEEDED(hr)) return true;
  if (hr == D3DERR_DEVICENOTRESET) return ResetSequence();
  return false;
}

bool DXRDev::ResetSequence() {
  OnLostDevice();
  for (int i = 0; i < effects.count; ++i)
    if (effects[i]) effects[i]->OnLostDevice();
  HRESULT hr = device->Reset(&presentParams);
  for (int i = 0; i < effects.count; ++i)
    if (effects[i]) effects[i]->OnResetDevice();
  bool ok = SUCCEEDED(hr);
  if (!ok) {
    LogError(hr);
    devFlags |= kLost;  // retried by the next BeginScene
  }
  device->GetRenderTarget(0, &defaultTarget);
  device->GetDepthStencilSurface(&defaultDepth);
  textures.OnResetDevice();
  SetDefaultStates();
  return ok;
}

void DXRDev::Resize(int width, int height) {
  if (!device) return;
  presentParams.BackBufferWidth = UINT(width > 0 ? width : 0);
  presentParams.BackBufferHeight = UINT(height > 0 ? height : 0);
  ResetSequence();
}

bool DXRDev::CheckTextureFormat(uint32_t format) {
  if (!d3d) return false;
  return SUCCEEDED(d3d->CheckDeviceFormat(config->adapter, D3DDEVTYPE_HAL, displayMode.Format, 0,
                                          D3DRTYPE_TEXTURE, D3DFORMAT(format)));
}

IDirect3DVertexDeclaration9* DXRDev::GetVertexDecl(uint32_t fvf) {
  return DXShaderMgr::GetVertexDecl(device, fvf);
}

void DXRDev::Release() {
  ktRDevBase::Release();  // the fonts
  // Qualified: unqualified, this would call DXRDev::Release again (it overrides both bases).
  DXShaderMgr::Release();
  if (shadowQuad) shadowQuad->Release();
  shadowQuad = nullptr;
  selectedChain = nullptr;
  effects.DeleteAll();  // before the device they were made on
  freedEffects.SetSize(0);
  swapChains.DeleteAll();
  freedSwapChains.SetSize(0);
  textures.Clear();
  if (defaultTarget) defaultTarget->Release();
  if (defaultDepth) defaultDepth->Release();
  defaultTarget = defaultDepth = nullptr;
  if (devFlags & kOwned) {
    if (device) device->Release();
    if (d3d) d3d->Release();
  }
  device = nullptr;
  d3d = nullptr;
  devFlags = 0;
}
