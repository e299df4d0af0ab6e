// Shader scripts: the keyword and value tables and the line parser of ktShaderMgr::LoadScript.
#include <cstring>

#include "core/ktLog.h"
#include "core/ktReader.h"
#include "core/ktStrUtil.h"
#include "render/ktRDevBase.h"
#include "render/ktShader.h"
#include "render/ktShaderMgr.h"
#include "render/ktShaderPass.h"

namespace {

// Numbering starts at 1 because LookupValue returns 0 for a missing token. A first token that is
// not in kKeywords is evaluated as a number and compared with these values, so inserting an
// enumerator in the middle changes what such a numeric line does.
enum Keyword {
  kwShader = 1, kwOpen, kwClose, kwNoCollide, kwNoBlock, kwNoDraw, kwCull, kwNoCull, kwNoLight,
  kwNoFog, kwMask, kwFlat, kwAmbient, kwDiffuse, kwSpecular, kwEmission, kwShininess, kwAlpha,
  kwBlend, kwDepth, kwDepthTest, kwDepthWrite, kwTCGen, kwTCMod, kwTCID, kwRGBGen, kwMap,
  kwCubeMap, kwVolumeMap, kwLightMap, kwBumpMap, kwSpecularMap, kwNearest, kwRepeat, kwMipmap,
  kwCompress, kwAnimap, kwTexBind, kwPolyMode, kwPointSize, kwLineWidth, kwFX, kwFXFile,
  kwFXScript, kwDepthBias, kwTexFilter, kwTexAddress, kwBorderColor,
};

const defValueName kKeywords[] = {
    {"Shader", kwShader}, {"{", kwOpen}, {"}", kwClose}, {"NoCollide", kwNoCollide},
    {"NoBlock", kwNoBlock}, {"NoDraw", kwNoDraw}, {"Cull", kwCull}, {"NoCull", kwNoCull},
    {"NoLight", kwNoLight}, {"NoFog", kwNoFog}, {"Mask", kwMask}, {"Flat", kwFlat},
    {"Ambient", kwAmbient}, {"Diffuse", kwDiffuse}, {"Specular", kwSpecular},
    {"Emission", kwEmission}, {"Shininess", kwShininess}, {"Alpha", kwAlpha}, {"Blend", kwBlend},
    {"Depth", kwDepth}, {"DepthWrite", kwDepthWrite}, {"DepthTest", kwDepthTest},
    {"tcGen", kwTCGen}, {"tcMod", kwTCMod}, {"tcID", kwTCID}, {"RGBGen", kwRGBGen},
    {"Map", kwMap}, {"CubeMap", kwCubeMap}, {"VolumeMap", kwVolumeMap}, {"LightMap", kwLightMap},
    {"BumpMap", kwBumpMap}, {"SpecularMap", kwSpecularMap}, {"Nearest", kwNearest},
    {"Repeat", kwRepeat}, {"Mipmap", kwMipmap}, {"Compress", kwCompress}, {"Animap", kwAnimap},
    {"TexBind", kwTexBind}, {"PolyMode", kwPolyMode}, {"PointSize", kwPointSize},
    {"LineWidth", kwLineWidth}, {"FX", kwFX}, {"FXFile", kwFXFile}, {"FXScript", kwFXScript},
    {"DepthBias", kwDepthBias}, {"TexFilter", kwTexFilter}, {"TexAddress", kwTexAddress},
    {"BorderColor", kwBorderColor},
};
// There is one row for each of the 48 enumerators. The assert catches a forgotten or extra row,
// but not a row paired with the wrong enumerator.
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == 48, "keyword table");

// These values are bits for ktShaderPass::flags, which the Cull case masks with kPassCullMask. No
// and Disable add no bit, so they leave the field cleared.
const defValueName kCull[] = {{"Back", 0x10000}, {"Front", 0x20000}, {"No", 0}, {"Disable", 0}};
const defValueName kCompare[] = {{"Never", 1},   {"Less", 2},     {"Equal", 3},  {"LEqual", 4},
                                 {"Greater", 5}, {"NotEqual", 6}, {"GEqual", 7}, {"Always", 8}};
