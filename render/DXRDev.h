// DXRDev: the render device over Direct3D 9 (platform/d3d9). Creates the device for the main
// window with its fallback chain, runs the frame (begin, end, present under the scene lock),
// recovers a lost device, keeps textures and render targets by handle, and carries out every
// state and drawing slot of ktRDevBase as immediate Direct3D calls. All 2D drawing goes through
// one shared quad whose colours and texture coordinates persist between draws.
//
// A device whose Init failed (or was never called) has no Direct3D device: every operation is
// then safe: BeginScene and Present return false, creators return 0, -1 or NULL, and
// everything else does nothing.
#pragma once

#include <cstdint>

#include "core/KTSTR.h"
#include "core/ktList.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/threads.h"
#include "render/DXShaderMgr.h"
#include "render/DXTextureSlot.h"
#include "render/ktFog.h"
#include "render/ktRDevBase.h"

class DXEffectBase;
struct defTex;
class ktShaderPass;

class ktRDevice;
class DXSwapChain;

// The capability record of the HAL device, read at Init; shared by every device object.
extern D3DCAPS9 g_D3DCaps;

// One vertex of the shared quad: FVF XYZ | DIFFUSE | TEX8, 80 bytes.
struct DXQuadVertex {
  float x, y, z;
  uint32_t colour;
  float uv[8][2];
};

class DXRDev : public ktRDevBase, public DXShaderMgr {
 public:
  enum : uint32_t {
    kOwned = 0x1,           // the device was created here and is released here
    kLost = 0x2,            // restore at the next BeginScene
    kEffectsOff = 0x4,
  };

  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  D3DDISPLAYMODE displayMode{};
  D3DPRESENT_PARAMETERS presentParams{};
  KTSTR name;
  RECT client{};  // of the main window, taken at Init
  ktRDevice* config;
  CRITICAL_SECTION sceneLock;
  int scenesOpen = 0;  // BeginScene calls that took the lock and await their EndScene
  uint32_t clipMask = 0;  // user clip planes 0 to 3
  DXTextureSlot textures;
  kt::List<DXSwapChain*> swapChains;  // by id; entry 0 empty once the list is used
  kt::List<int> freedSwapChains;      // deletion frees no id, so this stays empty
  DXSwapChain* selectedChain = nullptr;
  IDirect3DVertexBuffer9* shadowQuad = nullptr;
  uint32_t devFlags = 0;  // kOwned, kLost, kEffectsOff
  ktFog fog;
  IDirect3DSurface9* defaultTarget = nullptr;  // the back buffer
  IDirect3DSurface9* defaultDepth = nullptr;
  uint32_t clearColour = 0;
  kt::List<DXEffectBase*> effects;  // by id; a released id's entry is null until reused
  kt::List<int> freedEffects;       // released ids, the last one reused first

  // The shared quad and its index lists, one for every device object.
  static DXQuadVertex quad[4];
  static const uint16_t quadIndices[4];
  static const uint16_t triangleIndices[3];

  explicit DXRDev(ktRDevice* config);
  ~DXRDev() override;

  // --- creation, frame and loss ---
  bool Init(HWND window) override;
  // Both bases' Release: fonts, declarations, shadow quad, swap chains, textures, surfaces,
  // then the device when owned.
  void Release() override;
  const char* GetDeviceName() override;
  const char* GetDriverName() override;
  uint32_t ConvertColor(uint32_t colour) override;
  uint32_t MakeColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
  ktFontBase* CreateFont(int size, const char* face, int weight) override;
  void Clear(uint32_t flags) override;
  void Resize(int width, int height) override;
  bool BeginScene() override;
  void EndScene() override;
  bool Present() override;
  void SetClearColor(uint32_t colour) override;

