// D3DXCreateEffect and the effect object: the file read by effectfile.cpp, its GLSL part compiled
// per stage and entry through the same path as D3DXCompileShader, values kept here and written
// to the device's constant registers at BeginPass.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/resources.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/effectfile.h"
#include "platform/d3dx9/internal.h"

namespace ktd3d9 {

namespace {

using ktd3dx9::EffectAssign;
using ktd3dx9::EffectDesc;
using ktd3dx9::EffectParam;

// One compiled stage and the shader object made from it.
struct Stage {
  ShaderCode* code = nullptr;
  IDirect3DUnknown9* shader = nullptr;  // IDirect3DVertexShader9 or IDirect3DPixelShader9
  ~Stage() {
    if (shader) shader->Release();
    if (code) code->Release();
  }
};

struct Param {
  EffectParam desc;
  std::vector<float> values;            // components x elements
  IDirect3DBaseTexture9* texture = nullptr;  // samplers; a reference
};

// A state an assignment touches, with what it was when Begin ran.
struct Saved {
  int kind;
  uint32_t state;
  int index;
  DWORD value;
};

class Effect final : public Counted<ID3DXEffect> {
 public:
  Effect(IDirect3DDevice9* d, EffectDesc&& e) : device(d), desc(std::move(e)) {
    device->AddRef();
    params.resize(desc.params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      params[i].desc = desc.params[i];
      params[i].values.assign((size_t)desc.params[i].components * desc.params[i].elements, 0.0f);
    }
  }
  ~Effect() override {
    if (begun) End();
    for (Param& p : params)
      if (p.texture) p.texture->Release();
    device->Release();
  }

  // Compiles every entry the passes name, or the part alone for a stage no pass uses.
  bool Compile(std::string* log) {
    for (int pixel = 0; pixel < 2; ++pixel) {
      bool any = false;
      for (const auto& t : desc.techniques)
        for (const auto& p : t.passes)
          for (const EffectAssign& a : p.assigns)
            if (a.kind == (pixel ? ktd3dx9::kFxPixelShader : ktd3dx9::kFxVertexShader) && !a.entry.empty()) {
              any = true;
              if (!StageFor(pixel != 0, a.entry, log)) return false;
            }
      if (!any && !StageFor(pixel != 0, "", log)) return false;
    }
    // Start values: the initialisers the compiler found.
    for (Param& p : params) {
      for (const auto& kv : stages) {
        const ShaderUniform* u = Uniform(kv.second->code, p.desc.name);
        if (!u || !u->hasDefault) continue;
        FromRegisters(p, *u, u->defaults.data());
        break;
      }
    }
    return true;
  }

  D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) override {
    if (parent || !name) return nullptr;
    for (Param& p : params)
      if (p.desc.name == name) return Handle(&p);
    return nullptr;
  }
  D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, LPCSTR semantic) override {
    if (parent || !semantic) return nullptr;
    for (Param& p : params)
      if (!p.desc.semantic.empty() && strcasecmp(p.desc.semantic.c_str(), semantic) == 0) return Handle(&p);
    return nullptr;
  }
  D3DXHANDLE GetTechnique(UINT index) override {
    return index < desc.techniques.size() ? reinterpret_cast<D3DXHANDLE>(&desc.techniques[index]) : nullptr;
  }
  HRESULT SetTechnique(D3DXHANDLE h) override {
    for (size_t i = 0; i < desc.techniques.size(); ++i)
      if (h == reinterpret_cast<D3DXHANDLE>(&desc.techniques[i])) return technique = (int)i, D3D_OK;
    return D3DERR_INVALIDCALL;
  }

