/*
 * Keeps materials in an owning list and a name map, loads their textures and effects once on
 * request, and animates them. LoadResources sets kShaderLoaded, which Update tests, so a material
 * stands still until it is loaded. Clear, which the destructor also runs, empties the lot.
 */
#include "render/ktShaderMgr.h"

#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"
#include "render/ktShader.h"
#include "render/ktShaderPass.h"

ktShaderMgr::~ktShaderMgr() { Clear(); }

void ktShaderMgr::Add(ktShader* shader) {
  if (!shader) return;
  shader->index = shaders.Add(shader);
  names.Set(shader->name.text, shader);
}

ktShader* ktShaderMgr::Find(const char* name) {
  if (!name) return nullptr;
  // FindNode rather than Find: a block before any Shader line is named "".
  auto* node = names.FindNode(name);
  return node ? node->value : nullptr;
}

void ktShaderMgr::LoadResources(ktShader* shader) {
  if (!shader || (shader->flags & kShaderLoaded)) return;
  for (int i = 0; i < shader->passes.count; ++i) {
    ktShaderPass* pass = shader->passes[i];
    for (int k = 0; k < pass->layers.count; ++k) pass->layers[k]->Load(&texture);
    if (pass->baseMap) pass->currentTexture = pass->baseMap->handle;
    for (int k = 0; k < pass->frames.count; ++k) pass->frames[k]->Load(&texture);
    // A pass naming both takes the effect file and ignores the script; only the script branch
    // fills in the effect pointer.
    if (pass->fxFile.text && *pass->fxFile.text) {
      pass->effectId = effects.LoadFX(pass->fxFile.text);
    } else if (pass->fxScript.text && *pass->fxScript.text) {
      pass->effectId = effects.Load(pass->fxScript.text, this);
      pass->effect = effects.Find(pass->fxScript.text);
    }
  }
  shader->flags |= kShaderLoaded;
  if (ktRDevBase* d = g_RDevice.device) d->BindShaderEffects(shader);
}

void ktShaderMgr::Update(float dt) {
  for (int i = 0; i < shaders.count; ++i) {
    ktShader* s = shaders[i];
    if (!(s->flags & kShaderLoaded)) continue;
    for (int k = 0; k < s->passes.count; ++k) s->passes[k]->Update(dt, s);
  }
}

void ktShaderMgr::Clear() {
  scriptName = nullptr;
  // Detached first: a material that still knew its owner would take itself out of the list
  // being walked.
  for (int i = shaders.count - 1; i >= 0; --i) shaders[i]->owner = nullptr;
  shaders.DeleteAll();
  effects.Clear();
  texture.Clear();
  // The detached materials skipped their own name removal, so until this reset the map still holds
  // pointers to deleted objects.
  names.SetTableSize(17);
}
