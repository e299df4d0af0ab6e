// Pixel programs specialised on their constants. A software rasteriser pays for every constant a
// pixel program reads, in every pixel it shades, and cannot fold them into the arithmetic; most
// programs, though, are drawn over and over with the same constants (a filter chain at one picture
// size). So a pixel program whose constants are plain float vectors is compiled again, after the
// same constant values have been drawn with a second time, with those values written into the
// source as `const` declarations. The compiler folds them; the pictures stay those of the program
// with its constants, as the values are written so that they read back as the same floats.
//
// Constants that keep changing from draw to draw (a slider being dragged) never reach the second
// sighting and keep drawing through the program with its uniforms, so nothing is compiled per
// frame; each program keeps at most kMaxSpecials value sets, the least recently drawn going first.
//
// A specialised stage drawn behind the generated vertex stage with a world-view-projection that
// leaves every vertex at w = 1 (a 2D pass: an orthographic projection) takes its texture
// coordinates with linear interpolation. Perspective-correct interpolation gives every pixel the
// same coordinates then, bit for bit (1/w interpolates to exactly 1 everywhere), but costs a
// software rasteriser a division and a multiplication per pixel and coordinate; whether w is 1 is
// part of the value set.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/device.h"
#include "platform/d3d9/resources.h"

namespace ktd3d9 {

namespace {

const int kSightings = 2;     // draws with one value set before it is compiled in
const size_t kMaxSpecials = 8;  // value sets remembered per program, compiled or not

// The body with every comment blanked to spaces, newlines kept, so that a scan of it sees only
// code at the body's own offsets.
std::string CodeOnly(const std::string& s) {
  std::string o = s;
  for (size_t i = 0; i < o.size();) {
    if (o.compare(i, 2, "//") == 0) {
      while (i < o.size() && o[i] != '\n') o[i++] = ' ';
    } else if (o.compare(i, 2, "/*") == 0) {
      size_t end = o.find("*/", i + 2);
      end = end == std::string::npos ? o.size() : end + 2;
      for (; i < end; ++i)
        if (o[i] != '\n') o[i] = ' ';
    } else {
      ++i;
    }
  }
  return o;
}

bool IsIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Reads an identifier at `i` (after blanks); empty when there is none.
std::string Ident(const std::string& s, size_t* i) {
  while (*i < s.size() && IsSpace(s[*i])) ++*i;
  size_t b = *i;
  while (*i < s.size() && IsIdent(s[*i])) ++*i;
  return s.substr(b, *i - b);
}

int Components(GLenum type) {
  switch (type) {
    case GL_FLOAT: return 1;
    case GL_FLOAT_VEC2: return 2;
    case GL_FLOAT_VEC3: return 3;
    case GL_FLOAT_VEC4: return 4;
    default: return 0;
  }
}

const char* TypeName(GLenum type) {
  switch (type) {
    case GL_FLOAT: return "float";
    case GL_FLOAT_VEC2: return "vec2";
    case GL_FLOAT_VEC3: return "vec3";
    default: return "vec4";
  }
}

// A float literal that the compiler reads back as exactly `v`: nine significant digits after the
// first always identify a float. False for values a literal cannot carry (infinities, NaN) or
// that the rasteriser may flush (subnormals): such value sets stay uniforms.
bool Literal(float v, std::string* out) {
  if (!std::isfinite(v) || std::fpclassify(v) == FP_SUBNORMAL) return false;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9e", static_cast<double>(v));
  *out += buf;
  return true;
}

// Whether the generated vertex stage gives every finite vertex w = 1 under these transforms: the
// w column of world x view x projection, multiplied as the stage's matrix is, is (0, 0, 0, 1).
bool UnitW(const D3DMATRIX& world, const D3DMATRIX& view, const D3DMATRIX& proj) {
  D3DMATRIX wv, wvp;
  MatMul(world, view, &wv);
  MatMul(wv, proj, &wvp);
  return wvp.m[0][3] == 0.0f && wvp.m[1][3] == 0.0f && wvp.m[2][3] == 0.0f && wvp.m[3][3] == 1.0f;
}

// The pixel stage's source with its texture coordinates interpolated linearly; empty when the
// source does not declare them as the generated header does. GLSL 4.40 lets the stages' qualifiers
// differ, so the vertex stage stays as it is; the program's body means the same in 4.40 (one
// that happens to use a word 4.40 reserves fails to compile and is drawn perspective-correct).
std::string LinearSource(std::string src) {
  static const char kVersion[] = "#version 330 core\n";
  static const char kIn[] = "\nin vec4 kt_TexCoord[8];";
  const size_t in = src.find(kIn);
  if (src.compare(0, sizeof kVersion - 1, kVersion) != 0 || in == std::string::npos) return std::string();
  src.insert(in + 1, "noperspective ");
  src.replace(0, sizeof kVersion - 1, "#version 440 core\n");
  return src;
}

}  // namespace

void PrepareSpecialisation(ShaderCode* c) {
  c->specialisable = false;
  c->pieces.clear();
  c->slots.clear();
  c->slotArray.clear();
  if (!c->pixel || c->uniforms.empty()) return;
  for (const ShaderUniform& u : c->uniforms)
    if (!Components(u.type) || u.hasDefault) return;
  // Declarations of the form `uniform TYPE NAME;` or `uniform TYPE NAME[N];`, one name each, at
  // the start of a statement. Anything else (several names, initialisers, blocks) leaves the
  // program as it is.
  const std::string code = CodeOnly(c->body);
  std::vector<int> matched(c->uniforms.size(), 0);
  std::vector<std::string> pieces;
  std::vector<int> slots;
  std::vector<bool> slotArray;
  size_t from = 0;
  for (size_t at = code.find("uniform"); at != std::string::npos; at = code.find("uniform", at + 7)) {
    if (at > 0 && IsIdent(code[at - 1])) continue;
    if (at + 7 < code.size() && IsIdent(code[at + 7])) continue;
    size_t k = at;
    while (k > 0 && IsSpace(code[k - 1])) --k;
    if (k > 0 && code[k - 1] != ';' && code[k - 1] != '}' && code[k - 1] != '{') continue;
    size_t i = at + 7;
    std::string type = Ident(code, &i);
    std::string name = Ident(code, &i);
    int index = -1;
    for (size_t u = 0; u < c->uniforms.size(); ++u)
      if (c->uniforms[u].name == name) index = static_cast<int>(u);
    if (index < 0) continue;  // a sampler, or a constant the program does not read
    if (type != TypeName(c->uniforms[index].type)) return;
    while (i < code.size() && IsSpace(code[i])) ++i;
    const bool array = i < code.size() && code[i] == '[';
    if (array) {
      size_t close = code.find(']', i);
      if (close == std::string::npos) return;
      i = close + 1;
      while (i < code.size() && IsSpace(code[i])) ++i;
    } else if (c->uniforms[index].elements != 1) {
      return;
    }
    if (i >= code.size() || code[i] != ';') return;
    if (++matched[index] > 1) return;
    pieces.push_back(c->body.substr(from, at - from));
    slots.push_back(index);
    slotArray.push_back(array);
    from = i + 1;
  }
  for (int m : matched)
    if (m != 1) return;
  pieces.push_back(c->body.substr(from));
  c->pieces = std::move(pieces);
  c->slots = std::move(slots);
  c->slotArray = std::move(slotArray);
  UINT regs = 0;
  for (const ShaderUniform& u : c->uniforms) regs = std::max(regs, u.firstReg + u.regCount);
  c->keyFloats = regs * 4u;
  c->specialisable = true;
}

std::string SpecialBody(const ShaderCode* c, const float* regs) {
  std::string o = c->pieces[0];
  for (size_t s = 0; s < c->slots.size(); ++s) {
    const ShaderUniform& u = c->uniforms[c->slots[s]];
    const int n = Components(u.type);
    const std::string type = TypeName(u.type);
    const bool array = c->slotArray[s];
    // An array takes the length of its values: the linker may have trimmed elements never read.
    o += "const " + type + " " + u.name + (array ? "[] = " + type + "[](" : " = ");
    for (int e = 0; e < u.elements; ++e) {
      if (e) o += ", ";
      const float* r = regs + (u.firstReg + e) * 4;
      if (n > 1) o += type + "(";
      for (int k = 0; k < n; ++k) {
        if (k) o += ", ";
        if (!Literal(r[k], &o)) return std::string();
      }
      if (n > 1) o += ")";
    }
    o += array ? ");" : ";";
    o += c->pieces[s + 1];
  }
  return o;
}

GLuint Device::SpecialStage(ShaderCode* c) {
  GLuint base = PixelStage(c);
  if (base != c->shader || !c->specialisable || !SpecialisationEnabled()) return base;
  const float* key = psConst;
  const size_t keyFloats = c->keyFloats;
  // The value set ends with whether the texture coordinates interpolate linearly.
  const float linear = !vs && !layout.rhw && UnitW(world, view, proj) ? 1.0f : 0.0f;
  ++c->clock;
  ShaderCode::Special* hit = nullptr;
  for (ShaderCode::Special& s : c->specials)
    if (s.key.size() == keyFloats + 1 && std::memcmp(s.key.data(), key, keyFloats * sizeof(float)) == 0 &&
        s.key[keyFloats] == linear)
      hit = &s;
  if (!hit) {
    if (c->specials.size() >= kMaxSpecials) {
      auto oldest = c->specials.begin();
      for (auto it = c->specials.begin(); it != c->specials.end(); ++it)
        if (it->used < oldest->used) oldest = it;
      if (oldest->shader) {
        for (Device* d : LiveDevices()) d->ForgetStage(oldest->shader);
        glDeleteShader(oldest->shader);
      }
      c->specials.erase(oldest);
    }
    c->specials.push_back({std::vector<float>(key, key + keyFloats), 0, 0, 0, false});
    c->specials.back().key.push_back(linear);
    hit = &c->specials.back();
  }
  hit->used = c->clock;
  if (hit->shader) return hit->shader;
  if (hit->failed || ++hit->seen < kSightings) return base;
  std::string body = SpecialBody(c, key);
  if (body.empty()) {
    hit->failed = true;
    return base;
  }
  std::string log;
  const std::string src = UserPixelSource(body, c->entry);
  const std::string linearSrc = linear != 0.0f ? LinearSource(src) : std::string();
  if (!linearSrc.empty()) hit->shader = CompileStage(GL_FRAGMENT_SHADER, linearSrc, &log);
  if (!hit->shader) hit->shader = CompileStage(GL_FRAGMENT_SHADER, src, &log);
  if (!hit->shader) {
    // The program compiled with its uniforms; a failure here is the layer's own. Keep drawing
    // it the plain way.
    Warn("pixel program specialised on its constants failed, drawing it with uniforms: %s", log.c_str());
    c->specialisable = false;
    return base;
  }
  return hit->shader;
}

void Device::ForgetStage(GLuint fs) {
  ForgetPrograms([fs](GLuint stage, const Program*) { return stage == fs; });
}

std::atomic<int> g_specialise{-1};  // -1: not yet read from the environment

bool SpecialisationEnabled() {
  int on = g_specialise.load();
  if (on < 0) {
    const char* v = std::getenv("KT_D3D9_SPECIALISE");
    on = v && std::strcmp(v, "0") == 0 ? 0 : 1;
    g_specialise.store(on);
  }
  return on != 0;
}

}  // namespace ktd3d9