  HRESULT Begin(UINT* passes, DWORD flags) override {
    KT_GL_THREAD();
    if (begun || flags != 0 || technique >= (int)desc.techniques.size()) return D3DERR_INVALIDCALL;
    begun = true;
    saved.clear();
    const auto& tech = desc.techniques[technique];
    for (const auto& p : tech.passes)
      for (const EffectAssign& a : p.assigns) {
        if (a.kind == ktd3dx9::kFxVertexShader || a.kind == ktd3dx9::kFxPixelShader) continue;
        bool known = false;
        for (const Saved& s : saved) known |= s.kind == a.kind && s.state == a.state && s.index == a.index;
        if (known) continue;
        Saved s = {a.kind, a.state, a.index, 0};
        if (a.kind == ktd3dx9::kFxRenderState) device->GetRenderState((D3DRENDERSTATETYPE)a.state, &s.value);
        if (a.kind == ktd3dx9::kFxStageState) device->GetTextureStageState(a.index, (D3DTEXTURESTAGESTATETYPE)a.state, &s.value);
        if (a.kind == ktd3dx9::kFxSamplerState) device->GetSamplerState(a.index, (D3DSAMPLERSTATETYPE)a.state, &s.value);
        saved.push_back(s);
      }
    for (int i = 0; i < 8; ++i) savedTextures[i] = nullptr;
    for (const Param& p : params)
      if (p.desc.kind != ktd3dx9::kFxNumeric && !textureSaved[p.desc.binding]) {
        device->GetTexture(p.desc.binding, &savedTextures[p.desc.binding]);
        textureSaved[p.desc.binding] = true;
      }
    device->GetVertexShader(&savedVS);
    device->GetPixelShader(&savedPS);
    if (passes) *passes = (UINT)tech.passes.size();
    return D3D_OK;
  }

  HRESULT BeginPass(UINT index) override {
    KT_GL_THREAD();
    if (!begun || inPass || index >= desc.techniques[technique].passes.size()) return D3DERR_INVALIDCALL;
    inPass = true;
    const auto& pass = desc.techniques[technique].passes[index];
    Stage* vs = nullptr;
    Stage* ps = nullptr;
    for (const EffectAssign& a : pass.assigns) {
      switch (a.kind) {
        case ktd3dx9::kFxRenderState: device->SetRenderState((D3DRENDERSTATETYPE)a.state, a.value); break;
        case ktd3dx9::kFxStageState: device->SetTextureStageState(a.index, (D3DTEXTURESTAGESTATETYPE)a.state, a.value); break;
        case ktd3dx9::kFxSamplerState: device->SetSamplerState(a.index, (D3DSAMPLERSTATETYPE)a.state, a.value); break;
        case ktd3dx9::kFxVertexShader: vs = a.entry.empty() ? nullptr : Find(false, a.entry); break;
        case ktd3dx9::kFxPixelShader: ps = a.entry.empty() ? nullptr : Find(true, a.entry); break;
      }
    }
    device->SetVertexShader(vs ? static_cast<IDirect3DVertexShader9*>(vs->shader) : nullptr);
    device->SetPixelShader(ps ? static_cast<IDirect3DPixelShader9*>(ps->shader) : nullptr);
    for (Param& p : params) {
      if (p.desc.kind == ktd3dx9::kFxNumeric) {
        if (vs) Upload(vs->code, p);
        if (ps) Upload(ps->code, p);
      } else {
        device->SetTexture(p.desc.binding, KindMatches(p) ? p.texture : nullptr);
      }
    }
    return D3D_OK;
  }
  HRESULT EndPass() override {
    if (!inPass) return D3DERR_INVALIDCALL;
    inPass = false;
    return D3D_OK;
  }
  HRESULT End() override {
    KT_GL_THREAD();
    if (!begun) return D3DERR_INVALIDCALL;
    begun = inPass = false;
    for (const Saved& s : saved) {
      if (s.kind == ktd3dx9::kFxRenderState) device->SetRenderState((D3DRENDERSTATETYPE)s.state, s.value);
      if (s.kind == ktd3dx9::kFxStageState) device->SetTextureStageState(s.index, (D3DTEXTURESTAGESTATETYPE)s.state, s.value);
      if (s.kind == ktd3dx9::kFxSamplerState) device->SetSamplerState(s.index, (D3DSAMPLERSTATETYPE)s.state, s.value);
    }
    for (int i = 0; i < 8; ++i) {
      if (!textureSaved[i]) continue;
      device->SetTexture(i, savedTextures[i]);
      if (savedTextures[i]) savedTextures[i]->Release();
      savedTextures[i] = nullptr;
      textureSaved[i] = false;
    }
    device->SetVertexShader(savedVS);
    device->SetPixelShader(savedPS);
    if (savedVS) savedVS->Release();
    if (savedPS) savedPS->Release();
    savedVS = nullptr;
    savedPS = nullptr;
    return D3D_OK;
  }

