// The device: creation of its GL objects, defaults, frame, loss, reset and present.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/resources.h"
#include "platform/win32/sdlwindow.h"

namespace ktd3d9 {

namespace {
// Live devices, the newest last; and the one that last gave the shared context its state.
std::vector<Device*> g_devices;
Device* g_stateOwner = nullptr;
// Goes up each time a device arrives with a context other than the current one. Devices copy it
// into `contextGen`, so two devices on one context hold the same number.
uint64_t g_contextGen = 0;
// Devices may share one context; it is deleted with the last device that uses it.
void* g_context = nullptr;
int g_contextUsers = 0;
bool g_contextOwned = false;
}  // namespace

// The newest device wins: when it is destroyed, the one created before it is current again, and
// null means none is left.
Device* CurrentDevice() { return g_devices.empty() ? nullptr : g_devices.back(); }
const std::vector<Device*>& LiveDevices() { return g_devices; }
// The first context gets generation 1, since the counter is raised before it is copied, so 0 can
// stand for no live context.
uint64_t LiveContextGen() { return g_context ? g_contextGen : 0; }

Device::Device(Direct3D* d3d, SDL_Window* window, void* context, bool ownsContext, HWND hwnd,
               D3DDEVTYPE type, DWORD behaviour)
    : d3d(d3d), window(window), context(context), ownsContext(ownsContext), hwnd(hwnd), devType(type),
      behaviour(behaviour) {
  d3d->AddRef();
  if (g_stateOwner) g_stateOwner->FlushBatch();  // its held draws, before this one binds its own objects
  if (g_context != context) {
    g_context = context;
    ++g_contextGen;
    g_contextUsers = 0;
  }
  // Ownership sticks: if one of the sharing devices owns the context, the last of them to go
  // deletes it, whichever that is.
  g_contextOwned = g_contextOwned || ownsContext;
  ++g_contextUsers;
  contextGen = g_contextGen;
  g_devices.push_back(this);
  g_stateOwner = this;
  std::memset(vsConst, 0, sizeof vsConst);
  std::memset(psConst, 0, sizeof psConst);
  std::memset(&block, 0, sizeof block);
  const char* batchEnv = std::getenv("KT_D3D9_BATCH");
  // Only the exact value "0" turns batching off; an unset variable or any other text leaves it on.
  batching = !(batchEnv && std::strcmp(batchEnv, "0") == 0);
  StartFrames();

  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenFramebuffers(1, &fbo);
  glGenFramebuffers(1, &readFbo);
  glGenFramebuffers(1, &drawFbo2);
  glGenSamplers(8, samplers);
  BindSamplers();
  glGenBuffers(1, &ubo);
  GLint align = 256;
  glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
  // Rounds the block's size up to the alignment GL demands of uniform buffer offsets. FFBlock is
  // 2112 bytes, so with an alignment of 256 this gives (2112 + 255) / 256 = 9 steps, or 2304
  // bytes.
  uboStride = (sizeof(FFBlock) + align - 1) / align * align;
  glGenBuffers(1, &streamVBO);
  glGenBuffers(1, &streamIBO);
  // The textures a pixel shader reads for an empty stage: (0,0,0,1).
  const uint8_t black[4] = {0, 0, 0, 255};
  glGenTextures(3, dummy);
  glActiveTexture(GL_TEXTURE15);
  glBindTexture(GL_TEXTURE_2D, dummy[0]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, dummy[1]);
  // The six face targets are consecutive enum values. All six need an image, or the cube map is
  // incomplete and does not sample as the black given here.
  for (int f = 0; f < 6; ++f)
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
  glBindTexture(GL_TEXTURE_3D, dummy[2]);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
  glActiveTexture(GL_TEXTURE0);

  // GL's default of 4 takes rows as padded to four bytes; with 1, tightly packed rows of any width
  // are read and written as they are.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glDisable(GL_DITHER);  // Direct3D 9 does not dither unless asked, and the layer ignores the request
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);  // flat shading takes the first vertex
  glEnable(GL_PROGRAM_POINT_SIZE);
  glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);  // rows are stored top first
  glFrontFace(GL_CCW);  // Direct3D's clockwise, after the vertical flip
  // Absent vertex colours: diffuse opaque white, specular 0.
  glVertexAttrib4f(kAttrColor0, 1, 1, 1, 1);
  // These constant values are what a shader reads while the attribute's array is disabled. They
  // belong to the context rather than to the vertex array object.
  glVertexAttrib4f(kAttrColor1, 0, 0, 0, 0);
  glVertexAttrib4f(kAttrNormal, 0, 0, 0, 0);
  glVertexAttrib4f(kAttrPSize, 1, 0, 0, 1);
  for (int i = 0; i < 8; ++i) glVertexAttrib4f(kAttrTex0 + i, 0, 0, 0, 1);
}

