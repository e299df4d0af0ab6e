// DXEffectBase: one D3DX effect made from an effect file, with the parameters the engine fills by
// itself (matrices, material, light, textures, fog, frame values) found by name or semantic. Before
// each draw it fills them from the material and the pass, picks a technique by the material's
// lights and runs the passes over a mesh buffer, a mesh or the screen quad. The device keeps the
// effects by id (CreateEffect). Main thread only, inside a scene.
#pragma once

#include <cstdint>

#include "core/ktList.h"
#include "platform/d3dx9/d3dx9.h"

class DXRDev;
class DXMesh;
class ktMesh;
class ktShader;
class ktShaderPass;
class ktVLight;
class ktFog;

// Group flags: a group's bit is set when one of its parameters was found.
enum : uint32_t {
  kFxMatrices = 0x1,
  kFxMaterial = 0x2,
  kFxLight = 0x4,
  kFxTextures = 0x8,
  kFxFog = 0x10,
  kFxFrame = 0x20,
};

// The matrix id of a material's matrix block that holds the texture-coordinate matrix.
const int kFxTextureMatrixId = 19;
const int kFxMatrixIds = 20;

class DXEffectBase {
 public:
  ID3DXEffect* effect = nullptr;
  DXRDev* owner;
  uint32_t groups = 0;
  uint32_t matrixMask = 0;  // bit k: row k of the matrix table was found (the material mask bits)
  kt::List<D3DXHANDLE> techniques;
  kt::List<D3DXHANDLE> matrices;  // by matrix id, kFxMatrixIds entries
  D3DXHANDLE material[5] = {};    // ambient, diffuse, specular, emission, shininess
  D3DXHANDLE light[4] = {};       // position, direction, colour, ambient
  kt::List<D3DXHANDLE> textures;  // 12 entries
  D3DXHANDLE fog[4] = {};         // start, end, density, colour
  D3DXHANDLE frame[4] = {};       // time, screen width, screen height, eye position

  explicit DXEffectBase(DXRDev* owner);
  DXEffectBase(const DXEffectBase&) = delete;
  DXEffectBase& operator=(const DXEffectBase&) = delete;
  virtual ~DXEffectBase();

  // Passes of the current technique over the buffer whose streams the device has bound.
  virtual void DrawBufferPasses(DXMesh* buffer);
  virtual void DrawBuffer(DXMesh* buffer, ktShader* shader, ktShaderPass* pass);
  virtual void DrawMeshPasses(ktMesh* mesh);
  virtual void DrawMesh(ktMesh* mesh, ktShader* shader, ktShaderPass* pass);
  // The device's shared quad, already holding the rectangle.
  virtual void DrawScreen(const float rect[4], ktShader* shader, ktShaderPass* pass);
  virtual void Release();
  virtual void SetMatrixParams(ktShader* shader);
  virtual void SetMaterialParams(ktShader* shader);
  virtual void SetLightParams(const ktVLight* light);
  virtual void SetFogParams(const ktFog* fog);
  virtual void SetTextureParams(ktShader* shader, ktShaderPass* pass);
  // By name, else by semantic; nothing when the effect has no such parameter.
  virtual void SetValue(const char* name, const void* data, uint32_t bytes);
  // Binds an effect parameter to an automatic parameter named in any case; see the .cpp.
  virtual void BindParam(const char* effectName, const char* engineName);
  virtual void UpdateParams(ktShader* shader, ktShaderPass* pass);
  // The texture of a device handle (none for an unknown one).
  virtual void SetTexture(const char* name, int handle);
  // Makes the effect from file data; false (logged) on failure.
  virtual bool CreateEffect(const void* data, uint32_t size);
  virtual bool Load(const char* file);

  // Device loss: the effect keeps its handles across both.
  void OnLostDevice();
  void OnResetDevice();

 private:
  D3DXHANDLE Find(const char* name);
  // Technique choice and passes shared by the buffer and mesh draws.
  template <typename Passes>
  void DrawLit(ktShader* shader, Passes passes);
};
