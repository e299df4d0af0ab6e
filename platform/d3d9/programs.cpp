// GL programs: generated stages and compiled ones, linked on demand and cached by the pair of
// stages; the uniform block of the generated stages; the constant registers of compiled ones.
#include <cmath>
#include <functional>
#include <cstring>
#include <regex>

#include "platform/d3d9/resources.h"

namespace ktd3d9 {

// The shader returned belongs to the caller, who must delete it. The caller must also have a
// context current, as every step here is a GL call.
GLuint CompileStage(GLenum type, const std::string& src, std::string* log) {
  GLuint sh = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(sh, 1, &p, nullptr);
  glCompileShader(sh);
  GLint ok = 0;
  glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint n = 0;
    glGetShaderiv(sh, GL_INFO_LOG_LENGTH, &n);
    // GL's log length counts the terminating zero and may be 0. The buffer therefore has at least
    // one byte, so `&l[0]` can be written, and is then cut back to the text: a length of 18 leaves
    // 17 characters.
    std::string l(n > 0 ? n : 1, '\0');
    glGetShaderInfoLog(sh, (GLsizei)l.size(), nullptr, &l[0]);
    l.resize(std::strlen(l.c_str()));
    if (log) *log = l.empty() ? "compile failed" : l;
    glDeleteShader(sh);
    return 0;
  }
  return sh;
}

namespace {

// Links a vertex and a fragment stage into a new program, which the caller owns; 0 with the log on
// failure. The two stages stay the caller's, so one stage can serve many programs.
GLuint LinkStages(GLuint vs, GLuint fs, std::string* log) {
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint n = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &n);
    std::string l(n > 0 ? n : 1, '\0');
    glGetProgramInfoLog(p, (GLsizei)l.size(), nullptr, &l[0]);
    l.resize(std::strlen(l.c_str()));
    if (log) *log = l.empty() ? "link failed" : l;
    glDeleteProgram(p);
    return 0;
  }
  // GL keeps a deleted shader alive while a program has it attached. Detaching lets a later
  // glDeleteShader free it at once, and the linked program needs neither stage any more.
  glDetachShader(p, vs);
  glDetachShader(p, fs);
  return p;
}

// Constant registers are four floats wide. A matrix takes one per row or column and everything
// else one per element, however few components it has: a mat3[2] fills 6 registers, a float[5]
// fills 5.
int RegsPerElement(GLenum type) {
  switch (type) {
    case GL_FLOAT_MAT2: return 2;
    case GL_FLOAT_MAT3: return 3;
    case GL_FLOAT_MAT4: return 4;
    default: return 1;
  }
}

// Tells apart what CompileShaderCode lists under samplers, with a texture unit, from what gets
// constant registers.
bool IsSampler(GLenum type) {
  return type == GL_SAMPLER_2D || type == GL_SAMPLER_CUBE || type == GL_SAMPLER_3D || type == GL_SAMPLER_2D_SHADOW;
}