// Tears down in dependency order: the context is made current for the GL deletes, bindings let go
// of their references, the device's own surfaces go, and what the application still holds is cut
// loose. The context itself can only go after the last GL call.
Device::~Device() {
  MakeCurrent();
  StopFrames();
  UnbindAll();
  for (SwapChain* c : chains) c->Release();
  chains.clear();
  if (backBuffer) backBuffer->Release();
  if (autoDS) autoDS->Release();
  backBuffer = autoDS = nullptr;
  // Works on a copy, so that an object leaving `tracked` during the loop cannot invalidate the
  // iterator. Objects may outlive the device, hence the cleared back pointer.
  std::set<Tracked*> left = tracked;
  for (Tracked* t : left) {
    t->device = nullptr;
    t->Orphan();
  }
  tracked.clear();
  for (auto& p : programs) {
    glDeleteProgram(p.second->name);
    delete p.second;
  }
  for (auto& s : vsCache) glDeleteShader(s.second);
  for (auto& s : fsCache) glDeleteShader(s.second);
  if (genericVS) glDeleteShader(genericVS);
  if (genericFS) glDeleteShader(genericFS);
  glDeleteTextures(3, dummy);
  glDeleteBuffers(1, &streamVBO);
  glDeleteBuffers(1, &streamIBO);
  glDeleteBuffers(1, &ubo);
  glDeleteSamplers(8, samplers);
  glDeleteFramebuffers(1, &fbo);
  glDeleteFramebuffers(1, &readFbo);
  glDeleteFramebuffers(1, &drawFbo2);
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &vao);
  g_devices.erase(std::find(g_devices.begin(), g_devices.end(), this));
  // Keeps the next MakeCurrent or constructor from flushing the batch of a dead device, and makes
  // the next device to become current set its state again.
  if (g_stateOwner == this) g_stateOwner = nullptr;
  // With two devices on one context, the first destructor takes the count from 2 to 1 and leaves
  // the context alone; the second reaches 0 and deletes it if it was owned.
  if (g_context == context && --g_contextUsers == 0) {
    if (g_contextOwned) {
      SDL_GL_MakeCurrent(window, nullptr);
      SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    }
    g_context = nullptr;
    g_contextOwned = false;
  }
  d3d->Release();
}

void Device::MakeCurrent() {
  ExecutePending();  // recorded commands go first
  // Draws held in a batch go first, in the state they were given with (the owner's).
  if (g_stateOwner) g_stateOwner->FlushBatch();
  // The window is compared too, because devices sharing a context may draw to different windows.
  if (SDL_GL_GetCurrentContext() != context || SDL_GL_GetCurrentWindow() != window)
    SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context));
  if (g_stateOwner != this) {
    // Another device used the shared context: take nothing it left for granted.
    g_stateOwner = this;
    glBindVertexArray(vao);
    BindSamplers();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glUseProgram(0);
    curProgram = nullptr;
    for (int i = 0; i < 8; ++i) {
      unitTex[i] = 0;
      unitTarget[i] = 0;
    }
    // The caches must agree with GL after the switch: ~0u stands for no known buffer, and the
    // cleared layout goes with the attribute arrays disabled below.
    appliedBuffer = ~0u;
    appliedLayout = VertexLayout();
    for (int loc = 0; loc < kAttrCount; ++loc) glDisableVertexAttribArray(loc);
    dirty = kDirtyAll;
    dirtySamplers = dirtyTextures = 0xFF;
  }
}

