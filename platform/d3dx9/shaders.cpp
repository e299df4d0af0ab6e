// D3DXCompileShader and the constant table: GLSL programs compiled and linked in the device's GL
// context, constants written to the device's register files by name.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/d3dx9/assembler.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/hlsl.h"
#include "platform/d3dx9/internal.h"

namespace ktd3d9 {

namespace {

// A block of bytes.
class Buffer : public Counted<ID3DXBuffer> {
 public:
  // Copies the bytes, so the source may go away afterwards. CodeBuffer passes nullptr with size 0,
  // an empty range, and fills the vector itself.
  explicit Buffer(const void* data, size_t size) : bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}
  void* GetBufferPointer() override { return bytes.empty() ? nullptr : bytes.data(); }
  DWORD GetBufferSize() override { return (DWORD)bytes.size(); }
  std::vector<uint8_t> bytes;
};

}  // namespace

// size() leaves out the terminating zero, so one more byte is copied: "abc" makes a buffer of 4
// bytes that can be read as a C string.
ID3DXBuffer* TextBuffer(const std::string& s) { return new Buffer(s.c_str(), s.size() + 1); }

// Hands hr straight back, so a caller can set the error text and leave in a single return
// statement. With a null errors no buffer is made.
HRESULT FailWith(LPD3DXBUFFER* errors, HRESULT hr, const std::string& text) {
  if (errors) *errors = TextBuffer(text);
  return hr;
}

namespace {

// The compiled code: the blob CreatePixelShader/CreateVertexShader read; holds a reference.
class CodeBuffer final : public Buffer {
 public:
  // Takes over the caller's reference without an AddRef, and the destructor gives it back. A
  // caller that needs c afterwards must hold a reference of its own.
  explicit CodeBuffer(ShaderCode* c) : Buffer(nullptr, 0) {
    // The blob carries the raw ShaderCode pointer next to the magic number, so its bytes are good
    // only in this process and while something holds a reference to the code. Copying them
    // elsewhere adds none.
    ShaderCodeBlob b = {kShaderMagic, c};
    bytes.assign(reinterpret_cast<uint8_t*>(&b), reinterpret_cast<uint8_t*>(&b) + sizeof b);
    code = c;
  }
  ~CodeBuffer() { code->Release(); }
  ShaderCode* code;
};

// Maps constant names to the registers of one ShaderCode and moves values through the device. Both
// constructors fill entries and end with Finish, which sorts them and sets the pointers that
// descriptions and handles rely on, so entries must not change after that. The table holds its own
// reference because the setters keep reading the code's uniforms.
class ConstantTable final : public Counted<ID3DXConstantTable> {
 public:
  // A GLSL program's table: its uniforms in the float registers the layer gave them, its
  // samplers at their units.
  explicit ConstantTable(ShaderCode* c) : code(c) {
    c->AddRef();
    for (size_t i = 0; i < c->uniforms.size(); ++i) {
      const ShaderUniform& u = c->uniforms[i];
      Entry e;
      e.name = u.name;
      // An index into code->uniforms, not into entries, so the sorting in Finish does not disturb
      // it.
      e.uniform = (int)i;
      e.desc.RegisterSet = D3DXRS_FLOAT4;
      e.desc.RegisterIndex = u.firstReg;
      e.desc.RegisterCount = u.regCount;
      e.desc.Elements = (UINT)u.elements;
      GlShape(u.type, &e.desc);
      entries.push_back(e);
    }
    // Samplers leave uniform at -1: Find then returns null and the value setters answer
    // D3DERR_INVALIDCALL, while GetRegisters still reports the unit.
    for (const ShaderSampler& s : c->samplers) {
      Entry e;
      e.name = s.name;
      e.desc.RegisterSet = D3DXRS_SAMPLER;
      e.desc.RegisterIndex = (UINT)s.unit;
      e.desc.RegisterCount = 1;
      e.desc.Class = D3DXPC_OBJECT;
      e.desc.Type = s.type == GL_SAMPLER_CUBE ? D3DXPT_SAMPLERCUBE : s.type == GL_SAMPLER_3D ? D3DXPT_SAMPLER3D : D3DXPT_SAMPLER2D;
      entries.push_back(e);
    }
    Finish();
  }
  // An HLSL program's table, as the translation placed it.
  ConstantTable(ShaderCode* c, const std::vector<HlslConstant>& constants) : code(c) {
    c->AddRef();
    for (const HlslConstant& h : constants) {
      Entry e;
      e.name = h.name;
      // Ties the entry to the GL uniform of the translated name, while lookups go by h.name.
      // Without a match the index stays -1: the constant is still described, but the setters
      // refuse it.
      for (size_t i = 0; i < c->uniforms.size() && h.set != D3DXRS_SAMPLER; ++i)
        if (c->uniforms[i].name == h.glName) e.uniform = (int)i;
      e.columnMajor = h.columnMajor;
      e.desc.RegisterSet = h.set;
      e.desc.RegisterIndex = h.index;
      e.desc.RegisterCount = h.count;
      e.desc.Class = h.cls;
      e.desc.Type = h.type;
      e.desc.Rows = h.rows;
      e.desc.Columns = h.columns;
      e.desc.Elements = h.elements;
      e.defaults = h.defaults;
      entries.push_back(e);
    }
    Finish();
  }
  ~ConstantTable() { code->Release(); }
  // With no constants this points at the string's own terminating zero, and the size is 0.
  void* GetBufferPointer() override { return &names[0]; }
  DWORD GetBufferSize() override { return (DWORD)names.size(); }