// Uploads one uniform from its registers.
void UploadUniform(GLint loc, const ShaderUniform& u, const float* regs) {
  // The linker drops a uniform that a program does not use, and its location is then -1.
  if (loc < 0) return;
  // `firstReg` counts registers, not floats: a uniform at register 5 starts at float 20.
  const float* r = regs + u.firstReg * 4;
  const int n = u.elements;
  float tmp[4 * 4 * 64];
  switch (u.type) {
    // GL wants scalars and short vectors packed tightly, while registers hold them four floats
    // apart. For a float[3] the values come from floats 0, 4 and 8 of its registers.
    case GL_FLOAT: for (int i = 0; i < n; ++i) tmp[i] = r[i * 4]; glUniform1fv(loc, n, tmp); break;
    case GL_FLOAT_VEC2: for (int i = 0; i < n; ++i) { tmp[i * 2] = r[i * 4]; tmp[i * 2 + 1] = r[i * 4 + 1]; } glUniform2fv(loc, n, tmp); break;
    case GL_FLOAT_VEC3: for (int i = 0; i < n; ++i) std::memcpy(tmp + i * 3, r + i * 4, 12); glUniform3fv(loc, n, tmp); break;
    case GL_FLOAT_VEC4: glUniform4fv(loc, n, r); break;
    // Four registers are already 16 consecutive floats, so a mat4 goes up without a copy.
    case GL_FLOAT_MAT4: glUniformMatrix4fv(loc, n, u.transposed ? GL_TRUE : GL_FALSE, r); break;
    case GL_FLOAT_MAT3:
      // Each register gives its first three floats and the fourth is skipped. Element 1 of an
      // array is read from registers 3 to 5 and lands at floats 9 to 17.
      for (int i = 0; i < n; ++i)
        for (int row = 0; row < 3; ++row) std::memcpy(tmp + i * 9 + row * 3, r + (i * 3 + row) * 4, 12);
      glUniformMatrix3fv(loc, n, u.transposed ? GL_TRUE : GL_FALSE, tmp);
      break;
    case GL_FLOAT_MAT2:
      for (int i = 0; i < n; ++i)
        for (int row = 0; row < 2; ++row) std::memcpy(tmp + i * 4 + row * 2, r + (i * 2 + row) * 4, 8);
      glUniformMatrix2fv(loc, n, u.transposed ? GL_TRUE : GL_FALSE, tmp);
      break;
    case GL_INT: case GL_BOOL: {
      GLint iv[64];
      for (int i = 0; i < n; ++i) iv[i] = (GLint)r[i * 4];
      glUniform1iv(loc, n, iv);
      break;
    }
    case GL_UNSIGNED_INT: {  // booleans of HLSL programs
      GLuint uv[64];
      // Anything but zero counts as true, so 0.5 gives 1, where a plain cast to an integer would
      // give 0.
      for (int i = 0; i < n; ++i) uv[i] = r[i * 4] != 0.0f ? 1u : 0u;
      glUniform1uiv(loc, n, uv);
      break;
    }
    case GL_INT_VEC2: case GL_INT_VEC3: case GL_INT_VEC4: case GL_BOOL_VEC2: case GL_BOOL_VEC3: case GL_BOOL_VEC4: {
      GLint iv[256];
      int c = (u.type == GL_INT_VEC2 || u.type == GL_BOOL_VEC2) ? 2 : (u.type == GL_INT_VEC3 || u.type == GL_BOOL_VEC3) ? 3 : 4;
      for (int i = 0; i < n; ++i)
        for (int k = 0; k < c; ++k) iv[i * c + k] = (GLint)r[i * 4 + k];
      if (c == 2) glUniform2iv(loc, n, iv);
      else if (c == 3) glUniform3iv(loc, n, iv);
      else glUniform4iv(loc, n, iv);
      break;
    }
    default: break;
  }
}
}  // namespace

void ShaderCode::Release() {
  // The last reference falls through to the deletion below; nobody may use the object afterwards.
  if (--refs > 0) return;
  // Shader names mean something only in the context that made them. Once that context has gone its
  // shaders went with it, and the same numbers may name other objects in a newer one, so nothing
  // is deleted then.
  if (shader && context == LiveContextGen()) {
    // Cached programs point at this object and are keyed by its shader names. They have to go
    // first: GL may hand a freed name out again, and a stale pair would then be found for a
    // different stage.
    for (Device* d : LiveDevices()) d->ForgetCode(this);
    glDeleteShader(shader);
    for (GLuint f : fogged)
      if (f) glDeleteShader(f);
    for (const Special& s : specials)
      if (s.shader) glDeleteShader(s.shader);
  }
  delete this;
}

GLuint Device::FFVertexShader(const std::string& key) {
  auto it = vsCache.find(key);
  if (it != vsCache.end()) return it->second;
  std::string log;
  GLuint sh = CompileStage(GL_VERTEX_SHADER, FFVertexSource(key), &log);
  if (!sh) Warn("generated vertex stage failed: %s", log.c_str());
  // A failure is cached too, as 0, so a key that does not compile is tried and reported once
  // rather than at each draw.
  vsCache[key] = sh;
  return sh;
}

GLuint Device::FFFragmentShader(const std::string& key) {
  auto it = fsCache.find(key);
  if (it != fsCache.end()) return it->second;
  std::string log;
  GLuint sh = CompileStage(GL_FRAGMENT_SHADER, FFFragmentSource(key), &log);
  if (!sh) Warn("generated pixel stage failed: %s", log.c_str());
  fsCache[key] = sh;
  return sh;
}

