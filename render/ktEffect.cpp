/*
 * Reads an effect script into lists of values, aliases and textures, and hands them to the
 * device's effect. Load fills the lists, LoadTextures turns the texture files into handles, and
 * Apply sends everything once id names a device effect. Textures listed by TextureID are looked up
 * by name instead, and BindTextureIDs repeats that look-up later. The effect owns the list
 * entries; Reload replaces them, so LoadTextures and Apply must run again before the device sees
 * the new ones.
 */
#include "render/ktEffect.h"

#include <cstdlib>
#include <cstring>

#include "core/ktLog.h"
#include "core/ktReader.h"
#include "core/ktStrUtil.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"
#include "render/ktTexture.h"

namespace {

// A row of a name table; value is a flag bit in the vertex table and a plain id in the alias
// table.
struct NameBits {
  const char* name;
  uint32_t value;
};

// Several names may give one bit: Color equals Diffuse, and LMUV equals UV2.
const NameBits kVertexNames[] = {
    {"Pos", kEffectPos},         {"Normal", kEffectNormal},     {"Diffuse", kEffectDiffuse},
    {"Color", kEffectDiffuse},   {"Specular", kEffectSpecular}, {"UV", kEffectUV},
    {"UV2", kEffectUV2},         {"LMUV", kEffectUV2},          {"Tangent", kEffectTangent},
    {"BINormal", kEffectBinormal}, {"BoneIndex", kEffectBoneIndex}, {"Weight", kEffectWeight},
};

// The engine values an effect parameter can be bound to. Names that share a slot in the effect
// tables share an id: matrices 1-19, material 20-24, light 25-28, textures 29-40, fog 41-44,
// frame values 45-48.
const NameBits kAliasNames[] = {
    {"World", 1}, {"WorldView", 3}, {"Projection", 2}, {"View", 4}, {"WorldInverse", 5},
    {"WorldInverseTranspose", 6}, {"WorldViewInverse", 7}, {"WorldViewInverseTranspose", 8},
    {"WorldViewProjection", 9}, {"WorldViewProjectionInverse", 10},
    {"WorldViewProjectionInverseTranspose", 11}, {"ViewProjection", 12}, {"ViewInverse", 13},
    {"ViewInverseTranspose", 14}, {"ViewProjectionInverse", 15},
    {"ViewProjectionInverseTranspose", 16}, {"ProjectionInverse", 17},
    {"ProjectionInverseTranspose", 18}, {"TextureMatrix", 19},
    {"materialAmbient", 20}, {"materialDiffuse", 21}, {"materialSpecular", 22},
    {"materialEmission", 23}, {"Shininess", 24}, {"SpecularPower", 24},
    {"lightPos", 25}, {"lightDirect", 26}, {"lightColor", 27}, {"lightDiffuse", 27},
    {"lightAmbient", 28},
    {"Texture0", 29}, {"Texture1", 30}, {"Texture2", 31}, {"Texture3", 32}, {"Texture4", 33},
    {"Texture5", 34}, {"Texture6", 35}, {"Texture7", 36}, {"Texture8", 37}, {"Texture9", 38},
    {"NormalCube", 39}, {"EnvCube", 40},
    {"FogStart", 41}, {"FogEnd", 42}, {"FogDensity", 43}, {"FogColor", 44},
    {"fogStart", 41}, {"fogEnd", 42}, {"fogDensity", 43}, {"fogColor", 44},
    {"eyePos", 45}, {"Time", 46}, {"ScrW", 47}, {"ScrH", 48},
};
// Adding or removing an alias means changing this count too.
static_assert(sizeof(kAliasNames) / sizeof(kAliasNames[0]) == 54, "alias table");

// The first row whose name matches, ignoring case, decides. An unknown name gives 0, which adds no
// vertex bit and is no alias id.
template <size_t N>
uint32_t BitsOf(const char* name, const NameBits (&table)[N]) {
  for (const NameBits& row : table)
    if (!ktStrICmp(name, row.name)) return row.value;
  return 0;
}

// The bits that choose a texture's kind, cleared together before another kind is set.
const uint32_t kTexKinds = kTex1D | kTex2D | kTexCube | kTexVolume;

// Goes on through the line that NextLine began, so tokens must be taken in the order they stand;
// null ends the line.
char* NextToken() { return ktStrTok(nullptr, " \t"); }

// Set, SetVec4, SetMat4: a parameter and every further token as a float.
defEffectParam* ReadValue(uint32_t type) {
  // The name has to be taken before the loop, which uses up the line: "Set Gloss 0.5 2" gives the
  // name Gloss and the values 0.5 and 2. The caller owns the record.
  defEffectParam* p = new defEffectParam;
  p->name = NextToken();
  p->type = type;
  while (const char* v = NextToken()) p->values.Add(ToFloat(atof(v)));
  return p;
}

// The driver name of the current device starts with prefix.
bool DriverIs(const char* prefix) {
  // Without a device or a driver name the answer is false, so Load then takes no effect file.
  ktRDevBase* d = g_RDevice.device;
  const char* name = d ? d->GetDriverName() : nullptr;
  return name && !strncmp(name, prefix, strlen(prefix));
}

}  // namespace