  HRESULT SetDefaults(IDirect3DDevice9* device) override {
    KT_GL_THREAD();
    if (!device) return D3DERR_INVALIDCALL;
    // Goes through the code's uniforms rather than the entries. Those without a default are
    // skipped and keep what the device holds.
    for (const ShaderUniform& u : code->uniforms)
      if (u.hasDefault) Write(device, u.firstReg, u.defaults.data(), u.regCount);
    return D3D_OK;
  }
  HRESULT SetValue(IDirect3DDevice9* device, D3DXHANDLE name, const void* data, UINT bytes) override {
    KT_GL_THREAD();
    const ShaderUniform* u = Find(device, name);
    if (!u || !data) return D3DERR_INVALIDCALL;
    // Counts whole floats, so 10 bytes give 2. The cap at four floats a register keeps the copy
    // below inside regs when the caller passes more than the constant holds.
    UINT floats = std::min<UINT>(bytes / 4, u->regCount * 4);
    std::vector<float> regs(u->regCount * 4, 0.0f);
    // Whole registers are written back, so the present contents are read first: 12 bytes into a
    // one-register constant replace x, y and z and keep w.
    Read(device, u->firstReg, regs.data(), u->regCount);
    std::memcpy(regs.data(), data, floats * 4);
    Write(device, u->firstReg, regs.data(), u->regCount);
    return D3D_OK;
  }
  HRESULT SetBool(IDirect3DDevice9* device, D3DXHANDLE name, BOOL v) override {
    // Constants live in the float register files, so a BOOL travels as 1.0 or 0.0, and any nonzero
    // value counts as true.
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
      // The cap leaves out surplus floats, and a short array changes just the leading components
      // of the registers read above.
      UINT n = std::min<UINT>(count, u->regCount * 4);
      std::memcpy(regs.data(), v, n * 4);
    } else {
      UINT n = std::min<UINT>(count, (UINT)(u->elements * comps));
      // Each element starts a new register. For a vec3 array comps is 3, so float 4 lands at (4 /
      // 3) * 4 + 4 % 3 = 5, the y of the second register; the unused w components keep the values
      // read above.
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
    // Vectors replace whole registers, so nothing has to be read back first. The array is passed
    // on as consecutive floats, four to a vector.
    Write(device, u->firstReg, &v->x, n);
    return D3D_OK;
  }
  HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE name, const D3DXMATRIX* m) override { return SetMatrixArray(device, name, m, 1); }
  // Row k of the matrix into register k; a matrix packed by columns (HLSL's default) takes
  // column k there.
  HRESULT SetMatrixArray(IDirect3DDevice9* device, D3DXHANDLE name, const D3DXMATRIX* m, UINT count) override {
    KT_GL_THREAD();
    // Find goes through the same Lookup, so a non-null u below means that e is non-null too.
    const Entry* e = Lookup(name);
    const ShaderUniform* u = Find(device, name);
    if (!u || !m) return D3DERR_INVALIDCALL;
    UINT per = (UINT)u->regsPerElement;
    UINT n = std::min<UINT>(count, (UINT)u->elements);
    for (UINT k = 0; k < n; ++k) {
      if (!e->columnMajor) {
        Write(device, u->firstReg + k * per, &m[k]._11, per);
        continue;
      }
      const float* src = &m[k]._11;
      float t[16];
      // Transposes into t: _12, at src[1], goes to t[4], the start of register 1. With per at 3,
      // the first three columns are written and the fourth is left out.
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t[c * 4 + r] = src[r * 4 + c];
      Write(device, u->firstReg + k * per, t, per);
    }
    return D3D_OK;
  }
  HRESULT GetRegisters(D3DXHANDLE name, UINT* first, UINT* count) override {
    const Entry* e = Lookup(name);
    if (!e) return D3DERR_INVALIDCALL;
    if (first) *first = e->desc.RegisterIndex;
    if (count) *count = e->desc.RegisterCount;
    return D3D_OK;
  }
  HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Creator = "kt d3dx9";
    // The high word tells pixel from vertex code and the next byte is the major version: a pixel
    // program of major 2 gives 0xFFFF0200, a vertex program of major 3 gives 0xFFFE0300.
    desc->Version = (code->pixel ? 0xFFFF0000u : 0xFFFE0000u) | ((DWORD)code->major << 8);
    desc->Constants = (UINT)entries.size();
    return D3D_OK;
  }
  D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) override {
    // Constants are a flat list, so any parent is refused. The index follows the order set by
    // Finish, and the handle returned is the entry's name pointer, valid as long as the table
    // lives.
    if (parent || index >= entries.size()) return nullptr;
    return entries[index].name.c_str();
  }
  D3DXHANDLE GetConstantByName(D3DXHANDLE parent, LPCSTR name) override {
    if (parent) return nullptr;
    const Entry* e = Lookup(name);
    return e ? e->name.c_str() : nullptr;
  }
  HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc, UINT* count) override {
    const Entry* e = Lookup(constant);
    if (!e) return D3DERR_INVALIDCALL;
    // The copy still holds Name and DefaultValue pointers into this table, so they must not be
    // used after its release.
    if (desc) *desc = e->desc;
    if (count) *count = 1;
    return D3D_OK;
  }

 private:
  struct Entry {
    std::string name;
    int uniform = -1;  // in code->uniforms; -1: a sampler
    bool columnMajor = false;
    std::vector<float> defaults;
    D3DXCONSTANT_DESC desc = {};
  };
  // Names and default pointers once the entries stand still; register order within each set.
  void Finish() {
    // Sorting has to come before the pointers are taken: moving an entry can move the characters
    // of a short name to another address. Float registers go ahead of the other sets, and ties
    // keep their order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.desc.RegisterSet != b.desc.RegisterSet ? a.desc.RegisterSet == D3DXRS_FLOAT4 : a.desc.RegisterIndex < b.desc.RegisterIndex;
    });
    for (Entry& e : entries) {
      e.desc.Name = e.name.c_str();
      // Defaults placed by the constructor win; otherwise the uniform's own are copied, so that
      // DefaultValue points into the entry.
      if (e.defaults.empty() && e.uniform >= 0 && code->uniforms[e.uniform].hasDefault) e.defaults = code->uniforms[e.uniform].defaults;
      e.desc.DefaultValue = e.defaults.empty() ? nullptr : e.defaults.data();
      if (!e.desc.Rows) e.desc.Rows = 1;
      if (!e.desc.Columns) e.desc.Columns = 1;
      if (!e.desc.Elements) e.desc.Elements = 1;
      // Counts the packed size, not the registers: a 4 x 4 matrix array of 2 takes 4 * 4 * 2 * 4 =
      // 128 bytes, and a vec3 takes 12 although its register has 16.
      e.desc.Bytes = e.desc.RegisterSet == D3DXRS_SAMPLER ? 4 : e.desc.Rows * e.desc.Columns * e.desc.Elements * 4;
      names += e.name + '\n';
    }
  }
  // Describes a GL type in D3DX terms. A square matrix sets n and gets n rows and columns; for the
  // rest Components gives the columns of a single row, so GL_FLOAT_VEC3 becomes a 1 x 3 vector and
  // GL_INT a scalar.
  static void GlShape(GLenum t, D3DXCONSTANT_DESC* d) {
    const int comps = Components(t);
    d->Type = t == GL_INT || t == GL_INT_VEC2 || t == GL_INT_VEC3 || t == GL_INT_VEC4 ? D3DXPT_INT
              : t == GL_BOOL || t == GL_BOOL_VEC2 || t == GL_BOOL_VEC3 || t == GL_BOOL_VEC4 ? D3DXPT_BOOL
                                                                                           : D3DXPT_FLOAT;
    const int n = t == GL_FLOAT_MAT4 ? 4 : t == GL_FLOAT_MAT3 ? 3 : t == GL_FLOAT_MAT2 ? 2 : 0;
    d->Class = n ? D3DXPC_MATRIX_ROWS : comps > 1 ? D3DXPC_VECTOR : D3DXPC_SCALAR;
    d->Rows = n ? n : 1;
    d->Columns = n ? n : comps;
  }
  static int Components(GLenum t) {
    switch (t) {
      case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_BOOL_VEC2: return 2;
      case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_BOOL_VEC3: return 3;
      case GL_FLOAT_VEC4: case GL_INT_VEC4: case GL_BOOL_VEC4: return 4;
      default: return 1;
    }
  }
  // By handle (the entry's own name pointer) or by name, exactly.
  const Entry* Lookup(D3DXHANDLE name) const {
    if (!name) return nullptr;
    // The pointer pass runs first, so a handle finds its own entry even where two entries share a
    // name.
    for (const Entry& e : entries)
      if (e.name.c_str() == name) return &e;
    for (const Entry& e : entries)
      if (e.name == name) return &e;
    return nullptr;
  }
  // Returns null for a null device, an unknown name or an entry without a uniform, so the setters
  // need one test for all three.
  const ShaderUniform* Find(IDirect3DDevice9* device, D3DXHANDLE name) const {
    const Entry* e = device ? Lookup(name) : nullptr;
    return e && e->uniform >= 0 ? &code->uniforms[e->uniform] : nullptr;
  }
  // Pixel and vertex constants are separate register files on the device; the kind of program
  // decides which one Write and Read use.
  void Write(IDirect3DDevice9* d, UINT first, const float* v, UINT regs) {
    if (code->pixel) d->SetPixelShaderConstantF(first, v, regs);
    else d->SetVertexShaderConstantF(first, v, regs);
  }
  void Read(IDirect3DDevice9* d, UINT first, float* v, UINT regs) {
    if (code->pixel) d->GetPixelShaderConstantF(first, v, regs);
    else d->GetVertexShaderConstantF(first, v, regs);
  }
  ShaderCode* code;
  std::vector<Entry> entries;
  std::string names;
};

}  // namespace

