/*
 * Wraps one D3DX effect and feeds it the engine's matrices, material, lights, textures, fog and
 * per-frame values. CreateEffect compiles the source, looks up a fixed set of engine names and
 * keeps the handles it finds in per-group slots, marking in groups which groups have any.
 * BindParam adds parameters that go by other names. A draw pushes the slot values through
 * UpdateParams first, then picks a technique and runs its passes: values set after BeginPass would
 * need a CommitChanges to reach the device. Handles belong to the current effect, so binding comes
 * after a successful create.
 */
#include "render/DXEffectBase.h"

#include "core/ktFile.h"
#include "core/ktIFace.h"
#include "core/ktStrUtil.h"
#include "render/DXRDev.h"
#include "render/DXTexture.h"
#include "render/ktShader.h"
#include "render/ktShaderPass.h"
#include "render/mesh/DXMesh.h"
#include "render/mesh/ktMesh.h"

namespace {

// One engine name and the slot its handle is stored in. Rows may share a slot to give a value two
// names: Shininess and SpecularPower both use slot 4, and if an effect declares both, the later
// row takes the slot and only SpecularPower is set.
struct Row {
  const char* name;
  int index;
};

// Row k of the matrix table is bit 1 << k of the matrix mask (the material mask's bits).
const Row kMatrixRows[] = {
    {"World", 1},         {"WorldView", 3},          {"Projection", 2},
    {"View", 4},          {"WorldInverse", 5},       {"WorldInverseTranspose", 6},
    {"WorldViewInverse", 7}, {"WorldViewInverseTranspose", 8}, {"WorldViewProjection", 9},
    {"WorldViewProjectionInverse", 10}, {"WorldViewProjectionInverseTranspose", 11},
    {"ViewProjection", 12}, {"ViewInverse", 13},     {"ViewInverseTranspose", 14},
    {"ViewProjectionInverse", 15}, {"ViewProjectionInverseTranspose", 16},
    {"ProjectionInverse", 17}, {"ProjectionInverseTranspose", 18}, {"TextureMatrix", 19},
};
const Row kMaterialRows[] = {{"materialAmbient", 0}, {"materialDiffuse", 1}, {"materialSpecular", 2},
                             {"materialEmission", 3}, {"Shininess", 4},      {"SpecularPower", 4}};
const Row kLightRows[] = {{"lightPos", 0}, {"lightDirect", 1}, {"lightColor", 2}, {"lightDiffuse", 2},
                          {"lightAmbient", 3}};
const Row kTextureRows[] = {{"Texture0", 0}, {"Texture1", 1}, {"Texture2", 2}, {"Texture3", 3},
                            {"Texture4", 4}, {"Texture5", 5}, {"Texture6", 6}, {"Texture7", 7},
                            {"Texture8", 8}, {"Texture9", 9}, {"NormalCube", 10}, {"EnvCube", 11}};
// Both spellings are listed because the lookup by parameter name is case-sensitive.
const Row kFogRows[] = {{"FogStart", 0}, {"FogEnd", 1}, {"FogDensity", 2}, {"FogColor", 3},
                        {"fogStart", 0}, {"fogEnd", 1}, {"fogDensity", 2}, {"fogColor", 3}};
const Row kFrameRows[] = {{"Time", 0}, {"ScrW", 1}, {"ScrH", 2}, {"eyePos", 3}};
const int kEyePos = 3;
// Tied to the order of kMatrixRows: inserting a row before ViewInverse moves its bit, and this
// constant must move with it.
const uint32_t kViewInverseBit = 1u << 12;  // row 12 of the matrix table

// Takes the array by reference, so passing a plain pointer fails to compile instead of giving a
// wrong count.
template <size_t N>
int Rows(const Row (&)[N]) {
  return int(N);
}

// Reads four floats, so every colour, position or direction passed in must have four components.
D3DXVECTOR4 Vec(const float* f) { return {f[0], f[1], f[2], f[3]}; }

}  // namespace

DXEffectBase::DXEffectBase(DXRDev* dev) : owner(dev) {}

DXEffectBase::~DXEffectBase() { Release(); }

// Clearing the pointer makes a second call harmless and turns the draw and bind methods into
// no-ops until the next create.
void DXEffectBase::Release() {
  if (effect) effect->Release();
  effect = nullptr;
}

// The name wins over the semantic, so a parameter with its own name is still found if it carries
// an engine name as its semantic. Returns null without an effect, which is why SetValue needs no
// check of its own.
D3DXHANDLE DXEffectBase::Find(const char* name) {
  if (!effect || !name) return nullptr;
  D3DXHANDLE h = effect->GetParameterByName(nullptr, name);
  return h ? h : effect->GetParameterBySemantic(nullptr, name);
}

