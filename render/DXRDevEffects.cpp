// DXRDev: shader passes, effects, materials and draw-stack nodes.
#include <cstring>

#include "core/ktLog.h"
#include "render/DXEffectBase.h"
#include "render/DXRDev.h"
#include "render/ktDrawStack.h"
#include "render/ktEffect.h"
#include "render/ktRDevice.h"
#include "render/ktShader.h"
#include "render/ktShaderPass.h"
#include "render/mesh/DXMesh.h"
#include "render/mesh/ktMesh.h"

namespace {

// Material mask bit -> matrix id of the block, and the device matrix that fills it.
struct MaskRow {
  // One bit of ktShader::matrixMask; an effect's own matrixMask uses the same bits.
  uint32_t bit;
  // Index into ktShader::matrices, checked against its count before use.
  int id;
  // Called on the device with the address of the shader's matrix, so the result lands there
  // without a copy.
  KTMATRIX* (ktRDevBase::*get)(KTMATRIX*);
};
// The ids do not follow the bit order: 0x2 is id 3 and 0x4 is id 2. An id therefore has to be
// looked up here and cannot be worked out from its bit.
const MaskRow kMaskRows[] = {
    {0x1, 1, &ktRDevBase::GetWorld},
    {0x2, 3, &ktRDevBase::GetWorldView},
    {0x4, 2, &ktRDevBase::GetProjection},
    {0x8, 4, &ktRDevBase::GetView},
    {0x10, 5, &ktRDevBase::GetWorldInverse},
    {0x20, 6, &ktRDevBase::GetWorldInverseTranspose},
    {0x40, 7, &ktRDevBase::GetWorldViewInverse},
    {0x80, 8, &ktRDevBase::GetWorldViewInverseTranspose},
    {0x100, 9, &ktRDevBase::GetWorldViewProjection},
    {0x200, 10, &ktRDevBase::GetWorldViewProjectionInverse},
    {0x400, 11, &ktRDevBase::GetWorldViewProjectionInverseTranspose},
    {0x800, 12, &ktRDevBase::GetViewProjection},
    {0x1000, 13, &ktRDevBase::GetViewInverse},
    {0x2000, 14, &ktRDevBase::GetViewInverseTranspose},
    {0x4000, 15, &ktRDevBase::GetViewProjectionInverse},
    {0x8000, 16, &ktRDevBase::GetViewProjectionInverseTranspose},
    {0x10000, 17, &ktRDevBase::GetProjectionInverse},
    {0x20000, 18, &ktRDevBase::GetProjectionInverseTranspose},
    // 0x40000, TextureMatrix (19): no device matrix; the pass update writes it.
};

}  // namespace

// --- the effect table ---

DXEffectBase* DXRDev::EffectOf(int id) const {
  // An id outside the table and the id of a released effect both give null, so callers need one
  // test for both.
  return id >= 0 && id < effects.count ? effects[id] : nullptr;
}

// Returns the new id, or -1 without a device or file name or when loading fails. The table is
// touched only after a successful load, so a failure leaves no slot behind.
int DXRDev::CreateEffect(const char* file) {
  if (!device || !file) return -1;
  DXEffectBase* fx = new DXEffectBase(this);
  if (!fx->Load(file)) {
    delete fx;
    return -1;
  }
  int id;
  // Released ids are reused first, the latest one before the others: with effects 0, 1 and 2,
  // releasing 1 makes the next effect number 1 again.
  if (freedEffects.count) {
    id = freedEffects[--freedEffects.count];
    effects[id] = fx;
  } else {
    id = effects.Add(fx);
  }
  return id;
}

// The slot is emptied as the id goes on the free list, so a second release of the same id finds
// null and cannot list it twice. Ids held by passes are not updated: once the id is reused, they
// lead to the new effect.
void DXRDev::ReleaseEffect(int id) {
  DXEffectBase* fx = EffectOf(id);
  if (!fx) return;
  effects[id] = nullptr;
  freedEffects.Add(id);
  delete fx;
}

