// The effect-file reader. The GLSL part is left to the compiler but for its top-level uniform
// lines, which name the parameters; the technique part is read here token by token.
#include "platform/d3dx9/effectfile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/d3d9types.h"
#include "platform/d3dx9/hlsl.h"

namespace ktd3dx9 {

namespace {

// The cast to unsigned char is needed because toupper is undefined for a negative char, which a
// byte above 127 may be.
std::string Upper(std::string s) {
  for (char& c : s) c = (char)std::toupper((unsigned char)c);
  return s;
}

std::string LineError(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// ------------------------------------------------------------------ state names and values

enum ValueKind { kNum, kFloat, kBool, kCmp, kBlend, kBlendOp, kCull, kFill, kShade, kStencilOp, kTop, kTa, kFilter,
                 kAddress, kTtff };

// One assignable name. The kind decides how ParseAssign reads the right-hand side, and values is
// the ValueKind that picks the accepted names in kValues. The texture and shader rows hold 0 and
// kNum only as fillers: ParseAssign branches on their kind before it would look at values.
struct StateName {
  const char* name;
  int kind;  // EffectAssignKind
  uint32_t state;
  int values;
};

// The names must be in upper case, because ParseAssign raises the file's word with Upper and then
// compares exactly; that is how ZEnable and ZENABLE find the same row.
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
    {"TEXTURE", kFxTextureStage, 0, kNum},
    {"VERTEXSHADER", kFxVertexShader, 0, kNum},
    {"PIXELSHADER", kFxPixelShader, 0, kNum},
};

struct ValueName {
  int kind;
  const char* name;
  uint32_t value;
};

// A name means something only together with its kind: ZERO is 1 as a blend factor but 2 as a
// stencil operation, and ADD is 1 as a blend operation but 7 as a texture operation. kNum and
// kFloat have no rows, so states of those kinds take number literals only.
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

// Returns the run of letters, digits and underscores at *i and moves *i behind it. Where no such
// character stands the result is empty and *i stays, which the callers test for a missing word.
std::string Ident(const std::string& s, size_t* i) {
  size_t b = *i;
  while (*i < s.size() && IsIdent(s[*i])) ++*i;
  return s.substr(b, *i - b);
}

// Reads one top-level uniform line. `line` is the text, `out` the parameter; *cut receives the
// line with its ": SEMANTIC" blanked out. True when the line is a uniform line; a uniform line
// that breaks the format sets *error.
bool ReadUniform(const std::string& line, int number, EffectParam* out, std::string* cut, std::string* error) {
  // The result has three outcomes: false leaves the line to the GLSL compiler untouched, true with
  // *error empty gives a parameter, and true with *error set is a broken uniform line. The caller
  // must therefore look at *error after true.
  size_t i = Skip(line, 0);
  // -1 stands for no layout(binding) and is refused further down for samplers, while a numeric
  // uniform may keep it.
  int binding = -1;
  // The character after the word is checked too, so an identifier that merely begins with layout
  // is not taken for the qualifier.
  if (line.compare(i, 6, "layout") == 0 && (i + 6 >= line.size() || !IsIdent(line[i + 6]))) {
    size_t open = line.find('(', i), close = line.find(')', i);
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    std::string inside = line.substr(open + 1, close - open - 1);
    size_t eq = inside.find('=');
    // A layout without a binding, such as layout(location = 0), is ordinary GLSL and no parameter,
    // so this is false and not an error.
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
  // The GLSL types an effect can set from outside, with their size in floats: a vec3 has 3, a mat4
  // has 16. A sampler counts as one component. Any other type on a top-level uniform line is an
  // error, not a silent skip.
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
    // Text that is no number makes strtol return 0, which the lower bound refuses together with
    // [0] and negative sizes. For [4] the parameter gets 4 elements.
    long n = std::strtol(line.c_str() + i + 1, &end, 10);
    size_t close = line.find(']', i);
    if (n < 1 || n > 256 || close == std::string::npos)
      return *error = LineError(number, "parameter " + name + " has a bad array size"), true;
    out->elements = (int)n;
    i = Skip(line, close + 1);
  }
  *cut = line;
  // The semantic is effect syntax that GLSL does not know. It is overwritten with spaces from the
  // colon to its last letter, so in "uniform mat4 wvp : WORLD;" only the part between wvp and the
  // semicolon is blanked and the line keeps its length and columns.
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
  // The binding is the only link between a GLSL sampler and its texture unit here, so it must be
  // given and lie in 0 to 7. The -1 of a missing layout fails the same test.
  if (out->kind != kFxNumeric && (binding < 0 || binding > 7))
    return *error = LineError(number, "sampler " + name + " needs layout(binding = 0 to 7)"), true;
  return true;
}

// ------------------------------------------------------------------ the technique part

struct Token {
  std::string text;  // "" at the end
  int line;
  bool str = false;  // a "string", without its quotes
};

// Splits text into words, numbers, quoted strings and single punctuation characters, skipping
// white space and both comment styles. It keeps a reference to the text, not a copy, so the string
// must outlive the lexer.
class Lexer {
 public:
  // firstLine is the line in the whole file at which the given text starts, so errors in a part
  // cut out of the file still name the file's own lines.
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
      if (src.compare(pos, 2, "/*") == 0) {
        // A block comment that is never closed swallows the rest of the text, and the next token
        // is then the end. Its newlines are counted below so that later line numbers stay right.
        size_t end = src.find("*/", pos + 2);
        end = end == std::string::npos ? src.size() : end + 2;
        for (; pos < end; ++pos) line += src[pos] == '\n';
        continue;
      }
      break;
    }
    // At the end each further call gives the same empty token, so a parser may look ahead past the
    // end without a check.
    if (pos >= src.size()) return {"", line};
    size_t b = pos;
    char c = src[pos];
    if (c == '"') {
      size_t end = src.find('"', pos + 1);
      // A string must close on its own line. If it does not, a lone quote is returned with str
      // false and the position jumps to the end, so the stray quote cannot pair up with one many
      // lines below.
      if (end == std::string::npos || src.find('\n', pos) < end) return pos = src.size(), Token{"\"", line};
      pos = end + 1;
      return {src.substr(b + 1, end - b - 1), line, true};
    }
    // A sign or a dot starts a word as well, so -1.5 and 0x80 each come out as one token that
    // ParseValue can convert whole. The sign is taken only as the first character.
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

// Turns one token into the 32 bits a state holds. A number literal is accepted for every kind, so
// ZFUNC = 4 and ZFUNC = LESSEQUAL give the same value; otherwise the word must be listed in
// kValues under this kind, in any case.
bool ParseValue(const Token& t, int kind, uint32_t* value) {
  if (t.text.empty()) return false;
  const char c = t.text[0];
  if (std::isdigit((unsigned char)c) || c == '-' || c == '.' || c == '+') {
    char* end = nullptr;
    if (kind == kFloat) {
      // Float states carry the bits of the float in their 32-bit value: 1.0 is stored as
      // 0x3F800000, not as 1.
      float f = std::strtof(t.text.c_str(), &end);
      std::memcpy(value, &f, 4);
    } else {
      // Base 0 takes 0x for hexadecimal and a leading 0 for octal, so 010 is 8. The 64-bit read
      // keeps a colour like 0xFFFFFFFF from being clamped where long has 32 bits, and the cut to
      // 32 bits turns -1 into 0xFFFFFFFF.
      long long v = std::strtoll(t.text.c_str(), &end, 0);
      *value = (uint32_t)v;
    }
    // The whole token must have been used, which refuses 4x or, for an integer state, 1.5.
    return end && *end == 0;
  }
  std::string u = Upper(t.text);
  for (const ValueName& v : kValues)
    if (v.kind == kind && u == v.name) return *value = v.value, true;
  return false;
}

// `< TYPE NAME = VALUE; ... >`, the '<' already read.
bool ParseAnnotations(Lexer& lex, std::vector<EffectAnnotation>* out, std::string* error) {
  // Only an unquoted > closes the block; the str test keeps a string that holds just that
  // character from ending it. The inner loop treats the semicolon in the same way.
  for (Token t = lex.Next(); t.text != ">" || t.str; t = lex.Next()) {
    if (t.text.empty()) return *error = LineError(t.line, "the annotations are not closed"), false;
    EffectAnnotation a;
    a.type = t.text;
    a.line = t.line;
    Token n = lex.Next();
    if (n.str || n.text.empty() || !IsIdent(n.text[0])) return *error = LineError(n.line, "an annotation needs a type and a name"), false;
    a.name = n.text;
    if ((t = lex.Next()).text != "=") return *error = LineError(t.line, "expected '=' in annotation " + a.name), false;
    std::string value;
    for (t = lex.Next(); t.text != ";" || t.str; t = lex.Next()) {
      if (t.text.empty() || (t.text == ">" && !t.str)) return *error = LineError(t.line, "expected ';' after annotation " + a.name), false;
      // Strings are joined without a gap, so "a" "b" becomes ab. The other tokens are collected
      // with spaces between them and go to HlslNumbers as one expression.
      if (t.str) a.text += t.text;
      else value += t.text + " ";
    }
    // An annotation of type string, in any case, skips the number check. For all other types the
    // collected text must yield constants, or the file is refused.
    if (Upper(a.type) != "STRING" && !ktd3d9::HlslNumbers(value, &a.values))
      return *error = LineError(a.line, "annotation " + a.name + " needs a constant value"), false;
    out->push_back(a);
  }
  return true;
}

// One `Name[n] = value;` of a pass or a sampler_state block, its first token in `t`.
bool ParseAssign(Lexer& lex, Token t, EffectAssign* a, std::string* error) {
  auto fail = [&](const Token& at, const std::string& what) {
    *error = LineError(at.line, what);
    return false;
  };
  a->line = t.line;
  std::string u = Upper(t.text);
  const StateName* s = nullptr;
  for (const StateName& n : kStates)
    if (u == n.name) s = &n;
  // The str test is needed because a quoted "ZENABLE" has the same text as the bare word and would
  // match the table.
  if (!s || t.str) return fail(t, "unknown state " + t.text);
  a->kind = s->kind;
  a->state = s->state;
  t = lex.Next();
  if (t.text == "[") {
    Token n = lex.Next();
    char* end = nullptr;
    long v = std::strtol(n.text.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so a non-zero *end means the token was
    // not a plain number. The empty test covers the end of the text, where *end is zero as well.
    if (n.text.empty() || *end || v < 0 || v > 7) return fail(n, "an index must be 0 to 7");
    a->index = (int)v;
    if ((t = lex.Next()).text != "]") return fail(t, "expected ']'");
    t = lex.Next();
  }
  if (t.text != "=") return fail(t, "expected '=' after " + std::string(s->name));
  Token v = lex.Next();
  if (a->kind == kFxVertexShader || a->kind == kFxPixelShader) {
    // In the form compile vs_2_0 Main() the profile and the entry are stored apart. The keyword is
    // matched in lower case only, and the parentheses must be there and empty.
    if (v.text == "compile") {  // compile PROFILE entry()
      Token profile = lex.Next(), entry = lex.Next();
      if (profile.text.empty() || !IsIdent(profile.text[0]) || entry.text.empty() || !IsIdent(entry.text[0]))
        return fail(v, "compile needs a profile and an entry");
      a->profile = profile.text;
      a->entry = entry.text;
      if ((t = lex.Next()).text != "(") return fail(t, "expected '(' after " + entry.text);
      if ((t = lex.Next()).text != ")") return fail(t, "arguments to an entry in compile are not supported");
    } else {
      if (v.str || v.text.empty() || !IsIdent(v.text[0]) || std::isdigit((unsigned char)v.text[0]))
        return fail(v, "a shader is an entry function or NULL");
      // NULL in any case becomes an empty entry name, so an empty entry on a shader assignment
      // means that no function was named.
      a->entry = Upper(v.text) == "NULL" ? "" : v.text;
    }
  } else if (a->kind == kFxTextureStage) {  // <T> or (T) or T
    // The texture may be written bare, in <> or in (). The opening token stays in v, so the
    // closing one can be required to match: <T) is refused.
    bool bracket = v.text == "<" || v.text == "(";
    Token n = bracket ? lex.Next() : v;
    if (n.str || n.text.empty() || !IsIdent(n.text[0]) || std::isdigit((unsigned char)n.text[0]))
      return fail(n, "a texture is a texture parameter or NULL");
    a->entry = Upper(n.text) == "NULL" ? "" : n.text;
    if (bracket && (t = lex.Next()).text != (v.text == "<" ? ">" : ")")) return fail(t, "the texture's bracket is not closed");
  } else if (!ParseValue(v, s->values, &a->value)) {
    return fail(v, "bad value '" + v.text + "' for " + s->name);
  }
  // All forms above stop right before the semicolon, so this one check ends every assignment and
  // leaves the lexer at the start of the next.
  if ((t = lex.Next()).text != ";") return fail(t, "expected ';'");
  return true;
}

// Reads techniques until the text ends and appends them to out, so the HLSL path can call it once
// per technique and keep file order. The token t is shared with the header lambda, which leaves it
// on the opening brace; each loop then starts by fetching the token after it.
bool ParseTechniques(const std::string& part, int firstLine, EffectDesc* out, std::string* error) {
  Lexer lex(part, firstLine);
  Token t = lex.Next();
  auto fail = [&](const Token& at, const std::string& what) {
    *error = LineError(at.line, what);
    return false;
  };
  // What follows the word "technique" or "pass": an optional name, optional annotations, '{'.
  auto header = [&](auto* block, const std::string& what) {
    t = lex.Next();
    // The name is optional: if the next token is already < or {, the block keeps its empty name
    // and the token stays for the tests below.
    if (!t.text.empty() && IsIdent(t.text[0])) block->name = t.text, t = lex.Next();
    if (t.text == "<") {
      if (!ParseAnnotations(lex, &block->annotations, error)) return false;
      t = lex.Next();
    }
    // fail returns false, so the whole expression is true only when the brace is there, and the
    // error is set otherwise.
    return t.text == "{" || fail(t, "expected '{' after " + what);
  };
  while (!t.text.empty()) {
    if (t.text != "technique") return fail(t, "expected 'technique', found '" + t.text + "'");
    EffectTechnique tech;
    if (!header(&tech, "technique")) return false;
    for (t = lex.Next(); t.text != "}"; t = lex.Next()) {
      // The empty token at the end of the text is not pass either, so an unclosed technique stops
      // here and cannot loop forever.
      if (t.text != "pass") return fail(t, "expected 'pass' or '}', found '" + t.text + "'");
      EffectPass pass;
      if (!header(&pass, "pass")) return false;
      for (t = lex.Next(); t.text != "}"; t = lex.Next()) {
        // Without this test the end of the text would go to ParseAssign and be reported as an
        // unknown state with an empty name.
        if (t.text.empty()) return fail(t, "the pass is not closed");
        EffectAssign a;
        if (!ParseAssign(lex, t, &a, error)) return false;
        pass.assigns.push_back(a);
      }
      tech.passes.push_back(pass);
    }
    out->techniques.push_back(tech);
    t = lex.Next();
  }
  return true;
}

// The shape of an HLSL numeric type: float, float3, float4x4, half2, int, bool, matrix, vector,
// vector<float, 3>, matrix<float, 3, 3>. False for anything else.
bool NumericShape(const std::string& type, int* rows, int* columns) {
  // The comparison is case-sensitive and the names are lower case, unlike the texture, sampler and
  // string types, which ParseHlslEffect compares in upper case.
  static const char* const kScalars[] = {"float", "half", "double", "int", "uint", "bool", "dword"};
  if (type == "matrix") return *rows = *columns = 4, true;
  if (type == "vector") return *rows = 1, *columns = 4, true;
  if (type.compare(0, 7, "vector<") == 0 || type.compare(0, 7, "matrix<") == 0) {
    std::vector<int> n;
    // A digit counts only if no identifier character stands before it, so digits inside a type
    // name are passed over. matrix<float, 3, 4> gives 3 and 4, that is 3 rows and 4 columns.
    for (size_t i = 7; i < type.size(); ++i)
      if (std::isdigit((unsigned char)type[i]) && !IsIdent(type[i - 1])) n.push_back(type[i] - '0');
    if (type[0] == 'v' && n.size() == 1) return *rows = 1, *columns = n[0], *columns >= 1 && *columns <= 4;
    if (type[0] == 'm' && n.size() == 2) return *rows = n[0], *columns = n[1], *rows >= 1 && *rows <= 4 && *columns >= 1 && *columns <= 4;
    return false;
  }
  // The scalar name is cut off and the rest gives the shape: float4x3 leaves 4x3 for 4 rows and 3
  // columns, float3 leaves 3 for one row of 3 columns, and float alone is 1 by 1. A rest like 5 or
  // an unrelated suffix matches nothing and the result is false.
  for (const char* s : kScalars) {
    size_t l = std::strlen(s);
    if (type.compare(0, l, s) != 0) continue;
    std::string rest = type.substr(l);
    if (rest.empty()) return *rows = *columns = 1, true;
    if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') return *rows = 1, *columns = rest[0] - '0', true;
    if (rest.size() == 3 && rest[0] >= '1' && rest[0] <= '4' && rest[1] == 'x' && rest[2] >= '1' && rest[2] <= '4')
      return *rows = rest[0] - '0', *columns = rest[2] - '0', true;
  }
  return false;
}

// The GLSL format: a word only GLSL has, a line starting with `uniform` or `layout`, or nothing
// before the first technique.
bool IsGlslEffect(const std::string& all) {
  if (ktd3d9::IsGlslSource(all)) return true;
  Lexer lex(all, 1);
  // The lexer skips comments, so a file that opens with a comment and then goes straight to a
  // technique also counts as our own format.
  if (lex.Next().text == "technique") return true;
  size_t at = 0;
  while (at < all.size()) {
    size_t s = Skip(all, at);
    if (all.compare(s, 7, "uniform") == 0 || all.compare(s, 6, "layout") == 0) return true;
    size_t e = all.find('\n', at);
    if (e == std::string::npos) break;
    at = e + 1;
  }
  // An empty file is taken as GLSL, so ParseEffect accepts it with no parameters and no
  // techniques. Any other file that gets here is HLSL.
  return all.empty();
}

// An HLSL effect file: the HLSL stays for the compiler but for what only effects have, which
// becomes parameters, sampler states and techniques.
bool ParseHlslEffect(const std::string& all, EffectDesc* out, std::string* error) {
  out->hlsl = true;
  // Blanking is done in this copy, while the declarations are read from the untouched original.
  // Both keep the same length, so the offsets of a declaration fit either one.
  std::string code = all;
  // Replaces a range with spaces but keeps its newlines, so the compiler's line numbers still
  // match the file.
  auto blank = [&](size_t b, size_t e) {
    for (size_t k = b; k < e && k < code.size(); ++k)
      if (code[k] != '\n') code[k] = ' ';
  };
  for (const ktd3d9::HlslDecl& d : ktd3d9::ReadHlslDeclarations(all)) {
    if (d.kind == ktd3d9::HlslDecl::kTechnique) {
      if (!ParseTechniques(all.substr(d.begin, d.end - d.begin), d.line, out, error)) return false;
      blank(d.begin, d.end);
      continue;
    }
    if (d.kind != ktd3d9::HlslDecl::kVariable) continue;
    bool isStatic = false;
    for (const std::string& w : d.storage) isStatic |= w == "static";
    if (isStatic) continue;  // the program's own: no parameter
    EffectParam p;
    p.name = d.name;
    p.semantic = d.semantic;
    p.line = d.line;
    p.type = d.type;
    // A negative count marks an array size that is not a plain number. 0 means no array and is
    // stored as one element below.
    if (d.elements < 0) return *error = LineError(d.line, "parameter " + p.name + " needs a number as its array size"), false;
    if (d.elements > 256) return *error = LineError(d.line, "parameter " + p.name + " has a bad array size"), false;
    p.elements = d.elements ? d.elements : 1;
    std::string t = Upper(d.type);
    bool blankAll = false;
    if (t.compare(0, 7, "TEXTURE") == 0) {
      p.kind = kFxTexture;
      blankAll = true;
    } else if (t.compare(0, 7, "SAMPLER") == 0) {
      // Every sampler type other than the cube and 3D ones, plain sampler included, is treated as
      // a 2D sampler.
      p.kind = t == "SAMPLERCUBE" ? kFxSamplerCube : t == "SAMPLER3D" ? kFxSampler3D : kFxSampler2D;
      if (d.stateBegin != std::string::npos) {
        Lexer lex(d.states, d.statesLine);
        for (Token s = lex.Next(); !s.text.empty(); s = lex.Next()) {
          EffectAssign a;
          if (!ParseAssign(lex, s, &a, error)) return false;
          // Only the name of the texture parameter is kept; it is not looked up here, so the
          // texture may be declared after the sampler. If Texture is assigned twice, the last one
          // wins.
          if (a.kind == kFxTextureStage) p.texture = a.entry;
          else if (a.kind == kFxSamplerState) p.samplerStates.push_back(a);
          else return *error = LineError(a.line, "only sampler states and Texture go in sampler_state"), false;
        }
        // Only the state block is removed. The sampler's declaration stays in the code for the
        // compiler, unlike textures and strings, which are blanked as a whole.
        blank(d.stateBegin, d.stateEnd);
      }
    } else if (t == "STRING") {
      p.kind = kFxString;
      // The text between the first two quotes is the value. Without an initialiser the first
      // search finds nothing, the second is skipped and the text stays as it was.
      size_t q = d.init.find('"'), e = q == std::string::npos ? q : d.init.find('"', q + 1);
      if (e != std::string::npos) p.text = d.init.substr(q + 1, e - q - 1);
      blankAll = true;
    } else if (NumericShape(d.type, &p.rows, &p.columns)) {
      p.components = p.rows * p.columns;
      // An initialiser that is not made of constants is no error here: the parameter just has no
      // initial values, and clear drops anything gathered before the failure.
      if (d.hasInit && !ktd3d9::HlslNumbers(d.init, &p.init)) p.init.clear();
    } else {
      continue;  // structures and the like: the compiler's, no parameter here
    }
    if (d.stateBegin != std::string::npos && p.kind != kFxSampler2D && p.kind != kFxSamplerCube && p.kind != kFxSampler3D)
      return *error = LineError(d.stateLine, "sampler_state or compile belongs to a sampler or a pass"), false;
    if (d.annBegin != std::string::npos) {
      if (!d.annClosed) return *error = LineError(d.annLine, "the annotations are not closed"), false;
      // The collected text lacks its closing bracket, which ParseAnnotations needs to stop, so it
      // is added back. The result must be a named string because the lexer only refers to it.
      const std::string text = d.annotations + ">";
      Lexer lex(text, d.annLine);
      if (!ParseAnnotations(lex, &p.annotations, error)) return false;
      blank(d.annBegin, d.annEnd);
    }
    if (blankAll) blank(d.begin, d.end);
    // Names are compared exactly, so two parameters that differ in case are two parameters.
    for (const EffectParam& q : out->params)
      if (q.name == p.name) return *error = LineError(d.line, "parameter " + p.name + " is declared twice"), false;
    out->params.push_back(p);
  }
  // Despite its name, this field carries HLSL when out->hlsl is set: the source with the
  // effect-only parts blanked out.
  out->glsl = code;
  return true;
}

}  // namespace

// Fills *out from scratch, so nothing of an earlier parse remains. After a failure *out may hold
// what was read before the error and should not be used.
bool ParseEffect(const char* text, size_t length, EffectDesc* out, std::string* error) {
  *out = EffectDesc();
  error->clear();
  // A null text is read as an empty one, and strnlen never looks beyond length, so the data needs
  // no terminator.
  const size_t n = text ? strnlen(text, length) : 0;
  std::string all(text ? text : "", n);
  if (!IsGlslEffect(all)) return ParseHlslEffect(all, out, error);
  // The GLSL part: whole lines up to the first one starting with "technique".
  size_t at = 0;
  int line = 1;
  int depth = 0;  // braces of the GLSL part: uniforms inside functions are not parameters
  while (at < all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    std::string l = all.substr(at, end - at);
    size_t s = Skip(l, 0);
    // The technique part begins at the first line that opens with the whole word, in lower case; a
    // name such as techniqueColor does not end the GLSL part.
    if (l.compare(s, 9, "technique") == 0 && (s + 9 >= l.size() || !IsIdent(l[s + 9]))) break;
    if (depth == 0) {
      EffectParam p;
      std::string cut;
      if (ReadUniform(l, line, &p, &cut, error)) {
        // ReadUniform returns true for a malformed uniform line too, so the error must be checked
        // before the parameter is stored.
        if (!error->empty()) return false;
        for (const EffectParam& q : out->params)
          if (q.name == p.name) return *error = LineError(line, "parameter " + p.name + " is declared twice"), false;
        out->params.push_back(p);
        // The compiler gets the line without its semantic, which would not be valid GLSL.
        l = cut;
      }
    }
    // The count is updated after the line was examined, so the line that opens a function is still
    // seen at depth 0 and the ones after it are not. A body opened and closed on one line leaves
    // the depth unchanged.
    for (char c : l) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    out->glsl += l;
    out->glsl += '\n';
    at = end + 1;
    ++line;
  }
  // After a last line without a newline, at is one past the size, and substr would throw there.
  // Returning here also accepts a file with no techniques at all.
  if (at >= all.size()) return true;
  // The rest starts at the beginning of a line and line holds that line's number, so the lexer
  // goes on counting in the file's own lines.
  return ParseTechniques(all.substr(at), line, out, error);
}

}  // namespace ktd3dx9