  HRESULT SetValue(D3DXHANDLE h, LPCVOID data, UINT bytes) override {
    Param* p = Numeric(h);
    if (!p || !data) return D3DERR_INVALIDCALL;
    std::memcpy(p->values.data(), data, std::min<size_t>(bytes / 4, p->values.size()) * 4);
    return D3D_OK;
  }
  HRESULT SetFloat(D3DXHANDLE h, float v) override { return SetValue(h, &v, 4); }
  HRESULT SetVector(D3DXHANDLE h, const D3DXVECTOR4* v) override { return SetValue(h, v, sizeof(D3DXVECTOR4)); }
  HRESULT SetMatrix(D3DXHANDLE h, const D3DXMATRIX* m) override { return SetValue(h, m, sizeof(D3DXMATRIX)); }
  HRESULT SetTexture(D3DXHANDLE h, IDirect3DBaseTexture9* t) override {
    Param* p = ParamOf(h);
    if (!p || p->desc.kind == ktd3dx9::kFxNumeric) return D3DERR_INVALIDCALL;
    if (t) t->AddRef();
    if (p->texture) p->texture->Release();
    p->texture = t;
    return D3D_OK;
  }
  HRESULT OnLostDevice() override { return D3D_OK; }
  HRESULT OnResetDevice() override { return D3D_OK; }

 private:
  static D3DXHANDLE Handle(Param* p) { return reinterpret_cast<D3DXHANDLE>(p); }
  // Only handles this effect gave out.
  Param* ParamOf(D3DXHANDLE h) {
    for (Param& p : params)
      if (Handle(&p) == h) return &p;
    return nullptr;
  }
  Param* Numeric(D3DXHANDLE h) {
    Param* p = ParamOf(h);
    return p && p->desc.kind == ktd3dx9::kFxNumeric ? p : nullptr;
  }
  bool KindMatches(const Param& p) const {
    if (!p.texture) return false;
    D3DRESOURCETYPE t = p.texture->GetType();
    return (p.desc.kind == ktd3dx9::kFxSampler2D && t == D3DRTYPE_TEXTURE) ||
           (p.desc.kind == ktd3dx9::kFxSamplerCube && t == D3DRTYPE_CUBETEXTURE) ||
           (p.desc.kind == ktd3dx9::kFxSampler3D && t == D3DRTYPE_VOLUMETEXTURE);
  }
  static const ShaderUniform* Uniform(const ShaderCode* c, const std::string& name) {
    for (const ShaderUniform& u : c->uniforms)
      if (u.name == name || u.name == name + "[0]") return &u;
    return nullptr;
  }
  // Register layout: a vector element per register (components first), a matrix as 4 rows of
  // its floats.
  void FromRegisters(Param& p, const ShaderUniform& u, const float* regs) {
    int comps = p.desc.components;
    int elements = std::min(p.desc.elements, u.elements);
    for (int e = 0; e < elements; ++e) {
      if (comps == 16) std::memcpy(&p.values[(size_t)e * 16], regs + (size_t)e * 16, 64);
      else for (int c = 0; c < comps; ++c) p.values[(size_t)e * comps + c] = regs[(size_t)e * 4 + c];
    }
  }
  void Upload(ShaderCode* code, const Param& p) {
    const ShaderUniform* u = Uniform(code, p.desc.name);
    if (!u) return;  // the stage does not use it
    std::vector<float> regs((size_t)u->regCount * 4, 0.0f);
    int comps = p.desc.components;
    int elements = std::min(p.desc.elements, u->elements);
    for (int e = 0; e < elements; ++e) {
      if (comps == 16) std::memcpy(&regs[(size_t)e * 16], &p.values[(size_t)e * 16], 64);
      else for (int c = 0; c < comps; ++c) regs[(size_t)e * 4 + c] = p.values[(size_t)e * comps + c];
    }
    if (code->pixel) device->SetPixelShaderConstantF(u->firstReg, regs.data(), u->regCount);
    else device->SetVertexShaderConstantF(u->firstReg, regs.data(), u->regCount);
  }
  Stage* Find(bool pixel, const std::string& entry) {
    auto it = stages.find({pixel, entry});
    return it == stages.end() ? nullptr : it->second.get();
  }
  // The GLSL part for one stage: its define, the file's own line numbers, and for a stage no
  // pass names an entry that only lets the part compile.
  bool StageFor(bool pixel, const std::string& entry, std::string* log) {
    if (Find(pixel, entry)) return true;
    std::string body = std::string(pixel ? "#define KT_PIXEL\n" : "#define KT_VERTEX\n") + "#line 1\n" + desc.glsl;
    std::string name = entry;
    if (name.empty()) {
      name = "kt_fx_none";
      body += pixel ? "vec4 kt_fx_none(vec2 t) { return vec4(0.0); }\n" : "void kt_fx_none() { gl_Position = vec4(0.0); }\n";
    }
    auto stage = std::make_unique<Stage>();
    stage->code = CompileShaderCode(static_cast<Device*>(device), pixel, 3, body, name, log);
    if (!stage->code) return false;
    ShaderCodeBlob blob = {kShaderMagic, stage->code};
    HRESULT hr;
    if (pixel) {
      IDirect3DPixelShader9* s = nullptr;
      hr = device->CreatePixelShader(reinterpret_cast<const DWORD*>(&blob), &s);
      stage->shader = s;
    } else {
      IDirect3DVertexShader9* s = nullptr;
      hr = device->CreateVertexShader(reinterpret_cast<const DWORD*>(&blob), &s);
      stage->shader = s;
    }
    if (FAILED(hr)) return *log = "the device refused a shader", false;
    stages[{pixel, entry}] = std::move(stage);
    return true;
  }

