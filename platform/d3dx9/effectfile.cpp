// The effect-file reader. The GLSL part is left to the compiler but for its top-level uniform
// lines, which name the parameters; the technique part is read here token by token.
#include "platform/d3dx9/effectfile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/d3d9types.h"

namespace ktd3dx9 {

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = (char)std::toupper((unsigned char)c);
  return s;
}

std::string LineError(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// ------------------------------------------------------------------ state names and values

enum ValueKind { kNum, kFloat, kBool, kCmp, kBlend, kBlendOp, kCull, kFill, kShade, kStencilOp, kTop, kTa, kFilter,
                 kAddress, kTtff };

struct StateName {
  const char* name;
  int kind;  // EffectAssignKind
  uint32_t state;
  int values;
};

const StateName kStates[] = {
    {"ZENABLE", kFxRenderState, D3DRS_ZENABLE, kBool},
    {"FILLMODE", kFxRenderState, D3DRS_FILLMODE, kFill},
    {"SHADEMODE", kFxRenderState, D3DRS_SHADEMODE, kShade},
    {"ZWRITEENABLE", kFxRenderState, D3DRS_ZWRITEENABLE, kBool},
    {"ALPHATESTENABLE", kFxRenderState, D3DRS_ALPHATESTENABLE, kBool},
    {"SRCBLEND", kFxRenderState, D3DRS_SRCBLEND, kBlend},
    {"DESTBLEND", kFxRenderState, D3DRS_DESTBLEND, kBlend},
    {"CULLMODE", kFxRenderState, D3DRS_CULLMODE, kCull},
    {"ZFUNC", kFxRenderState, D3DRS_ZFUNC, kCmp},
    {"ALPHAREF", kFxRenderState, D3DRS_ALPHAREF, kNum},
    {"ALPHAFUNC", kFxRenderState, D3DRS_ALPHAFUNC, kCmp},
    {"ALPHABLENDENABLE", kFxRenderState, D3DRS_ALPHABLENDENABLE, kBool},
    {"FOGENABLE", kFxRenderState, D3DRS_FOGENABLE, kBool},
    {"SPECULARENABLE", kFxRenderState, D3DRS_SPECULARENABLE, kBool},
    {"FOGCOLOR", kFxRenderState, D3DRS_FOGCOLOR, kNum},
    {"STENCILENABLE", kFxRenderState, D3DRS_STENCILENABLE, kBool},
    {"STENCILFAIL", kFxRenderState, D3DRS_STENCILFAIL, kStencilOp},
    {"STENCILZFAIL", kFxRenderState, D3DRS_STENCILZFAIL, kStencilOp},
    {"STENCILPASS", kFxRenderState, D3DRS_STENCILPASS, kStencilOp},
    {"STENCILFUNC", kFxRenderState, D3DRS_STENCILFUNC, kCmp},
    {"STENCILREF", kFxRenderState, D3DRS_STENCILREF, kNum},
    {"STENCILMASK", kFxRenderState, D3DRS_STENCILMASK, kNum},
    {"STENCILWRITEMASK", kFxRenderState, D3DRS_STENCILWRITEMASK, kNum},
    {"TEXTUREFACTOR", kFxRenderState, D3DRS_TEXTUREFACTOR, kNum},
    {"LIGHTING", kFxRenderState, D3DRS_LIGHTING, kBool},
    {"AMBIENT", kFxRenderState, D3DRS_AMBIENT, kNum},
    {"COLORWRITEENABLE", kFxRenderState, D3DRS_COLORWRITEENABLE, kNum},
    {"BLENDOP", kFxRenderState, D3DRS_BLENDOP, kBlendOp},
    {"BLENDFACTOR", kFxRenderState, D3DRS_BLENDFACTOR, kNum},
    {"DEPTHBIAS", kFxRenderState, D3DRS_DEPTHBIAS, kFloat},
    {"SLOPESCALEDEPTHBIAS", kFxRenderState, D3DRS_SLOPESCALEDEPTHBIAS, kFloat},
    {"TWOSIDEDSTENCILMODE", kFxRenderState, D3DRS_TWOSIDEDSTENCILMODE, kBool},
    {"CCW_STENCILFUNC", kFxRenderState, D3DRS_CCW_STENCILFUNC, kCmp},
    {"CCW_STENCILPASS", kFxRenderState, D3DRS_CCW_STENCILPASS, kStencilOp},
    {"POINTSIZE", kFxRenderState, D3DRS_POINTSIZE, kFloat},
    {"COLOROP", kFxStageState, D3DTSS_COLOROP, kTop},
    {"COLORARG1", kFxStageState, D3DTSS_COLORARG1, kTa},
    {"COLORARG2", kFxStageState, D3DTSS_COLORARG2, kTa},
    {"ALPHAOP", kFxStageState, D3DTSS_ALPHAOP, kTop},
    {"ALPHAARG1", kFxStageState, D3DTSS_ALPHAARG1, kTa},
    {"ALPHAARG2", kFxStageState, D3DTSS_ALPHAARG2, kTa},
    {"TEXCOORDINDEX", kFxStageState, D3DTSS_TEXCOORDINDEX, kNum},
    {"TEXTURETRANSFORMFLAGS", kFxStageState, D3DTSS_TEXTURETRANSFORMFLAGS, kTtff},
    {"ADDRESSU", kFxSamplerState, D3DSAMP_ADDRESSU, kAddress},
    {"ADDRESSV", kFxSamplerState, D3DSAMP_ADDRESSV, kAddress},
    {"ADDRESSW", kFxSamplerState, D3DSAMP_ADDRESSW, kAddress},
    {"BORDERCOLOR", kFxSamplerState, D3DSAMP_BORDERCOLOR, kNum},
    {"MAGFILTER", kFxSamplerState, D3DSAMP_MAGFILTER, kFilter},
    {"MINFILTER", kFxSamplerState, D3DSAMP_MINFILTER, kFilter},
    {"MIPFILTER", kFxSamplerState, D3DSAMP_MIPFILTER, kFilter},
    {"VERTEXSHADER", kFxVertexShader, 0, kNum},
    {"PIXELSHADER", kFxPixelShader, 0, kNum},
};

struct ValueName {
  int kind;
  const char* name;
  uint32_t value;
};

const ValueName kValues[] = {
    {kBool, "TRUE", 1}, {kBool, "FALSE", 0},
    {kCmp, "NEVER", 1}, {kCmp, "LESS", 2}, {kCmp, "EQUAL", 3}, {kCmp, "LESSEQUAL", 4}, {kCmp, "GREATER", 5},
    {kCmp, "NOTEQUAL", 6}, {kCmp, "GREATEREQUAL", 7}, {kCmp, "ALWAYS", 8},
    {kBlend, "ZERO", 1}, {kBlend, "ONE", 2}, {kBlend, "SRCCOLOR", 3}, {kBlend, "INVSRCCOLOR", 4},
    {kBlend, "SRCALPHA", 5}, {kBlend, "INVSRCALPHA", 6}, {kBlend, "DESTALPHA", 7}, {kBlend, "INVDESTALPHA", 8},
    {kBlend, "DESTCOLOR", 9}, {kBlend, "INVDESTCOLOR", 10}, {kBlend, "SRCALPHASAT", 11},
    {kBlend, "BLENDFACTOR", 14}, {kBlend, "INVBLENDFACTOR", 15},
    {kBlendOp, "ADD", 1}, {kBlendOp, "SUBTRACT", 2}, {kBlendOp, "REVSUBTRACT", 3}, {kBlendOp, "MIN", 4},
    {kBlendOp, "MAX", 5},
    {kCull, "NONE", 1}, {kCull, "CW", 2}, {kCull, "CCW", 3},
    {kFill, "POINT", 1}, {kFill, "WIREFRAME", 2}, {kFill, "SOLID", 3},
    {kShade, "FLAT", 1}, {kShade, "GOURAUD", 2},
    {kStencilOp, "KEEP", 1}, {kStencilOp, "ZERO", 2}, {kStencilOp, "REPLACE", 3}, {kStencilOp, "INCRSAT", 4},
    {kStencilOp, "DECRSAT", 5}, {kStencilOp, "INVERT", 6}, {kStencilOp, "INCR", 7}, {kStencilOp, "DECR", 8},
    {kTop, "DISABLE", 1}, {kTop, "SELECTARG1", 2}, {kTop, "SELECTARG2", 3}, {kTop, "MODULATE", 4},
    {kTop, "MODULATE2X", 5}, {kTop, "MODULATE4X", 6}, {kTop, "ADD", 7}, {kTop, "ADDSIGNED", 8},
    {kTop, "ADDSIGNED2X", 9}, {kTop, "SUBTRACT", 10}, {kTop, "ADDSMOOTH", 11}, {kTop, "BLENDDIFFUSEALPHA", 12},
    {kTop, "BLENDTEXTUREALPHA", 13}, {kTop, "BLENDFACTORALPHA", 14}, {kTop, "BLENDCURRENTALPHA", 16},
    {kTop, "DOTPRODUCT3", 24}, {kTop, "MULTIPLYADD", 25}, {kTop, "LERP", 26},
    {kTa, "DIFFUSE", 0}, {kTa, "CURRENT", 1}, {kTa, "TEXTURE", 2}, {kTa, "TFACTOR", 3}, {kTa, "SPECULAR", 4},
    {kTa, "TEMP", 5}, {kTa, "CONSTANT", 6},
    {kFilter, "NONE", 0}, {kFilter, "POINT", 1}, {kFilter, "LINEAR", 2}, {kFilter, "ANISOTROPIC", 3},
    {kAddress, "WRAP", 1}, {kAddress, "MIRROR", 2}, {kAddress, "CLAMP", 3}, {kAddress, "BORDER", 4},
    {kAddress, "MIRRORONCE", 5},
    {kTtff, "DISABLE", 0}, {kTtff, "COUNT1", 1}, {kTtff, "COUNT2", 2}, {kTtff, "COUNT3", 3}, {kTtff, "COUNT4", 4},
    {kTtff, "PROJECTED", 256},
};

// ------------------------------------------------------------------ the GLSL part

bool IsIdent(char c) { return std::isalnum((unsigned char)c) || c == '_'; }

// Skips spaces from i; returns the new position.
size_t Skip(const std::string& s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
  return i;
}

std::string Ident(const std::string& s, size_t* i) {
  size_t b = *i;
  while (*i < s.size() && IsIdent(s[*i])) ++*i;
  return s.substr(b, *i - b);
}

// Reads one top-level uniform line. `line` is the text, `out` the parameter; *cut receives the
// line with its ": SEMANTIC" blanked out. True when the line is a uniform line; a uniform line
// that breaks the format sets *error.
bool ReadUniform(const std::string& line, int number, EffectParam* out, std::string* cut, std::string* error) {
  size_t i = Skip(line, 0);
  int binding = -1;
  if (line.compare(i, 6, "layout") == 0 && (i + 6 >= line.size() || !IsIdent(line[i + 6]))) {
    size_t open = line.find('(', i), close = line.find(')', i);
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    std::string inside = line.substr(open + 1, close - open - 1);
    size_t eq = inside.find('=');
    if (inside.find("binding") == std::string::npos || eq == std::string::npos) return false;
    binding = std::atoi(inside.c_str() + eq + 1);
    i = Skip(line, close + 1);
  }
  if (line.compare(i, 7, "uniform") != 0 || (i + 7 < line.size() && IsIdent(line[i + 7]))) return false;
  i = Skip(line, i + 7);
  std::string type = Ident(line, &i);
  i = Skip(line, i);
  std::string name = Ident(line, &i);
  if (type.empty() || name.empty()) return *error = LineError(number, "a uniform needs a type and a name"), true;
  static const struct {
    const char* type;
    int kind, components;
  } kTypes[] = {{"float", kFxNumeric, 1},        {"vec2", kFxNumeric, 2},        {"vec3", kFxNumeric, 3},
                {"vec4", kFxNumeric, 4},         {"mat4", kFxNumeric, 16},       {"sampler2D", kFxSampler2D, 1},
                {"samplerCube", kFxSamplerCube, 1}, {"sampler3D", kFxSampler3D, 1}};
  bool known = false;
  for (const auto& t : kTypes)
    if (type == t.type) out->kind = t.kind, out->components = t.components, known = true;
  if (!known) return *error = LineError(number, "parameter " + name + " has a type effects do not take: " + type), true;
  out->name = name;
  out->line = number;
  out->binding = binding;
  i = Skip(line, i);
  if (i < line.size() && line[i] == '[') {
    char* end = nullptr;
    long n = std::strtol(line.c_str() + i + 1, &end, 10);
    size_t close = line.find(']', i);
    if (n < 1 || n > 256 || close == std::string::npos)
      return *error = LineError(number, "parameter " + name + " has a bad array size"), true;
    out->elements = (int)n;
    i = Skip(line, close + 1);
  }
  *cut = line;
  if (i < line.size() && line[i] == ':') {
    size_t s = Skip(line, i + 1);
    size_t e = s;
    out->semantic = Ident(line, &e);
    if (out->semantic.empty()) return *error = LineError(number, "a semantic must follow ':'"), true;
    for (size_t k = i; k < e; ++k) (*cut)[k] = ' ';
    i = Skip(line, e);
  }
  if (line.find('<', i) != std::string::npos)
    return *error = LineError(number, "annotations are not supported"), true;
  if (out->kind != kFxNumeric && (binding < 0 || binding > 7))
    return *error = LineError(number, "sampler " + name + " needs layout(binding = 0 to 7)"), true;
  return true;
}

// ------------------------------------------------------------------ the technique part

struct Token {
  std::string text;  // "" at the end
  int line;
};

class Lexer {
 public:
  Lexer(const std::string& s, int firstLine) : src(s), line(firstLine) {}
  Token Next() {
    for (;;) {
      while (pos < src.size() && std::isspace((unsigned char)src[pos])) {
        if (src[pos] == '\n') ++line;
        ++pos;
      }
      if (src.compare(pos, 2, "//") == 0) {
        while (pos < src.size() && src[pos] != '\n') ++pos;
        continue;
      }
      break;
    }
    if (pos >= src.size()) return {"", line};
    size_t b = pos;
    char c = src[pos];
    if (IsIdent(c) || c == '-' || c == '.' || c == '+') {
      ++pos;
      while (pos < src.size() && (IsIdent(src[pos]) || src[pos] == '.')) ++pos;
    } else {
      ++pos;
    }
    return {src.substr(b, pos - b), line};
  }

 private:
  const std::string& src;
  size_t pos = 0;
  int line;
};

bool ParseValue(const Token& t, int kind, uint32_t* value) {
  if (t.text.empty()) return false;
  const char c = t.text[0];
  if (std::isdigit((unsigned char)c) || c == '-' || c == '.' || c == '+') {
    char* end = nullptr;
    if (kind == kFloat) {
      float f = std::strtof(t.text.c_str(), &end);
      std::memcpy(value, &f, 4);
    } else {
      long long v = std::strtoll(t.text.c_str(), &end, 0);
      *value = (uint32_t)v;
    }
    return end && *end == 0;
  }
  std::string u = Upper(t.text);
  for (const ValueName& v : kValues)
    if (v.kind == kind && u == v.name) return *value = v.value, true;
  return false;
}

bool ParseTechniques(const std::string& part, int firstLine, EffectDesc* out, std::string* error) {
  Lexer lex(part, firstLine);
  Token t = lex.Next();
  auto fail = [&](const Token& at, const std::string& what) {
    *error = LineError(at.line, what);
    return false;
  };
  while (!t.text.empty()) {
    if (t.text != "technique") return fail(t, "expected 'technique', found '" + t.text + "'");
    EffectTechnique tech;
    t = lex.Next();
    if (!t.text.empty() && IsIdent(t.text[0])) tech.name = t.text, t = lex.Next();
    if (t.text != "{") return fail(t, "expected '{' after technique");
    for (t = lex.Next(); t.text != "}"; t = lex.Next()) {
      if (t.text != "pass") return fail(t, "expected 'pass' or '}', found '" + t.text + "'");
      EffectPass pass;
      t = lex.Next();
      if (!t.text.empty() && IsIdent(t.text[0])) pass.name = t.text, t = lex.Next();
      if (t.text != "{") return fail(t, "expected '{' after pass");
      for (t = lex.Next(); t.text != "}"; t = lex.Next()) {
        if (t.text.empty()) return fail(t, "the pass is not closed");
        EffectAssign a;
        a.line = t.line;
        std::string u = Upper(t.text);
        const StateName* s = nullptr;
        for (const StateName& n : kStates)
          if (u == n.name) s = &n;
        if (!s) return fail(t, "unknown state " + t.text);
        a.kind = s->kind;
        a.state = s->state;
        t = lex.Next();
        if (t.text == "[") {
          Token n = lex.Next();
          char* end = nullptr;
          long v = std::strtol(n.text.c_str(), &end, 10);
          if (n.text.empty() || *end || v < 0 || v > 7) return fail(n, "an index must be 0 to 7");
          a.index = (int)v;
          if ((t = lex.Next()).text != "]") return fail(t, "expected ']'");
          t = lex.Next();
        }
        if (t.text != "=") return fail(t, "expected '=' after " + std::string(s->name));
        Token v = lex.Next();
        if (a.kind == kFxVertexShader || a.kind == kFxPixelShader) {
          if (v.text.empty() || !IsIdent(v.text[0]) || std::isdigit((unsigned char)v.text[0]))
            return fail(v, "a shader is an entry function or NULL");
          a.entry = Upper(v.text) == "NULL" ? "" : v.text;
        } else if (!ParseValue(v, s->values, &a.value)) {
          return fail(v, "bad value '" + v.text + "' for " + s->name);
        }
        if ((t = lex.Next()).text != ";") return fail(t, "expected ';'");
        pass.assigns.push_back(a);
      }
      tech.passes.push_back(pass);
    }
    out->techniques.push_back(tech);
    t = lex.Next();
  }
  return true;
}

}  // namespace

