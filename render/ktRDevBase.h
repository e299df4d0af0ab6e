// ktRDevBase: the render-device interface. Everything that draws, creates a texture, a render
// target, a mesh, a font, a shader or an effect does it through the current device of g_RDevice
// (render/ktRDevice.h). The base keeps the font list and a mirror of the transformation matrices
// with a cache of sixteen derived matrices; everything that touches the graphics card is pure
// here and implemented by the Direct3D 9 device DXRDev.
//
// Conventions of every slot: rectangles are four floats {x0, y0, x1, y1}; positions are float
// triples; colours are 32-bit values in the device's layout (MakeColor); stages are texture-stage
// numbers 0 to 7; matrices are KTMATRIX (row vectors); a texture handle is a positive int, 0 = no
// texture. Filter, address, blend, compare, operation, argument and format values are Direct3D 9
// numbers passed through unchanged. Main thread only.
#pragma once

#include <cstdint>

#include "core/ktList.h"
#include "core/ktMath.h"
#include "render/ktRDevTypes.h"
#include "platform/win32/types.h"

class ktFontBase;
class ktHWShader;
class ktMeshBase;
class ktMesh;
class ktShader;
class ktFog;
class ktVLight;
struct defEffectParam;
struct defEffectAlias;
struct defRenderNode;
class ktDrawStack;

// The description handed to CreateTexture: thirteen 32-bit words (the pixel pointer is the one
// pointer-sized word on this platform).
struct defTextureDesc {
  uint32_t size;           // always 52
  uint32_t width;          // texels
  uint32_t height;         // texels
  uint32_t bytesPerPixel;  // of the initial pixels: 2, 3 or 4
  const void* pixels;      // initial pixels, NULL = no upload
  uint32_t flags;          // kTexMipChain | kTexCompressed | kTex2D | kTexCube | kTexVolume | kTexDepth
  uint32_t levels;         // mip levels (1 in every caller)
  uint32_t format;         // Direct3D 9 format (21 = A8R8G8B8 by default)
  uint32_t usage;          // Direct3D 9 usage (0 in every caller)
  uint32_t pool;           // Direct3D 9 pool (1 = managed in every caller)
  uint32_t word11;         // not read by creation (1)
  uint32_t word12;         // not read by creation (0)
  uint32_t depth;          // volume textures; 0 otherwise
};

// Fills the thirteen words in order; the first always becomes 52.
void InitTextureDesc(defTextureDesc* desc, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                     const void* pixels, uint32_t flags, uint32_t levels, uint32_t format,
                     uint32_t usage, uint32_t pool, uint32_t word11, uint32_t word12,
                     uint32_t depth);

// Mask bits of the derived-matrix cache; a set bit says the cached value is current.
enum : uint32_t {
  kMatWorldView = 0x2,
  kMatWorldViewInverse = 0x40,
  kMatWorldViewInverseTranspose = 0x80,
  kMatWorldViewProjection = 0x100,
  kMatWorldViewProjectionTranspose = 0x200,
  kMatWorldViewProjectionInverse = 0x400,
  kMatWorldViewProjectionInverseTranspose = 0x800,
  kMatWorldInverse = 0x10,
  kMatWorldInverseTranspose = 0x20,
  kMatViewInverse = 0x2000,
  kMatViewInverseTranspose = 0x4000,
  kMatViewProjection = 0x1000,
  kMatViewProjectionInverse = 0x8000,
  kMatViewProjectionInverseTranspose = 0x10000,
  kMatProjectionInverse = 0x20000,
  kMatProjectionInverseTranspose = 0x40000,
  // What a change of W, V or P invalidates: every cached product that contains it.
  kMatDependsOnWorld = 0xFF2,
  kMatDependsOnView = 0x1FFC2,
  kMatDependsOnProjection = 0x79F00,
};