// Nineteen names cover fifteen values, since each OneMinus name repeats the number of its Inv
// twin.
const defValueName kBlend[] = {
    {"Zero", 1},          {"One", 2},                {"SrcColor", 3},          {"InvSrcColor", 4},
    {"OneMinusSrcColor", 4}, {"SrcAlpha", 5},        {"InvSrcAlpha", 6},       {"OneMinusSrcAlpha", 6},
    {"DstAlpha", 7},      {"InvDstAlpha", 8},        {"OneMinusDstAlpha", 8},  {"DstColor", 9},
    {"InvDstColor", 10},  {"OneMinusDstColor", 10},  {"SrcAlphaSaturate", 11}, {"BothSrcAlpha", 12},
    {"BothInvSrcAlpha", 13}, {"BlendFactor", 14},    {"InvBlendFactor", 15}};
static_assert(sizeof(kBlend) / sizeof(kBlend[0]) == 19, "blend table");
const defValueName kTCGenNames[] = {
    {"None", 0}, {"Reflect", 1}, {"Sphere", 2}, {"Environment", 3}, {"Eye", 4}};
const defValueName kTCModNames[] = {{"Scale", kTCScale},         {"Rotate", kTCRotate},
                                    {"Scroll", kTCScroll},       {"Stretch", kTCStretch},
                                    {"Transform", kTCTransform}, {"Turb", kTCTurb},
                                    {"Camera", kTCCamera},       {"Grow", kTCGrow}};
// Indexed by the kTC value, so its order follows those constants and not the rows of kTCModNames.
// Each entry is a minimum: ReadTCMod pads a shorter line with zeros and keeps the additional
// numbers of a longer one.
const int kTCModParams[kTCModCount] = {2, 1, 2, 5, 4, 5, 0, 3};
const defValueName kRGBGenNames[] = {{"Identity", kRGBIdentity}, {"Wave", kRGBWave},
                                     {"Vertex", kRGBVertex},     {"Bump", kRGBBump},
                                     {"Toon", kRGBToon},         {"RGB", kRGBColour}};
const defValueName kWaveNames[] = {{"Sin", kWaveSin},       {"Triangle", kWaveTriangle},
                                   {"Square", kWaveSquare}, {"Saw", kWaveSaw},
                                   {"InvSaw", kWaveInvSaw}, {"Noise", kWaveNoise},
                                   {"Program", kWaveProgram}};
// PyramidalQuad and Gauss keep the script's numbers; the device samples them as it can.
const defValueName kFilter[] = {{"None", 0},        {"Point", 1},         {"Linear", 2},
                                {"Anisotropic", 3}, {"PyramidalQuad", 4}, {"Gauss", 5}};
const defValueName kAddress[] = {
    {"Wrap", 1}, {"Mirror", 2}, {"Clamp", 3}, {"Border", 4}, {"MirrorOnce", 5}};
const defValueName kPolyMode[] = {{"Fill", 3}, {"Point", 1}, {"Line", 2}};
// "yes" and "on" are true here (UI scripts read booleans their own way).
const defValueName kBool[] = {{"off", 0}, {"on", 1},     {"no", 0},
                              {"yes", 1}, {"false", 0}, {"true", 1}};

template <size_t N>
int Lookup(const char* text, const defValueName (&table)[N]) {
  return LookupValue(text, table, static_cast<int>(N));
}

// Continues through the line that reader.NextLine started, so each call uses up one argument and
// the order of calls is the order of arguments in the script. Returns null when the line has no
// more tokens, which ends the argument loops below.
char* Next() { return ktStrTok(nullptr, " \t"); }
float NextFloat() { return ToFloat(EvalFloat(Next())); }
// An option whose flag says that the pass sets its value.
template <typename T>
void SetFlagged(ktShaderPass* p, uint32_t flag, T* field, T value) {
  p->flags |= flag;
  *field = value;
}
// A missing argument gives LookupValue's 0 and so reads as false, while a number other than 0
// reads as true.
bool NextBool() { return Lookup(Next(), kBool) != 0; }

void ReadColour4(float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = NextFloat();
}

void SetFlag(uint32_t* flags, uint32_t bit, bool on) { *flags = on ? (*flags | bit) : (*flags & ~bit); }

// A layer named by the next token, loaded later with the pass's texture flags and `kind`;
// NULL (and the parse error) when the line names no file.
defTex* AddLayer(kt::List<defTex*>* list, ktShaderPass* pass, uint32_t kind) {
  const char* file = Next();
  if (!file) {
    g_ParseError = 1;
    return nullptr;
  }
  defTex* t = new defTex;
  t->file = file;
  // The pass's texture flags are taken now, so a Mipmap, Compress or BorderColor line affects only
  // the layers named after it in the script.
  t->flags = pass->texFlags | kind;
  list->Add(t);
  return t;
}