// The length test keeps profile[3] inside the string. The profile must not be null; a digit
// outside 1 to 3, as in "ps_4_0", gives 3.
int ProfileMajor(const char* profile) {
  // The digit after the underscore.
  return std::strlen(profile) > 3 && profile[3] >= '1' && profile[3] <= '3' ? profile[3] - '0' : 3;
}

std::vector<ShaderUniform> HlslUniforms(const std::vector<HlslConstant>& constants) {
  static const std::pair<const char*, GLenum> kTypes[] = {
      {"float", GL_FLOAT}, {"vec2", GL_FLOAT_VEC2}, {"vec3", GL_FLOAT_VEC3}, {"vec4", GL_FLOAT_VEC4},
      {"int", GL_INT}, {"ivec2", GL_INT_VEC2}, {"ivec3", GL_INT_VEC3}, {"ivec4", GL_INT_VEC4},
      {"uint", GL_UNSIGNED_INT}, {"mat2", GL_FLOAT_MAT2}, {"mat3", GL_FLOAT_MAT3}, {"mat4", GL_FLOAT_MAT4}};
  std::vector<ShaderUniform> out;
  for (const HlslConstant& h : constants) {
    if (h.set == D3DXRS_SAMPLER) continue;
    ShaderUniform u;
    u.name = h.glName;
    // Stands for any glType that the table above does not list.
    u.type = GL_FLOAT_VEC4;
    for (const auto& t : kTypes)
      if (h.glType == t.first) u.type = t.second;
    u.elements = (int)h.elements;
    // Registers for one array element: 8 registers for 2 matrices give 4. The element count must
    // be at least 1 here, since it divides.
    u.regsPerElement = (int)(h.count / h.elements);
    u.firstReg = h.index;
    u.regCount = h.count;
    u.hasDefault = !h.defaults.empty();
    u.defaults = h.defaults;
    u.transposed = h.columnMajor;
    out.push_back(u);
  }
  return out;
}

}  // namespace ktd3d9

