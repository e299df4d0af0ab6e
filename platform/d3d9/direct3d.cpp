// The Direct3D object: adapter, capabilities, format checks and device creation.
#include <SDL.h>

#include <cstring>

#include "platform/d3d9/device.h"
#include "platform/win32/layer.h"
#include "platform/win32/sdlwindow.h"
#include "platform/win32/window.h"

namespace ktd3d9 {

// Presents the system to a Direct3D 9 application as one adapter, number 0, backed by an OpenGL
// 3.3 core context made through SDL. Direct3DCreate9 is the way in: it probes once whether such a
// context can be had, and returns an object only if so. Format and multisample queries then answer
// from the format table and GL's sample limit, while the capabilities are fixed values.
// CreateDevice checks its arguments, takes the current context or a new one, fills in the caller's
// present parameters and hands everything to a Device. The file-level variables carry renderer
// strings, the sample limit and the creation counter between calls.
uint32_t g_failCreateMask = 0;
uint32_t g_createAttempt = 0;
bool g_clearTnL = false;

namespace {
std::string g_renderer, g_version;
// Negative means not asked yet; MaxSamples fills it in later if the probe did not.
int g_maxSamples = -1;

// A GL 3.3 core context on `window`: the current one when there is one (shared by every
// device), else a new one. NULL when none can be had.
SDL_GLContext TakeContext(SDL_Window* window, bool* created) {
  *created = false;
  SDL_GLContext current = SDL_GL_GetCurrentContext();
  if (current) {
    // Moving the current context to this window lets devices share one set of GL objects. If the
    // move fails, a new context is tried below.
    if (SDL_GL_MakeCurrent(window, current) == 0) return current;
  }
  // SDL reads these attributes when a context is created, so they have to be set before
  // SDL_GL_CreateContext.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GLContext c = SDL_GL_CreateContext(window);
  if (!c) {
    Warn("no GL 3.3 core context: %s", SDL_GetError());
    return nullptr;
  }
  *created = true;
  return c;
}
}  // namespace

// Whether a GL 3.3 core context can be had at all: asked once, on a hidden window of its own
// unless a context is already current. Also records the renderer's name.
bool ProbeContext() {
  // -1 is not asked, 0 is no and 1 is yes. A failure is remembered too, so later calls do not try
  // again.
  static int result = -1;
  if (result >= 0) return result == 1;
  if (SDL_GL_GetCurrentContext()) {
    g_renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    g_version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    result = 1;
    return true;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  // SDL ties a context to a window, so a hidden one of 1 by 1 pixels stands in until the answer is
  // known.
  SDL_Window* w = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext c = w ? SDL_GL_CreateContext(w) : nullptr;
  result = c ? 1 : 0;
  if (c) {
    g_renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    g_version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    GLint n = 0;
    // The limit is read while the probe's context is still current, since glGetIntegerv needs one.
    glGetIntegerv(GL_MAX_SAMPLES, &n);
    g_maxSamples = n;
    // Teardown runs in reverse: the context is released, then deleted, and its window goes last.
    SDL_GL_MakeCurrent(w, nullptr);
    SDL_GL_DeleteContext(c);
  } else {
    Warn("no GL 3.3 core context: %s", SDL_GetError());
  }
  if (w) SDL_DestroyWindow(w);
  return result == 1;
}

int MaxSamples() {
  if (g_maxSamples >= 0) return g_maxSamples;
  // Without a context the answer is a provisional 4. It is not stored, so a later call with a
  // context still asks GL.
  if (!SDL_GL_GetCurrentContext()) return 4;
  GLint n = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &n);
  g_maxSamples = n;
  return n;
}

// Replaces the zero or unknown fields in the caller's own structure, so the application can read
// back the values chosen.
void ResolvePresentParameters(HWND window, D3DPRESENT_PARAMETERS* pp) {
  if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0) {
    RECT rc = {0, 0, 0, 0};
    if (window) GetClientRect(window, &rc);
    // Each side is filled in separately: a request of 0 by 600 on a client area 800 wide becomes
    // 800 by 600. An empty or absent window gives 1, never 0.
    if (pp->BackBufferWidth == 0) pp->BackBufferWidth = rc.right - rc.left > 0 ? rc.right - rc.left : 1;
    if (pp->BackBufferHeight == 0) pp->BackBufferHeight = rc.bottom - rc.top > 0 ? rc.bottom - rc.top : 1;
  }
  if (pp->BackBufferFormat == D3DFMT_UNKNOWN) pp->BackBufferFormat = D3DFMT_X8R8G8B8;
  if (pp->BackBufferCount == 0) pp->BackBufferCount = 1;
}