// Ambient, Diffuse, Specular, Emission and Shininess: the material's when no pass is open, else
// the pass's own (and the material's while this pass is its only one).
void ReadMaterialColour(int keyword, ktShader* shader, ktShaderPass* pass) {
  float v[4] = {0, 0, 0, 0};
  if (keyword == kwShininess)
    v[0] = NextFloat();
  else
    ReadColour4(v);
  auto store = [&](float* ambient, float* diffuse, float* specular, float* emission, float* shininess) {
    float* target = keyword == kwAmbient    ? ambient
                    : keyword == kwDiffuse  ? diffuse
                    : keyword == kwSpecular ? specular
                    : keyword == kwEmission ? emission
                                            : nullptr;
    if (target)
      memcpy(target, v, sizeof(v));
    else
      *shininess = v[0];
  };
  if (pass) {
    store(pass->ambient, pass->diffuse, pass->specular, pass->emission, &pass->shininess);
    pass->flags |= kPassMaterial;
  }
  // LoadScript adds a pass to the list as it opens it, so a count of 1 means that the first pass
  // is the open one. Its colours are written to the material too; a colour in a second pass, with
  // the count at 2, changes that pass alone.
  if (!pass || shader->passes.count == 1)
    store(shader->ambient, shader->diffuse, shader->specular, shader->emission, &shader->shininess);
}

void ReadTCMod(ktShaderPass* pass) {
  defTCMod mod;
  // The cast turns a negative number into a large unsigned one, so the single comparison with
  // kTCModCount below rejects both ends of the range before kTCModParams is indexed.
  mod.kind = static_cast<uint32_t>(Lookup(Next(), kTCModNames));
  // A kind outside the table has no parameters and is skipped by the update.
  if (mod.kind < kTCModCount) {
    while (const char* v = Next()) mod.params.Add(ToFloat(EvalFloat(v)));
    while (mod.params.count < kTCModParams[mod.kind]) mod.params.Add(0.0f);
  }
  pass->flags |= kPassTCMod;
  pass->tcMods.Add(mod);
}

void ReadRGBGen(ktShader* shader, ktShaderPass* pass) {
  pass->rgbGen = static_cast<uint32_t>(Lookup(Next(), kRGBGenNames));
  switch (pass->rgbGen) {
    case kRGBIdentity:
      pass->flags &= ~kPassColour;
      break;
    case kRGBWave:
      pass->flags |= kPassColour;
      pass->SetWaveType(static_cast<uint32_t>(Lookup(Next(), kWaveNames)));
      // Each value is read in its own statement because every read takes the next token: base,
      // amplitude, phase, frequency.
      pass->waveBase = NextFloat();
      pass->waveAmplitude = NextFloat();
      pass->wavePhase = pass->wavePosition = NextFloat();
      // The script gives cycles and the pass keeps radians, 2 pi to a cycle: 0.5 becomes about
      // 3.14159.
      pass->waveFrequency = NextFloat() * 6.2831855f;
      // Program starts from 0, while wavePhase keeps the number from the script. This has to
      // follow the phase read above, which sets both.
      if (pass->waveType == kWaveProgram) pass->wavePosition = 0;
      break;
    case kRGBVertex:
      // Vertex and Bump set flags on the material, so one pass asking for them marks the whole
      // shader.
      shader->flags |= kShaderVertexColour;
      break;
    case kRGBBump:
      shader->flags |= kShaderBump;
      break;
    case kRGBColour:
      pass->flags |= kPassColour;
      pass->colour = ParseDeviceColor(Next());
      break;
    default:  // Toon
      break;
  }
}

// Keywords that belong to the material; they apply whether or not a pass is open.
bool ParseMaterialKeyword(int keyword, ktShader* shader, ktShaderPass* pass) {
  uint32_t bit;
  switch (keyword) {
    case kwNoCollide: bit = kShaderNoCollide; break;
    case kwNoBlock: bit = kShaderNoBlock; break;
    case kwNoDraw: bit = kShaderNoDraw; break;
    case kwNoCull: bit = kShaderNoCull; break;
    case kwNoLight: bit = kShaderNoLight; break;
    case kwNoFog: bit = kShaderNoFog; break;
    case kwMask: bit = kShaderMask; break;
    case kwFlat: bit = kShaderFlat; break;
    case kwAmbient: case kwDiffuse: case kwSpecular: case kwEmission: case kwShininess:
      ReadMaterialColour(keyword, shader, pass);
      return true;
    default:
      return false;
  }
  shader->flags |= bit;
  return true;
}