bool DXEffectBase::Load(const char* file) {
  ktFile* f = OpenFile(file);
  if (!f) {
    Log(255, "DXEffect.Load(%s) no file", file ? file : "");
    return false;
  }
  bool ok = CreateEffect(f->base, f->size);
  // The compiler reads the source only during the call, so the file can go whether or not it
  // succeeded.
  delete f;
  return ok;
}

bool DXEffectBase::CreateEffect(const void* data, uint32_t size) {
  // The old effect goes before the new one is compiled, so a failed compile leaves no effect at
  // all, not the previous one.
  Release();
  IDirect3DDevice9* device = owner ? owner->device : nullptr;
  ID3DXBuffer* errors = nullptr;
  HRESULT hr = D3DXCreateEffect(device, data, size, nullptr, nullptr, 0, nullptr, &effect, &errors);
  if (FAILED(hr)) {
    if (hr == D3DERR_INVALIDCALL) Log(255, "DXEffect.CreateEffect() D3DERR_INVALIDCALL!");
    if (hr == D3DXERR_INVALIDDATA) Log(255, "DXEffect.CreateEffect() D3DXERR_INVALIDDATA!");
    if (errors) Log(255, "DXEffect.CreateEffect() %s", static_cast<const char*>(errors->GetBufferPointer()));
    if (errors) errors->Release();
    effect = nullptr;
    return false;
  }
  // A successful compile can also return a buffer, holding warnings, so it is released on this
  // path too.
  if (errors) errors->Release();
  groups = matrixMask = 0;
  matrices.SetSize(kFxMatrixIds);
  for (int i = 0; i < kFxMatrixIds; ++i) matrices[i] = nullptr;
  for (int k = 0; k < Rows(kMatrixRows); ++k) {
    if (D3DXHANDLE h = Find(kMatrixRows[k].name)) {
      matrices[kMatrixRows[k].index] = h;
      // The slot and the bit use different numbers. WorldViewProjection has id 9 but is row 8, so
      // its handle goes to matrices[9] and its mask bit is 1 << 8 = 0x100.
      matrixMask |= 1u << k;
      groups |= kFxMatrices;
    }
  }
  techniques.SetSize(0);
  // GetTechnique returns null past the last index, which ends the loop. The file's technique order
  // is kept, and DrawLit depends on it.
  for (UINT i = 0; D3DXHANDLE t = effect->GetTechnique(i); ++i) techniques.Add(t);
  // Sized before the lookup below, which writes straight through textures.data.
  textures.SetSize(12);
  for (int i = 0; i < 12; ++i) textures[i] = nullptr;
  // A name that is not found leaves its slot untouched, so a missing alias does not wipe the
  // handle an earlier row stored.
  auto find = [this](D3DXHANDLE* out, const Row* rows, int n, uint32_t group) {
    for (int k = 0; k < n; ++k)
      if (D3DXHANDLE h = Find(rows[k].name)) {
        out[rows[k].index] = h;
        groups |= group;
      }
  };
  for (auto& h : material) h = nullptr;
  find(material, kMaterialRows, Rows(kMaterialRows), kFxMaterial);
  find(light, kLightRows, Rows(kLightRows), kFxLight);
  find(textures.data, kTextureRows, Rows(kTextureRows), kFxTextures);
  find(fog, kFogRows, Rows(kFogRows), kFxFog);
  find(frame, kFrameRows, Rows(kFrameRows), kFxFrame);
  // The eye position is read from ViewInverse, which the device fills only when asked.
  if (frame[kEyePos]) matrixMask |= kViewInverseBit;
  return true;
}

void DXEffectBase::SetValue(const char* name, const void* data, uint32_t bytes) {
  if (D3DXHANDLE h = Find(name)) effect->SetValue(h, data, bytes);
}

void DXEffectBase::SetTexture(const char* name, int handle) {
  D3DXHANDLE h = Find(name);
  if (!h) return;
  DXTexture* t = owner ? owner->textures.Get(handle) : nullptr;
  effect->SetTexture(h, t ? t->texture : nullptr);
}