  // --- states (DXRDevStates.cpp) ---
  void SetViewport(int x, int y, int width, int height) override;
  void SetColorWrite(uint32_t mask) override;
  void SetProjection(const KTMATRIX* m) override;
  void SetPerspective(float fovDegrees, float aspect, float zNear, float zFar) override;
  void SetProjection2D(const KTMATRIX* m) override;
  void SetOrtho2D(float width, float height, float zNear, float zFar) override;
  void SetViewIdentity() override;
  void SetView(const KTMATRIX* m) override;
  void MultiplyView(const KTMATRIX* m) override;
  void SetWorldIdentity() override;
  void SetWorld(const KTMATRIX* m) override;
  void MultiplyWorld(const KTMATRIX* m) override;
  void SetTextureMatrixIdentity(int stage) override;
  void SetTextureMatrix(const KTMATRIX* m, int stage) override;
  void MultiplyTextureMatrix(const KTMATRIX* m, int stage) override;
  void TexGenOff() override;
  void TexGenSphereMap() override;
  void TexGenPosition() override;
  void TexGenReflection() override;
  void TexGenNormal() override;
  void TexGenProjective(const KTMATRIX* m) override;
  void SetTexFilter(uint32_t filter, int stage) override;
  void SetTexAddress(uint32_t mode, int stage) override;
  void SetBorderColor(uint32_t colour, int stage) override;
  void SetAlphaOp(int stage, uint32_t op, uint32_t arg1, uint32_t arg2) override;
  void SetColorOp(int stage, uint32_t op, uint32_t arg1, uint32_t arg2) override;
  void DisableStage(int stage) override;
  void SetTextureFactor(uint32_t colour) override;
  void SetTexCoordIndex(int stage, uint32_t index) override;
  void SetPolyMode(int mode) override;
  void EnableAlphaTest(bool enable) override;
  void SetAlphaFunc(uint32_t function, uint32_t reference) override;
  void EnableBlend(bool enable) override;
  void SetBlend(uint32_t source, uint32_t destination) override;
  void SetCull(uint32_t mode) override;
  void SetDepthTest(bool enable) override;
  void SetDepthWrite(bool enable) override;
  void SetDepthFunc(uint32_t function) override;
  void SetDepthBias(float bias, float slopeBias) override;
  void EnableClipPlanes(bool enable) override;
  void SetClipRect(const float rect[4]) override;
  void SetClipPlane(int index, const float* plane) override;
  void EnableLighting(bool enable) override;
  void SetDirLight(int index, const float ambient[4], const float diffuse[4],
                   const float position[3]) override;
  void SetLight(int index, const ktVLight* light) override;
  void SetLightPos(int index, const float position[3]) override;
  void DisableLight(int index) override;
  void EnableFog(bool enable) override;
  void SetFog(const ktFog* fog) override;
  void SetFogColor(uint32_t colour) override;
  void SetMaterial(int face, const float ambient[4], const float diffuse[4],
                   const float specular[4], const float emissive[4], float power) override;
  void EnableSpecular(bool enable) override;
  ktMeshBase* CreateMesh(bool hardware) override;
  ktHWShader* CreateShader() override;
  uint32_t GetAvailableTextureMem() override;

  // --- immediate drawing (DXRDevDraw.cpp) ---
  void SetQuadColors(const uint32_t colours[4]) override;
  void SetQuadColor(uint32_t colour) override;
  void ResetQuadUV(int stage) override;
  void SetQuadUVRect(const float rect[4], int stage) override;
  void SetQuadUV(const float uv[8], int stage) override;
  void DrawMeshBuffer(ktMeshBase* mesh) override;
  void DrawQuad(const KTVEC3 positions[4], uint32_t colour) override;
  void DrawQuadColors(const KTVEC3 positions[4], const uint32_t colours[4]) override;
  void DrawRect(const float rect[4]) override;
  void DrawTriangle(const KTVEC3 positions[3]) override;
  void DrawLine(const float* points, int count, int stride, float width) override;
  void DrawLineList(const void* vertices, int count, int stride) override;
  void DrawLineStrip(const void* vertices, int count, int stride) override;
  void DrawPoints(const void* vertices, int count, int stride, float size) override;
  void BeginShadowVolume() override;
  void DrawShadowVolume(ktMeshBase* mesh) override;
  void EndShadowVolume() override;
  void DrawShadow() override;

