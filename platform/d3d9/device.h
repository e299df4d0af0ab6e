// Inside the d3d9 layer: the device object, its state and its GL caches. Not for engine code.
#pragma once

#include <functional>

#include "platform/d3d9/framecache.h"
#include "platform/d3d9/internal.h"

namespace ktd3d9 {

class Texture2D;
class CubeTexture;
class VolumeTexture;
class VertexBuffer;
class IndexBuffer;
class VertexDecl;
class SwapChain;
class Direct3D;

struct ShaderObject {  // behind IDirect3DVertexShader9 / IDirect3DPixelShader9
  ShaderCode* code;
};

// The uniform block every generated stage reads (std140: vec4s and mat4s only).
struct FFBlock {
  float wvp[16], world[16], worldView[16], normalMat[16];
  float texMat[8][16];
  float shift[4];  // (63/64)/vpW, (63/64)/vpH, viewport width, height
  float rhw[4];    // viewport x, y, width, height (pretransformed vertices)
  float clip[6][4];
  float tfactor[4], fogColor[4], fog[4];  // fog: start, end, density, 1/(end-start)
  float alphaRef[4];
  float matDiffuse[4], matAmbient[4], matSpecular[4], matEmissive[4], matPower[4], ambient[4];
  float lDiffuse[8][4], lSpecular[8][4], lAmbient[8][4], lPos[8][4], lDir[8][4], lAtt[8][4],
      lSpot[8][4];
  float point[4];       // size, min, max, viewport height
  float pointScale[4];  // A, B, C
  float stageConst[8][4];
};

// Holds presents to the display's refresh (pacing.cpp).
struct PresentPacer {
  // Returns once the refreshes `interval` asks for have passed since the last present returned;
  // IMMEDIATE returns at once.
  void Wait(UINT interval, SDL_Window* window);
  int64_t last = 0;      // CLOCK_MONOTONIC ns when the last present returned; 0 before the first
  int64_t waitedNs = 0;  // time spent waiting so far (test hook)
};
// The refresh rate of the display showing `window`, 60 where SDL knows none.
int DisplayRefreshRate(SDL_Window* window);
// Whether anybody can see the window: a hidden or minimised one need not be drawn into.
bool WindowOnScreen(SDL_Window* window);

// Consecutive draws that differ only in stage 0's small 2D texture and their vertices, held to
// go to GL as one draw (batch.cpp). The first draw gave GL every state; the others were refused
// unless nothing but stage 0's texture changed since.
struct DrawBatch {
  bool open = false;
  D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
  UINT stride = 0;
  VertexLayout layout;
  std::vector<uint8_t> vertices;
  std::vector<float> units;       // per vertex: which of `textures` it reads
  std::vector<uint32_t> indices;  // from the batch's first vertex; ~0u restarts a strip or fan
  struct Span {
    uint32_t first, count;  // its indices
    int unit;
  };
  std::vector<Span> spans;  // per draw, should the batch have to be drawn one draw at a time
  IDirect3DBaseTexture9* textures[kBatchUnits] = {};  // referenced until the batch is drawn
  BaseTexture* impl[kBatchUnits] = {};
  int count = 0;  // textures used (a null texture counts as one)
  int draws = 0;
};

struct LightRec {
  D3DLIGHT9 light;
  bool enabled = false;
};

struct Program {
  GLuint name = 0;
  ShaderCode* vs = nullptr;  // user stages, or NULL for generated ones
  ShaderCode* ps = nullptr;
  std::vector<GLint> vsLoc, psLoc;  // per uniform of the code
  uint64_t vsGen = ~0ull, psGen = ~0ull;
};

enum DirtyBits : uint32_t {
  kDirtyVKey = 1u << 0,
  kDirtyFKey = 1u << 1,
  kDirtyBlock = 1u << 2,
  kDirtyBlend = 1u << 3,
  kDirtyDepth = 1u << 4,
  kDirtyStencil = 1u << 5,
  kDirtyRaster = 1u << 6,
  kDirtyColorMask = 1u << 7,
  kDirtyFBO = 1u << 8,
  kDirtyViewport = 1u << 9,
  kDirtyLayout = 1u << 10,
  kDirtyClip = 1u << 11,
  kDirtyMatrices = 1u << 12,
  kDirtyLights = 1u << 13,
  kDirtyAll = 0xFFFFFFFFu
};

class Device final : public Counted<IDirect3DDevice9>, public DeviceStates {
 public:
  Device(Direct3D* d3d, SDL_Window* window, void* context, bool ownsContext, HWND hwnd,
         D3DDEVTYPE type, DWORD behaviour);
  ~Device();
  // Makes the back buffer and auto depth-stencil for pp (sizes resolved); false on failure.
  bool MakeBackBuffer(D3DPRESENT_PARAMETERS* pp);

