// ktEffectMgr: the effect scripts and effect files of one material manager, each loaded once and
// made into a device effect (ktRDevBase::CreateEffect). Main thread only.
#pragma once

#include "core/ktList.h"
#include "core/ktMap.h"
#include "render/ktEffect.h"

class ktShaderMgr;

class ktEffectMgr {
 public:
  kt::List<ktEffect*> effects;         // owned, in load order
  kt::ktIMap<ktEffect*> byFile{17};    // effect file name -> effect (LoadFX)
  kt::ktVMap<ktEffect*> byId{17};      // device id -> effect (LoadFX)
  kt::ktIMap<ktEffect*> byScript{17};  // script file name -> effect (Load)

  ktEffectMgr() = default;
  ktEffectMgr(const ktEffectMgr&) = delete;
  ktEffectMgr& operator=(const ktEffectMgr&) = delete;
  virtual ~ktEffectMgr();

  // For every effect in order: Reload, LoadTextures (with a manager), Apply.
  virtual void ReloadAll(ktShaderMgr* shaders);
  // An effect script, parsed once per name (any letter case); its device effect id, -1 when the
  // file is missing or the device makes no effect (the script is kept all the same, so a second
  // Load does not ask again). With a manager its textures load through that manager's cache.
  virtual int Load(const char* script, ktShaderMgr* shaders);
  // Deletes every effect (releasing its device effect) and empties the maps.
  virtual void Clear();
  // A device effect straight from an effect file, made once per name; -1 for no name, and the
  // device's negative id as it is (nothing kept) when it makes none.
  virtual int LoadFX(const char* file);
  // The effect made by LoadFX with that id, or NULL.
  virtual ktEffect* FindByID(int id);
  // By effect file, then by script name; a miss logs "<name> not found" and gives NULL.
  virtual ktEffect* Find(const char* name);
};
