// Our Direct3D 9 stand-in over OpenGL 3.3 core (Mesa).
//
// The engine calls these interfaces by their Direct3D 9 names and relies on Direct3D 9's
// pictures; the layer reproduces its conventions rather than approximating them:
// - pixel centres at integer coordinates with the top-left fill rule (a 63/128-pixel shift in
//   the generated vertex stage), clip-space depth 0..1, clockwise = front by Direct3D's rule;
// - one orientation: row 0 of every texture, target and back buffer is the top row and v = 0;
//   the back buffer is an offscreen framebuffer blitted y-flipped to the window at Present;
// - binding render target 0 resets the viewport to the target; Clear honours the viewport;
// - sampler state belongs to the stage (GL sampler objects); WRAP by default; filter NONE is
//   nearest; one-level textures sample under any mip filter;
// - a stage with no texture reads white in fixed function and (0,0,0,1) in a pixel shader;
//   D3DCOLOR is 0xAARRGGBB (bytes B,G,R,A); channels a format lacks read 1;
// - fixed function is generated GLSL keyed by state; a pixel shader runs behind the
//   fixed-function vertex stage; user clip planes are in world space and inclusive;
// - Reset restores every default, re-makes the back buffer and the auto depth-stencil, and
//   does not refuse live DEFAULT-pool objects.
//
// Objects are reference counted: AddRef/Release return the new count, the last Release frees.
// A surface keeps its texture alive; the device holds a reference on everything bound to it
// (textures, targets, depth-stencil, streams, indices, shaders, declaration).
//
// Threads: every entry point is main thread only (the thread that owns the GL context); the
// layer asserts it. Nothing here throws; failures return D3DERR_* codes.
#pragma once

#include "platform/d3d9/d3d9types.h"

struct IDirect3D9;
struct IDirect3DDevice9;
struct IDirect3DSurface9;

// The common base: reference counting.
struct IDirect3DUnknown9 {
  virtual ULONG AddRef() = 0;   // returns the new count
  virtual ULONG Release() = 0;  // returns the new count; 0 destroys the object
 protected:
  virtual ~IDirect3DUnknown9() = default;
};

// Anything created by a device.
struct IDirect3DResource9 : IDirect3DUnknown9 {
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;  // AddRef'd
  virtual D3DRESOURCETYPE GetType() = 0;
};

// Textures of every kind: 2D, cube, volume.
struct IDirect3DBaseTexture9 : IDirect3DResource9 {
  virtual DWORD GetLevelCount() = 0;
  // Filter used by GenerateMipSubLevels: D3DTEXF_LINEAR or D3DTEXF_POINT (box either way).
  virtual HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) = 0;
  virtual D3DTEXTUREFILTERTYPE GetAutoGenFilterType() = 0;
  // Rebuilds levels 1.. from level 0 (glGenerateMipmap).
  virtual void GenerateMipSubLevels() = 0;
};

// A 2D image: a texture level, a cube face, a render target, a depth-stencil buffer or a back
// buffer. A surface of a texture holds a reference on the texture.
struct IDirect3DSurface9 : IDirect3DResource9 {
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  // Read-write access through a CPU copy, uploaded at UnlockRect (all but READONLY locks). A
  // level of a MANAGED texture keeps its copy, read back from GL once (and again only after the
  // image was written another way), and hands it out with the full row pitch; other GL surfaces
  // are read back at every lock but DISCARD; SYSTEMMEM/SCRATCH surfaces are their memory. rect
  // NULL = whole surface; flags 0, D3DLOCK_READONLY or D3DLOCK_DISCARD. Depth-stencil and
  // multisampled surfaces cannot be locked (INVALIDCALL); a locked surface cannot be locked.
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect() = 0;
  // The texture a level or face belongs to (AddRef'd); INVALIDCALL for stand-alone surfaces.
  virtual HRESULT GetContainer(IDirect3DBaseTexture9** texture) = 0;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;  // INVALIDCALL past the chain
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;  // AddRef'd
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;
};

// Faces in GL's (and Direct3D's) order +X -X +Y -Y +Z -Z.
struct IDirect3DCubeTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) = 0;  // AddRef'd
  virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;
};