// Sampler bindings are context state, not part of the vertex array object, so they are made again
// whenever another device has used the context. Batched draws differ in stage 0's texture but
// share its sampler states, hence samplers[0] on all the batch units.
void Device::BindSamplers() {
  for (int i = 0; i < 8; ++i) glBindSampler(i, samplers[i]);
  for (int u = 0; u < kBatchUnits; ++u) glBindSampler(kBatchFirstUnit + u, samplers[0]);  // a batch's stage 0
}

void Device::Check(const char* what) {
  if (!checkErrors) return;
  // GL may hold several error flags and returns one per call, so this loops until none is left.
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
    ++glErrors;
    Warn("GL error 0x%x after %s", e, what);
  }
}

// The GL context must be current, as the swap interval applies to it. An unsuitable format is
// refused before anything is released, so the old surfaces then stay in place.
bool Device::MakeBackBuffer(D3DPRESENT_PARAMETERS* in) {
  const FormatInfo* f = FindFormat(in->BackBufferFormat);
  if (!f || !f->renderable) return false;
  // Drops only the device's own references; `rt[0]` and `ds` hold theirs until SetDefaultStates
  // unbinds them.
  if (backBuffer) backBuffer->Release();
  if (autoDS) autoDS->Release();
  backBuffer = autoDS = nullptr;
  // NONE and NONMASKABLE both end up as no multisampling; higher values pass through. Colour and
  // depth get the same type, since a framebuffer's attachments must agree in sample count.
  D3DMULTISAMPLE_TYPE ms = in->MultiSampleType > D3DMULTISAMPLE_NONMASKABLE ? in->MultiSampleType : D3DMULTISAMPLE_NONE;
  backBuffer = new Surface(this, in->BackBufferFormat, in->BackBufferWidth, in->BackBufferHeight,
                           D3DUSAGE_RENDERTARGET, ms, true);
  if (in->EnableAutoDepthStencil) {
    D3DFORMAT df = in->AutoDepthStencilFormat == D3DFMT_UNKNOWN ? D3DFMT_D24S8 : in->AutoDepthStencilFormat;
    autoDS = new Surface(this, df, in->BackBufferWidth, in->BackBufferHeight, D3DUSAGE_DEPTHSTENCIL, ms, true);
  }
  // Must come before SetDefaultStates, which reads `pp` to choose the default of ZENABLE.
  pp = *in;
  SDL_GL_SetSwapInterval(pp.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  SetDefaultStates();
  return true;
}

// Leaves even render target 0 and the depth-stencil unbound. SetDefaultStates binds the implicit
// surfaces again afterwards; the destructor does not.
void Device::UnbindAll() {
  for (int i = 0; i < 8; ++i) SetTexture(i, nullptr);
  for (Surface*& target : rt) Rebind(target, nullptr);
  Rebind(ds, nullptr);
  SetStreamSource(0, nullptr, 0, 0);
  SetIndices(nullptr);
  SetVertexShader(nullptr);
  SetPixelShader(nullptr);
  SetVertexDeclaration(nullptr);
  fvf = 0;
  layout = VertexLayout();
  dirty = kDirtyAll;
}

void Device::SetDefaultStates() {
  UnbindAll();
  // States not listed below default to 0, which is also FALSE for the switches among them.
  std::memset(rs, 0, sizeof rs);
  // Float states travel as their bit pattern in a DWORD: 1.0f is stored as 0x3F800000, not as 1.
  auto F = [](float v) {
    DWORD d;
    std::memcpy(&d, &v, 4);
    return d;
  };
  rs[D3DRS_ZENABLE] = pp.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = TRUE;
  rs[D3DRS_LASTPIXEL] = TRUE;  // lines draw their last pixel
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_FOGEND] = F(1.0f);
  rs[D3DRS_FOGDENSITY] = F(1.0f);
  rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] = rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_CLIPPING] = TRUE;
  rs[D3DRS_LIGHTING] = TRUE;
  rs[D3DRS_COLORVERTEX] = TRUE;
  rs[D3DRS_LOCALVIEWER] = TRUE;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_POINTSIZE] = F(1.0f);
  rs[D3DRS_POINTSIZE_MIN] = F(1.0f);
  rs[D3DRS_POINTSIZE_MAX] = F(64.0f);
  rs[D3DRS_POINTSCALE_A] = F(1.0f);
  rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
  rs[D3DRS_COLORWRITEENABLE] = rs[D3DRS_COLORWRITEENABLE1] = rs[D3DRS_COLORWRITEENABLE2] =
      rs[D3DRS_COLORWRITEENABLE3] = 0xF;
  rs[D3DRS_BLENDOP] = rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;

  std::memset(tss, 0, sizeof tss);
  for (int i = 0; i < 8; ++i) {
    // A disabled stage ends the cascade, so by default only stage 0 contributes. Its CURRENT
    // argument means the diffuse colour, which makes the default result texture times diffuse.
    tss[i][D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    tss[i][D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    tss[i][D3DTSS_COLORARG1] = tss[i][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    tss[i][D3DTSS_COLORARG2] = tss[i][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    tss[i][D3DTSS_COLORARG0] = tss[i][D3DTSS_ALPHAARG0] = tss[i][D3DTSS_RESULTARG] = D3DTA_CURRENT;
    tss[i][D3DTSS_TEXCOORDINDEX] = i;
  }
  std::memset(ss, 0, sizeof ss);
  for (int i = 0; i < 8; ++i) {
    ss[i][D3DSAMP_ADDRESSU] = ss[i][D3DSAMP_ADDRESSV] = ss[i][D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    ss[i][D3DSAMP_MAGFILTER] = ss[i][D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    ss[i][D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    ss[i][D3DSAMP_MAXANISOTROPY] = 1;
  }
  world = view = proj = Identity();
  for (D3DMATRIX& m : texm) m = Identity();
  std::memset(&material, 0, sizeof material);
  lights.clear();
  std::memset(planes, 0, sizeof planes);
  clipStatus = {D3DCS_ALL, 0};
  // The bindings take references of their own, besides the ones held through `backBuffer` and
  // `autoDS`.
  rt[0] = backBuffer;
  if (rt[0]) rt[0]->AddRef();
  ds = autoDS;
  if (ds) ds->AddRef();
  // Covers the whole back buffer with depth 0 to 1; without a back buffer it is 1x1, so the size
  // is not zero.
  viewport = {0, 0, backBuffer ? backBuffer->width : 1, backBuffer ? backBuffer->height : 1, 0.0f, 1.0f};
  dirty = kDirtyAll;
  dirtySamplers = dirtyTextures = 0xFF;
}

// A forced result wins over the real state. A lost device reports DEVICENOTRESET at once, so an
// application that polls here can go straight to Reset, while Present keeps answering DEVICELOST.
HRESULT Device::TestCooperativeLevel() {
  KT_GL_THREAD();
  if (forcedCoop) return forcedCoopResult;
  if (notReset || lost) return D3DERR_DEVICENOTRESET;
  return D3D_OK;
}

UINT Device::GetAvailableTextureMem() {
  KT_GL_THREAD();
  // A fixed 512 MiB, whatever has been allocated.
  return 512u * 1024u * 1024u;
}

HRESULT Device::GetDirect3D(IDirect3D9** out) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  // The caller gets a reference of its own and must release it.
  d3d->AddRef();
  *out = d3d;
  return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
  KT_GL_THREAD();
  return d3d->GetDeviceCaps(0, devType, caps);
}

HRESULT Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
  KT_GL_THREAD();
  // The rate is replaced only on success, so a failed query's result is passed on without touching
  // `mode` here.
  const HRESULT hr = d3d->GetAdapterDisplayMode(0, mode);
  if (hr == D3D_OK) mode->RefreshRate = DisplayRefreshRate(window);  // the rate Present keeps
  return hr;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) {
  KT_GL_THREAD();
  if (!params) return D3DERR_INVALIDCALL;
  *params = {0, devType, hwnd, behaviour};
  return D3D_OK;
}

// Any failure after the null check sets `notReset`, and Present then refuses until a later Reset
// succeeds. `in` is also an output: the missing window and the resolved values are written back to
// it.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* in) {
  KT_GL_THREAD();
  if (!in) return D3DERR_INVALIDCALL;
  // Recorded commands and held draws are carried out now, while the old back buffer still exists.
  MakeCurrent();
  if (failResets > 0) {
    --failResets;
    notReset = true;
    return D3DERR_INVALIDCALL;
  }
  if (!in->hDeviceWindow) in->hDeviceWindow = hwnd;
  ResolvePresentParameters(in->hDeviceWindow, in);
  // Checked before the window is switched, so a bad format leaves window and surfaces as they
  // were.
  const FormatInfo* f = FindFormat(in->BackBufferFormat);
  if (!f || !f->renderable) {
    notReset = true;
    return D3DERR_INVALIDCALL;
  }
  if (in->hDeviceWindow != hwnd) {
    SDL_Window* w = ktwin32::GetSDLWindow(in->hDeviceWindow);
    if (w) {
      window = w;
      hwnd = in->hDeviceWindow;
    }
  }
  // Needed a second time because `window` may have changed: the context has to be current on the
  // new one before the surfaces and the swap interval are set.
  MakeCurrent();
  if (!MakeBackBuffer(in)) {
    notReset = true;
    return D3DERR_INVALIDCALL;
  }
  lost = notReset = false;
  inScene = false;
  frames.prev.comparable = false;  // a new back buffer: nothing of the frame before is in it
  frames.windowStale = true;
  return D3D_OK;
}

HRESULT Device::Present(const RECT* src, const RECT* dst, HWND override, const RGNDATA* dirtyRegion) {
  KT_GL_THREAD();
  // A simulated loss lasts: with failPresents at 1, this call fails and so do later ones, until
  // Reset clears `lost`.
  if (failPresents > 0) {
    --failPresents;
    lost = true;
  }
  if (lost || notReset) {
    // The frame is ended even on a lost device, so the next one starts afresh; false forbids
    // skipping its execution.
    EndFrame(false);
    return D3DERR_DEVICELOST;
  }
  EndFrame(true);
  MakeCurrent();
  if (!WindowOnScreen(window)) {
    frames.windowStale = true;  // shown again, it gets a copy
  } else {
    CopyToWindow();
  }
  Check("Present");
  // Waits even when nothing was copied, so that a hidden window does not let the application's
  // loop run unchecked.
  pacer.Wait(pp.PresentationInterval, window);
  return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // There is one implicit chain with one back buffer, so only 0, 0 is valid; on failure the
  // caller's pointer is already null.
  if (swapChain != 0 || index != 0 || !backBuffer) return D3DERR_INVALIDCALL;
  backBuffer->AddRef();
  *out = backBuffer;
  return D3D_OK;
}

HRESULT Device::BeginScene() {
  KT_GL_THREAD();
  if (inScene) return D3DERR_INVALIDCALL;
  inScene = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  KT_GL_THREAD();
  if (!inScene) return D3DERR_INVALIDCALL;
  inScene = false;
  return D3D_OK;
}

// Clears the part of each rectangle inside the viewport, or the whole viewport when none is given.
// The arguments are checked before recording, as a recorded clear reports success at once.
HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  KT_GL_THREAD();
  // Refuses only a nonzero count without rectangles. Rectangles with a count of 0 are accepted and
  // ignored.
  if ((count == 0) != (rects == nullptr) && count != 0) return D3DERR_INVALIDCALL;
  if (Deferring()) return RecordClear(count, rects, flags, color, z, stencil);
  WroteDirectly(true, flags);
  MakeCurrent();
  if (!PrepareTargets()) return D3DERR_INVALIDCALL;
  GLbitfield bits = 0;
  if (flags & D3DCLEAR_TARGET) {
    float c[4];
    ColorToFloats(color, c);
    bool noAlpha = rt[0] && !rt[0]->fmt->hasAlpha;
    if (noAlpha) c[3] = 1.0f;  // X8 targets keep alpha 1
    glClearColor(c[0], c[1], c[2], c[3]);
    // glClear obeys the write masks but Direct3D's Clear does not, so each mask is opened for the
    // buffers being cleared.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if ((flags & D3DCLEAR_ZBUFFER) && ds) {
    glClearDepth(z);
    glDepthMask(GL_TRUE);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if ((flags & D3DCLEAR_STENCIL) && ds && ds->fmt->stencil) {
    // Only the low eight bits count: 0x1FF clears to 0xFF.
    glClearStencil((GLint)(stencil & 0xFF));
    glStencilMask(0xFF);
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  if (bits) {
    // glClear ignores the viewport, so the scissor confines it. Rows are stored top first, so
    // Direct3D's y goes to glScissor without a flip.
    glEnable(GL_SCISSOR_TEST);
    long vx0 = viewport.X, vy0 = viewport.Y;
    long vx1 = vx0 + viewport.Width, vy1 = vy0 + viewport.Height;
    if (frames.clipping) {  // a frame executed only where it differs from the one before
      vx0 = std::max<long>(vx0, frames.clip.left), vy0 = std::max<long>(vy0, frames.clip.top);
      vx1 = std::min<long>(vx1, frames.clip.right), vy1 = std::min<long>(vy1, frames.clip.bottom);
    }
    // A count of 0 still makes one pass, for the full viewport.
    for (DWORD i = 0; i < std::max<DWORD>(count, 1); ++i) {
      long x0 = vx0, y0 = vy0, x1 = vx1, y1 = vy1;
      if (count) {
        // In a 640x480 viewport at the origin, a rectangle from (600, -10) to (700, 50) shrinks to
        // x 600 to 640 and y 0 to 50: a scissor of 40 by 50 at (600, 0).
        x0 = std::max<long>(rects[i].x1, x0), y0 = std::max<long>(rects[i].y1, y0);
        x1 = std::min<long>(rects[i].x2, x1), y1 = std::min<long>(rects[i].y2, y1);
      }
      // An empty overlap is skipped; a negative width or height would be a GL error.
      if (x1 <= x0 || y1 <= y0) continue;
      glScissor(x0, y0, x1 - x0, y1 - y0);
      glClear(bits);
    }
    glDisable(GL_SCISSOR_TEST);
    // The masks opened above no longer match the render states, so the next draw has to apply them
    // again.
    dirty |= kDirtyColorMask | kDirtyDepth | kDirtyStencil;
  }
  Check("Clear");
  return D3D_OK;
}

HRESULT Device::SetClipStatus(const D3DCLIPSTATUS9* status) {
  KT_GL_THREAD();
  if (!status) return D3DERR_INVALIDCALL;
  clipStatus = *status;
  return D3D_OK;
}

HRESULT Device::GetClipStatus(D3DCLIPSTATUS9* status) {
  KT_GL_THREAD();
  // Hands back what SetClipStatus stored, or the default from SetDefaultStates.
  if (!status) return D3DERR_INVALIDCALL;
  *status = clipStatus;
  return D3D_OK;
}

}  // namespace ktd3d9