// Picks the stage to draw a compiled pixel program with: its plain one, or a variant with the fog
// blend appended. Variants are compiled from the kept body when their fog kind is first needed,
// then stay in `fogged`, indexed by that kind.
GLuint Device::PixelStage(ShaderCode* c) {
  // Direct3D 9 leaves fog to the program itself from pixel shader 3.0 on, so only older versions
  // get the blend added.
  if (c->major >= 3 || !rs[D3DRS_FOGENABLE]) return c->shader;
  const int kind = FogKind();
  if (!kind) return c->shader;
  if (!c->fogged[kind]) {
    std::string log;
    c->fogged[kind] = CompileStage(GL_FRAGMENT_SHADER, UserPixelSource(c->body, c->entry, kind), &log);
    if (!c->fogged[kind]) {
      Warn("pixel program with fog failed, drawing it without: %s", log.c_str());
      return c->shader;
    }
  }
  return c->fogged[kind];
}

// The partner CompileShaderCode links a pixel program against. It comes from FFVertexShader, so it
// sits in `vsCache` like any other generated stage.
GLuint Device::GenericVertexShader() {
  if (!genericVS) genericVS = FFVertexShader(GenericVertexKey());
  return genericVS;
}

// The partner for checking a vertex program: it reads nothing but the diffuse colour.
GLuint Device::GenericFragmentShader() {
  if (!genericFS) {
    std::string log;
    genericFS = CompileStage(GL_FRAGMENT_SHADER,
                             "#version 330 core\nin vec4 kt_Diffuse;\nout vec4 kt_Out;\n"
                             "void main() { kt_Out = kt_Diffuse; }\n",
                             &log);
  }
  return genericFS;
}

// Returns the program for a pair of stages, linking it at first use. The key is the two shader
// names alone, so the code objects passed must be the ones these stages came from, or NULL for
// generated stages.
Program* Device::ProgramFor(GLuint vsName, GLuint fsName, ShaderCode* vsCode, ShaderCode* psCode) {
  auto key = std::make_pair(vsName, fsName);
  auto it = programs.find(key);
  if (it != programs.end()) return it->second;
  std::string log;
  GLuint name = vsName && fsName ? LinkStages(vsName, fsName, &log) : 0;
  if (vsName && fsName && !name) Warn("link failed: %s", log.c_str());
  // An entry is made even if a stage is 0 or the link failed. Its `name` is then 0, and the pair
  // is not linked or warned about again.
  Program* p = new Program;
  p->name = name;
  p->vs = vsCode;
  p->ps = psCode;
  ++programsBuilt;
  if (name) {
    // Locations go in the order of the code's uniforms, because UploadConstants pairs the two
    // lists by index. A uniform this program does not use still gets its place, as -1.
    if (vsCode)
      for (const ShaderUniform& u : vsCode->uniforms) p->vsLoc.push_back(glGetUniformLocation(name, u.name.c_str()));
    if (psCode) {
      for (const ShaderUniform& u : psCode->uniforms) p->psLoc.push_back(glGetUniformLocation(name, u.name.c_str()));
    }
  }
  programs[key] = p;
  return p;
}

// Deletes every cached program the test accepts. ForgetCode uses it to drop those that hold a
// given vertex or pixel program.
void Device::ForgetPrograms(const std::function<bool(GLuint fs, const Program* p)>& which) {
  for (auto it = programs.begin(); it != programs.end();) {
    if (which(it->first.second, it->second)) {
      // The current program is unbound first: GL would keep a deleted program alive while it is in
      // use, and `curProgram` would point at freed memory.
      if (curProgram == it->second) {
        curProgram = nullptr;
        glUseProgram(0);
      }
      glDeleteProgram(it->second->name);
      delete it->second;
      // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
      it = programs.erase(it);
    } else {
      ++it;
    }
  }
}

void Device::ForgetCode(ShaderCode* code) {
  ForgetPrograms([code](GLuint, const Program* p) { return p->vs == code || p->ps == code; });
}

// Uniform values live in each GL program, while the registers belong to the device. Each program
// therefore remembers the register generation it last received, and a switch between two programs
// with unchanged registers uploads nothing. `p` must be the program in use, since glUniform calls
// write to that one.
void Device::UploadConstants(Program* p) {
  if (p->vs && p->vsGen != vsGen) {
    for (size_t i = 0; i < p->vs->uniforms.size(); ++i) UploadUniform(p->vsLoc[i], p->vs->uniforms[i], vsConst);
    p->vsGen = vsGen;
  }
  if (p->ps && p->psGen != psGen) {
    for (size_t i = 0; i < p->ps->uniforms.size(); ++i) UploadUniform(p->psLoc[i], p->ps->uniforms[i], psConst);
    p->psGen = psGen;
  }
}

