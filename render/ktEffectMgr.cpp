/*
 * Loads effect scripts and plain effect files once per name and keeps the device effects made from
 * them. A script is parsed first, then gets its device effect and its textures, and Apply comes
 * last because it hands the results of those steps to the device. One list owns the effects, while
 * the three maps only point at them.
 */
#include "render/ktEffectMgr.h"

#include "core/ktLog.h"
#include "core/ktReader.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"
#include "render/ktShaderMgr.h"

namespace {

int CreateDeviceEffect(const char* file) {
  ktRDevBase* d = g_RDevice.device;
  return d ? d->CreateEffect(file) : -1;
}

}  // namespace

ktEffectMgr::~ktEffectMgr() { Clear(); }

void ktEffectMgr::ReloadAll(ktShaderMgr* shaders) {
  for (int i = 0; i < effects.count; ++i) {
    ktEffect* e = effects[i];
    e->Reload();
    // Reload dropped the old entries along with their texture handles, so the new ones need
    // handles before Apply passes them on.
    if (shaders) e->LoadTextures(&shaders->texture);
    e->Apply();
  }
}

int ktEffectMgr::Load(const char* script, ktShaderMgr* shaders) {
  if (!script || !*script) return -1;
  ktEffect* cached = nullptr;
  if (byScript.Find(script, &cached)) return cached->id;
  ktReader reader;
  if (!reader.Open(script, nullptr)) return -1;
  ktEffect* e = new ktEffect;
  // Reload opens the script again by this name.
  e->scriptFile = script;
  e->effectFile = script;  // a script without an FX line names itself as the effect file
  e->Load(&reader);
  e->id = CreateDeviceEffect(e->effectFile.text);
  if (shaders) e->LoadTextures(&shaders->texture);
  e->Apply();
  effects.Add(e);
  byScript.Set(script, e);
  return e->id;
}

void ktEffectMgr::Clear() {
  effects.DeleteAll();
  byFile.SetTableSize(17);
  byId.SetTableSize(17);
  byScript.SetTableSize(17);
}

int ktEffectMgr::LoadFX(const char* file) {
  if (!file || !*file) return -1;
  // Find also searches the script names, so a name already loaded as a script gives that script's
  // effect.
  if (ktEffect* found = Find(file)) return found->id;
  int id = CreateDeviceEffect(file);
  if (id < 0) return id;
  ktEffect* e = new ktEffect;
  e->effectFile = file;
  e->id = id;
  effects.Add(e);
  byFile.Set(file, e);
  byId.FindOrAdd(static_cast<uint32_t>(id))->value = e;
  return id;
}

ktEffect* ktEffectMgr::FindByID(int id) {
  if (id < 0) return nullptr;
  auto* node = byId.FindNode(static_cast<uint32_t>(id));
  return node ? node->value : nullptr;
}

ktEffect* ktEffectMgr::Find(const char* name) {
  ktEffect* e = nullptr;
  if (byFile.Find(name, &e) || byScript.Find(name, &e)) return e;
  Log(kLogRed, "%s not found", name ? name : "");
  return nullptr;
}
