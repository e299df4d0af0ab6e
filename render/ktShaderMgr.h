// ktShaderMgr: the materials of one UI manager, with the texture cache their layers (and every
// skin image) load through and the effect scripts their passes use. Scripts add materials;
// LoadResources loads a material's textures and effects on first use; Update animates the
// loaded ones once a frame. Main thread only.
#pragma once

#include "core/KTSTR.h"
#include "core/ktList.h"
#include "core/ktMap.h"
#include "render/ktEffectMgr.h"
#include "render/ktTexture.h"

class ktShader;
class ktShaderPass;

// One row of a script value table.
struct defValueName {
  const char* name;
  int value;
};

// The value of the first row named text (any letter case); a text in no row is read as an
// integer expression (0 for most words, without a message); NULL (no more words) gives 0.
int LookupValue(const char* text, const defValueName* table, int count);
// A Direct3D 9 blend factor by name ("One", "SrcAlpha", "InvSrcAlpha", ...), as LookupValue.
int ParseBlend(const char* text);
// Applies keyword number `keyword` of a shader-script line to the open material and pass (either
// may be NULL: what needs one is then ignored), reading its arguments with ktStrTok.
void ParseShaderKeyword(int keyword, ktShader* shader, ktShaderPass* pass);

class ktShaderMgr {
 public:
  KTSTR scriptName;              // the last script loaded, without folders
  ktTexture texture;             // texture cache
  ktEffectMgr effects;
  kt::List<ktShader*> shaders;   // owned
  kt::ktIMap<ktShader*> names{17};

  ktShaderMgr() = default;
  ktShaderMgr(const ktShaderMgr&) = delete;
  ktShaderMgr& operator=(const ktShaderMgr&) = delete;
  virtual ~ktShaderMgr();

  // Parses a shader script (from packName when given) into manager; false only when the file
  // cannot be opened (or there is no manager to load into). A line with a missing number logs "<file> Line <n> Error!" and the rest
  // of the script still loads. Uses the shared tokenizer: a caller in the middle of a line has
  // lost the rest of it.
  static bool LoadScript(const char* file, ktShaderMgr* manager, int tag, const char* packName);
  // Appends a material and maps its name to it (a later material of a name takes it over).
  void Add(ktShader* shader);
  // By name, any letter case; NULL for NULL or an unknown name.
  ktShader* Find(const char* name);
  // First use: every pass's layers and frames load through the texture cache, its effect file or
  // script through the effect manager; then the material is marked loaded and handed to the
  // device's BindShaderEffects. Nothing for a material already loaded.
  void LoadResources(ktShader* shader);
  // Animates every loaded material that has passes, dt in seconds.
  void Update(float dt);
  // Deletes every material, the effects and the cached textures (through the current device,
  // so before the device goes) and forgets the names.
  void Clear();
};