struct IDirect3DVolumeTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) = 0;
  // Whole-box access through a CPU copy uploaded at UnlockBox; box NULL = everything.
  virtual HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) = 0;
  virtual HRESULT UnlockBox(UINT level) = 0;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
  // offset 0 and size 0 lock everything; the pointer stays valid until Unlock, which uploads.
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;  // Format INDEX16 or INDEX32
};

struct IDirect3DVertexDeclaration9 : IDirect3DUnknown9 {
  // elements NULL: *count = the number of elements including the end marker.
  virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) = 0;
};

// Shaders are made from the code buffers of our D3DXCompileShader; they survive Reset.
struct IDirect3DVertexShader9 : IDirect3DUnknown9 {};
struct IDirect3DPixelShader9 : IDirect3DUnknown9 {};

// An additional swap chain: its own back-buffer framebuffer, shown in its own SDL window
// through the device's GL context.
struct IDirect3DSwapChain9 : IDirect3DUnknown9 {
  // Blits the chain's back buffer y-flipped into its window and swaps. Rectangles, window
  // override and region must be NULL.
  virtual HRESULT Present(const RECT* src, const RECT* dst, HWND override, const RGNDATA* dirty, DWORD flags) = 0;
  virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;  // AddRef'd
  virtual HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* pp) = 0;
};

// A GPU query: EVENT (completion), TIMESTAMP, TIMESTAMPDISJOINT and TIMESTAMPFREQ. Issuing and
// asking never change device state; asking never blocks.
struct IDirect3DQuery9 : IDirect3DUnknown9 {
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;  // AddRef'd
  virtual D3DQUERYTYPE GetType() = 0;
  virtual DWORD GetDataSize() = 0;  // 4 (BOOL) for EVENT and TIMESTAMPDISJOINT, 8 (UINT64) for the others
  // EVENT, TIMESTAMP and TIMESTAMPFREQ take D3DISSUE_END; TIMESTAMPDISJOINT takes BEGIN, then END.
  // Re-issuing replaces the earlier issue.
  virtual HRESULT Issue(DWORD flags) = 0;
  // S_OK with the result written (data may be NULL with size 0 to poll); S_FALSE while the GPU
  // has not got there (D3DGETDATA_FLUSH sends pending commands so that it will);
  // D3DERR_DEVICELOST on a lost device; INVALIDCALL for a size too small for the result. A query
  // never issued answers S_OK at once (EVENT TRUE, TIMESTAMP 0). TIMESTAMP ticks are
  // nanoseconds, so TIMESTAMPFREQ is 1e9; TIMESTAMPDISJOINT is always FALSE.
  virtual HRESULT GetData(void* data, DWORD size, DWORD flags) = 0;
};