// Connects a parameter of any name to an engine value. The engine name is matched without regard
// to case, and a later bind to the same slot replaces the earlier handle. For example, binding
// "camera" to "eyePos" stores the handle in frame[3], sets kFxFrame and also asks for ViewInverse
// through mask bit 12.
void DXEffectBase::BindParam(const char* effectName, const char* engineName) {
  if (!effect || !engineName) return;
  struct Table {
    const Row* rows;
    int n;
    D3DXHANDLE* out;
    uint32_t group;
  } tables[] = {{kMatrixRows, Rows(kMatrixRows), matrices.data, kFxMatrices},
                {kMaterialRows, Rows(kMaterialRows), material, kFxMaterial},
                {kLightRows, Rows(kLightRows), light, kFxLight},
                {kTextureRows, Rows(kTextureRows), textures.data, kFxTextures},
                {kFogRows, Rows(kFogRows), fog, kFxFog},
                {kFrameRows, Rows(kFrameRows), frame, kFxFrame}};
  for (const Table& t : tables) {
    for (int k = 0; k < t.n; ++k) {
      if (ktStrICmp(t.rows[k].name, engineName) != 0) continue;
      D3DXHANDLE h = Find(effectName);
      if (!h || !t.out) break;  // this table's row, but no parameter: the next table may hold it
      t.out[t.rows[k].index] = h;
      groups |= t.group;
      if (t.group == kFxMatrices) matrixMask |= 1u << k;
      if (t.out == frame && t.rows[k].index == kEyePos) matrixMask |= kViewInverseBit;
      return;
    }
  }
}

// Ids start at 1, as in the matrix table. The cast relies on KTMATRIX having the memory layout of
// D3DXMATRIX.
void DXEffectBase::SetMatrixParams(ktShader* shader) {
  for (int id = 1; id < matrices.count; ++id) {
    // A material's block may be shorter than the ids an effect knows: those are skipped.
    if (matrices[id] && id < shader->matrices.count)
      effect->SetMatrix(matrices[id], reinterpret_cast<const D3DXMATRIX*>(&shader->matrices[id]));
  }
}

void DXEffectBase::SetMaterialParams(ktShader* shader) {
  const float* colours[4] = {shader->ambient, shader->diffuse, shader->specular, shader->emission};
  for (int i = 0; i < 4; ++i) {
    if (!material[i]) continue;
    D3DXVECTOR4 v = Vec(colours[i]);
    effect->SetVector(material[i], &v);
  }
  if (material[4]) effect->SetFloat(material[4], shader->shininess);
}

// The order of values must match the slots in kLightRows: slot 2, reached as lightColor or
// lightDiffuse, receives the diffuse colour.
void DXEffectBase::SetLightParams(const ktVLight* l) {
  const float* values[4] = {l->position, l->direction, l->diffuse, l->ambient};
  for (int i = 0; i < 4; ++i) {
    if (!light[i]) continue;
    D3DXVECTOR4 v = Vec(values[i]);
    effect->SetVector(light[i], &v);
  }
}

void DXEffectBase::SetFogParams(const ktFog* f) {
  if (fog[0]) effect->SetFloat(fog[0], f->start);
  if (fog[1]) effect->SetFloat(fog[1], f->end);
  if (fog[2]) effect->SetFloat(fog[2], f->density);
  if (fog[3]) {
    D3DXVECTOR4 v = Vec(f->colourF);
    effect->SetVector(fog[3], &v);
  }
}

void DXEffectBase::SetTextureParams(ktShader* shader, ktShaderPass* pass) {
  auto bind = [this](D3DXHANDLE h, uint32_t handle) {
    // A handle with no texture behind it binds null, so the effect does not keep sampling the
    // texture of an earlier draw.
    DXTexture* t = owner ? owner->textures.Get(int(handle)) : nullptr;
    effect->SetTexture(h, t ? t->texture : nullptr);
  };
  // Slot 0 comes from the pass's base map, not from layers[0]; slots 1 to 11 come from the layer
  // of the same number, so NormalCube is layer 10. A slot whose map is absent is skipped and keeps
  // what it had.
  if (textures[0] && pass->baseMap) bind(textures[0], pass->baseMap->handle);
  for (int k = 1; k < 12 && k < pass->layers.count; ++k)
    if (textures[k] && pass->layers[k]) bind(textures[k], pass->layers[k]->handle);
}

// Groups in which no parameter was found are skipped whole. The time and the textures come from
// the pass, so they are left alone when there is none.
void DXEffectBase::UpdateParams(ktShader* shader, ktShaderPass* pass) {
  if (!effect || !shader) return;
  if (groups & kFxMatrices) SetMatrixParams(shader);
  if (groups & kFxMaterial) SetMaterialParams(shader);
  if ((groups & kFxTextures) && pass) SetTextureParams(shader, pass);
  if (groups & kFxFog) SetFogParams(&shader->fog);
  if (groups & kFxFrame) {
    if (frame[0] && pass) effect->SetFloat(frame[0], pass->passClock);
    if (frame[1] && owner) effect->SetFloat(frame[1], float(owner->presentParams.BackBufferWidth));
    if (frame[2] && owner) effect->SetFloat(frame[2], float(owner->presentParams.BackBufferHeight));
    if (frame[3] && shader->matrices.count > 13) {
      // Matrix id 13 is ViewInverse. Its last row, elements 12 to 15, is the camera's position in
      // world space.
      const KTMATRIX& vi = shader->matrices[13];
      D3DXVECTOR4 eye = {vi[12], vi[13], vi[14], vi[15]};
      effect->SetVector(frame[3], &eye);
    }
  }
}