  // IDirect3DDevice9
  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override;
  HRESULT GetDirect3D(IDirect3D9** d3d) override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) override;
  HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pp, IDirect3DSwapChain9** chain) override;
  HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** chain) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* pp) override;
  HRESULT Present(const RECT* src, const RECT* dst, HWND override, const RGNDATA* dirty) override;
  HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
  HRESULT SetClipStatus(const D3DCLIPSTATUS9* status) override;
  HRESULT GetClipStatus(D3DCLIPSTATUS9* status) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override;
  HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared) override;
  HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** texture, HANDLE* shared) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer, HANDLE* shared) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD quality, BOOL discard, IDirect3DSurface9** surface, HANDLE* shared) override;
  HRESULT StretchRect(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst, const RECT* dstRect, D3DTEXTUREFILTERTYPE filter) override;
  HRESULT GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* dst) override;
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface, HANDLE* shared) override;
  HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
  HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT GetMaterial(D3DMATERIAL9* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetClipPlane(DWORD index, const float* plane) override;
  HRESULT GetClipPlane(DWORD index, float* plane) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices, UINT startIndex, UINT count) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT count, const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride) override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override;
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT GetFVF(DWORD* fvf) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
  HRESULT GetIndices(IDirect3DIndexBuffer9** indices) override;
  HRESULT CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
  HRESULT CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
  HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count4) override;
  HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count4) override;
  HRESULT SetVertexShaderConstantI(UINT start, const INT* data, UINT count4) override;
  HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override;
  HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count4) override;
  HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count4) override;
  HRESULT SetPixelShaderConstantI(UINT start, const INT* data, UINT count4) override;
  HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) override;

  // ---- inside the layer
  void MakeCurrent();
  void BindSamplers();  // each stage's sampler object on its unit, stage 0's on the batch units
  void SetDefaultStates();   // Direct3D 9's defaults, everything unbound but RT0/DS
  void UnbindAll();
  void Forget(Tracked* t) { tracked.erase(t); }
  void Remember(Tracked* t) { tracked.insert(t); }
  void Unbind(Surface* s);            // a dying surface leaves the device's bindings
  void Unbind(BaseTexture* t);
  void BindTextureForUpload(GLenum target, GLuint name);  // on a scratch unit
  GLuint ReadFBO(Surface* s);         // a framebuffer reading s (colour)
  void Check(const char* what);       // test-hook GL error check
  // Draw path (draw.cpp).
  bool PrepareTargets();  // binds the framebuffer of the current targets and the viewport
  bool PrepareDraw(D3DPRIMITIVETYPE type);
  void DrawLastPixels(D3DPRIMITIVETYPE type, const std::vector<GLint>& ends);
  void ApplyLayout(const VertexLayout& layout, GLuint buffer, size_t base, UINT stride);
  HRESULT DrawStreamed(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT numVertices,
                       UINT stride, const void* indices, UINT indexBytes, UINT numIndices, UINT minIndex);
  // Batching (batch.cpp): whether a user-pointer draw may be held with others; whether it joins
  // the open batch (then it is added); adding; drawing what is held (every GL-touching call does
  // so first, through MakeCurrent).
  bool Batchable(D3DPRIMITIVETYPE type, UINT stride) const;
  bool JoinBatch(D3DPRIMITIVETYPE type, const void* vertices, UINT numVertices, UINT stride, const void* indices,
                 UINT indexBytes, UINT numIndices, UINT minIndex);
  void AddToBatch(const void* vertices, UINT numVertices, UINT stride, const void* indices, UINT indexBytes,
                  UINT numIndices, UINT minIndex, int unit);
  void FlushBatch();
  // The draws' GL calls once validated (draw.cpp).
  void DrawArraysNow(D3DPRIMITIVETYPE type, UINT startVertex, UINT n);
  void DrawElementsNow(D3DPRIMITIVETYPE type, INT baseVertex, UINT startIndex, UINT n, UINT indexBytes);
  // Frame records (framecache.cpp). While Deferring, a validated clear or draw is recorded
  // (D3D_OK) rather than executed; ExecutePending executes what is recorded (MakeCurrent, and
  // so everything that touches GL, calls it first); EndFrame at Present executes the frame or
  // finds it equal to the one before, and starts the next.
  bool Deferring() const { return frames.on && !frames.replaying && !frames.overflow; }
  HRESULT RecordClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
  HRESULT RecordDrawUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT numVertices, UINT stride,
                       const void* indices, UINT indexBytes, UINT numIndices, UINT minIndex);
  HRESULT RecordDraw(D3DPRIMITIVETYPE type, UINT startVertex, UINT n);
  HRESULT RecordDrawIndexed(D3DPRIMITIVETYPE type, INT baseVertex, UINT startIndex, UINT n, UINT indexBytes);
  // A clear (with its flags) or a draw going to GL unrecorded in a recorded frame: its targets'
  // contents change.
  void WroteDirectly(bool clear, DWORD flags);
  void ExecutePending(size_t until = ~size_t(0));  // commands before `until`
  void EndFrame(bool maySkip);
  // Present's copy of the back buffer to a visible window: none when the window shows it
  // already; of the rectangle a clipped frame drew, when the window shows the frame before and
  // GLX can copy a part of a window (GLX_MESA_copy_sub_buffer); else all of it, and a swap.
  void CopyToWindow();
  void SetSkipping(bool on);
  void StartFrames();  // the device's first frame, the window's events watched
  void StopFrames();
  // Fixed function and programs (fixedfunction.cpp, programs.cpp).
  std::string VertexKey();
  std::string FragmentKey(D3DPRIMITIVETYPE type);
  GLuint FFVertexShader(const std::string& key);
  GLuint FFFragmentShader(const std::string& key);
  Program* ProgramFor(GLuint vs, GLuint fs, ShaderCode* vsCode, ShaderCode* psCode);
  // The GL stage of a compiled pixel program for the current states (fog follows programs below
  // version 3, as the fixed-function fog blender does on Direct3D 9).
  GLuint PixelStage(ShaderCode* code);
  // PixelStage, or the program's stage specialised on the constants now set (constantbaking.cpp).
  GLuint SpecialStage(ShaderCode* code);
  void ForgetStage(GLuint fs);  // drops the programs made with that pixel stage
  // The kind of fog the fixed-function blender applies now: 0 none, 1 the vertex stage's factor,
  // 2 + 2 (mode - 1) + w for table fog of a mode over z (w 0) or eye depth (w 1).
  int FogKind();
  GLuint GenericVertexShader();  // what a pixel program is checked against
  GLuint GenericFragmentShader();
  void UploadBlock();
  void UploadConstants(Program* p);
  void ForgetCode(ShaderCode* code);  // drops the programs made with it
  // Drops the programs `which` picks by their pixel stage and record.
  void ForgetPrograms(const std::function<bool(GLuint fs, const Program* p)>& which);

  Direct3D* d3d;
  SDL_Window* window;
  void* context;
  bool ownsContext;
  HWND hwnd;
  D3DDEVTYPE devType;
  DWORD behaviour;
  uint64_t contextGen;
  D3DPRESENT_PARAMETERS pp = {};
  Surface* backBuffer = nullptr;  // implicit, owned
  Surface* autoDS = nullptr;      // implicit, owned
  std::set<Tracked*> tracked;
  std::vector<SwapChain*> chains;
  bool inScene = false;
  // Loss simulation (test hooks).
  int failPresents = 0, failResets = 0;
  bool lost = false, notReset = false;
  bool forcedCoop = false;
  HRESULT forcedCoopResult = D3D_OK;
  bool checkErrors = false;
  int glErrors = 0;
  int programsBuilt = 0;
  int readbacks = 0;  // surface reads from GL (test hook)
  PresentPacer pacer;
  DrawBatch batch;
  bool batching = true;  // KT_D3D9_BATCH=0 or a test hook turns it off
  int glDraws = 0;       // draw calls given to GL (test hook)
  FrameCache frames;

  // ---- Direct3D state (render, stage and sampler states, transforms, viewport and material are
  // the DeviceStates this derives from)
  std::map<DWORD, LightRec> lights;
  float planes[6][4];
  D3DCLIPSTATUS9 clipStatus = {};
  IDirect3DBaseTexture9* textures[8] = {};
  BaseTexture* texImpl[8] = {};
  Surface* rt[4] = {};
  Surface* ds = nullptr;
  VertexBuffer* stream = nullptr;
  UINT streamOffset = 0, streamStride = 0;
  IndexBuffer* indexBuffer = nullptr;
  VertexDecl* decl = nullptr;
  DWORD fvf = 0;
  VertexLayout layout;
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  float vsConst[256 * 4], psConst[256 * 4];
  uint64_t vsGen = 1, psGen = 1;

  // ---- GL objects and caches
  uint32_t dirty = kDirtyAll;
  // The GL blend factors last given (source, destination, alpha source, alpha destination): a
  // factor outside the Direct3D range keeps its side's.
  GLenum blendApplied[4] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};
  uint32_t dirtySamplers = 0xFF;
  uint32_t dirtyTextures = 0xFF;
  GLuint vao = 0, fbo = 0, readFbo = 0, drawFbo2 = 0;
  GLuint samplers[8] = {};
  GLuint ubo = 0;
  size_t uboStride = 0, uboSize = 0, uboUsed = 0;  // a ring of block copies
  // Appends bytes to a streaming buffer without waiting for draws that still read it: the
  // buffer is re-specified (orphaned) when full. Returns the offset written.
  size_t Stream(GLenum target, GLuint buffer, size_t* size, size_t* used, size_t align, const void* data, size_t bytes);
  GLuint streamVBO = 0, streamIBO = 0;
  size_t streamVBOSize = 0, streamVBOUsed = 0, streamIBOSize = 0, streamIBOUsed = 0;
  GLuint dummy[3] = {};  // (0,0,0,1) textures: 2D, cube, 3D
  FFBlock block;
  std::string vkey, fkey;
  GLuint curVS = 0, curFS = 0;
  Program* curProgram = nullptr;
  std::unordered_map<std::string, GLuint> vsCache, fsCache;
  std::map<std::pair<GLuint, GLuint>, Program*> programs;
  GLuint genericVS = 0, genericFS = 0;
  // What the draw path last gave GL.
  VertexLayout appliedLayout;
  GLuint appliedBuffer = ~0u;
  size_t appliedBase = ~size_t(0);
  UINT appliedStride = ~0u;
  GLuint unitTex[8] = {};
  GLenum unitTarget[8] = {};
  bool fkeyPoints = false;
};

// The Direct3D object.
class Direct3D final : public Counted<IDirect3D9> {
 public:
  UINT GetAdapterCount() override;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* id) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE rtype, D3DFORMAT format) override;
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed, D3DMULTISAMPLE_TYPE ms, DWORD* levels) override;
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour, D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** device) override;
};

// Resolves sizes of 0 to the window's client size (0x0 gives 1x1) and fills defaults.
void ResolvePresentParameters(HWND window, D3DPRESENT_PARAMETERS* pp);
// GL_MAX_SAMPLES of a context (asks one when none is current: 4 on llvmpipe).
int MaxSamples();
// Whether a GL 3.3 core context can be had (asked once).
bool ProbeContext();
// D3DCOLOR to floats r,g,b,a.
void ColorToFloats(D3DCOLOR c, float out[4]);
// Row-vector products and inverse.
void MatMul(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out);
bool MatInverse(const D3DMATRIX& m, D3DMATRIX* out);
D3DMATRIX Identity();

}  // namespace ktd3d9