void ParsePassKeyword(int keyword, ktShader* shader, ktShaderPass* p) {
  switch (keyword) {
    case kwCull:
      // The old mode is cleared first so that a later Cull line replaces an earlier one, and
      // masking the new value keeps a numeric argument from setting unrelated flags.
      p->flags = (p->flags & ~kPassCullMask) | (static_cast<uint32_t>(Lookup(Next(), kCull)) & kPassCullMask);
      break;
    case kwAlpha: {
      p->alphaFunc = static_cast<uint32_t>(Lookup(Next(), kCompare));
      p->alphaRef = NextFloat();
      float ref = p->alphaRef > 0 ? (p->alphaRef < 1 ? p->alphaRef : 1.0f) : 0.0f;  // NaN -> 0
      // The fraction is cut off, so 0.5 gives 127.5 and is stored as 127. The clamp before it
      // keeps the result within 0 to 255, while alphaRef itself keeps the number from the script.
      p->alphaRefByte = static_cast<uint32_t>(ref * 255.0f);
      // Alpha marks the pass as not writing depth. A Depth line or "DepthWrite on" later in the
      // pass lifts that mark, so the order of the lines matters.
      p->flags |= kPassAlphaTest | kPassNoDepthWrite;
      break;
    }
    case kwBlend:
      // Two statements fix the order of the reads, source factor first; as arguments of one call
      // they could be evaluated in either order. "Blend SrcAlpha InvSrcAlpha" stores 5 and 6.
      p->blendSrc = static_cast<uint32_t>(ParseBlend(Next()));
      p->blendDst = static_cast<uint32_t>(ParseBlend(Next()));
      p->flags |= kPassBlend | kPassNoDepthWrite;
      if (p->blendSrc == 2 && p->blendDst == 1) p->flags &= ~kPassNoDepthWrite;  // One Zero is opaque
      break;
    case kwDepth:
      p->depthFunc = static_cast<uint32_t>(Lookup(Next(), kCompare));
      p->flags = (p->flags & ~kPassNoDepthWrite) | kPassDepthFunc;
      break;
    case kwDepthWrite:
      // The two flags exclude each other, so each branch clears the one it does not set.
      if (NextBool())
        p->flags = (p->flags & ~kPassNoDepthWrite) | kPassDepthWrite;
      else
        p->flags = (p->flags & ~kPassDepthWrite) | kPassNoDepthWrite;
      break;
    case kwDepthTest:
      SetFlag(&p->flags, kPassNoDepthWrite, !NextBool());
      break;
    case kwTCGen:
      SetFlagged(p, kPassTCGen, &p->tcGen, static_cast<uint32_t>(Lookup(Next(), kTCGenNames)));
      break;
    case kwTCMod:
      ReadTCMod(p);
      break;
    case kwTCID:
      p->tcID = EvalInt(Next());
      break;
    case kwRGBGen:
      ReadRGBGen(shader, p);
      break;
    case kwMap:
      if (defTex* t = AddLayer(&p->layers, p, kTex2D)) {
        if (const char* set = Next()) t->texCoordSet = EvalInt(set);
        // Taken from the front of the list, so a second Map line adds a layer but leaves baseMap
        // on the first.
        p->baseMap = p->layers[0];
      }
      break;
    case kwCubeMap:
      AddLayer(&p->layers, p, kTexCube);
      break;
    case kwVolumeMap:
      AddLayer(&p->layers, p, kTexVolume);
      break;
    case kwLightMap:
      // The layer goes into the common list as well. Of several LightMap lines the last one is
      // remembered in lightMap, and a line with no file keeps the earlier one.
      if (defTex* t = AddLayer(&p->layers, p, kTex2D)) p->lightMap = t;
      break;
    case kwBumpMap:
      if (defTex* t = AddLayer(&p->layers, p, kTex2D)) p->bumpMap = t;
      break;
    case kwSpecularMap:
      if (defTex* t = AddLayer(&p->layers, p, kTex2D)) p->specularMap = t;
      break;
    case kwNearest:
      // These are kFilter's numbers, 1 for Point and 2 for Linear. TexFilter writes the same
      // field, so whichever line comes last decides.
      p->filter = NextBool() ? 1 : 2;
      break;
    case kwRepeat:
      p->address = NextBool() ? 1 : 3;
      break;
    case kwMipmap:
      SetFlag(&p->texFlags, kTexMipChain, NextBool());
      break;
    case kwCompress:
      SetFlag(&p->texFlags, kTexCompressed, NextBool());
      break;
    case kwAnimap:
      SetFlagged(p, kPassAnimap, &p->frameRate, NextFloat());
      // The rate comes first and the rest of the line is file names, one frame each in script
      // order. Frames stay out of layers, so they do not affect baseMap.
      while (const char* file = Next()) {
        defTex* t = new defTex;
        t->file = file;
        t->flags = p->texFlags | kTex2D;
        p->frames.Add(t);
      }
      break;
    case kwPolyMode:
      SetFlagged(p, kPassFillMode, &p->fillMode, static_cast<uint32_t>(Lookup(Next(), kPolyMode)));
      break;
    case kwPointSize:
      SetFlagged(p, kPassPointSize, &p->pointSize, NextFloat());
      break;
    case kwLineWidth:
      SetFlagged(p, kPassLineWidth, &p->lineWidth, NextFloat());
      break;
    case kwFX:
      p->effectId = EvalInt(Next());
      break;
    case kwFXFile:
      p->fxFile = Next();
      break;
    case kwFXScript:
      p->fxScript = Next();
      break;
    case kwDepthBias:
      SetFlagged(p, kPassDepthBias, &p->depthBias, NextFloat());
      break;
    case kwTexFilter:
      p->filter = static_cast<uint32_t>(Lookup(Next(), kFilter));
      break;
    case kwTexAddress:
      p->address = static_cast<uint32_t>(Lookup(Next(), kAddress));
      break;
    case kwBorderColor:
      p->texFlags |= 0x400000;
      p->borderColour = ParseDeviceColor(Next());
      break;
    default:  // TexBind, and numbers that name no keyword
      break;
  }
}

}  // namespace