// Draws from whatever vertex and index buffers the device has bound, so the caller must have set
// this buffer's streams. Begin with flags 0 has D3DX save the device state and restore it at End,
// so each successful Begin needs its End.
void DXEffectBase::DrawBufferPasses(DXMesh* buffer) {
  UINT passes = 0;
  if (FAILED(effect->Begin(&passes, 0))) return;
  uint32_t count = PrimitiveCount(buffer->primitiveType, buffer->indexCount);
  for (UINT i = 0; i < passes; ++i) {
    effect->BeginPass(i);
    // Direct3D rejects a draw of zero primitives; the pass is still opened and closed.
    if (count)
      owner->device->DrawIndexedPrimitive(D3DPRIMITIVETYPE(buffer->primitiveType), 0, 0,
                                          buffer->vertexCount, 0, count);
    effect->EndPass();
  }
  effect->End();
}

void DXEffectBase::DrawMeshPasses(ktMesh* mesh) {
  UINT passes = 0;
  // The mesh is tested before Begin, so an early return never leaves the effect open.
  if (!mesh->current || FAILED(effect->Begin(&passes, 0))) return;
  for (UINT i = 0; i < passes; ++i) {
    effect->BeginPass(i);
    mesh->current->Draw();
    effect->EndPass();
  }
  effect->End();
}

// Chooses techniques by light count and calls passes once for each run; at least one technique
// must exist. With three or more techniques, one light uses technique 1 alone, while three lights
// run technique 0 once and technique 2 three times, four runs in all. With fewer techniques,
// technique 0 runs once and sees only the first light.
template <typename Passes>
void DXEffectBase::DrawLit(ktShader* shader, Passes passes) {
  int lights = shader->lights.count;
  bool lit = (groups & kFxLight) && lights >= 1;
  if (techniques.count >= 3 && lit) {
    if (lights == 1) {
      effect->SetTechnique(techniques[1]);
      SetLightParams(&shader->lights[0]);
      passes();
      return;
    }
    // The base once, then the per-light technique once per light (it blends additively).
    effect->SetTechnique(techniques[0]);
    passes();
    effect->SetTechnique(techniques[2]);
    for (int i = 0; i < lights; ++i) {
      SetLightParams(&shader->lights[i]);
      passes();
    }
    return;
  }
  effect->SetTechnique(techniques[0]);
  if (lit) SetLightParams(&shader->lights[0]);
  passes();
}

void DXEffectBase::DrawBuffer(DXMesh* buffer, ktShader* shader, ktShaderPass* pass) {
  if (!effect || !buffer) return;
  UpdateParams(shader, pass);
  // An effect without techniques still gets its parameters, but the geometry is drawn with the
  // state already on the device.
  if (!techniques.count) {
    uint32_t count = PrimitiveCount(buffer->primitiveType, buffer->indexCount);
    if (count)
      owner->device->DrawIndexedPrimitive(D3DPRIMITIVETYPE(buffer->primitiveType), 0, 0,
                                          buffer->vertexCount, 0, count);
    return;
  }
  DrawLit(shader, [&] { DrawBufferPasses(buffer); });
}

void DXEffectBase::DrawMesh(ktMesh* mesh, ktShader* shader, ktShaderPass* pass) {
  if (!effect || !mesh) return;
  UpdateParams(shader, pass);
  if (!techniques.count) {
    if (mesh->current) mesh->current->Draw();
    return;
  }
  DrawLit(shader, [&] { DrawMeshPasses(mesh); });
}

void DXEffectBase::DrawScreen(const float rect[4], ktShader* shader, ktShaderPass* pass) {
  if (!effect) return;
  UpdateParams(shader, pass);
  if (!techniques.count) {
    owner->DrawQuadFan();
    return;
  }
  // Screen quads bypass DrawLit: the first technique runs once, and no light parameters are set.
  effect->SetTechnique(techniques[0]);
  UINT passes = 0;
  if (FAILED(effect->Begin(&passes, 0))) return;
  for (UINT i = 0; i < passes; ++i) {
    effect->BeginPass(i);
    owner->DrawQuadFan();
    effect->EndPass();
  }
  effect->End();
}

// Must run before the device is reset, since Reset fails while the effect still holds default-pool
// resources. OnResetDevice follows a successful reset; the effect and its handles survive both.
void DXEffectBase::OnLostDevice() {
  if (effect) effect->OnLostDevice();
}

void DXEffectBase::OnResetDevice() {
  if (effect) effect->OnResetDevice();
}