void DXRDev::SetEffectValue(int id, const defEffectParam* value) {
  DXEffectBase* fx = EffectOf(id);
  // Sizes are passed in bytes at 4 per value: 3 values are 12 bytes. A missing name becomes an
  // empty string, not null.
  if (fx && value)
    fx->SetValue(value->name.text ? value->name.text : "", value->values.data,
                 uint32_t(value->values.count) * 4);
}

void DXRDev::SetEffectAlias(int id, const defEffectAlias* alias) {
  DXEffectBase* fx = EffectOf(id);
  if (fx && alias) fx->BindParam(alias->effectName.text, alias->engineName.text);
}

void DXRDev::SetEffectTexture(int id, const char* parameter, int texture) {
  if (DXEffectBase* fx = EffectOf(id)) fx->SetTexture(parameter, texture);
}

// The flag is stored inverted. DrawMesh, DrawMeshShader and DrawRectShader read it;
// DrawMeshBufferShader does not and draws with effects when called directly.
void DXRDev::EnableEffects(bool enable) {
  if (enable)
    devFlags &= ~kEffectsOff;
  else
    devFlags |= kEffectsOff;
}

// Gathers which matrices the effects of a material need, so that UpdateShaderParams computes no
// others. Call it again after a pass gets a different effect.
void DXRDev::BindShaderEffects(ktShader* shader) {
  if (!shader) return;
  uint32_t mask = 0;
  for (int i = 0; i < shader->passes.count; ++i) {
    DXEffectBase* fx = EffectOf(shader->passes[i]->effectId);
    if (!fx) continue;
    mask |= fx->matrixMask;
    // The array is grown to hold every matrix id, because UpdateShaderParams skips ids beyond its
    // end.
    if (shader->matrices.count < kFxMatrixIds) shader->matrices.SetSize(kFxMatrixIds);
  }
  // The collected mask replaces the old one; if no effect asks for a matrix, the old mask stays.
  if (mask) shader->matrixMask = mask;
}

// Takes a snapshot of the device's matrices and fog. It must run after the matrices are set and
// before the draw, as DrawNode does; later changes do not reach the shader by themselves.
void DXRDev::UpdateShaderParams(ktShader* shader) {
  if (!shader) return;
  for (const MaskRow& r : kMaskRows) {
    // A mask of 0x9 fills ids 1 (world) and 4 (view); a shader whose array is empty gets no
    // matrices.
    if (!(shader->matrixMask & r.bit) || r.id >= shader->matrices.count) continue;
    (this->*r.get)(&shader->matrices[r.id]);
  }
  shader->fog = fog;
}

// --- materials and passes ---

void DXRDev::BeginShader(ktShader* shader) {
  if (!device) return;
  // Gives null for an id the shader has no room for, so the transform on the device is left alone.
  auto entry = [shader](int id) { return id < shader->matrices.count ? &shader->matrices[id] : nullptr; };
  // The three transforms go straight to the device, past the mirrors in DXRDev. That is what lets
  // EndShader restore them.
  if ((shader->matrixMask & 0x4) && entry(2)) SetTransformOf(D3DTS_PROJECTION, entry(2));
  if ((shader->matrixMask & 0x1) && entry(1)) SetTransformOf(D3DTS_WORLD, entry(1));
  if ((shader->matrixMask & 0x8) && entry(4)) SetTransformOf(D3DTS_VIEW, entry(4));
  SetMaterial(0, shader->ambient, shader->diffuse, shader->specular, shader->emission,
              shader->shininess);
}

// Sends the mirrors again for the transforms BeginShader may have replaced. The mask must not
// change between the two calls. The material is not restored.
void DXRDev::EndShader(ktShader* shader) {
  if (!device) return;
  if (shader->matrixMask & 0x4) SetTransformOf(D3DTS_PROJECTION, &projection);
  if (shader->matrixMask & 0x1) SetTransformOf(D3DTS_WORLD, &world);
  if (shader->matrixMask & 0x8) SetTransformOf(D3DTS_VIEW, &view);
}