ktEffect::~ktEffect() {
  DeleteEntries();
  // Id 0 is the device's first effect; only a negative id means none.
  if (id >= 0 && g_RDevice.device) g_RDevice.device->ReleaseEffect(id);
}

void ktEffect::DeleteEntries() {
  values.DeleteAll();
  aliases.DeleteAll();
  textures.DeleteAll();
  namedTextures.DeleteAll();
}

// Adds to the lists without emptying them, which is why Reload deletes the entries first. Lines
// with an unknown keyword are passed over.
void ktEffect::Load(ktReader* reader) {
  if (!reader) return;
  // Loaded on a material's first use, which may come part way through a line of another script.
  const int outerError = g_ParseError;
  // Starting from 0 lets the check after each line report only this script's errors; the outer
  // value is put back at the end.
  g_ParseError = 0;
  while (char* token = reader->NextLine()) {
    if (!ktStrICmp(token, "Name")) {
      Name = NextToken();
    } else if (!ktStrICmp(token, "Vertex")) {
      while (const char* c = NextToken()) vertex |= BitsOf(c, kVertexNames);
    } else if (!ktStrICmp(token, "Set")) {
      values.Add(ReadValue(10));
    } else if (!ktStrICmp(token, "SetVec4")) {
      values.Add(ReadValue(0x23));
    } else if (!ktStrICmp(token, "SetMat4")) {
      values.Add(ReadValue(0x26));
    } else if (!ktStrICmp(token, "Alias")) {
      defEffectAlias* a = new defEffectAlias;
      a->effectName = NextToken();
      a->engineName = NextToken();
      // An unknown engine name keeps its text and gets id 0, which no row uses.
      a->engineId = BitsOf(a->engineName.text ? a->engineName.text : "", kAliasNames);
      aliases.Add(a);
    } else if (!ktStrICmp(token, "Texture")) {
      defEffectTex* t = new defEffectTex;
      t->name = NextToken();
      t->file = NextToken();
      // The defaults when no option follows. With "Cube NoMip" the result is kTexCompressed |
      // kTexCube.
      t->flags = kTexMipChain | kTexCompressed | kTex2D;
      while (const char* o = NextToken()) {
        uint32_t kind = !ktStrICmp(o, "Cube") ? kTexCube
                        : !ktStrICmp(o, "1D") ? kTex1D
                        : !ktStrICmp(o, "2D") ? kTex2D
                        : !ktStrICmp(o, "3D") ? kTexVolume
                                               : 0u;
        // The kinds exclude one another, so a new one replaces the old and the last on the line
        // wins.
        if (kind)
          t->flags = (t->flags & ~kTexKinds) | kind;
        else if (!ktStrICmp(o, "NoMip"))
          t->flags &= ~kTexMipChain;
        else if (!ktStrICmp(o, "NoCompress"))
          t->flags &= ~kTexCompressed;
      }
      textures.Add(t);
    } else if (!ktStrICmp(token, "TextureID")) {
      defEffectTex* t = new defEffectTex;
      t->name = NextToken();
      t->file = NextToken();
      // Finds what has that name now; BindTextureIDs looks again for textures that are registered
      // later.
      t->handle = static_cast<uint32_t>(g_RDevice.FindTexture(t->file.text));
      namedTextures.Add(t);
    } else if (!ktStrICmp(token, "FX") || !ktStrICmp(token, "GLSL")) {
      // Each device takes the effect files of its own kind; a line without a file changes
      // nothing rather than leaving an empty name to create from.
      const char* file = NextToken();
      // A driver name beginning with DX takes FX lines and skips GLSL ones; one beginning with GL
      // does the reverse. The last accepted line wins.
      if (file && DriverIs(!ktStrICmp(token, "FX") ? "DX" : "GL")) effectFile = file;
    }
    // Checked and cleared for each line, so a bad line is logged once and reading goes on.
    if (g_ParseError) {
      Log(kLogRed, "%s Line %d Error!", scriptFile.text ? scriptFile.text : "", reader->line);
      g_ParseError = 0;
    }
  }
  g_ParseError = outerError;
}

