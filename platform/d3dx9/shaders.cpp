// D3DXCompileShader and the constant table: GLSL programs compiled and linked in the device's GL
// context, constants written to the device's register files by name.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/d3d9/resources.h"
#include "platform/d3dx9/assembler.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/internal.h"

namespace ktd3d9 {

namespace {

// A block of bytes.
class Buffer : public Counted<ID3DXBuffer> {
 public:
  explicit Buffer(const void* data, size_t size) : bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}
  void* GetBufferPointer() override { return bytes.empty() ? nullptr : bytes.data(); }
  DWORD GetBufferSize() override { return (DWORD)bytes.size(); }
  std::vector<uint8_t> bytes;
};

}  // namespace

ID3DXBuffer* TextBuffer(const std::string& s) { return new Buffer(s.c_str(), s.size() + 1); }

namespace {

ID3DXBuffer* Text(const std::string& s) { return TextBuffer(s); }

// The compiled code: the blob CreatePixelShader/CreateVertexShader read; holds a reference.
class CodeBuffer final : public Buffer {
 public:
  explicit CodeBuffer(ShaderCode* c) : Buffer(nullptr, 0) {
    ShaderCodeBlob b = {kShaderMagic, c};
    bytes.assign(reinterpret_cast<uint8_t*>(&b), reinterpret_cast<uint8_t*>(&b) + sizeof b);
    code = c;
  }
  ~CodeBuffer() { code->Release(); }
  ShaderCode* code;
};

class ConstantTable final : public Counted<ID3DXConstantTable> {
 public:
  explicit ConstantTable(ShaderCode* c) : code(c) {
    c->AddRef();
    for (const ShaderUniform& u : c->uniforms) names += u.name + '\n';
  }
  ~ConstantTable() { code->Release(); }
  void* GetBufferPointer() override { return &names[0]; }
  DWORD GetBufferSize() override { return (DWORD)names.size(); }

  HRESULT SetDefaults(IDirect3DDevice9* device) override {
    KT_GL_THREAD();
    if (!device) return D3DERR_INVALIDCALL;
    for (const ShaderUniform& u : code->uniforms)
      if (u.hasDefault) Write(device, u.firstReg, u.defaults.data(), u.regCount);
    return D3D_OK;
  }
  HRESULT SetValue(IDirect3DDevice9* device, D3DXHANDLE name, const void* data, UINT bytes) override {
    KT_GL_THREAD();
    const ShaderUniform* u = Find(device, name);
    if (!u || !data) return D3DERR_INVALIDCALL;
    UINT floats = std::min<UINT>(bytes / 4, u->regCount * 4);
    std::vector<float> regs(u->regCount * 4, 0.0f);
    Read(device, u->firstReg, regs.data(), u->regCount);
    std::memcpy(regs.data(), data, floats * 4);
    Write(device, u->firstReg, regs.data(), u->regCount);
    return D3D_OK;
  }
  HRESULT SetBool(IDirect3DDevice9* device, D3DXHANDLE name, BOOL v) override {
    float f = v != 0 ? 1.0f : 0.0f;
    return SetFloatArray(device, name, &f, 1);
  }
  HRESULT SetInt(IDirect3DDevice9* device, D3DXHANDLE name, INT v) override {
    float f = (float)v;
    return SetFloatArray(device, name, &f, 1);
  }
  HRESULT SetIntArray(IDirect3DDevice9* device, D3DXHANDLE name, const INT* v, UINT count) override {
    if (!v) return D3DERR_INVALIDCALL;
    std::vector<float> f(v, v + count);
    return SetFloatArray(device, name, f.data(), count);
  }
  HRESULT SetFloat(IDirect3DDevice9* device, D3DXHANDLE name, float v) override { return SetFloatArray(device, name, &v, 1); }
  // Floats fill the constant's components element by element (a vec4 array takes four per
  // element, a float array one).
  HRESULT SetFloatArray(IDirect3DDevice9* device, D3DXHANDLE name, const float* v, UINT count) override {
    KT_GL_THREAD();
    const ShaderUniform* u = Find(device, name);
    if (!u || !v) return D3DERR_INVALIDCALL;
    const int comps = Components(u->type);
    std::vector<float> regs(u->regCount * 4, 0.0f);
    Read(device, u->firstReg, regs.data(), u->regCount);
    if (u->regsPerElement > 1) {  // matrices: the floats as they come
      UINT n = std::min<UINT>(count, u->regCount * 4);
      std::memcpy(regs.data(), v, n * 4);
    } else {
      UINT n = std::min<UINT>(count, (UINT)(u->elements * comps));
      for (UINT i = 0; i < n; ++i) regs[(i / comps) * 4 + i % comps] = v[i];
    }
    Write(device, u->firstReg, regs.data(), u->regCount);
    return D3D_OK;
  }
  HRESULT SetVector(IDirect3DDevice9* device, D3DXHANDLE name, const D3DXVECTOR4* v) override { return SetVectorArray(device, name, v, 1); }
  HRESULT SetVectorArray(IDirect3DDevice9* device, D3DXHANDLE name, const D3DXVECTOR4* v, UINT count) override {
    KT_GL_THREAD();
    const ShaderUniform* u = Find(device, name);
    if (!u || !v) return D3DERR_INVALIDCALL;
    UINT n = std::min<UINT>(count, u->regCount);  // one register per vector
    Write(device, u->firstReg, &v->x, n);
    return D3D_OK;
  }
  HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE name, const D3DXMATRIX* m) override { return SetMatrixArray(device, name, m, 1); }
  HRESULT SetMatrixArray(IDirect3DDevice9* device, D3DXHANDLE name, const D3DXMATRIX* m, UINT count) override {
    KT_GL_THREAD();
    const ShaderUniform* u = Find(device, name);
    if (!u || !m) return D3DERR_INVALIDCALL;
    UINT per = (UINT)u->regsPerElement;
    UINT n = std::min<UINT>(count, (UINT)u->elements);
    for (UINT e = 0; e < n; ++e) Write(device, u->firstReg + e * per, &m[e]._11, per);
    return D3D_OK;
  }
  HRESULT GetRegisters(D3DXHANDLE name, UINT* first, UINT* count) override {
    const ShaderUniform* u = Lookup(name);
    if (!u) return D3DERR_INVALIDCALL;
    if (first) *first = u->firstReg;
    if (count) *count = u->regCount;
    return D3D_OK;
  }