  // --- textures, render targets and swap chains (DXRDevTextures.cpp) ---
  int CreateTexture(const defTextureDesc* desc) override;
  int LoadTexture(const char* name, int size, uint32_t flags, const void* data) override;
  void ReleaseTexture(int handle) override;
  void SetTexture(int handle, int stage) override;
  void UpdateTexture(int handle, const void* pixels, int bytesPerPixel, int level, int face,
                     uint32_t format) override;
  void SetRenderTarget(int texture, int surface, int target) override;
  void CopyRenderTarget(int destination, int source) override;
  int CreateNormalCube(int size) override;
  int CreateRenderTarget(int width, int height, uint32_t flags, int depth,
                         uint32_t format) override;
  int CreateSwapChain(HWND window) override;
  void SelectSwapChain(int id) override;
  void DeleteSwapChain(int id) override;

  // --- shader passes and effects (DXRDevEffects.cpp) ---
  int CreateEffect(const char* file) override;
  void ReleaseEffect(int id) override;
  void SetEffectValue(int id, const defEffectParam* value) override;
  void SetEffectAlias(int id, const defEffectAlias* alias) override;
  void SetEffectTexture(int id, const char* parameter, int texture) override;
  void BindShaderEffects(ktShader* shader) override;
  void UpdateShaderParams(ktShader* shader) override;
  void EnableEffects(bool enable) override;
  void DrawMeshShader(ktMesh* mesh, ktShader* shader) override;
  void DrawMesh(ktMesh* mesh) override;
  void DrawRectShader(const float rect[4], ktShader* shader) override;
  void DrawNode(defRenderNode* node) override;
  // 155-161: a material applied around a draw. BeginShader sets the material's captured
  // transforms and colours, EndShader puts the device's own transforms back; BeginPass sets a
  // pass's states and texture layers (or, for a pass with an effect, unbinds stage 0) and
  // EndPass undoes them; the layer calls bind one layer to one stage.
  virtual void BeginPass(ktShader* shader, ktShaderPass* pass);
  virtual void BeginShader(ktShader* shader);
  virtual void EndPass(ktShaderPass* pass);
  virtual void EndShader(ktShader* shader);
  virtual void BeginTexLayer(defTex* layer, ktShaderPass* pass, int stage);
  virtual void EndTexLayer(defTex* layer, ktShaderPass* pass, int stage);
  virtual void DrawMeshBufferShader(ktMeshBase* buffer, ktShader* shader);
  // The effect of id, or null for an id without one.
  DXEffectBase* EffectOf(int id) const;

  // --- the device's own slots ---
  // Adopts a device made elsewhere and sets the default states; Release forgets it without
  // releasing it.
  virtual void AttachDevice(IDirect3DDevice9* device);
  // The shadow quad: 4 pre-transformed vertices over the client rectangle taken at Init.
  virtual void CreateShadowQuad();
  // Logs the name of five results in red; nothing for others.
  virtual void LogError(HRESULT result);
  virtual void OnLostDevice();
  // True when the device is usable again (reset if it needed one).
  virtual bool RestoreDevice();
  // The chain of device types; the device name records every attempt.
  virtual void CreateDevice(HWND window);
  virtual bool CheckTextureFormat(uint32_t format);
  virtual IDirect3DVertexDeclaration9* GetVertexDecl(uint32_t fvf);

 protected:
  void SetDefaultStates();
  // OnLostDevice, Reset, surfaces, targets and defaults again; false when Reset failed (the
  // device is then marked lost, so the next BeginScene tries again).
  bool ResetSequence();
  void DrawQuadFan();
  friend class DXEffectBase;  // draws the shared quad between its passes
  void SetRS(D3DRENDERSTATETYPE state, DWORD value);
  void SetTSS(int stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
  void SetSS(int stage, D3DSAMPLERSTATETYPE type, DWORD value);
  void SetTransformOf(D3DTRANSFORMSTATETYPE state, const KTMATRIX* m);
  // Stage 0's coordinate source and transform flags.
  void TexGen(DWORD index, DWORD transformFlags);
  // One channel's operation (D3DTSS_COLOROP or D3DTSS_ALPHAOP) and its two arguments.
  void SetStageOp(int stage, D3DTEXTURESTAGESTATETYPE opState, uint32_t op, uint32_t arg1,
                  uint32_t arg2);
};

// The program's render device: a new DXRDev with the holder as its configuration, not yet
// initialised (the facade's InitRender makes it current and calls Init).
ktRDevBase* CreateRenderDevice(ktRDevice* config);