void DXRDev::BeginTexLayer(defTex* layer, ktShaderPass* pass, int stage) {
  SetTexture(int(layer->handle), stage);
  // Here and for the address mode, 0 means that the pass has no wish and the sampler keeps its
  // state.
  if (pass->filter > 0) {
    SetSS(stage, D3DSAMP_MAGFILTER, pass->filter);
    SetSS(stage, D3DSAMP_MINFILTER, pass->filter);
    SetSS(stage, D3DSAMP_MIPFILTER, pass->filter);
  }
  if (pass->address > 0) {
    SetSS(stage, D3DSAMP_ADDRESSU, pass->address);
    SetSS(stage, D3DSAMP_ADDRESSV, pass->address);
    SetSS(stage, D3DSAMP_ADDRESSW, pass->address);
  }
  if (pass->texFlags & 0x400000) SetSS(stage, D3DSAMP_BORDERCOLOR, pass->borderColour);
  // The layer's own coordinate set wins over the pass's. Set 0 is not sent, since EndTexLayer
  // resets the stage to 0.
  if (layer->texCoordSet >= 1)
    SetTSS(stage, D3DTSS_TEXCOORDINDEX, DWORD(layer->texCoordSet));
  else if (pass->tcID >= 1)
    SetTSS(stage, D3DTSS_TEXCOORDINDEX, DWORD(pass->tcID));
  // Without a modifier or generator the stage needs no texture transform.
  if (!(pass->flags & (kPassTCMod | kPassTCGen))) return;
  // Indexed by the pass's tcGen; entry 0 means that nothing is generated.
  static const DWORD kGen[5] = {0, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, D3DTSS_TCI_SPHEREMAP,
                                D3DTSS_TCI_CAMERASPACEPOSITION, D3DTSS_TCI_CAMERASPACENORMAL};
  // A tcGen of 2 with the flag set gives the sphere map; without the flag, or from 5 up, the
  // mesh's own coordinates are used.
  DWORD gen = (pass->flags & kPassTCGen) && pass->tcGen < 5 ? kGen[pass->tcGen] : 0;
  D3DTRANSFORMSTATETYPE slot = D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage);
  // The pass's texture matrix is the one its modifiers rebuild.
  if (gen) {
    // Replaces the coordinate set chosen above, as the stage's input is now generated. Generated
    // coordinates have three components, hence COUNT3 below.
    SetTSS(stage, D3DTSS_TEXCOORDINDEX, gen);
    SetTSS(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    SetTransformOf(slot, &pass->texMatrix[1]);
  } else {
    SetTSS(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    // Works on a copy: the pass keeps its matrix with the translation in the last row.
    KTMATRIX m = pass->texMatrix[1];
    m[8] = m[12], m[9] = m[13];  // two-component coordinates take the translation from row 3
    m[12] = m[13] = 0;
    SetTransformOf(slot, &m);
  }
}

// Must get the same layer, pass and stage as BeginTexLayer. It resets only what the pass changed,
// and to fixed defaults, not to the values found before.
void DXRDev::EndTexLayer(defTex* layer, ktShaderPass* pass, int stage) {
  SetTexture(0, stage);
  // A linear filter is already the default this function returns to, so it is not sent again.
  if (pass->filter >= 1 && pass->filter != D3DTEXF_LINEAR) {
    SetSS(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    SetSS(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    SetSS(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  }
  // Address mode 1 is D3DTADDRESS_WRAP itself, so only higher values need resetting.
  if (pass->address > 1) {
    SetSS(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    SetSS(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    SetSS(stage, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
  }
  if (layer->texCoordSet >= 1 || pass->tcID >= 1) SetTSS(stage, D3DTSS_TEXCOORDINDEX, 0);
  if (pass->flags & (kPassTCMod | kPassTCGen)) {
    SetTSS(stage, D3DTSS_TEXCOORDINDEX, 0);
    // A default KTMATRIX is the identity. It goes to the device alone; the textureMatrix mirror is
    // not touched.
    KTMATRIX identity;
    SetTransformOf(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage), &identity);
    SetTSS(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  }
}

namespace {
// The further layers of a pass after its base map, with the stage operation each gets.
struct Extra {
  // Which layer of the pass the row stands for, as a member pointer; read with pass->*layer, null
  // when the pass has no such layer.
  defTex* ktShaderPass::*layer;
  // The colour operation and its second argument; the first is the layer's texture.
  DWORD op, arg2;
};
// The order of the rows is the order of the stages. The bump row reads the texture factor, the
// same state that a pass with kPassColour writes.
const Extra kExtras[3] = {{&ktShaderPass::lightMap, D3DTOP_MODULATE, D3DTA_CURRENT},
                          {&ktShaderPass::bumpMap, D3DTOP_DOTPRODUCT3, D3DTA_TFACTOR},
                          {&ktShaderPass::specularMap, D3DTOP_ADD, D3DTA_CURRENT}};
}  // namespace

void DXRDev::BeginPass(ktShader* shader, ktShaderPass* pass) {
  if (!device) return;
  // A pass without an effect sets up its layers on the fixed stages; for one with an effect, stage
  // 0 is just emptied.
  if (pass->effectId < 0) {
    int stage = 0;
    // The stage advances only for layers that exist: a base map and a specular map without the two
    // between them use stages 0 and 1. EndPass counts the same way.
    if (pass->baseMap) BeginTexLayer(pass->baseMap, pass, stage++);
    for (const Extra& e : kExtras) {
      defTex* layer = pass->*e.layer;
      if (!layer) continue;
      SetTSS(stage, D3DTSS_COLOROP, e.op);
      SetTSS(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      SetTSS(stage, D3DTSS_COLORARG2, e.arg2);
      // These layers do not go through BeginTexLayer: the pass's filter, address mode and texture
      // matrix apply to the base map alone.
      SetSS(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
      SetSS(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
      SetSS(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
      SetTexture(int(layer->handle), stage++);
    }
  } else {
    SetTexture(0, 0);
  }
  uint32_t f = pass->flags;
  if (f & kPassAlphaTest) {
    SetRS(D3DRS_ALPHATESTENABLE, TRUE);
    SetRS(D3DRS_ALPHAFUNC, pass->alphaFunc);
    SetRS(D3DRS_ALPHAREF, pass->alphaRefByte);
  }
  if (f & kPassBlend) {
    SetRS(D3DRS_ALPHABLENDENABLE, TRUE);
    SetRS(D3DRS_SRCBLEND, pass->blendSrc);
    SetRS(D3DRS_DESTBLEND, pass->blendDst);
    if (pass->blendSrc == D3DBLEND_BLENDFACTOR || pass->blendDst == D3DBLEND_BLENDFACTOR)
      SetRS(D3DRS_BLENDFACTOR, pass->blendColour);
  }
  // A pass with a depth function leaves the depth-write state as it was; otherwise writing needs
  // kPassDepthWrite without kPassNoDepthWrite.
  if (f & kPassDepthFunc)
    SetRS(D3DRS_ZFUNC, pass->depthFunc);
  else
    SetRS(D3DRS_ZWRITEENABLE, (f & kPassDepthWrite) && !(f & kPassNoDepthWrite) ? TRUE : FALSE);
  if (f & kPassDepthBias) {
    DWORD bits;
    std::memcpy(&bits, &pass->depthBias, 4);
    SetRS(D3DRS_DEPTHBIAS, bits);
  }
  // With this configuration flag, culling is left as the caller set it. Otherwise kShaderNoCull
  // overrides the passes, and kPassCullBack wins if both cull flags are set.
  if (!(config->flags & kRDevShaderKeepsCull)) {
    DWORD cull = D3DCULL_NONE;
    if (!(shader->flags & kShaderNoCull)) {
      if (f & kPassCullBack) cull = D3DCULL_CW;
      else if (f & kPassCullFront) cull = D3DCULL_CCW;
    }
    SetRS(D3DRS_CULLMODE, cull);
  }
  if (f & kPassFillMode) SetRS(D3DRS_FILLMODE, pass->fillMode);
  // Comes after the layers because it replaces the operation of stage 0: the texture is multiplied
  // by the pass's colour and not by the vertex colour.
  if (f & kPassColour) {
    SetTSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetTSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetTSS(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    SetRS(D3DRS_TEXTUREFACTOR, pass->colour);
  }
  // Replaces the material that BeginShader set. EndPass does not bring that back, so a following
  // pass without its own material draws with this one.
  if (f & kPassMaterial)
    SetMaterial(0, pass->ambient, pass->diffuse, pass->specular, pass->emission, pass->shininess);
}

// Tests the same flags as BeginPass, so the pass must not be changed between the two.
void DXRDev::EndPass(ktShaderPass* pass) {
  if (!device) return;
  uint32_t f = pass->flags;
  if (f & kPassAlphaTest) SetRS(D3DRS_ALPHATESTENABLE, FALSE);
  // With kRDevPassKeepsBlend the blend states outlive the pass.
  if ((f & kPassBlend) && !(config->flags & kRDevPassKeepsBlend)) {
    SetRS(D3DRS_ALPHABLENDENABLE, FALSE);
    SetRS(D3DRS_BLENDFACTOR, 0xFFFFFFFF);
  }
  if (f & kPassDepthFunc)
    SetRS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  else if (f & kPassNoDepthWrite)
    SetRS(D3DRS_ZENABLE, TRUE);  // depth writes stay as the pass left them
  if (f & kPassDepthBias) SetRS(D3DRS_DEPTHBIAS, 0);
  if (f & kPassFillMode) SetRS(D3DRS_FILLMODE, D3DFILL_SOLID);
  if (f & kPassColour) {
    SetTSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetTSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetTSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  }
  // Repeats the stage count of BeginPass so that each layer's own stage is the one switched off.
  int stage = 0;
  if (pass->baseMap) EndTexLayer(pass->baseMap, pass, stage++);
  for (const Extra& e : kExtras)
    if (pass->*e.layer) SetTSS(stage++, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

// --- drawing with materials ---

namespace {
// The material around a draw: every pass drawn with its effect (after the script's values, for a
// pass made from an effect script) or plainly.
template <typename WithEffect, typename Plain>
void DrawPasses(DXRDev* d, ktShader* shader, WithEffect withEffect, Plain plain) {
  // The shader brackets the whole draw and BeginPass and EndPass bracket each pass; both callbacks
  // run with the pass's states in place.
  d->BeginShader(shader);
  for (int i = 0; i < shader->passes.count; ++i) {
    ktShaderPass* pass = shader->passes[i];
    d->BeginPass(shader, pass);
    if (DXEffectBase* fx = d->EffectOf(pass->effectId)) {
      if (pass->effect) pass->effect->Apply();
      withEffect(fx, pass);
    } else {
      plain();
    }
    d->EndPass(pass);
  }
  d->EndShader(shader);
}
}  // namespace

// For meshes in device buffers only; DrawMeshShader sends them here and draws array meshes itself.
void DXRDev::DrawMeshBufferShader(ktMeshBase* buffer, ktShader* shader) {
  if (!device || !buffer || !shader || !(buffer->state & kMeshDeviceBuffers)) return;
  // The cast rests on the kMeshDeviceBuffers test above; without it, a plain ktMeshBase would be
  // read as a DXMesh.
  DXMesh* mesh = static_cast<DXMesh*>(buffer);
  if (mesh->state & kMeshLocked) {
    Log(255, "DXRDev.DrawMeshBufferShader: the mesh is locked");
    return;
  }
  // The streams are bound once for all passes and unbound after the last. When binding fails there
  // is nothing to unbind.
  if (!mesh->BindStreams(0)) return;
  uint32_t count = PrimitiveCount(mesh->primitiveType, mesh->indexCount);
  DrawPasses(
      this, shader, [&](DXEffectBase* fx, ktShaderPass* pass) { fx->DrawBuffer(mesh, shader, pass); },
      [&] {
        if (count && FAILED(device->DrawIndexedPrimitive(D3DPRIMITIVETYPE(mesh->primitiveType), 0, 0,
                                                         mesh->vertexCount, 0, count)))
          Log(255, "DXRDev.DrawMeshBufferShader: the device refused the draw");
      });
  mesh->UnbindStreams(0);
}

void DXRDev::DrawMeshShader(ktMesh* mesh, ktShader* shader) {
  if (!device || !mesh || !shader || (shader->flags & kShaderNoDraw) || !mesh->current) return;
  ktMeshBase* current = mesh->current;
  // With effects off the material is ignored: the mesh draws once with its own texture.
  if (devFlags & kEffectsOff) {
    SetTexture(int(mesh->texture), 0);
    current->Draw();
    return;
  }
  if (current->state & kMeshDeviceBuffers) {
    DrawMeshBufferShader(current, shader);
    return;
  }
  DrawPasses(
      this, shader, [&](DXEffectBase* fx, ktShaderPass* pass) { fx->DrawMesh(mesh, shader, pass); },
      [&] { current->Draw(); });
}

// With effects off this is a plain DrawRect, using the colours and coordinates now in the shared
// quad.
void DXRDev::DrawRectShader(const float rect[4], ktShader* shader) {
  if (!device || !shader) return;
  if (devFlags & kEffectsOff) {
    DrawRect(rect);
    return;
  }
  // Placed before every draw: a pass's effect may have used the shared quad.
  auto place = [&] {
    const float corners[4][2] = {{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}, {rect[0], rect[3]}};
    for (int k = 0; k < 4; ++k) quad[k].x = corners[k][0], quad[k].y = corners[k][1], quad[k].z = 0;
  };
  DrawPasses(
      this, shader,
      [&](DXEffectBase* fx, ktShaderPass* pass) {
        place();
        fx->DrawScreen(rect, shader, pass);
      },
      [&] {
        place();
        DrawQuadFan();
      });
}

// Uses the mesh's material if it has one and effects are on. The shader's matrices are used as
// last filled; this path does not call UpdateShaderParams as DrawNode does.
void DXRDev::DrawMesh(ktMesh* mesh) {
  if (!device || !mesh) return;
  if (!(devFlags & kEffectsOff) && mesh->material) {
    DrawMeshShader(mesh, mesh->material);
    return;
  }
  if (!mesh->current) return;
  SetTexture(int(mesh->texture), 0);
  mesh->current->Draw();
}

void DXRDev::DrawNode(defRenderNode* node) {
  if (!device || !node || !node->object) return;
  // Every node draws with the world matrix it was queued with, shared material or not.
  SetWorld(&node->world);
  // The world matrix is set before this point because UpdateShaderParams derives the shader's
  // matrices from it.
  if (node->shader) {
    UpdateShaderParams(node->shader);
    DrawMeshShader(node->object, node->shader);
    return;
  }
  static const float kDiffuse[4] = {1, 1, 1, 1}, kAmbient[4] = {0.2f, 0.2f, 0.2f, 1},
                     kSpecular[4] = {1, 1, 1, 1}, kEmissive[4] = {0, 0, 0, 1};
  // A node without a shader gets a neutral white material, or it would draw with whatever material
  // was set before it.
  SetMaterial(0, kAmbient, kDiffuse, kSpecular, kEmissive, 40);
  node->object->Draw();
}