using namespace ktd3d9;

// Compiles GLSL as it stands and translates HLSL first. The outputs are cleared before any check,
// so a failure leaves code and table null and a text in errors if it was asked for.
HRESULT D3DXCompileShader(LPCSTR source, UINT length, const D3DXMACRO* defines, LPD3DXINCLUDE include, LPCSTR entry,
                          LPCSTR profile, DWORD flags, LPD3DXBUFFER* code, LPD3DXBUFFER* errors,
                          LPD3DXCONSTANTTABLE* table) {
  KT_GL_THREAD();
  if (code) *code = nullptr;
  if (errors) *errors = nullptr;
  if (table) *table = nullptr;
  auto fail = [&](HRESULT hr, const std::string& text) { return FailWith(errors, hr, text); };
  if (!source || !entry || !profile) return fail(D3DERR_INVALIDCALL, "no source, entry or profile");
  if (defines || include) return fail(D3DERR_INVALIDCALL, "macro definitions and include handlers are not supported");
  char k0 = (char)std::tolower((unsigned char)profile[0]);
  char k1 = profile[0] ? (char)std::tolower((unsigned char)profile[1]) : 0;
  bool pixel = k0 == 'p' && k1 == 's', vertex = k0 == 'v' && k1 == 's';
  if (!pixel && !vertex) return fail(E_FAIL, std::string("unsupported profile ") + profile);
  Device* device = CurrentDevice();
  if (!device) return fail(D3DERR_INVALIDCALL, "no device to compile with");
  std::string body(source, length);
  // Cuts the text at its first zero byte, for callers whose length counts the terminator: "abc"
  // with length 4 becomes 3 characters.
  body.resize(std::strlen(body.c_str()));
  std::string log;
  int major = ProfileMajor(profile);
  ShaderCode* c = nullptr;
  std::vector<HlslConstant> hlslConstants;
  const bool glsl = IsGlslSource(body);
  if (glsl) {
    c = CompileShaderCode(device, pixel, major, body, entry, &log);
  } else {
    HlslProgram hp;
    if (!TranslateHlsl(body, entry, pixel, &hp, &log)) return fail(E_FAIL, log);
    // The compile gets the registers chosen by the translation, so the device and the constant
    // table agree on where each constant lies.
    std::vector<ShaderUniform> uniforms = HlslUniforms(hp.constants);
    c = CompileShaderCode(device, pixel, major, hp.body, hp.entry, &log, &uniforms);
    if (!c) log = "the translated program failed: " + log;
    hlslConstants = hp.constants;
  }
  if (!c) return fail(E_FAIL, log);
  // The table must come before the reference is passed on or released below: it takes its own,
  // which keeps the code alive when the caller wants no code buffer.
  if (table) *table = glsl ? new ConstantTable(c) : new ConstantTable(c, hlslConstants);
  if (code) *code = new CodeBuffer(c);  // takes the compile's reference
  else c->Release();
  return D3D_OK;
}

HRESULT D3DXAssembleShader(LPCSTR source, UINT length, const D3DXMACRO* defines, LPD3DXINCLUDE include, DWORD flags,
                           LPD3DXBUFFER* code, LPD3DXBUFFER* errors) {
  KT_GL_THREAD();
  if (code) *code = nullptr;
  if (errors) *errors = nullptr;
  auto fail = [&](HRESULT hr, const std::string& text) { return FailWith(errors, hr, text); };
  if (!source) return fail(D3DERR_INVALIDCALL, "no source");
  if (defines || include) return fail(D3DERR_INVALIDCALL, "macro definitions and include handlers are not supported");
  Device* device = CurrentDevice();
  if (!device) return fail(D3DERR_INVALIDCALL, "no device to assemble with");
  std::string text;
  // Here the length goes to the assembler as given, and its message becomes the error text when it
  // returns null.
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
  // Expects the bytes of a CodeBuffer, with at least a whole blob readable. The magic number is
  // tested before the code pointer is used, so other data is refused by its first field.
  if (!b || b->magic != kShaderMagic || !b->code) return D3DERR_INVALIDCALL;
  *table = new ConstantTable(b->code);
  return D3D_OK;
}