void ktEffect::LoadTextures(ktTexture* cache) {
  if (!cache) return;
  // The handle is stored unsigned and cast back to int in Apply, so a negative result keeps its
  // value.
  for (int i = 0; i < textures.count; ++i)
    textures[i]->handle = static_cast<uint32_t>(cache->LoadTexture(textures[i]->file.text, textures[i]->flags));
}

void ktEffect::Reload() {
  // The old entries go before the script is opened; if it cannot be opened, the lists stay empty.
  DeleteEntries();
  ktReader reader;
  if (!reader.Open(scriptFile.text, nullptr)) return;
  Log(0xC800, "ktEffect::Reload %s", scriptFile.text);
  Load(&reader);
}

void ktEffect::Apply() {
  ktRDevBase* d = g_RDevice.device;
  // Does nothing until the device effect exists; 0 is a valid id.
  if (id < 0 || !d) return;
  for (int i = 0; i < values.count; ++i) d->SetEffectValue(id, values[i]);
  for (int i = 0; i < aliases.count; ++i) d->SetEffectAlias(id, aliases[i]);
  for (int i = 0; i < textures.count; ++i)
    d->SetEffectTexture(id, textures[i]->name.text, static_cast<int>(textures[i]->handle));
  for (int i = 0; i < namedTextures.count; ++i)
    d->SetEffectTexture(id, namedTextures[i]->name.text, static_cast<int>(namedTextures[i]->handle));
}

void ktEffect::BindTextureIDs() {
  ktRDevBase* d = g_RDevice.device;
  for (int i = 0; i < namedTextures.count; ++i) {
    defEffectTex* t = namedTextures[i];
    t->handle = static_cast<uint32_t>(g_RDevice.FindTexture(t->file.text));
    // The handle is refreshed even without a device effect, so a later Apply sends the new one.
    if (id >= 0 && d) d->SetEffectTexture(id, t->name.text, static_cast<int>(t->handle));
  }
}

// Searches only the Set, SetVec4 and SetMat4 parameters, ignoring case; of duplicates the first is
// returned. The pointer belongs to the effect and is invalid after Reload.
defEffectParam* ktEffect::FindParam(const char* name) {
  for (int i = 0; i < values.count; ++i)
    if (!ktStrICmp(values[i]->name.text, name)) return values[i];
  return nullptr;
}