struct IDirect3DDevice9 : IDirect3DUnknown9 {
  // --- device, frame, loss and reset ---
  // D3D_OK; D3DERR_DEVICELOST after a lost Present until it can be reset; D3DERR_DEVICENOTRESET
  // after a failed Reset until one succeeds (or what the test hook sets).
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual UINT GetAvailableTextureMem() = 0;  // a constant estimate
  virtual HRESULT GetDirect3D(IDirect3D9** d3d) = 0;  // AddRef'd
  virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
  virtual HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) = 0;
  // pp {0, 0, hwnd}: a chain of the window's client size in the device's formats.
  virtual HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pp, IDirect3DSwapChain9** chain) = 0;
  virtual HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** chain) = 0;  // 0 = implicit
  // New back buffer and auto depth-stencil (sizes 0 = client size, 0x0 client gives 1x1),
  // every state back to the defaults, all stages, streams, shaders and declarations unbound,
  // RT0 = back buffer, DS = auto DS, viewport = whole. pp is in/out.
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* pp) = 0;
  // Blits the back buffer y-flipped into the window, then swaps. All arguments NULL.
  // D3DERR_DEVICELOST when the device is lost (test hook).
  virtual HRESULT Present(const RECT* src, const RECT* dst, HWND override, const RGNDATA* dirty) = 0;
  virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;  // AddRef'd
  virtual HRESULT BeginScene() = 0;  // bookkeeping: draws outside a scene are executed too
  virtual HRESULT EndScene() = 0;
  // Clears the viewport only (count 0, rects NULL), or the given rectangles within it.
  // Colour 0xAARRGGBB; X8R8G8B8 targets get alpha 1; the colour-write state does not apply.
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;
  virtual HRESULT SetClipStatus(const D3DCLIPSTATUS9* status) = 0;  // stored, no effect
  virtual HRESULT GetClipStatus(D3DCLIPSTATUS9* status) = 0;

  // --- resources ---
  // levels 0 = full chain. Usage RENDERTARGET (DEFAULT pool), DEPTHSTENCIL (depth texture) or
  // 0. A zero size, an unknown format or a volume render target gives INVALIDCALL.
  // New textures start zeroed (X8 formats: alpha 1).
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) = 0;
  virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared) = 0;
  virtual HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** texture, HANDLE* shared) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer, HANDLE* shared) = 0;
  virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer, HANDLE* shared) = 0;
  // A stand-alone colour target (renderbuffer-backed texture, always DEFAULT pool).
  virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) = 0;
  // D24S8 or D16 (D24X8/D32 treated as D24S8); a renderbuffer.
  virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD quality, BOOL discard, IDirect3DSurface9** surface, HANDLE* shared) = 0;
  // glBlitFramebuffer between colour surfaces; rects NULL = whole; filter POINT/NONE or LINEAR.
  virtual HRESULT StretchRect(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst, const RECT* dstRect, D3DTEXTUREFILTERTYPE filter) = 0;
  // Copies a target's pixels into a surface of the same size and format, rows top first: into
  // the memory of a SYSTEMMEM surface (glReadPixels), or by a blit into a GL surface. Leaves
  // every device state (targets, viewport, bindings) as it was.
  virtual HRESULT GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* dst) = 0;
  // A stand-alone surface for reading back and writing: SYSTEMMEM or SCRATCH surfaces are plain
  // memory (LockRect hands it out, no GL work), DEFAULT ones a GL image like a target's. Colour
  // formats only; a zero size gives INVALIDCALL.
  virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface, HANDLE* shared) = 0;
  // Fills a rectangle of a colour surface (rect NULL = whole).
  virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) = 0;

  // --- queries ---
  // query NULL asks whether the kind is supported: D3D_OK for EVENT, TIMESTAMP,
  // TIMESTAMPDISJOINT and TIMESTAMPFREQ, D3DERR_NOTAVAILABLE for any other kind.
  virtual HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) = 0;

  // --- targets ---
  // Index 0 binds the target (NULL is refused) and resets the viewport to its size; index 1..3
  // is MRT, NULL unbinds. INVALIDCALL for depth-stencil surfaces and formats GL cannot draw to.
  virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
  virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;  // AddRef'd; NOTFOUND when none
  // NULL unbinds; the depth-stencil may be larger than the target.
  virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;  // AddRef'd; NOTFOUND when none

  // --- transforms, viewport, material, lights, clip planes ---
  // WORLD (256), VIEW (2), PROJECTION (3), TEXTURE0..7 (16..23). Row-vector matrices.
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;  // M := matrix x M
  // Must lie inside the current target (INVALIDCALL otherwise).
  virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
  virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;  // any index; the first 8 enabled are lit
  virtual HRESULT GetLight(DWORD index, D3DLIGHT9* light) = 0;        // INVALIDCALL for a light never set
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;          // a light never set gets the default light
  virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
  // Plane (a,b,c,d) in world space: a point p is kept when a x + b y + c z + d >= 0. 0..5.
  virtual HRESULT SetClipPlane(DWORD index, const float* plane) = 0;
  virtual HRESULT GetClipPlane(DWORD index, float* plane) = 0;

  // --- states ---
  // Values as Direct3D 9 defines them; any non-zero boolean counts as TRUE. Unknown states are
  // stored and ignored.
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;  // AddRef'd or NULL
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;   // 0..7; NULL unbinds
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;

  // --- drawing ---
  // Vertex counts per primitive type: POINTLIST n, LINELIST 2n, LINESTRIP n+1, TRIANGLELIST
  // 3n, TRIANGLESTRIP and TRIANGLEFAN n+2. Streams go through one orphaned VBO.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) = 0;
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices, UINT startIndex, UINT count) = 0;
  // Afterwards stream 0 and the indices are unbound, as on Direct3D 9.
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride) = 0;
  virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT count, const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride) = 0;
  // Every element in stream 0, method 0; types FLOAT1-4 and D3DCOLOR; usages POSITION,
  // POSITIONT, NORMAL, PSIZE, TEXCOORD, TANGENT, BINORMAL, COLOR (0 diffuse, 1 specular).
  virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) = 0;
  virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) = 0;
  virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) = 0;
  // Sets the layout by FVF code (replaces the declaration).
  virtual HRESULT SetFVF(DWORD fvf) = 0;
  virtual HRESULT GetFVF(DWORD* fvf) = 0;
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;  // stream 0 only
  virtual HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer9* indices) = 0;
  virtual HRESULT GetIndices(IDirect3DIndexBuffer9** indices) = 0;

  // --- shaders and constant registers ---
  // Never fail for a code buffer of our D3DXCompileShader (INVALIDCALL for anything else).
  virtual HRESULT CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader) = 0;
  virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;  // NULL: fixed function
  virtual HRESULT GetVertexShader(IDirect3DVertexShader9** shader) = 0;
  virtual HRESULT CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) = 0;
  virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;    // NULL: fixed function
  virtual HRESULT GetPixelShader(IDirect3DPixelShader9** shader) = 0;
  // The constant register files, 256 float4 registers each (vertex and pixel); int and bool
  // values are stored converted in the same registers, as GLSL reads them. They persist across
  // shader binds and are uploaded to the bound program's uniforms at draw time.
  virtual HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count4) = 0;
  virtual HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count4) = 0;
  virtual HRESULT SetVertexShaderConstantI(UINT start, const INT* data, UINT count4) = 0;
  virtual HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;
  virtual HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count4) = 0;
  virtual HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count4) = 0;
  virtual HRESULT SetPixelShaderConstantI(UINT start, const INT* data, UINT count4) = 0;
  virtual HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;
};