class ktRDevBase {
 public:
  int currentStack = 0;          // current draw stack
  kt::List<ktDrawStack*> stacks;  // owned; 2 from the constructor
  kt::List<ktFontBase*> fonts;   // owned
  uint32_t matrixValid = 0;      // kMat* bits of the cache entries that are current
  KTMATRIX projection;           // P
  KTMATRIX world;                // W
  KTMATRIX view;                 // V
  KTMATRIX textureMatrix[8];     // one per stage; not part of the cache
  KTMATRIX cache[16];            // in the order of the kMat* list above

  ktRDevBase();
  ktRDevBase(const ktRDevBase&) = delete;
  ktRDevBase& operator=(const ktRDevBase&) = delete;

  // --- Device, colour and fonts ---
  // 0: deletes every font.
  virtual ~ktRDevBase();
  // 1: creates the graphics device for the window; false on failure (the object stays usable:
  // every later operation is then safe and does nothing).
  virtual bool Init(HWND window) = 0;
  // 2: releases everything the device holds; the base deletes every font.
  virtual void Release();
  // 3: the device's descriptive name; the base has none (NULL).
  virtual const char* GetDeviceName();
  // 4: "DX9" for the Direct3D 9 device.
  virtual const char* GetDriverName() = 0;
  // 5: a stored colour in the device's layout.
  virtual uint32_t ConvertColor(uint32_t colour) = 0;
  // 6: packs four 0-255 components.
  virtual uint32_t MakeColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) = 0;
  // 7: a new font, not yet in the font list; NULL when none can be made.
  virtual ktFontBase* CreateFont(int size, const char* face, int weight) = 0;
  // 8: the font draws through this device from now on; appended, owned; returns its index.
  virtual int AddFont(ktFontBase* font);
  // 9: the font at index, NULL when there is none (index < 0 or >= count).
  virtual ktFontBase* GetFont(int index);
  // 10: deletes every font, last to first.
  virtual void ClearFonts();
  // 11: the font's DrawText (x, y, text, length of text); nothing when the font does not exist.
  virtual void DrawText(int font, int x, int y, const char* text);

  // --- Frame, viewport and matrices ---
  virtual void Clear(uint32_t flags) = 0;  // 12: 0x1 colour, 0x2 depth, 0x4 stencil
  virtual void Resize(int width, int height) = 0;  // 13: new back-buffer size, resets the device
  virtual bool BeginScene() = 0;  // 14: restores a lost device first; false = draw nothing
  virtual void EndScene() = 0;    // 15: only after a BeginScene that returned true
  virtual bool Present() = 0;     // 16
  virtual void SetClearColor(uint32_t colour) = 0;  // 17
  virtual void SetViewport(int x, int y, int width, int height) = 0;  // 18: depth 0 to 1
  // 19: draws into a render-target texture; texture 0 on target 0 restores the window's target.
  virtual void SetRenderTarget(int texture, int surface, int target) = 0;
  virtual void SetColorWrite(uint32_t mask) = 0;  // 20
  virtual void SetProjection(const KTMATRIX* m) = 0;  // 21: P := m
  virtual void SetPerspective(float fovDegrees, float aspect, float zNear, float zFar) = 0;  // 22
  virtual void SetProjection2D(const KTMATRIX* m) = 0;  // 23: P := m; W, V, texture 0 := I
  // 24: P := pixel orthographic (y down); W, V, texture matrix 0 := identity.
  virtual void SetOrtho2D(float width, float height, float zNear, float zFar) = 0;
  virtual void SetViewIdentity() = 0;                   // 25
  virtual void SetView(const KTMATRIX* m) = 0;          // 26
  virtual void MultiplyView(const KTMATRIX* m) = 0;     // 27: V := m x V
  virtual void SetWorldIdentity() = 0;                  // 28
  virtual void SetWorld(const KTMATRIX* m) = 0;         // 29
  virtual void MultiplyWorld(const KTMATRIX* m) = 0;    // 30: W := m x W
  virtual void SetTextureMatrixIdentity(int stage) = 0;  // 31: transform off
  virtual void SetTextureMatrix(const KTMATRIX* m, int stage) = 0;  // 32: projected, 4 components
  virtual void MultiplyTextureMatrix(const KTMATRIX* m, int stage) = 0;  // 33
  // 34-41: the copy only (the device is untouched); each clears the cache bits it invalidates.
  virtual void StoreViewIdentity();
  virtual void StoreView(const KTMATRIX* m);
  virtual void StoreMultiplyView(const KTMATRIX* m);
  virtual void StoreWorldIdentity();
  virtual void StoreWorld(const KTMATRIX* m);
  virtual void StoreMultiplyWorld(const KTMATRIX* m);
  virtual void StoreProjection(const KTMATRIX* m);
  virtual void StorePerspective(float fovDegrees, float aspect, float zNear, float zFar);
  // 42-45: copies; each returns out.
  virtual KTMATRIX* GetProjection(KTMATRIX* out);
  virtual KTMATRIX* GetWorld(KTMATRIX* out);
  virtual KTMATRIX* GetView(KTMATRIX* out);
  virtual KTMATRIX* GetTextureMatrix(KTMATRIX* out, int stage);
  // 46-61: derived matrices, computed on demand and cached until W, V or P changes.
  virtual KTMATRIX* GetViewInverse(KTMATRIX* out);
  virtual KTMATRIX* GetViewInverseTranspose(KTMATRIX* out);
  virtual KTMATRIX* GetViewProjection(KTMATRIX* out);
  virtual KTMATRIX* GetViewProjectionInverse(KTMATRIX* out);
  virtual KTMATRIX* GetViewProjectionInverseTranspose(KTMATRIX* out);
  virtual KTMATRIX* GetWorldView(KTMATRIX* out);
  virtual KTMATRIX* GetWorldViewInverse(KTMATRIX* out);
  virtual KTMATRIX* GetWorldViewInverseTranspose(KTMATRIX* out);
  virtual KTMATRIX* GetWorldViewProjection(KTMATRIX* out);
  virtual KTMATRIX* GetWorldViewProjectionTranspose(KTMATRIX* out);
  virtual KTMATRIX* GetWorldViewProjectionInverse(KTMATRIX* out);
  virtual KTMATRIX* GetWorldViewProjectionInverseTranspose(KTMATRIX* out);
  virtual KTMATRIX* GetWorldInverse(KTMATRIX* out);
  virtual KTMATRIX* GetWorldInverseTranspose(KTMATRIX* out);
  virtual KTMATRIX* GetProjectionInverse(KTMATRIX* out);
  virtual KTMATRIX* GetProjectionInverseTranspose(KTMATRIX* out);

  // --- Texture-coordinate generation (stage 0), effects, shadow volumes ---
  virtual void TexGenOff() = 0;                              // 62
  virtual void TexGenSphereMap() = 0;                        // 63
  virtual void TexGenPosition() = 0;                         // 64
  virtual void TexGenReflection() = 0;                       // 65
  virtual void TexGenNormal() = 0;                           // 66
  virtual void TexGenProjective(const KTMATRIX* m) = 0;      // 67
  virtual int CreateEffect(const char* file) = 0;            // 68: id, -1 on failure
  virtual void ReleaseEffect(int id) = 0;                    // 69
  virtual void SetEffectValue(int id, const defEffectParam* value) = 0;    // 70
  virtual void SetEffectAlias(int id, const defEffectAlias* alias) = 0;    // 71
  virtual void SetEffectTexture(int id, const char* parameter, int texture) = 0;  // 72
  virtual void BindShaderEffects(ktShader* shader) = 0;      // 73
  virtual void UpdateShaderParams(ktShader* shader) = 0;     // 74
  virtual void EnableEffects(bool enable) = 0;               // 75
  virtual void EndShadowVolume() = 0;                        // 76
  virtual void BeginShadowVolume() = 0;                      // 77
  virtual void DrawShadowVolume(ktMeshBase* mesh) = 0;       // 78
  virtual void DrawShadow() = 0;                             // 79

  // --- Textures and texture stages ---
  virtual int CreateTexture(const defTextureDesc* desc) = 0;  // 80: handle, 0 on failure
  // 81: a texture from image-file bytes (or a resource with kTexResource); 0 on failure.
  virtual int LoadTexture(const char* name, int size, uint32_t flags, const void* data) = 0;
  virtual void ReleaseTexture(int handle) = 0;                // 82: 0 or a freed handle: nothing
  virtual void SetTexture(int handle, int stage) = 0;         // 83: 0 = none
  // 84: uploads width x height pixels of the level (layout named by format; 0 = by bytes per
  // pixel) and binds the texture to stage 0.
  virtual void UpdateTexture(int handle, const void* pixels, int bytesPerPixel, int level,
                             int face, uint32_t format) = 0;
  virtual void CopyRenderTarget(int destination, int source) = 0;  // 85: below 1 = back buffer
  virtual int CreateNormalCube(int size) = 0;                      // 86
  // 87: handle, 0 on failure; format 0 is chosen by the flags (kTexTarget*), else the back
  // buffer's.
  virtual int CreateRenderTarget(int width, int height, uint32_t flags, int depth,
                                 uint32_t format) = 0;
  virtual void SetTexFilter(uint32_t filter, int stage) = 0;     // 88: mag, min and mip
  virtual void SetTexAddress(uint32_t mode, int stage) = 0;      // 89: U, V and W
  virtual void SetBorderColor(uint32_t colour, int stage) = 0;   // 90
  virtual void SetAlphaOp(int stage, uint32_t op, uint32_t arg1, uint32_t arg2) = 0;  // 91
  virtual void SetColorOp(int stage, uint32_t op, uint32_t arg1, uint32_t arg2) = 0;  // 92
  virtual void DisableStage(int stage) = 0;                      // 93
  virtual void SetTextureFactor(uint32_t colour) = 0;            // 94
  virtual void SetTexCoordIndex(int stage, uint32_t index) = 0;  // 95
  virtual ktMeshBase* CreateMesh(bool hardware) = 0;             // 96
  virtual ktHWShader* CreateShader() = 0;                        // 97: NULL on failure

  // --- Immediate drawing through the shared quad, states, clipping, lights and fog ---
  // The quad's corner colours and texture coordinates persist from one draw to the next.
  virtual void SetQuadColors(const uint32_t colours[4]) = 0;   // 98: corners 0 to 3
  virtual void SetQuadColor(uint32_t colour) = 0;              // 99
  virtual void ResetQuadUV(int stage) = 0;                     // 100: (0,0) (1,0) (1,1) (0,1)
  virtual void SetQuadUVRect(const float rect[4], int stage) = 0;  // 101: {l, t, r, b}
  virtual void SetQuadUV(const float uv[8], int stage) = 0;        // 102
  virtual void DrawMeshShader(ktMesh* mesh, ktShader* shader) = 0;  // 103
  virtual void DrawMeshBuffer(ktMeshBase* mesh) = 0;               // 104
  virtual void DrawMesh(ktMesh* mesh) = 0;                          // 105
  virtual void DrawQuad(const KTVEC3 positions[4], uint32_t colour) = 0;  // 106
  virtual void DrawQuadColors(const KTVEC3 positions[4], const uint32_t colours[4]) = 0;  // 107
  virtual void DrawRectShader(const float rect[4], ktShader* shader) = 0;  // 108
  virtual void DrawRect(const float rect[4]) = 0;               // 109: at depth 0
  virtual void DrawTriangle(const KTVEC3 positions[3]) = 0;     // 110
  // 111: count - 1 segments through points (three floats, stride bytes apart, 12 when 0).
  virtual void DrawLine(const float* points, int count, int stride, float width) = 0;
  virtual void DrawLineList(const void* vertices, int count, int stride) = 0;   // 112
  virtual void DrawLineStrip(const void* vertices, int count, int stride) = 0;  // 113
  virtual void DrawPoints(const void* vertices, int count, int stride, float size) = 0;  // 114
  virtual void SetPolyMode(int mode) = 0;  // 115: 1 points, 2 wire, 3 smooth, 4 flat, 5 Phong
  virtual void EnableAlphaTest(bool enable) = 0;                     // 116
  virtual void SetAlphaFunc(uint32_t function, uint32_t reference) = 0;  // 117
  virtual void EnableBlend(bool enable) = 0;                          // 118
  virtual void SetBlend(uint32_t source, uint32_t destination) = 0;  // 119
  virtual void SetCull(uint32_t mode) = 0;                            // 120
  virtual void SetDepthTest(bool enable) = 0;                         // 121
  virtual void SetDepthWrite(bool enable) = 0;                        // 122
  virtual void SetDepthFunc(uint32_t function) = 0;                   // 123
  virtual void SetDepthBias(float bias, float slopeBias) = 0;         // 124
  virtual void EnableClipPlanes(bool enable) = 0;                     // 125
  virtual void SetClipRect(const float rect[4]) = 0;                  // 126: inclusive
  virtual void SetClipPlane(int index, const float* plane) = 0;       // 127: NULL = off
  virtual void EnableLighting(bool enable) = 0;                       // 128
  virtual void SetDirLight(int index, const float ambient[4], const float diffuse[4],
                           const float position[3]) = 0;              // 129
  virtual void SetLight(int index, const ktVLight* light) = 0;        // 130
  virtual void SetLightPos(int index, const float position[3]) = 0;   // 131
  virtual void DisableLight(int index) = 0;                           // 132
  virtual void EnableFog(bool enable) = 0;                            // 133
  virtual void SetFog(const ktFog* fog) = 0;                          // 134
  virtual void SetFogColor(uint32_t colour) = 0;                      // 135
  virtual void SetMaterial(int face, const float ambient[4], const float diffuse[4],
                           const float specular[4], const float emissive[4],
                           float power) = 0;                          // 136: face not read
  virtual void EnableSpecular(bool enable) = 0;                       // 137

  // --- Swap chains, memory and draw stacks ---
  virtual int CreateSwapChain(HWND window) = 0;  // 138: id, 0 on failure
  virtual void SelectSwapChain(int id) = 0;      // 139: 0 = the device's own
  virtual void DeleteSwapChain(int id) = 0;      // 140
  virtual void Unused141();                      // 141: does nothing
  virtual uint32_t GetAvailableTextureMem() = 0;  // 142
  // 143-151: draw stacks (ktDrawStack.h), on the current stack or the one named. A node keeps
  // the world matrix current when it is queued. Opaque materials (the first pass writes depth)
  // and objects without one go to the opaque list, Mask materials to the masked list, the rest
  // are sorted by key; NoDraw materials are not queued. Rendering draws opaque, masked, then
  // (lighting off, fog colour 0) sorted nodes through DrawNode. A stack takes 4096 nodes and
  // 2048 sorted ones a frame; further ones are dropped (logged once the node list is full).
  virtual void ClearDrawStack(int stack);
  virtual void AddNode(ktMesh* object, ktShader* shader, float key);
  virtual void AddSortedNode(ktMesh* object, ktShader* shader, float key);
  virtual void RenderDrawStack(int stack);
  virtual void RenderUnsorted(int stack);
  virtual void RenderSortedEx(bool lighting, int stack);
  virtual void RenderSorted(int stack);
  virtual void PrepareDrawStack(int stack);
  virtual void SetDrawStackCount(int count);
  virtual void DrawNode(defRenderNode* node) = 0;  // 152

 protected:
  // *matrix := value; clears the cache bits of what depends on it.
  void Keep(KTMATRIX* matrix, const KTMATRIX& value, uint32_t dependents);
  // The cache entry that bit (one kMat* value) names.
  KTMATRIX& CacheEntry(uint32_t bit);
  // Stack i, or null out of range.
  ktDrawStack* Stack(int i);
  // A new node on the current stack with W, or null (NoDraw, full stack, no stack).
  defRenderNode* QueueNode(ktMesh* object, ktShader* shader);
};

// Draws the outline of rect through the current device: four two-point DrawLine calls at
// depth 0, in the colour last given to SetQuadColor.
void DrawRectFrame(const float rect[4]);