UINT Direct3D::GetAdapterCount() {
  KT_GL_THREAD();
  return 1;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
  KT_GL_THREAD();
  if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
  SDL_DisplayMode dm;
  if (SDL_GetDesktopDisplayMode(0, &dm) != 0) {
    dm.w = 1024;
    dm.h = 768;
    dm.refresh_rate = 60;
  }
  mode->Width = dm.w;
  mode->Height = dm.h;
  mode->RefreshRate = dm.refresh_rate > 0 ? dm.refresh_rate : 60;
  mode->Format = D3DFMT_X8R8G8B8;
  return D3D_OK;
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* id) {
  KT_GL_THREAD();
  if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
  std::memset(id, 0, sizeof *id);
  // The probe normally leaves these names behind; they are asked for here only when still empty
  // and a context is current.
  if (g_renderer.empty() && SDL_GL_GetCurrentContext()) {
    g_renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    g_version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  }
  std::snprintf(id->Description, sizeof id->Description, "%s",
                g_renderer.empty() ? "OpenGL" : g_renderer.c_str());
  std::snprintf(id->Driver, sizeof id->Driver, "%s", g_version.c_str());
  std::snprintf(id->DeviceName, sizeof id->DeviceName, "\\\\.\\DISPLAY1");
  return D3D_OK;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
  KT_GL_THREAD();
  if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
  std::memset(caps, 0, sizeof *caps);
  caps->DeviceType = type;
  // Setting g_clearTnL withdraws the hardware transform and lighting bit, leaving DevCaps at 0.
  caps->DevCaps = g_clearTnL ? 0 : D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  caps->StencilCaps = D3DSTENCILCAPS_TWOSIDED;
  caps->MaxTextureWidth = caps->MaxTextureHeight = 8192;
  caps->MaxVolumeExtent = 2048;
  caps->MaxAnisotropy = 1;
  caps->MaxTextureBlendStages = caps->MaxSimultaneousTextures = 8;
  caps->MaxActiveLights = 8;
  caps->MaxUserClipPlanes = 6;
  caps->MaxPointSize = 64.0f;
  caps->MaxPrimitiveCount = 0xFFFFFF;
  caps->MaxVertexIndex = 0xFFFFFF;
  caps->MaxStreams = 1;
  caps->MaxStreamStride = 255;
  caps->VertexShaderVersion = 0xFFFE0300;
  caps->PixelShaderVersion = 0xFFFF0300;
  caps->MaxVertexShaderConst = 256;
  caps->NumSimultaneousRTs = 4;
  caps->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE rtype, D3DFORMAT format) {
  KT_GL_THREAD();
  if (adapter != 0) return D3DERR_INVALIDCALL;
  const FormatInfo* f = FindFormat(format);
  if (!f) return D3DERR_NOTAVAILABLE;
  if ((usage & D3DUSAGE_DEPTHSTENCIL) && !f->depth) return D3DERR_NOTAVAILABLE;
  if ((usage & D3DUSAGE_RENDERTARGET) && !f->renderable) return D3DERR_NOTAVAILABLE;
  // Without depth-stencil usage, a depth format is accepted only as a plain surface, not as a
  // texture.
  if (f->depth && !(usage & D3DUSAGE_DEPTHSTENCIL) && rtype != D3DRTYPE_SURFACE) return D3DERR_NOTAVAILABLE;
  if (rtype == D3DRTYPE_VOLUMETEXTURE && (usage & D3DUSAGE_RENDERTARGET)) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                             D3DMULTISAMPLE_TYPE ms, DWORD* levels) {
  KT_GL_THREAD();
  if (adapter != 0) return D3DERR_INVALIDCALL;
  // The count is cleared before the checks, so a refused type reports 0 levels.
  if (levels) *levels = 0;
  if (!FindFormat(format)) return D3DERR_NOTAVAILABLE;
  // NONE and NONMASKABLE pass without a limit. Other types are sample counts: with a maximum of 8,
  // type 8 passes and type 16 is refused.
  if (ms != D3DMULTISAMPLE_NONE && ms != D3DMULTISAMPLE_NONMASKABLE && (int)ms > MaxSamples())
    return D3DERR_NOTAVAILABLE;
  if (levels) *levels = 1;
  return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour,
                               D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** device) {
  KT_GL_THREAD();
  if (!device) return D3DERR_INVALIDCALL;
  *device = nullptr;
  uint32_t attempt = g_createAttempt++;
  // Bit n of the mask makes attempt n fail: a mask of 5 refuses attempts 0 and 2. The test against
  // 32 keeps the shift within the width of the mask.
  if (attempt < 32 && (g_failCreateMask >> attempt) & 1) return D3DERR_NOTAVAILABLE;
  if (adapter != 0 || !pp) return D3DERR_INVALIDCALL;
  HWND hwnd = pp->hDeviceWindow ? pp->hDeviceWindow : window;
  SDL_Window* sdl = ktwin32::GetSDLWindow(hwnd);
  if (!sdl) return D3DERR_INVALIDCALL;
  if (pp->AutoDepthStencilFormat != D3DFMT_UNKNOWN && pp->EnableAutoDepthStencil) {
    const FormatInfo* f = FindFormat(pp->AutoDepthStencilFormat);
    if (!f || !f->depth) return D3DERR_INVALIDCALL;
  }
  bool created = false;
  SDL_GLContext ctx = TakeContext(sdl, &created);
  if (!ctx) return D3DERR_NOTAVAILABLE;
  if (pp->MultiSampleType > D3DMULTISAMPLE_NONMASKABLE && (int)pp->MultiSampleType > MaxSamples()) {
    // Only a context made by this call is deleted; a shared one may still serve other devices.
    if (created) SDL_GL_DeleteContext(ctx);
    return D3DERR_NOTAVAILABLE;
  }
  Device* d = new Device(this, sdl, ctx, created, hwnd, type, behaviour);
  ResolvePresentParameters(hwnd, pp);
  if (!d->MakeBackBuffer(pp)) {
    // The device has been given the context and the `created` flag by now, so failure goes through
    // Release rather than deleting the context here.
    d->Release();
    return D3DERR_NOTAVAILABLE;
  }
  *device = d;
  return D3D_OK;
}

}  // namespace ktd3d9

// Returns NULL on a version mismatch or when video or GL is missing. Video is started before the
// probe because the probe may open an SDL window.
IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  KT_GL_THREAD();
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  if (!ktwin32::StartVideo()) return nullptr;
  if (!ktd3d9::ProbeContext()) return nullptr;
  return new ktd3d9::Direct3D;
}