int LookupValue(const char* text, const defValueName* table, int count) {
  if (!text) return 0;
  for (int i = 0; i < count; ++i)
    if (!ktStrICmp(text, table[i].name)) return table[i].value;
  // Text outside the table is evaluated, so a script can give the number directly: "Blend 5 6"
  // means the same as "Blend SrcAlpha InvSrcAlpha".
  return EvalInt(text);
}

int ParseBlend(const char* text) { return Lookup(text, kBlend); }

void ParseShaderKeyword(int keyword, ktShader* shader, ktShaderPass* pass) {
  if (!shader) return;  // lines outside a material are ignored
  if (ParseMaterialKeyword(keyword, shader, pass)) return;
  // A pass keyword between the material's brace and the first pass's brace is dropped here, with
  // its arguments unread.
  if (pass) ParsePassKeyword(keyword, shader, pass);
}

// False means that nothing was read; a script with bad lines still returns true, with those lines
// logged.
bool ktShaderMgr::LoadScript(const char* file, ktShaderMgr* manager, int tag, const char* packName) {
  if (!file || !manager) return false;
  ktReader reader;
  if (!reader.Open(file, packName)) return false;
  // A caller part way through a line of its own keeps its parse error for its own message.
  const int outerError = g_ParseError;
  g_ParseError = 0;
  KTSTR pending;  // the last Shader name, for every block that follows
  int depth = 0;
  ktShader* shader = nullptr;
  ktShaderPass* pass = nullptr;
  while (char* token = reader.NextLine()) {
    int keyword = Lookup(token, kKeywords);
    switch (keyword) {
      case kwShader:
        pending = Next();
        break;
      case kwOpen:
        ++depth;
        // Depth 1 opens a material and depth 2 a pass. Deeper braces are only counted, so a "{"
        // that reaches depth 3 opens nothing, and its "}" returns to depth 2 with the same pass
        // still open.
        if (depth == 1 && !shader) {
          shader = new ktShader(manager, pending.text ? pending.text : "", tag);
          // The manager is given the shader at its opening brace, so one cut short by the end of
          // the file stays with the settings read so far.
          manager->Add(shader);
        } else if (depth == 2 && shader) {
          pass = new ktShaderPass;
          shader->passes.Add(pass);
        }
        break;
      case kwClose:
        // A stray "}" at the top level is ignored, so the blocks after it still open.
        if (depth > 0) --depth;
        if (depth < 2) pass = nullptr;
        if (depth < 1) shader = nullptr;
        break;
      default:
        ParseShaderKeyword(keyword, shader, pass);
        break;
    }
    if (g_ParseError) {
      Log(kLogRed, "%s Line %d Error!", file, reader.line);
      g_ParseError = 0;
    }
  }
  manager->scriptName = GetFileName(file);
  g_ParseError = outerError;
  return true;
}