bool ParseEffect(const char* text, size_t length, EffectDesc* out, std::string* error) {
  *out = EffectDesc();
  error->clear();
  const size_t n = text ? strnlen(text, length) : 0;
  std::string all(text ? text : "", n);
  // The GLSL part: whole lines up to the first one starting with "technique".
  size_t at = 0;
  int line = 1;
  int depth = 0;  // braces of the GLSL part: uniforms inside functions are not parameters
  while (at < all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    std::string l = all.substr(at, end - at);
    size_t s = Skip(l, 0);
    if (l.compare(s, 9, "technique") == 0 && (s + 9 >= l.size() || !IsIdent(l[s + 9]))) break;
    if (depth == 0) {
      EffectParam p;
      std::string cut;
      if (ReadUniform(l, line, &p, &cut, error)) {
        if (!error->empty()) return false;
        for (const EffectParam& q : out->params)
          if (q.name == p.name) return *error = LineError(line, "parameter " + p.name + " is declared twice"), false;
        out->params.push_back(p);
        l = cut;
      }
    }
    for (char c : l) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    out->glsl += l;
    out->glsl += '\n';
    at = end + 1;
    ++line;
  }
  if (at >= all.size()) return true;
  return ParseTechniques(all.substr(at), line, out, error);
}

}  // namespace ktd3dx9