struct IDirect3D9 : IDirect3DUnknown9 {
  virtual UINT GetAdapterCount() = 0;  // 1
  // The desktop size and refresh rate; Format always X8R8G8B8.
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
  // Description = GL_RENDERER, Driver = GL_VERSION.
  virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* id) = 0;
  // DevCaps has HWTRANSFORMANDLIGHT (unless cleared by the test hook), StencilCaps TWOSIDED.
  virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
  // D3D_OK for the formats the layer stores for that usage and resource type;
  // D3DERR_NOTAVAILABLE otherwise (DXT2/DXT4 included).
  virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE rtype, D3DFORMAT format) = 0;
  // Supported up to GL_MAX_SAMPLES; *levels = 1 for a supported type (NONE included).
  virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed, D3DMULTISAMPLE_TYPE ms, DWORD* levels) = 0;
  // Creates or takes the GL context on the window's SDL window (platform/win32/sdlwindow.h).
  // Types HAL, REF and SW are all the same GL device here; behaviour HARDWARE (0x40) or SOFTWARE
  // (0x20) vertex processing. pp is in/out: sizes of 0 mean the client size, written back.
  // D3DERR_INVALIDCALL for a window without an SDL window; D3DERR_NOTAVAILABLE when no GL 3.3
  // core context can be had or the test hook fails the attempt.
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour, D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** device) = 0;
};

// NULL when SDL video cannot start or sdkVersion is not D3D_SDK_VERSION. Main thread only; the
// first call fixes the GL thread.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

typedef IDirect3D9* LPDIRECT3D9;
typedef IDirect3DDevice9* LPDIRECT3DDEVICE9;
typedef IDirect3DBaseTexture9* LPDIRECT3DBASETEXTURE9;
typedef IDirect3DTexture9* LPDIRECT3DTEXTURE9;
typedef IDirect3DCubeTexture9* LPDIRECT3DCUBETEXTURE9;
typedef IDirect3DVolumeTexture9* LPDIRECT3DVOLUMETEXTURE9;
typedef IDirect3DSurface9* LPDIRECT3DSURFACE9;
typedef IDirect3DVertexBuffer9* LPDIRECT3DVERTEXBUFFER9;
typedef IDirect3DIndexBuffer9* LPDIRECT3DINDEXBUFFER9;
typedef IDirect3DVertexDeclaration9* LPDIRECT3DVERTEXDECLARATION9;
typedef IDirect3DVertexShader9* LPDIRECT3DVERTEXSHADER9;
typedef IDirect3DPixelShader9* LPDIRECT3DPIXELSHADER9;
typedef IDirect3DSwapChain9* LPDIRECT3DSWAPCHAIN9;
typedef IDirect3DQuery9* LPDIRECT3DQUERY9;
