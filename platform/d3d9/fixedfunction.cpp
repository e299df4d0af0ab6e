// The fixed-function pipeline as generated GLSL. The states a stage depends on are captured in a
// plain record; its bytes are the cache key and the generator reads only the record, so a key
// always names one program.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/d3d9/resources.h"

namespace ktd3d9 {

namespace {

// The order and width of the fields leave a padding byte before tci on usual alignments, so a
// record has to be zeroed before it is filled. A new field must be set wherever a record is built,
// or its zero must mean the old behaviour.
struct VState {
  uint8_t rhw, hasNormal, hasPSize, lighting, specular, localViewer, normalize;
  uint8_t diffSrc, ambSrc, specSrc, emisSrc;  // 0 material, 1 diffuse colour, 2 specular colour
  uint8_t lightType[8];                       // 0 = off
  uint8_t fogVertex;                          // vertex fog mode (1-3), 4 the specular alpha, 0 none
  uint8_t fogTable;                           // table fog mode (1-3): pass the depth
  uint8_t fogRange, fogW;
  uint8_t texSize[8];  // components of each input set (0 = absent)
  uint8_t clipMask, pointScale, flat, batched;  // batched: hands on each vertex's texture unit
  uint32_t tci[8];
  uint32_t ttff[8];
};

// The c fields hold the colour op and its arguments, the a fields those of alpha. texKind is 0 for
// no texture, 1 for 2D, 2 for cube, 3 for 3D; proj is 0 or the coordinate count (2 to 4) whose
// last component is the divisor.
struct FStage {
  uint8_t cop, c1, c2, c0, aop, a1, a2, a0, res, texKind, proj;
  uint8_t units;  // stage 0 of a batch: reads one of this many 2D textures, chosen per vertex
};
// stages counts the leading active entries of st, and the rest stay zero. fog is 0 for none, 1
// when the vertex stage delivers a finished factor, and 2 when it delivers a depth that is put
// through fogMode per pixel.
struct FState {
  FStage st[8];
  uint8_t stages, alphaTest, alphaFunc, fog, fogMode, specular, flat, sprite;
};

// The uniform block of every generated stage; mirrors FFBlock.
const char* kBlock =
    "layout(std140, binding = 0) uniform KtFF {\n"
    "  mat4 kt_WVP, kt_World, kt_WorldView, kt_NormalMat;\n"
    "  mat4 kt_TexMat[8];\n"
    "  vec4 kt_Shift, kt_RHW;\n"
    "  vec4 kt_Clip[6];\n"
    "  vec4 kt_TFactor, kt_FogColor, kt_FogParams, kt_AlphaRef;\n"
    "  vec4 kt_MatDiffuse, kt_MatAmbient, kt_MatSpecular, kt_MatEmissive, kt_MatPower, kt_Ambient;\n"
    "  vec4 kt_LDiffuse[8], kt_LSpecular[8], kt_LAmbient[8], kt_LPos[8], kt_LDir[8], kt_LAtt[8], kt_LSpot[8];\n"
    "  vec4 kt_Point, kt_PointScale;\n"
    "  vec4 kt_StageConst[8];\n"
    "};\n";

// Must come first in each source, since GLSL wants #version before any other code. The extension
// provides the layout(binding = N) qualifiers that the block and samplers use, which version 330
// lacks.
const char* kHeader = "#version 330 core\n#extension GL_ARB_shading_language_420pack : require\n";

// Locations 0 to 14 are taken here; a batched stage adds one more input at kAttrBatchUnit, which
// must not collide with them.
const char* kVertexInputs =
    "layout(location = 0) in vec4 kt_Position;\n"
    "layout(location = 1) in vec3 kt_Normal;\n"
    "layout(location = 2) in float kt_PSize;\n"
    "layout(location = 3) in vec4 kt_Color0;\n"
    "layout(location = 4) in vec4 kt_Color1;\n"
    "layout(location = 5) in vec4 kt_Tex0;\n"
    "layout(location = 6) in vec4 kt_Tex1;\n"
    "layout(location = 7) in vec4 kt_Tex2;\n"
    "layout(location = 8) in vec4 kt_Tex3;\n"
    "layout(location = 9) in vec4 kt_Tex4;\n"
    "layout(location = 10) in vec4 kt_Tex5;\n"
    "layout(location = 11) in vec4 kt_Tex6;\n"
    "layout(location = 12) in vec4 kt_Tex7;\n"
    "layout(location = 13) in vec3 kt_Tangent;\n"
    "layout(location = 14) in vec3 kt_Binormal;\n";

// What every vertex stage hands on (generated or compiled), so that any pixel stage links.
const char* kVaryingsOut =
    "out vec4 kt_Diffuse;\nout vec4 kt_Specular;\nflat out vec4 kt_DiffuseFlat;\nflat out vec4 kt_SpecularFlat;\n"
    "out vec4 kt_TexCoord[8];\nout float kt_Fog;\n";
// Has to agree with kVaryingsOut in name, type and flat qualifier, so change both together.
const char* kVaryingsIn =
    "in vec4 kt_Diffuse;\nin vec4 kt_Specular;\nflat in vec4 kt_DiffuseFlat;\nflat in vec4 kt_SpecularFlat;\n"
    "in vec4 kt_TexCoord[8];\nin float kt_Fog;\n";

// Direct3D clip space to GL's: a shift of 63/128 pixel right and down (pixel centres at
// integers, only left and top edges keep their pixels), y flipped (row 0 on top), depth 0..1.
const char* kToGL =
    "vec4 kt_ToGL(vec4 c) {\n"
    "  return vec4(c.x + kt_Shift.x * c.w, -c.y + kt_Shift.y * c.w, 2.0 * c.z - c.w, c.w);\n"
    "}\n";

// Folds any nonzero state value to 1, so 1 and 0xFFFFFFFF in a state give the same record bytes.
bool On(DWORD v) { return v != 0; }

// The attribute lets the compiler check the arguments against the format string, which is argument
// 1, with the values starting at 2.
std::string Fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* f, ...) {
  // Longer output is cut off silently, so only short pieces pass through here; shader bodies and
  // long lines are joined as std::string instead.
  char buf[512];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

// Emits main step by step. Both position branches declare clip (Direct3D clip space), pos and P,
// and N is declared in either case, so the later steps can name them without asking which branch
// ran.
std::string GenVertex(const VState& s) {
  std::string o = kHeader;
  o += kBlock;
  o += kVertexInputs;
  o += kVaryingsOut;
  if (s.batched) o += Fmt("layout(location = %d) in float kt_UnitIn;\nflat out float kt_Unit;\n", kAttrBatchUnit);
  o += kToGL;
  o += "void main() {\n";
  // The viewport rectangle is kt_RHW as x, y, width, height. With x 0 and width 640, a position of
  // 320 gives 0; y at the top edge gives 1. Multiplying by w cancels GL's later divide but keeps
  // interpolation perspective-correct; an rhw of 0 is read as w = 1.
  if (s.rhw) {
    // Pretransformed: screen pixels of the viewport, 1/rhw as w.
    o += "  float w = kt_Position.w != 0.0 ? 1.0 / kt_Position.w : 1.0;\n"
         "  vec2 ndc = vec2((kt_Position.x - kt_RHW.x) / kt_RHW.z * 2.0 - 1.0,\n"
         "                  1.0 - (kt_Position.y - kt_RHW.y) / kt_RHW.w * 2.0);\n"
         "  vec4 clip = vec4(ndc * w, kt_Position.z * w, w);\n"
         "  vec4 pos = vec4(kt_Position.xyz, 1.0);\n"
         "  vec3 P = kt_Position.xyz;\n";
  } else {
    // P is the eye-space position; lighting, fog distance, texture generation and point scaling
    // all measure from it, with the eye at the origin.
    o += "  vec4 pos = vec4(kt_Position.xyz, 1.0);\n"
         "  vec4 clip = kt_WVP * pos;\n"
         "  vec3 P = (kt_WorldView * pos).xyz;\n";
  }
  // Any generated coordinate counts, including camera-space position, which does not itself read
  // N.
  const bool needN = s.lighting || [&] {
    for (int i = 0; i < 8; ++i)
      if ((s.tci[i] & 0xF0000) != 0) return true;
    return false;
  }();
  if (needN && !s.rhw) {
    // The w of 0 keeps any translation in the matrix out of the normal.
    o += "  vec3 N = (kt_NormalMat * vec4(kt_Normal, 0.0)).xyz;\n";
    // normalize of a zero vector is undefined in GLSL, so a zero normal is left as it is.
    if (s.normalize) o += "  N = length(N) > 0.0 ? normalize(N) : N;\n";
  } else {
    o += "  vec3 N = vec3(0.0);\n";
  }
  // Indexed by the source codes of VState; slot 0 stands for the material and is handled by pick
  // before the table is read.
  const char* src[3] = {"", "kt_Color0", "kt_Color1"};
  if (s.lighting && !s.rhw) {
    auto pick = [&](uint8_t k, const char* mat) { return k ? std::string(src[k]) : std::string(mat); };
    o += "  vec4 dSrc = " + pick(s.diffSrc, "kt_MatDiffuse") + ";\n";
    o += "  vec4 aSrc = " + pick(s.ambSrc, "kt_MatAmbient") + ";\n";
    o += "  vec4 sSrc = " + pick(s.specSrc, "kt_MatSpecular") + ";\n";
    o += "  vec4 eSrc = " + pick(s.emisSrc, "kt_MatEmissive") + ";\n";
    o += "  vec3 amb = vec3(0.0), dif = vec3(0.0), spe = vec3(0.0);\n";
    // Without a local viewer every vertex sees the eye in the same direction, -z, because Direct3D
    // view space looks along +z.
    o += s.localViewer ? "  vec3 V = length(P) > 0.0 ? normalize(-P) : vec3(0.0, 0.0, -1.0);\n"
                       : "  vec3 V = vec3(0.0, 0.0, -1.0);\n";
    for (int i = 0; i < 8; ++i) {
      // Index i also addresses the kt_L arrays, so the uniforms must be filled in the same packed
      // order in which VertexKey stores the light types.
      if (!s.lightType[i]) continue;
      o += "  {\n    vec3 L; float att = 1.0;\n";
      // kt_LDir points the way the light travels, so L, which points towards the light, is its
      // negative; att stays 1.
      if (s.lightType[i] == D3DLIGHT_DIRECTIONAL) {
        o += Fmt("    L = -kt_LDir[%d].xyz;\n", i);
      } else {
        o += Fmt("    vec3 d = kt_LPos[%d].xyz - P; float dist = length(d);\n", i);
        o += "    L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n";
        // kt_LAtt holds the constant, linear and quadratic factors, then the range. With (1, 0,
        // 0.25, 10), a distance of 2 gives 1 / (1 + 0.25 * 4) = 0.5, and 11 gives 0. The max
        // avoids a division by zero when the factors sum to nothing.
        o += Fmt("    att = dist <= kt_LAtt[%d].w ? 1.0 / max(kt_LAtt[%d].x + kt_LAtt[%d].y * dist + "
                 "kt_LAtt[%d].z * dist * dist, 1e-6) : 0.0;\n", i, i, i, i);
        if (s.lightType[i] == D3DLIGHT_SPOT) {
          o += Fmt("    float rho = dot(-L, kt_LDir[%d].xyz);\n", i);
          // kt_LSpot.x and y are the cosines of the inner and outer cone, z the falloff exponent.
          // With x 0.9, y 0.5, z 1, a rho of 0.7 gives (0.7 - 0.5) / 0.4 = 0.5. The max covers
          // cones of equal size.
          o += Fmt("    float sp = rho > kt_LSpot[%d].x ? 1.0 : (rho <= kt_LSpot[%d].y ? 0.0 :\n"
                   "      pow((rho - kt_LSpot[%d].y) / max(kt_LSpot[%d].x - kt_LSpot[%d].y, 1e-6), kt_LSpot[%d].z));\n",
                   i, i, i, i, i, i);
          o += "    att *= sp;\n";
        }
      }
      o += "    float ndl = max(dot(N, L), 0.0);\n";
      o += Fmt("    amb += att * kt_LAmbient[%d].rgb;\n    dif += att * ndl * kt_LDiffuse[%d].rgb;\n", i, i);
      // Uses the half vector between L and V. The ndl test keeps a highlight off surfaces that
      // face away from the light.
      if (s.specular)
        o += Fmt("    if (ndl > 0.0) spe += att * pow(max(dot(N, normalize(L + V)), 0.0), kt_MatPower.x) * "
                 "kt_LSpecular[%d].rgb;\n", i);
      o += "  }\n";
    }
    // Alpha comes from the diffuse source alone; lights change only rgb. Clamping happens per
    // vertex, so the clamped colours are what gets interpolated.
    o += "  vec4 diffuse = clamp(vec4(eSrc.rgb + aSrc.rgb * (kt_Ambient.rgb + amb) + dSrc.rgb * dif, dSrc.a), 0.0, 1.0);\n";
    o += "  vec4 specular = clamp(vec4(sSrc.rgb * spe, sSrc.a), 0.0, 1.0);\n";
  } else {
    o += "  vec4 diffuse = kt_Color0;\n  vec4 specular = kt_Color1;\n";
  }
  o += "  kt_Diffuse = diffuse;\n  kt_Specular = specular;\n";
  if (s.batched) o += "  kt_Unit = kt_UnitIn;\n";
  // Written only when the flat flag is set; GenFragment reads them under its own flag, which
  // FragmentKey takes from the same shade mode.
  if (s.flat) o += "  kt_DiffuseFlat = diffuse;\n  kt_SpecularFlat = specular;\n";
  // Fog.
  if (s.fogVertex == 4) {
    o += "  kt_Fog = kt_Color1.a;\n";  // pretransformed vertices carry their fog factor
  } else if (s.fogVertex) {
    o += s.fogRange ? "  float fd = length(P);\n" : "  float fd = abs(P.z);\n";
    // A factor of 1 means no fog and 0 full fog. For linear fog y is the end and w the reciprocal
    // of the range: y 100 and w 0.02 at distance 75 give 0.5. The result may leave 0 to 1 here, as
    // the pixel stage clamps it after interpolation.
    if (s.fogVertex == D3DFOG_LINEAR) o += "  kt_Fog = (kt_FogParams.y - fd) * kt_FogParams.w;\n";
    else if (s.fogVertex == D3DFOG_EXP) o += "  kt_Fog = exp(-kt_FogParams.z * fd);\n";
    else o += "  kt_Fog = exp(-(kt_FogParams.z * fd) * (kt_FogParams.z * fd));\n";
  } else if (s.fogTable) {
    // Here kt_Fog carries a distance or depth, not a factor; GenFragment applies the fog curve
    // when its fog field is 2.
    o += s.fogW ? "  kt_Fog = clip.w;\n" : "  kt_Fog = clip.z / clip.w;\n";
  } else {
    o += "  kt_Fog = 1.0;\n";
  }
  // Texture coordinates, one output per stage. Reflections take the view vector from the eye to
  // the vertex, or the view direction (0,0,1) without a local viewer.
  const std::string eye = s.localViewer ? "(length(P) > 0.0 ? normalize(P) : vec3(0.0, 0.0, 1.0))" : "vec3(0.0, 0.0, 1.0)";
  for (int i = 0; i < 8; ++i) {
    // The low half names the input set, the high bits the generator. A value of 2 reads kt_Tex2;
    // with a generator the set number plays no part.
    uint32_t set = s.tci[i] & 0xFFFF, gen = s.tci[i] & 0xF0000;
    std::string in;
    if (gen == D3DTSS_TCI_CAMERASPACENORMAL) in = "vec4(N, 1.0)";
    else if (gen == D3DTSS_TCI_CAMERASPACEPOSITION) in = "vec4(P, 1.0)";
    else if (gen == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR)
      in = "vec4(reflect(" + eye + ", N), 1.0)";
    else if (gen == D3DTSS_TCI_SPHEREMAP)
      in = "kt_SphereMap(reflect(" + eye + ", N))";
    else {
      // A 1 follows the last component given (up to three), so the matching matrix row or column
      // can act as a translation. A two-component set becomes (x, y, 1, 0); an absent one reads
      // (0, 0, 0, 1).
      int n = set < 8 ? s.texSize[set] : 0;
      std::string t = set < 8 ? Fmt("kt_Tex%u", set) : "vec4(0.0)";
      if (n == 0) in = "vec4(0.0, 0.0, 0.0, 1.0)";
      else if (n == 1) in = "vec4(" + t + ".x, 1.0, 0.0, 0.0)";
      else if (n == 2) in = "vec4(" + t + ".xy, 1.0, 0.0)";
      else if (n == 3) in = "vec4(" + t + ".xyz, 1.0)";
      else in = t;
    }
    // The low byte is the count of transformed coordinates, and 0 means no matrix. The projective
    // divide is left to the pixel stage, since dividing per vertex would interpolate wrongly.
    if ((s.ttff[i] & 0xFF) != 0) o += Fmt("  kt_TexCoord[%d] = kt_TexMat[%d] * ", i, i) + in + ";\n";
    else o += Fmt("  kt_TexCoord[%d] = ", i) + in + ";\n";
  }
  // Points.
  o += s.hasPSize ? "  float psz = kt_PSize;\n" : "  float psz = kt_Point.x;\n";
  // Skipped for pretransformed vertices, whose P is in screen pixels rather than eye space. With
  // kt_PointScale (0, 0, 1), doubling the distance halves the size.
  if (s.pointScale && !s.rhw)
    o += "  { float d = length(P); psz = kt_Point.w * psz * sqrt(1.0 / max(kt_PointScale.x + kt_PointScale.y * d + "
         "kt_PointScale.z * d * d, 1e-6)); }\n";
  // The limits apply after scaling, so they hold for sizes from the vertex, the state and the
  // distance formula alike.
  o += "  gl_PointSize = clamp(psz, kt_Point.y, kt_Point.z);\n";
  // User clip planes, in world space; a point on the plane is kept.
  for (int i = 0; i < 6; ++i)
    if (s.clipMask & (1 << i))
      o += s.rhw ? Fmt("  gl_ClipDistance[%d] = 1.0;\n", i)
                 : Fmt("  gl_ClipDistance[%d] = dot(kt_World * pos, kt_Clip[%d]);\n", i, i);
  // Converted last: the table fog above needs clip.z / clip.w while depth still runs from 0 to 1.
  o += "  gl_Position = kt_ToGL(clip);\n}\n";
  // The sphere-map helper goes before main.
  std::string helper =
      "vec4 kt_SphereMap(vec3 r) {\n"
      "  float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z - 1.0) * (r.z - 1.0));\n"
      "  return m > 0.0 ? vec4(r.x / m + 0.5, -r.y / m + 0.5, 0.0, 1.0) : vec4(0.5, 0.5, 0.0, 1.0);\n"
      "}\n";
  // The first match is the real main, as none of the declarations placed before it contain this
  // text.
  size_t at = o.find("void main()");
  o.insert(at, helper);
  return o;
}

// One stage argument as a vec4 expression.
std::string Arg(DWORD a, int stage) {
  std::string base;
  switch (a & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: base = "diffuse"; break;
    // Stage 0 has no earlier result, so CURRENT means the diffuse colour there.
    case D3DTA_CURRENT: base = stage == 0 ? "diffuse" : "current"; break;
    case D3DTA_TEXTURE: base = Fmt("tex%d", stage); break;
    case D3DTA_TFACTOR: base = "kt_TFactor"; break;
    case D3DTA_SPECULAR: base = "specular"; break;
    case D3DTA_TEMP: base = "temp"; break;
    case D3DTA_CONSTANT: base = Fmt("kt_StageConst[%d]", stage); break;
    default: base = "vec4(1.0)"; break;
  }
  // The modifiers stack, alpha first: a texture argument with both at stage 1 becomes (vec4(1.0) -
  // tex1.aaaa).
  if (a & D3DTA_ALPHAREPLICATE) base = base + ".aaaa";
  if (a & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
  return base;
}

// The result of an operation on components `c` ("rgb" or "a") of a1, a2, a0.
std::string Op(uint8_t op, const char* c, int stage) {
  // The result is bare text that reads the locals a1, a2 and a0, which GenFragment declares first.
  // It is neither parenthesised nor clamped: the caller uses it as a whole initialiser and clamps
  // when it stores the stage result.
  std::string a1 = std::string("a1.") + c, a2 = std::string("a2.") + c, a0 = std::string("a0.") + c;
  std::string cur = stage == 0 ? "diffuse" : "current";
  switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return "2.0 * " + a1 + " * " + a2;
    case D3DTOP_MODULATE4X: return "4.0 * " + a1 + " * " + a2;
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "2.0 * (" + a1 + " + " + a2 + " - 0.5)";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // In the blend ops a weight of 1 selects a1 and 0 selects a2, hence the swapped order inside
    // mix.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return Fmt("mix(%s, %s, tex%d.a)", a2.c_str(), a1.c_str(), stage);
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", kt_TFactor.a)";
    // Here a1 counts as already multiplied by its alpha, so only a2 is weighted.
    case D3DTOP_BLENDTEXTUREALPHAPM: return Fmt("%s + %s * (1.0 - tex%d.a)", a1.c_str(), a2.c_str(), stage);
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", " + cur + ".a)";
    case D3DTOP_PREMODULATE: return a1 + " * " + a2;
    // This op and the next three combine a1's colour with its own alpha; for the alpha component
    // they reduce to a1 or to a1 * a2.
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return c[0] == 'a' ? a1 : a1 + " + a1.a * " + a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return c[0] == 'a' ? a1 + " * " + a2 : a1 + " * " + a2 + " + a1.a";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return c[0] == 'a' ? a1 : "(1.0 - a1.a) * " + a2 + " + " + a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
      return c[0] == 'a' ? a1 + " * " + a2 : "(vec3(1.0) - a1.rgb) * " + a2 + " + a1.a";
    case D3DTOP_DOTPRODUCT3: {
      // Components store signed values around 0.5, and the factor 4 undoes the halving of both
      // vectors. Two arguments of (0.5, 0.5, 1.0) give 4 * 0.25 = 1.
      std::string d = "clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0)";
      return c[0] == 'a' ? d : "vec3(" + d + ")";
    }
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return a1;  // bump mapping is not emulated: the stage passes its first argument
  }
}

// Runs the stages as a chain over two registers, current and temp, then adds specular, fog and the
// alpha test. Specular and fog touch only rgb, so the test sees the alpha the stages left.
std::string GenFragment(const FState& s) {
  std::string o = kHeader;
  o += kBlock;
  o += kVaryingsIn;
  o += "layout(location = 0) out vec4 kt_Out;\n";
  const char* samplerType[4] = {"", "sampler2D", "samplerCube", "sampler3D"};
  for (int i = 0; i < s.stages; ++i)
    if (s.st[i].texKind) o += Fmt("layout(binding = %d) uniform %s kt_S%d;\n", i, samplerType[s.st[i].texKind], i);
  // Below 2, or when stage 0 has no 2D texture, the ordinary sampler kt_S0 is used.
  const int units = s.stages > 0 && s.st[0].texKind == 1 ? s.st[0].units : 0;
  if (units > 1) {
    o += "flat in float kt_Unit;\n";
    for (int u = 0; u < units; ++u)
      o += Fmt("layout(binding = %d) uniform sampler2D kt_B%d;\n", kBatchFirstUnit + u, u);
  }
  o += "void main() {\n";
  o += s.flat ? "  vec4 diffuse = kt_DiffuseFlat;\n  vec4 specular = kt_SpecularFlat;\n"
              : "  vec4 diffuse = kt_Diffuse;\n  vec4 specular = kt_Specular;\n";
  // With no active stage, current goes through unchanged and the pixel shows the diffuse colour.
  o += "  vec4 current = diffuse;\n  vec4 temp = vec4(0.0);\n";
  for (int i = 0; i < s.stages; ++i) {
    const FStage& t = s.st[i];
    // gl_PointCoord spans the point from 0 to 1, and it replaces the coordinates of each stage,
    // not just the first.
    std::string tc = s.sprite ? "vec4(gl_PointCoord, 0.0, 1.0)" : Fmt("kt_TexCoord[%d]", i);
    if (t.texKind) {
      std::string coords;
      const char* sw = t.texKind == 1 ? "xy" : "xyz";
      // A proj of 3 at stage 0 yields kt_TexCoord[0].xy / kt_TexCoord[0][2], as the divisor is the
      // last of the counted components.
      if (t.proj) coords = Fmt("%s.%s / %s[%d]", tc.c_str(), sw, tc.c_str(), t.proj - 1);
      else coords = tc + "." + sw;
      if (i == 0 && units > 1) {
        // The unit is the same over a primitive, so each quad of pixels takes one branch.
        o += "  vec4 tex0;\n";
        for (int u = 0; u < units; ++u) {
          // Three units give tests against 0.5 and 1.5 and a plain else. The half steps tolerate a
          // float that is not exact, and the closing else makes sure tex0 gets a value.
          const std::string test = u + 1 == units ? std::string("else") : Fmt("%sif (kt_Unit < %d.5)", u ? "else " : "", u);
          o += Fmt("  %s tex0 = texture(kt_B%d, %s);\n", test.c_str(), u, coords.c_str());
        }
      } else {
        o += Fmt("  vec4 tex%d = texture(kt_S%d, %s);\n", i, i, coords.c_str());
      }
    } else {
      o += Fmt("  vec4 tex%d = vec4(1.0);\n", i);  // an empty stage reads white
    }
    // The block scope lets every stage declare a1, a2, a0, rgb and alpha anew.
    o += "  {\n";
    o += "    vec4 a1 = " + Arg(t.c1, i) + ", a2 = " + Arg(t.c2, i) + ", a0 = " + Arg(t.c0, i) + ";\n";
    o += "    vec3 rgb = " + Op(t.cop, "rgb", i) + ";\n";
    std::string cur = i == 0 ? "diffuse" : "current";
    // This op writes its scalar to alpha as well, so the stage's alpha op is ignored.
    if (t.cop == D3DTOP_DOTPRODUCT3) {
      o += "    float alpha = rgb.r;\n";
    } else if (t.aop == D3DTOP_DISABLE) {
      o += "    float alpha = " + cur + ".a;\n";  // alpha passes through a disabled alpha op
    } else {
      // The locals are reused for the alpha arguments, so rgb must be computed before this.
      // current and temp are still untouched, so both halves of the stage read the earlier stages'
      // results.
      o += "    a1 = " + Arg(t.a1, i) + "; a2 = " + Arg(t.a2, i) + "; a0 = " + Arg(t.a0, i) + ";\n";
      o += "    float alpha = " + Op(t.aop, "a", i) + ";\n";
    }
    o += std::string("    ") + (t.res == D3DTA_TEMP ? "temp" : "current") + " = clamp(vec4(rgb, alpha), 0.0, 1.0);\n";
    o += "  }\n";
  }
  if (s.specular) o += "  current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
  if (s.fog) {
    if (s.fog == 1) o += "  float f = kt_Fog;\n";
    else if (s.fogMode == D3DFOG_LINEAR) o += "  float f = (kt_FogParams.y - kt_Fog) * kt_FogParams.w;\n";
    else if (s.fogMode == D3DFOG_EXP) o += "  float f = exp(-kt_FogParams.z * kt_Fog);\n";
    else o += "  float f = exp(-(kt_FogParams.z * kt_Fog) * (kt_FogParams.z * kt_Fog));\n";
    // Factor 1 keeps the pixel and 0 gives pure fog colour. The clamp is needed because neither
    // the vertex nor the pixel formulas limit their result.
    o += "  current.rgb = mix(kt_FogColor.rgb, current.rgb, clamp(f, 0.0, 1.0));\n";
  }
  if (s.alphaTest) {
    // Indexed by D3DCMP value, 1 to 8. D3DCMP_ALWAYS emits no test.
    static const char* cmp[9] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
    int f = s.alphaFunc;
    if (f == D3DCMP_NEVER) o += "  discard;\n";
    else if (f >= D3DCMP_LESS && f <= D3DCMP_GREATEREQUAL)
      o += Fmt("  if (!(floor(current.a * 255.0 + 0.5) %s kt_AlphaRef.x)) discard;\n", cmp[f]);
  }
  o += "  kt_Out = current;\n}\n";
  return o;
}

}  // namespace

std::string Device::VertexKey() {
  VState s;
  // Clears the padding too; stray bytes there would give equal states different keys. Fields below
  // are set only where the generator uses them, which keeps irrelevant states from multiplying
  // programs.
  std::memset(&s, 0, sizeof s);
  const VertexLayout& l = layout;
  s.rhw = l.rhw;
  s.hasNormal = (l.mask >> kAttrNormal) & 1;
  s.hasPSize = (l.mask >> kAttrPSize) & 1;
  bool c0 = (l.mask >> kAttrColor0) & 1, c1 = (l.mask >> kAttrColor1) & 1;
  s.lighting = On(rs[D3DRS_LIGHTING]) && !l.rhw;
  if (s.lighting) {
    s.specular = On(rs[D3DRS_SPECULARENABLE]);
    s.normalize = On(rs[D3DRS_NORMALIZENORMALS]);
    // Falls back to the material when vertex colours are off or the layout lacks the colour asked
    // for.
    auto src = [&](DWORD v) -> uint8_t {
      if (!On(rs[D3DRS_COLORVERTEX])) return 0;
      if (v == D3DMCS_COLOR1 && c0) return 1;
      if (v == D3DMCS_COLOR2 && c1) return 2;
      return 0;
    };
    s.diffSrc = src(rs[D3DRS_DIFFUSEMATERIALSOURCE]);
    s.ambSrc = src(rs[D3DRS_AMBIENTMATERIALSOURCE]);
    s.specSrc = src(rs[D3DRS_SPECULARMATERIALSOURCE]);
    s.emisSrc = src(rs[D3DRS_EMISSIVEMATERIALSOURCE]);
    int n = 0;
    // Enabled lights are packed from slot 0 in container order, and those beyond the eighth are
    // dropped.
    for (auto& it : lights)
      if (it.second.enabled && n < 8) s.lightType[n++] = (uint8_t)it.second.light.Type;
  }
  if (On(rs[D3DRS_FOGENABLE])) {
    // Table fog takes precedence over vertex fog. FragmentKey tests in the same order, which keeps
    // the two stages agreed on what kt_Fog holds.
    if (rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE) {
      s.fogTable = (uint8_t)rs[D3DRS_FOGTABLEMODE];
      // A nonzero _34 means the projection puts eye depth into w, so w can serve as the fog
      // distance.
      s.fogW = proj._34 != 0.0f;
    } else if (l.rhw) {
      s.fogVertex = 4;
    } else if (rs[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE) {
      s.fogVertex = (uint8_t)rs[D3DRS_FOGVERTEXMODE];
      s.fogRange = On(rs[D3DRS_RANGEFOGENABLE]);
    }
  }
  bool reflects = false;
  for (int i = 0; i < 8; ++i) {
    // Three bits per set: a texSizes of 0x12 means two components each for sets 0 and 1.
    s.texSize[i] = (l.texSizes >> (3 * i)) & 7;
    s.tci[i] = tss[i][D3DTSS_TEXCOORDINDEX] & 0xF0007;
    const uint32_t gen = s.tci[i] & 0xF0000;
    reflects |= gen == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR || gen == D3DTSS_TCI_SPHEREMAP;
    s.ttff[i] = tss[i][D3DTSS_TEXTURETRANSFORMFLAGS] & 0x1FF;
  }
  // Captured only if lighting or a reflection reads it, so toggling it otherwise keeps the same
  // program.
  if (s.lighting || reflects) s.localViewer = On(rs[D3DRS_LOCALVIEWER]);
  s.clipMask = (uint8_t)(rs[D3DRS_CLIPPLANEENABLE] & 0x3F);
  s.pointScale = On(rs[D3DRS_POINTSCALEENABLE]);
  s.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  // The length is passed explicitly because the record contains zero bytes.
  return std::string(reinterpret_cast<const char*>(&s), sizeof s);
}

std::string Device::FragmentKey(D3DPRIMITIVETYPE type) {
  FState s;
  std::memset(&s, 0, sizeof s);
  for (int i = 0; i < 8; ++i) {
    DWORD cop = tss[i][D3DTSS_COLOROP];
    // The first disabled or out-of-range colour op ends the chain, whatever later stages hold.
    // Their entries stay zero, so leftover settings there do not change the key.
    if (cop == D3DTOP_DISABLE || cop < D3DTOP_DISABLE || cop > D3DTOP_LERP) break;
    FStage& t = s.st[i];
    t.cop = (uint8_t)cop;
    t.c1 = (uint8_t)tss[i][D3DTSS_COLORARG1];
    t.c2 = (uint8_t)tss[i][D3DTSS_COLORARG2];
    t.c0 = (uint8_t)tss[i][D3DTSS_COLORARG0];
    t.aop = (uint8_t)tss[i][D3DTSS_ALPHAOP];
    t.a1 = (uint8_t)tss[i][D3DTSS_ALPHAARG1];
    t.a2 = (uint8_t)tss[i][D3DTSS_ALPHAARG2];
    t.a0 = (uint8_t)tss[i][D3DTSS_ALPHAARG0];
    t.res = tss[i][D3DTSS_RESULTARG] == D3DTA_TEMP ? D3DTA_TEMP : D3DTA_CURRENT;
    GLenum tgt = texImpl[i] ? texImpl[i]->target : 0;
    t.texKind = tgt == GL_TEXTURE_2D ? 1 : tgt == GL_TEXTURE_CUBE_MAP ? 2 : tgt == GL_TEXTURE_3D ? 3 : 0;
    DWORD tf = tss[i][D3DTSS_TEXTURETRANSFORMFLAGS];
    // The low byte is the coordinate count, and the projected flag is a separate bit: 0x103 gives
    // 3. Other counts turn the divide off.
    t.proj = (tf & D3DTTFF_PROJECTED) && (tf & 0xFF) >= 2 && (tf & 0xFF) <= 4 ? (uint8_t)(tf & 0xFF) : 0;
    s.stages = (uint8_t)(i + 1);
  }
  s.alphaTest = On(rs[D3DRS_ALPHATESTENABLE]);
  // Left at 0 while the test is off, so a stale compare function does not split the cache.
  s.alphaFunc = s.alphaTest ? (uint8_t)rs[D3DRS_ALPHAFUNC] : 0;
  if (On(rs[D3DRS_FOGENABLE])) {
    if (rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE) {
      s.fog = 2;
      s.fogMode = (uint8_t)rs[D3DRS_FOGTABLEMODE];
    } else if (rs[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE || layout.rhw) {
      s.fog = 1;
    }
  }
  s.specular = On(rs[D3DRS_SPECULARENABLE]);
  s.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  // The primitive type matters only here: the sprite state has no effect on lines or triangles.
  s.sprite = On(rs[D3DRS_POINTSPRITEENABLE]) && type == D3DPT_POINTLIST;
  return std::string(reinterpret_cast<const char*>(&s), sizeof s);
}

std::string BatchVertexKey(const std::string& key) {
  VState s;
  // The key must be a full VState record as VertexKey returns it; nothing checks its length.
  std::memcpy(&s, key.data(), sizeof s);
  s.batched = 1;
  return std::string(reinterpret_cast<const char*>(&s), sizeof s);
}

std::string BatchFragmentKey(const std::string& key, int units) {
  FState s;
  std::memcpy(&s, key.data(), sizeof s);
  // The count has to fit a byte, and it takes effect only when it exceeds 1 and stage 0 samples a
  // 2D texture.
  s.st[0].units = (uint8_t)units;
  return std::string(reinterpret_cast<const char*>(&s), sizeof s);
}

std::string FFVertexSource(const std::string& key) {
  VState s;
  std::memcpy(&s, key.data(), sizeof s);
  return GenVertex(s);
}

std::string FFFragmentSource(const std::string& key) {
  FState s;
  // Copied out rather than cast in place, so the record does not depend on the string buffer's
  // alignment or type.
  std::memcpy(&s, key.data(), sizeof s);
  return GenFragment(s);
}

// The vertex stage a pixel program is linked against when it is compiled: FVF 0x842, no
// lighting, no texgen.
std::string GenericVertexKey() {
  VState s;
  std::memset(&s, 0, sizeof s);
  // Each stage passes its own two-component set through, without a generator or a matrix.
  for (int i = 0; i < 8; ++i) {
    s.texSize[i] = 2;
    s.tci[i] = i;
  }
  return std::string(reinterpret_cast<const char*>(&s), sizeof s);
}

std::string UserPixelSource(const std::string& body, const std::string& entry, int fogKind) {
  std::string o = kHeader;
  if (fogKind) o += kBlock;
  o += kVaryingsIn;
  // Restarts line numbering so that compiler messages refer to lines of the body, not of the
  // generated source.
  o += "layout(location = 0) out vec4 kt_FragColor;\n#line 1\n";
  o += body;
  if (!fogKind) {
    o += "\nvoid main() { kt_FragColor = " + entry + "(kt_TexCoord[0].xy); }\n";
    return o;
  }
  // The fixed-function fog blend after the program. Table fog reads the pixel's own depth (or
  // eye distance), so it needs nothing from the vertex stage.
  o += "\nvoid main() {\n  vec4 c = " + entry + "(kt_TexCoord[0].xy);\n";
  if (fogKind == 1) {
    o += "  float f = kt_Fog;\n";
  } else {
    // Undoes the packing of FogKind: 5 gives mode 3 / 2 + 1 = 2, D3DFOG_EXP2, and an odd
    // remainder, so eye distance; 6 gives mode 3, linear, on depth.
    const int mode = (fogKind - 2) / 2 + 1;
    // gl_FragCoord.w holds 1 / w of the clip position, so its reciprocal is w again.
    o += (fogKind - 2) % 2 ? "  float d = 1.0 / gl_FragCoord.w;\n" : "  float d = gl_FragCoord.z;\n";
    if (mode == D3DFOG_LINEAR) o += "  float f = (kt_FogParams.y - d) * kt_FogParams.w;\n";
    else if (mode == D3DFOG_EXP) o += "  float f = exp(-kt_FogParams.z * d);\n";
    else o += "  float f = exp(-(kt_FogParams.z * d) * (kt_FogParams.z * d));\n";
  }
  o += "  c.rgb = mix(kt_FogColor.rgb, c.rgb, clamp(f, 0.0, 1.0));\n  kt_FragColor = c;\n}\n";
  return o;
}

int Device::FogKind() {
  if (!On(rs[D3DRS_FOGENABLE])) return 0;
  const DWORD table = rs[D3DRS_FOGTABLEMODE];
  // Packs mode and distance source into 2 to 7: even values fog by depth, odd ones by w.
  // UserPixelSource decodes this, so the two must change together.
  if (table >= D3DFOG_EXP && table <= D3DFOG_LINEAR) return 2 + 2 * (int)(table - 1) + (proj._34 != 0.0f ? 1 : 0);
  return rs[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE || layout.rhw ? 1 : 0;
}

std::string UserVertexSource(const std::string& body, const std::string& entry) {
  std::string o = kHeader;
  o += kBlock;
  o += kVertexInputs;
  o += kVaryingsOut;
  o += kToGL;
  o += "#line 1\n";
  o += body;
  // Defaults are written before the entry call so a body may leave outputs unset. The flat copies
  // come after it to pick up its colours, and the clip distances are taken before kt_ToGL changes
  // gl_Position.
  o += "\nvoid main() {\n  kt_Diffuse = kt_Color0; kt_Specular = kt_Color1; kt_Fog = 1.0;\n"
       "  for (int i = 0; i < 8; ++i) kt_TexCoord[i] = vec4(0.0, 0.0, 0.0, 1.0);\n  " +
       entry + "();\n  kt_DiffuseFlat = kt_Diffuse; kt_SpecularFlat = kt_Specular;\n"
       // With a vertex shader, user clip planes are in clip space (the draw enables the ones set).
       "  gl_ClipDistance[0] = dot(gl_Position, kt_Clip[0]);\n  gl_ClipDistance[1] = dot(gl_Position, kt_Clip[1]);\n"
       "  gl_ClipDistance[2] = dot(gl_Position, kt_Clip[2]);\n  gl_ClipDistance[3] = dot(gl_Position, kt_Clip[3]);\n"
       "  gl_ClipDistance[4] = dot(gl_Position, kt_Clip[4]);\n  gl_ClipDistance[5] = dot(gl_Position, kt_Clip[5]);\n"
       "  gl_Position = kt_ToGL(gl_Position);\n}\n";
  return o;
}

}  // namespace ktd3d9