// Brings the generated stages' uniform block up to date and binds it. Matrices and lights are
// recomputed only when flagged, and otherwise keep their values in `block`; the rest is refilled
// on each call. The whole block is then streamed, whichever part changed.
void Device::UploadBlock() {
  if (dirty & kDirtyMatrices) {
    D3DMATRIX wv, wvp, inv, nm;
    MatMul(world, view, &wv);
    MatMul(wv, proj, &wvp);
    MatInverse(wv, &inv);
    // Normals need the transposed inverse of world-view. A plain world-view would tilt them off
    // their surfaces under uneven scaling.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) nm.m[i][j] = inv.m[j][i];
    std::memcpy(block.wvp, &wvp, 64);
    std::memcpy(block.world, &world, 64);
    std::memcpy(block.worldView, &wv, 64);
    std::memcpy(block.normalMat, &nm, 64);
    for (int i = 0; i < 8; ++i) std::memcpy(block.texMat[i], &texm[i], 64);
    dirty &= ~kDirtyMatrices;
  }
  if (dirty & kDirtyLights) {
    int n = 0;
    for (auto& it : lights) {
      // Enabled lights are packed to the front: with lights 0 and 5 enabled, light 5 takes slot 1.
      // Those past the eighth are left out.
      if (!it.second.enabled || n >= 8) continue;
      const D3DLIGHT9& l = it.second.light;
      auto copy = [](float* d, const D3DCOLORVALUE& c) { d[0] = c.r; d[1] = c.g; d[2] = c.b; d[3] = c.a; };
      copy(block.lDiffuse[n], l.Diffuse);
      copy(block.lSpecular[n], l.Specular);
      copy(block.lAmbient[n], l.Ambient);
      const D3DVECTOR& p = l.Position;
      const D3DVECTOR& d = l.Direction;
      // Lights are stored in view space, so a changed view makes them stale too. Vectors are rows
      // multiplied from the left, which puts the translation in row 3: positions add it,
      // directions do not.
      for (int k = 0; k < 3; ++k) {
        block.lPos[n][k] = p.x * view.m[0][k] + p.y * view.m[1][k] + p.z * view.m[2][k] + view.m[3][k];
        block.lDir[n][k] = d.x * view.m[0][k] + d.y * view.m[1][k] + d.z * view.m[2][k];
      }
      float len = std::sqrt(block.lDir[n][0] * block.lDir[n][0] + block.lDir[n][1] * block.lDir[n][1] +
                            block.lDir[n][2] * block.lDir[n][2]);
      // A direction of zero length, as a point light may have, stays zero instead of becoming NaN.
      if (len > 0)
        for (int k = 0; k < 3; ++k) block.lDir[n][k] /= len;
      // All three factors 0 (a light never given any) would divide by zero: such a light is
      // not attenuated.
      bool noFactors = l.Attenuation0 == 0 && l.Attenuation1 == 0 && l.Attenuation2 == 0;
      block.lAtt[n][0] = noFactors ? 1.0f : l.Attenuation0;
      block.lAtt[n][1] = l.Attenuation1;
      block.lAtt[n][2] = l.Attenuation2;
      // A range of 0 or less becomes nearly the largest float, so no distance lies beyond it.
      block.lAtt[n][3] = l.Range > 0 ? l.Range : 3.4e38f;
      // Theta and Phi are full cone angles, so half of each is measured from the axis. A Phi of 90
      // degrees gives cos 45, about 0.707.
      block.lSpot[n][0] = std::cos(l.Theta * 0.5f);
      block.lSpot[n][1] = std::cos(l.Phi * 0.5f);
      block.lSpot[n][2] = l.Falloff;
      ++n;
    }
    dirty &= ~kDirtyLights;
  }
  // Float render states are kept as the bits of a DWORD: 1.0 is 0x3F800000. The bits are copied,
  // since a cast would convert the integer's value.
  auto F = [this](DWORD s) {
    float f;
    std::memcpy(&f, &rs[s], 4);
    return f;
  };
  // Clip space is 2 wide across the viewport, so half a pixel is 1/Width; this is 63/64 of that.
  // At 640 pixels it comes to about 0.00154 instead of 0.00156.
  block.shift[0] = (63.0f / 64.0f) / (float)viewport.Width;
  block.shift[1] = (63.0f / 64.0f) / (float)viewport.Height;
  block.shift[2] = (float)viewport.Width;
  block.shift[3] = (float)viewport.Height;
  block.rhw[0] = (float)viewport.X;
  block.rhw[1] = (float)viewport.Y;
  block.rhw[2] = (float)viewport.Width;
  block.rhw[3] = (float)viewport.Height;
  // Planes not enabled go up as zero (nothing clipped): a vertex shader writes all six distances,
  // and llvmpipe was seen clipping by a written distance whose GL enable was off.
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 4; ++k) block.clip[i][k] = rs[D3DRS_CLIPPLANEENABLE] & (1u << i) ? planes[i][k] : 0.0f;
  ColorToFloats(rs[D3DRS_TEXTUREFACTOR], block.tfactor);
  ColorToFloats(rs[D3DRS_FOGCOLOR], block.fogColor);
  block.fog[0] = F(D3DRS_FOGSTART);
  block.fog[1] = F(D3DRS_FOGEND);
  block.fog[2] = F(D3DRS_FOGDENSITY);
  // The reciprocal saves the stage a division: fog from 10 to 60 gives 0.02. Equal start and end
  // would divide by zero and give 0 instead.
  block.fog[3] = block.fog[1] != block.fog[0] ? 1.0f / (block.fog[1] - block.fog[0]) : 0.0f;
  // Only the low 8 bits count, and the value stays on the 0 to 255 scale: 0x80 goes up as 128.0.
  block.alphaRef[0] = (float)(rs[D3DRS_ALPHAREF] & 0xFF);
  auto copy = [](float* d, const D3DCOLORVALUE& c) { d[0] = c.r; d[1] = c.g; d[2] = c.b; d[3] = c.a; };
  copy(block.matDiffuse, material.Diffuse);
  copy(block.matAmbient, material.Ambient);
  copy(block.matSpecular, material.Specular);
  copy(block.matEmissive, material.Emissive);
  block.matPower[0] = material.Power;
  ColorToFloats(rs[D3DRS_AMBIENT], block.ambient);
  block.point[0] = F(D3DRS_POINTSIZE);
  block.point[1] = F(D3DRS_POINTSIZE_MIN);
  block.point[2] = F(D3DRS_POINTSIZE_MAX);
  block.point[3] = (float)viewport.Height;
  block.pointScale[0] = F(D3DRS_POINTSCALE_A);
  block.pointScale[1] = F(D3DRS_POINTSCALE_B);
  block.pointScale[2] = F(D3DRS_POINTSCALE_C);
  for (int i = 0; i < 8; ++i) ColorToFloats(tss[i][D3DTSS_CONSTANT], block.stageConst[i]);
  // Each change gets a fresh slice of the ring, so draws still queued keep reading theirs.
  size_t at = Stream(GL_UNIFORM_BUFFER, ubo, &uboSize, &uboUsed, uboStride, &block, sizeof block);
  glBindBufferRange(GL_UNIFORM_BUFFER, 0, ubo, at, sizeof block);
  dirty &= ~kDirtyBlock;
}