 private:
  static int Components(GLenum t) {
    switch (t) {
      case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_BOOL_VEC2: return 2;
      case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_BOOL_VEC3: return 3;
      case GL_FLOAT_VEC4: case GL_INT_VEC4: case GL_BOOL_VEC4: return 4;
      default: return 1;
    }
  }
  const ShaderUniform* Lookup(D3DXHANDLE name) const {
    if (!name) return nullptr;
    for (const ShaderUniform& u : code->uniforms)
      if (u.name == name) return &u;  // names compare exactly
    return nullptr;
  }
  const ShaderUniform* Find(IDirect3DDevice9* device, D3DXHANDLE name) const { return device ? Lookup(name) : nullptr; }
  void Write(IDirect3DDevice9* d, UINT first, const float* v, UINT regs) {
    if (code->pixel) d->SetPixelShaderConstantF(first, v, regs);
    else d->SetVertexShaderConstantF(first, v, regs);
  }
  void Read(IDirect3DDevice9* d, UINT first, float* v, UINT regs) {
    if (code->pixel) d->GetPixelShaderConstantF(first, v, regs);
    else d->GetVertexShaderConstantF(first, v, regs);
  }
  ShaderCode* code;
  std::string names;
};

}  // namespace
}  // namespace ktd3d9

using namespace ktd3d9;

HRESULT D3DXCompileShader(LPCSTR source, UINT length, const D3DXMACRO* defines, LPD3DXINCLUDE include, LPCSTR entry,
                          LPCSTR profile, DWORD flags, LPD3DXBUFFER* code, LPD3DXBUFFER* errors,
                          LPD3DXCONSTANTTABLE* table) {
  KT_GL_THREAD();
  if (code) *code = nullptr;
  if (errors) *errors = nullptr;
  if (table) *table = nullptr;
  auto fail = [&](HRESULT hr, const std::string& text) {
    if (errors) *errors = Text(text);
    return hr;
  };
  if (!source || !entry || !profile) return fail(D3DERR_INVALIDCALL, "no source, entry or profile");
  if (defines || include) return fail(D3DERR_INVALIDCALL, "macro definitions and include handlers are not supported");
  char k0 = (char)std::tolower((unsigned char)profile[0]);
  char k1 = profile[0] ? (char)std::tolower((unsigned char)profile[1]) : 0;
  bool pixel = k0 == 'p' && k1 == 's', vertex = k0 == 'v' && k1 == 's';
  if (!pixel && !vertex) return fail(E_FAIL, std::string("unsupported profile ") + profile);
  Device* device = CurrentDevice();
  if (!device) return fail(D3DERR_INVALIDCALL, "no device to compile with");
  std::string body(source, length);
  body.resize(std::strlen(body.c_str()));
  std::string log;
  // "ps_2_0", "PS_3_0": the digit after the underscore; anything unreadable counts as 3.
  int major = std::strlen(profile) > 3 && profile[3] >= '1' && profile[3] <= '3' ? profile[3] - '0' : 3;
  ShaderCode* c = CompileShaderCode(device, pixel, major, body, entry, &log);
  if (!c) return fail(E_FAIL, log);
  if (table) *table = new ConstantTable(c);
  if (code) *code = new CodeBuffer(c);  // takes the compile's reference
  else c->Release();
  return D3D_OK;
}

HRESULT D3DXAssembleShader(LPCSTR source, UINT length, const D3DXMACRO* defines, LPD3DXINCLUDE include, DWORD flags,
                           LPD3DXBUFFER* code, LPD3DXBUFFER* errors) {
  KT_GL_THREAD();
  if (code) *code = nullptr;
  if (errors) *errors = nullptr;
  auto fail = [&](HRESULT hr, const std::string& text) {
    if (errors) *errors = TextBuffer(text);
    return hr;
  };
  if (!source) return fail(D3DERR_INVALIDCALL, "no source");
  if (defines || include) return fail(D3DERR_INVALIDCALL, "macro definitions and include handlers are not supported");
  Device* device = CurrentDevice();
  if (!device) return fail(D3DERR_INVALIDCALL, "no device to assemble with");
  std::string text;
  ShaderCode* c = AssembleShaderCode(device, source, length, &text);
  if (!c) return fail(D3DXERR_INVALIDDATA, text);
  if (code) *code = new CodeBuffer(c);  // takes the assembly's reference
  else c->Release();
  return D3D_OK;
}

HRESULT D3DXGetShaderConstantTable(const DWORD* function, LPD3DXCONSTANTTABLE* table) {
  KT_GL_THREAD();
  if (!table) return D3DERR_INVALIDCALL;
  *table = nullptr;
  const ShaderCodeBlob* b = reinterpret_cast<const ShaderCodeBlob*>(function);
  if (!b || b->magic != kShaderMagic || !b->code) return D3DERR_INVALIDCALL;
  *table = new ConstantTable(b->code);
  return D3D_OK;
}