  IDirect3DDevice9* device;
  EffectDesc desc;
  std::vector<Param> params;  // never resized after construction: handles point into it
  std::map<std::pair<bool, std::string>, std::unique_ptr<Stage>> stages;
  int technique = 0;
  bool begun = false, inPass = false;
  std::vector<Saved> saved;
  IDirect3DBaseTexture9* savedTextures[8] = {};
  bool textureSaved[8] = {};
  IDirect3DVertexShader9* savedVS = nullptr;
  IDirect3DPixelShader9* savedPS = nullptr;
};

}  // namespace
}  // namespace ktd3d9

using namespace ktd3d9;

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, LPCVOID data, UINT length, const D3DXMACRO* defines,
                         LPD3DXINCLUDE include, DWORD flags, ID3DXEffectPool* pool, LPD3DXEFFECT* effect,
                         LPD3DXBUFFER* errors) {
  KT_GL_THREAD();
  if (effect) *effect = nullptr;
  if (errors) *errors = nullptr;
  auto fail = [&](HRESULT hr, const std::string& text) {
    if (errors) *errors = TextBuffer(text);
    return hr;
  };
  if (!device || !data || length == 0 || !effect)
    return fail(D3DERR_INVALIDCALL, "no device, data or effect pointer");
  if (defines || include || pool)
    return fail(D3DERR_INVALIDCALL, "macro definitions, include handlers and pools are not supported");
  ktd3dx9::EffectDesc desc;
  std::string error;
  if (!ktd3dx9::ParseEffect(static_cast<const char*>(data), length, &desc, &error))
    return fail(D3DXERR_INVALIDDATA, error);
  Effect* fx = new Effect(device, std::move(desc));
  if (!fx->Compile(&error)) {
    fx->Release();
    return fail(D3DXERR_INVALIDDATA, error);
  }
  *effect = fx;
  return D3D_OK;
}
