// ktEffect: one parsed effect script. It names the effect file a device effect is made from,
// fixes constant values of its parameters, binds parameters to the engine's automatic values
// (aliases) and names the textures the effect samples. The records below are also what the
// device's SetEffectValue and SetEffectAlias receive. Main thread only.
#pragma once

#include <cstdint>

#include "core/KTSTR.h"
#include "core/ktList.h"

class ktReader;
class ktTexture;

// A constant value: type 10 (Set), 0x23 (SetVec4) or 0x26 (SetMat4); the device reads
// 4 x values.count bytes from values.data. A NULL name text stands for "".
struct defEffectParam {
  KTSTR name;
  uint32_t type = 0;
  kt::List<float> values;
  virtual ~defEffectParam() = default;
};

// An effect parameter bound to an engine value; engineId is 0 for a name the engine does not
// know (the entry is still handed to the device).
struct defEffectAlias {
  KTSTR effectName;
  KTSTR engineName;
  uint32_t engineId = 0;
  virtual ~defEffectAlias() = default;
};

// A texture an effect parameter samples: a file (Texture lines, loaded through the texture
// cache) or a texture name of the device (TextureID lines).
struct defEffectTex {
  KTSTR name;
  KTSTR file;
  uint32_t handle = 0;
  uint32_t flags = 0;
  virtual ~defEffectTex() = default;
};

// Mesh vertex components an effect asks for (Vertex lines).
enum : uint32_t {
  kEffectPos = 0x1,
  kEffectNormal = 0x2,
  kEffectDiffuse = 0x8,
  kEffectSpecular = 0x10,
  kEffectUV = 0x20,
  kEffectUV2 = 0x40,
  kEffectTangent = 0x80,
  kEffectBinormal = 0x100,
  kEffectBoneIndex = 0x200,
  kEffectWeight = 0x400,
};

class ktEffect {
 public:
  int id = 0;          // device effect; -1 when the device could not make it
  KTSTR Name;
  KTSTR effectFile;
  KTSTR scriptFile;
  uint32_t vertex = 0;  // kEffect* bits
  kt::List<defEffectParam*> values;     // owned
  kt::List<defEffectAlias*> aliases;    // owned
  kt::List<defEffectTex*> textures;     // Texture lines, owned
  kt::List<defEffectTex*> namedTextures;  // TextureID lines, owned

  ktEffect() = default;
  ktEffect(const ktEffect&) = delete;
  ktEffect& operator=(const ktEffect&) = delete;
  // Deletes the entries; releases the device effect when the id is 0 or more.
  virtual ~ktEffect();

  // Parses a script (keywords ignore case; unknown lines are skipped; numbers are read with
  // atof, so "294-210" is 294). Entries are added to those already held.
  virtual void Load(ktReader* reader);
  // Each Texture entry's handle := cache->LoadTexture (file, flags).
  virtual void LoadTextures(ktTexture* cache);
  // Drops the entries and parses the script file again, logging "ktEffect::Reload <file>";
  // the device effect stays, the vertex components keep their bits.
  virtual void Reload();
  // Hands values, aliases, Texture and TextureID entries to the device effect, in that order;
  // nothing for a negative id or without a device.
  virtual void Apply();
  // Looks the TextureID entries up again by name and hands them to the device effect.
  virtual void BindTextureIDs();
  // The first value entry of that name (any letter case), or NULL.
  virtual defEffectParam* FindParam(const char* name);

 private:
  void DeleteEntries();
};