// Compiles a user program and links it once against a generic partner, because GL reports the
// uniforms in use only for a linked program. From that list it assigns the constant registers,
// unless `given` brings a finished table. Returns NULL with the log on failure, and otherwise an
// object that owns the shader.
ShaderCode* CompileShaderCode(Device* d, bool pixel, int major, const std::string& body, const std::string& entry,
                              std::string* log, const std::vector<ShaderUniform>* given) {
  d->MakeCurrent();
  std::string src = pixel ? UserPixelSource(body, entry) : UserVertexSource(body, entry);
  GLuint sh = CompileStage(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, src, log);
  if (!sh) return nullptr;
  GLuint other = pixel ? d->GenericVertexShader() : d->GenericFragmentShader();
  GLuint prog = LinkStages(pixel ? other : sh, pixel ? sh : other, log);
  if (!prog) {
    glDeleteShader(sh);
    return nullptr;
  }
  ShaderCode* c = new ShaderCode;
  c->pixel = pixel;
  c->major = major;
  c->shader = sh;
  if (pixel) {  // kept for the fogged and the specialised stages
    c->body = body;
    c->entry = entry;
  }
  c->context = d->contextGen;
  // Constants with an initialiser in the source: `uniform TYPE NAME[N] = ...`.
  std::set<std::string> initialised;
  static const std::regex init(R"(uniform\s+\w+\s+(\w+)\s*(\[[^\]]*\])?\s*=)");
  // Group 1 is the name: `uniform vec4 tint[2] = ...` yields "tint". GL does not report whether a
  // value came from an initialiser, hence the search of the source text.
  for (std::sregex_iterator i(body.begin(), body.end(), init), e; i != e; ++i) initialised.insert((*i)[1].str());
  GLint count = 0;
  glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
  // Registers are handed out without gaps in the order GL lists the uniforms: a mat4 followed by a
  // vec3[2] takes 0 to 3 and 4 to 5.
  UINT nextReg = 0;
  for (GLint i = 0; i < count; ++i) {
    char name[256];
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(prog, (GLuint)i, sizeof name, nullptr, &size, &type, name);
    GLuint idx = (GLuint)i;
    GLint blockIndex = -1;
    glGetActiveUniformsiv(prog, 1, &idx, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
    if (blockIndex >= 0) continue;  // the generated stage's block
    std::string n = name;
    // GL lists an array under its first element: "bones[0]" becomes "bones", which matches the
    // names found by the search above.
    if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
    if (n.compare(0, 3, "gl_") == 0) continue;
    GLint loc = glGetUniformLocation(prog, n.c_str());
    if (IsSampler(type)) {
      // A freshly linked program holds the unit the source bound the sampler to, or 0.
      GLint unit = 0;
      glGetUniformiv(prog, loc, &unit);
      c->samplers.push_back({n, unit, type});
      continue;
    }
    // Samplers are gathered even with a given table; only the register assignment is skipped.
    if (given) continue;
    ShaderUniform u;
    u.name = n;
    u.type = type;
    u.elements = size;
    u.regsPerElement = RegsPerElement(type);
    u.firstReg = nextReg;
    u.regCount = (UINT)(size * u.regsPerElement);
    u.hasDefault = initialised.count(n) != 0;
    // The uniform may end exactly at register 255. Beyond that everything made so far is deleted,
    // as nothing else refers to it yet.
    if (u.firstReg + u.regCount > 256) {
      if (log) *log = "too many constants: " + n;
      glDeleteProgram(prog);
      glDeleteShader(sh);
      delete c;
      return nullptr;
    }
    nextReg += u.regCount;
    if (u.hasDefault) {
      u.defaults.assign(u.regCount * 4, 0.0f);
      for (int e = 0; e < size; ++e) {
        // Array elements are read one at a time, each through its own location.
        std::string en = size > 1 ? n + "[" + std::to_string(e) + "]" : n;
        GLint el = glGetUniformLocation(prog, en.c_str());
        float v[16] = {0};
        // Integers and booleans are read as such and kept as floats, the form the registers have;
        // UploadUniform casts them back.
        if (type == GL_INT || type == GL_BOOL || type == GL_INT_VEC2 || type == GL_INT_VEC3 || type == GL_INT_VEC4 ||
            type == GL_BOOL_VEC2 || type == GL_BOOL_VEC3 || type == GL_BOOL_VEC4) {
          GLint iv[4] = {0};
          glGetUniformiv(prog, el, iv);
          for (int k = 0; k < 4; ++k) v[k] = (float)iv[k];
        } else {
          glGetUniformfv(prog, el, v);
        }
        int per = u.regsPerElement;
        if (type == GL_FLOAT_MAT4) std::memcpy(&u.defaults[e * 16], v, 64);
        else if (type == GL_FLOAT_MAT3)
          for (int row = 0; row < 3; ++row) std::memcpy(&u.defaults[(e * per + row) * 4], v + row * 3, 12);
        else if (type == GL_FLOAT_MAT2)
          for (int row = 0; row < 2; ++row) std::memcpy(&u.defaults[(e * per + row) * 4], v + row * 2, 8);
        else
          std::memcpy(&u.defaults[e * 4], v, 16);
      }
    }
    c->uniforms.push_back(u);
  }
  if (given) c->uniforms = *given;
  // The check program is a real one: keep it for the pair it was linked as.
  Program* p = new Program;
  p->name = prog;
  (pixel ? p->ps : p->vs) = c;
  // The same index pairing as in ProgramFor. A given uniform this program lacks gets -1 and is
  // skipped on upload.
  for (const ShaderUniform& u : c->uniforms)
    (pixel ? p->psLoc : p->vsLoc).push_back(glGetUniformLocation(prog, u.name.c_str()));
  // The key is vertex stage first, as ProgramFor builds it, so a draw with this pair finds the
  // program without linking again.
  d->programs[pixel ? std::make_pair(other, sh) : std::make_pair(sh, other)] = p;
  ++d->programsBuilt;
  PrepareSpecialisation(c);
  return c;
}

}  // namespace ktd3d9
