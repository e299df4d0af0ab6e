// D3DXCreateEffect and the effect object: the file read by effectfile.cpp, its GLSL part compiled
// per stage and entry through the same path as D3DXCompileShader, values kept here and written
// to the device's constant registers at BeginPass.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/effectfile.h"
#include "platform/d3dx9/hlsl.h"
#include "platform/d3dx9/internal.h"

namespace ktd3d9 {

namespace {

using ktd3dx9::EffectAssign;
using ktd3dx9::EffectDesc;
using ktd3dx9::EffectParam;

// One compiled stage and the shader object made from it.
struct Stage {
  // Either pointer may still be null when StageFor gives up halfway: its unique_ptr then destroys
  // the Stage, and the destructor releases just what was made.
  ShaderCode* code = nullptr;
  IDirect3DUnknown9* shader = nullptr;  // IDirect3DVertexShader9 or IDirect3DPixelShader9
  std::vector<HlslConstant> constants;  // HLSL: the program's table
  ~Stage() {
    if (shader) shader->Release();
    if (code) code->Release();
  }
};

// One effect parameter as the application sees it. The address of a Param in Effect::params is its
// D3DXHANDLE, so these objects must not move while the effect lives.
struct Param {
  EffectParam desc;
  // Stored tightly packed, element after element and row by row, without register padding: a
  // float4x3 array of 2 takes 12 x 2 = 24 floats. Upload and UploadHlsl spread them over
  // four-float registers.
  std::vector<float> values;            // components x elements
  IDirect3DBaseTexture9* texture = nullptr;  // samplers; a reference
};

// A state an assignment touches, with what it was when Begin ran.
struct Saved {
  // An EffectAssignKind; it tells End which device setter takes the value back. For a render state
  // the index plays no part in the restore.
  int kind;
  uint32_t state;
  int index;
  DWORD value;
};

// The effect object. Compile fills `stages` once; after that the setters change just `params`, and
// the device sees the values when BeginPass runs. Begin saves the device state that the current
// technique's passes touch, and End puts it back. Calls must nest as Begin, BeginPass, EndPass,
// End; the `begun` and `inPass` flags refuse a wrong order.
class Effect final : public Counted<ID3DXEffect> {
 public:
  // Holds a reference on the device until the destructor. Each parameter starts as zeros with its
  // initialiser copied over the front: a short list leaves the rest zero, and a list longer than
  // the parameter is cut to fit.
  Effect(IDirect3DDevice9* d, EffectDesc&& e) : device(d), desc(std::move(e)) {
    device->AddRef();
    params.resize(desc.params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      params[i].desc = desc.params[i];
      params[i].values.assign((size_t)desc.params[i].components * desc.params[i].elements, 0.0f);
      const std::vector<float>& init = desc.params[i].init;
      std::copy(init.begin(), init.begin() + std::min(init.size(), params[i].values.size()), params[i].values.begin());
    }
  }
  ~Effect() override {
    // An effect destroyed between Begin and End still restores the device and drops the references
    // Begin took, which needs the device, so this comes before its Release.
    if (begun) End();
    for (Param& p : params)
      if (p.texture) p.texture->Release();
    device->Release();
  }

  // Compiles every entry the passes name, or (GLSL) the part alone for a stage no pass uses.
  bool Compile(std::string* log) {
    if (desc.hlsl) {
      if (!CheckHlsl(desc.glsl, log)) return false;  // the whole file, whatever the passes use
      for (const auto& t : desc.techniques)
        for (const auto& p : t.passes)
          for (const EffectAssign& a : p.assigns) {
            const bool pixel = a.kind == ktd3dx9::kFxPixelShader;
            // An entry that several passes name is compiled once, since StageFor returns early
            // when it finds it. StageFor's message is bare here, so the line of the assignment and
            // the entry name are put in front.
            if ((pixel || a.kind == ktd3dx9::kFxVertexShader) && !a.entry.empty() && !StageFor(pixel, a, log)) {
              *log = "line " + std::to_string(a.line) + ": " + a.entry + ": " + *log;
              return false;
            }
          }
      return true;
    }
    for (int pixel = 0; pixel < 2; ++pixel) {
      bool any = false;
      for (const auto& t : desc.techniques)
        for (const auto& p : t.passes)
          for (const EffectAssign& a : p.assigns)
            if (a.kind == (pixel ? ktd3dx9::kFxPixelShader : ktd3dx9::kFxVertexShader) && !a.entry.empty()) {
              any = true;
              if (!StageFor(pixel != 0, a, log)) return false;
            }
      if (!any && !StageFor(pixel != 0, EffectAssign(), log)) return false;
    }
    // Start values: the initialisers the compiler found.
    for (Param& p : params) {
      // The map sorts by {pixel, entry}, so vertex programs are asked before pixel ones and then
      // by entry name. The first program with a default for the parameter decides the start value.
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
    // There are no nested parameters: a non-null parent finds nothing. GetParameterBySemantic and
    // GetParameter follow the same rule.
    if (parent || !name) return nullptr;
    for (Param& p : params)
      if (p.desc.name == name) return Handle(&p);
    return nullptr;
  }
  D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, LPCSTR semantic) override {
    if (parent || !semantic) return nullptr;
    // Semantics compare without regard to case, unlike names, and the first parameter in file
    // order wins. Parameters without a semantic are passed over, so an empty string matches
    // nothing.
    for (Param& p : params)
      if (!p.desc.semantic.empty() && strcasecmp(p.desc.semantic.c_str(), semantic) == 0) return Handle(&p);
    return nullptr;
  }
  D3DXHANDLE GetTechnique(UINT index) override {
    // The handle is the address of the technique inside `desc`, which TechniqueOf and SetTechnique
    // later compare against.
    return index < desc.techniques.size() ? reinterpret_cast<D3DXHANDLE>(&desc.techniques[index]) : nullptr;
  }
  HRESULT SetTechnique(D3DXHANDLE h) override {
    for (size_t i = 0; i < desc.techniques.size(); ++i)
      if (h == reinterpret_cast<D3DXHANDLE>(&desc.techniques[i])) return technique = (int)i, D3D_OK;
    return D3DERR_INVALIDCALL;
  }

  // Records what the device holds for everything the technique's passes will change, over all
  // passes at once, before any of them runs. It changes no device state itself; BeginPass does
  // that.
  HRESULT Begin(UINT* passes, DWORD flags) override {
    KT_GL_THREAD();
    // The technique index stays 0 until SetTechnique, so for a file without techniques this test
    // is 0 >= 0 and Begin fails rather than index an empty list.
    if (begun || flags != 0 || technique >= (int)desc.techniques.size()) return D3DERR_INVALIDCALL;
    begun = true;
    saved.clear();
    const auto& tech = desc.techniques[technique];
    for (const auto& p : tech.passes)
      for (const EffectAssign& a : p.assigns) {
        if (a.kind == ktd3dx9::kFxVertexShader || a.kind == ktd3dx9::kFxPixelShader) continue;
        if (a.kind == ktd3dx9::kFxTextureStage) continue;  // its texture is saved with the others
        bool known = false;
        // Two passes that set the same state need one entry: nothing has been changed yet, so both
        // would read the same value.
        for (const Saved& s : saved) known |= s.kind == a.kind && s.state == a.state && s.index == a.index;
        if (known) continue;
        Saved s = {a.kind, a.state, a.index, 0};
        if (a.kind == ktd3dx9::kFxRenderState) device->GetRenderState((D3DRENDERSTATETYPE)a.state, &s.value);
        if (a.kind == ktd3dx9::kFxStageState) device->GetTextureStageState(a.index, (D3DTEXTURESTAGESTATETYPE)a.state, &s.value);
        if (a.kind == ktd3dx9::kFxSamplerState) device->GetSamplerState(a.index, (D3DSAMPLERSTATETYPE)a.state, &s.value);
        saved.push_back(s);
      }
    for (int i = 0; i < 8; ++i) savedTextures[i] = nullptr;
    auto saveTexture = [this](int unit) {
      // Each unit is fetched once. GetTexture hands back a reference, and a second fetch would
      // overwrite the first pointer and lose it before End can release it. Units outside 0 to 7
      // have no slot in the arrays.
      if (unit < 0 || unit > 7 || textureSaved[unit]) return;
      device->GetTexture(unit, &savedTextures[unit]);
      textureSaved[unit] = true;
    };
    // In the GLSL format BeginPass writes the binding of every sampler parameter in every pass,
    // whether or not the pass's programs read it, so all of those units are saved here.
    for (const Param& p : params)
      if (!desc.hlsl && p.desc.kind != ktd3dx9::kFxNumeric) saveTexture(p.desc.binding);
    // For HLSL the units come from the compiled programs' constant tables. GLSL stages have an
    // empty table, so for them this finds just the units of Texture[n] assignments.
    for (size_t i = 0; i < tech.passes.size(); ++i)
      ForEachSampler(tech.passes[i], [&](int unit, const Param* p) {
        saveTexture(unit);
        if (!p) return;
        // A sampler_state block does not know its stage; the program does. So these states are
        // saved, and later set, under `unit` and not under the assignment's own index. The search
        // of `saved` also covers sampler states that a pass assigns directly.
        for (const EffectAssign& a : p->desc.samplerStates) {
          bool known = false;
          for (const Saved& s : saved) known |= s.kind == a.kind && s.state == a.state && s.index == unit;
          if (known) continue;
          Saved s = {a.kind, a.state, unit, 0};
          device->GetSamplerState(unit, (D3DSAMPLERSTATETYPE)a.state, &s.value);
          saved.push_back(s);
        }
      });
    // Both calls hand back references, which End releases after it has set the shaders again.
    device->GetVertexShader(&savedVS);
    device->GetPixelShader(&savedPS);
    if (passes) *passes = (UINT)tech.passes.size();
    return D3D_OK;
  }

  // Applies one pass: its assignments in file order, then the shaders, then constants and
  // textures. Parameter values are read at this moment, so a value set after BeginPass reaches the
  // device at the next BeginPass.
  HRESULT BeginPass(UINT index) override {
    KT_GL_THREAD();
    if (!begun || inPass || index >= desc.techniques[technique].passes.size()) return D3DERR_INVALIDCALL;
    inPass = true;
    const auto& pass = desc.techniques[technique].passes[index];
    // Both start as null, so a pass that names no shader for a stage clears that stage rather than
    // keep the previous pass's program. With two assignments for the same stage the last one
    // counts.
    Stage* vs = nullptr;
    Stage* ps = nullptr;
    for (const EffectAssign& a : pass.assigns) {
      switch (a.kind) {
        case ktd3dx9::kFxRenderState: device->SetRenderState((D3DRENDERSTATETYPE)a.state, a.value); break;
        case ktd3dx9::kFxStageState: device->SetTextureStageState(a.index, (D3DTEXTURESTAGESTATETYPE)a.state, a.value); break;
        case ktd3dx9::kFxSamplerState: device->SetSamplerState(a.index, (D3DSAMPLERSTATETYPE)a.state, a.value); break;
        case ktd3dx9::kFxVertexShader: vs = a.entry.empty() ? nullptr : Find(false, a.entry); break;
        case ktd3dx9::kFxPixelShader: ps = a.entry.empty() ? nullptr : Find(true, a.entry); break;
        case ktd3dx9::kFxTextureStage: {
          // The texture currently set on the named parameter. With no such parameter, or none set
          // on it, the stage is cleared.
          Param* t = ByName(a.entry);
          device->SetTexture(a.index, t ? t->texture : nullptr);
          break;
        }
      }
    }
    device->SetVertexShader(vs ? static_cast<IDirect3DVertexShader9*>(vs->shader) : nullptr);
    device->SetPixelShader(ps ? static_cast<IDirect3DPixelShader9*>(ps->shader) : nullptr);
    if (desc.hlsl) {
      // Goes by what each program uses, not by the parameter list: a constant finds its parameter
      // by name, and a parameter used by both stages is uploaded to each at its own register.
      // Samplers are bound after the assignments above, so they win over a Texture[n] for the same
      // stage.
      for (Stage* st : {vs, ps}) {
        if (!st) continue;
        for (const HlslConstant& c : st->constants) {
          Param* p = ByName(c.name);
          if (!p) continue;
          if (c.set == D3DXRS_SAMPLER) BindSampler(*p, c);
          else UploadHlsl(st->code->pixel, *p, c);
        }
      }
      return D3D_OK;
    }
    // GLSL goes the other way, over the parameters: Upload skips a numeric one the program lacks,
    // and each sampler goes to its fixed unit. A texture of the wrong kind leaves the unit empty.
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
    // Restores nothing. What a pass set stays on the device until a later pass changes it or End
    // runs, so a render state set in pass 0 also holds in pass 1 unless that pass sets it.
    inPass = false;
    return D3D_OK;
  }
  HRESULT End() override {
    KT_GL_THREAD();
    if (!begun) return D3DERR_INVALIDCALL;
    // Also closes a pass that EndPass was not called for, so the effect is ready for another
    // Begin.
    begun = inPass = false;
    for (const Saved& s : saved) {
      if (s.kind == ktd3dx9::kFxRenderState) device->SetRenderState((D3DRENDERSTATETYPE)s.state, s.value);
      if (s.kind == ktd3dx9::kFxStageState) device->SetTextureStageState(s.index, (D3DTEXTURESTAGESTATETYPE)s.state, s.value);
      if (s.kind == ktd3dx9::kFxSamplerState) device->SetSamplerState(s.index, (D3DSAMPLERSTATETYPE)s.state, s.value);
    }
    for (int i = 0; i < 8; ++i) {
      if (!textureSaved[i]) continue;
      // The device takes its own reference when the texture is set, so the one from GetTexture can
      // be dropped afterwards. A saved null is set as well: the unit was empty before Begin and
      // becomes empty again.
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
    // Copies whole floats and no more than the parameter holds; the rest keeps its value.
    // SetVector on a float3 passes 16 bytes, min(4, 3) = 3 floats are copied and w is dropped.
    // SetFloat on a float4 changes just its first component.
    std::memcpy(p->values.data(), data, std::min<size_t>(bytes / 4, p->values.size()) * 4);
    return D3D_OK;
  }
  HRESULT SetFloat(D3DXHANDLE h, float v) override { return SetValue(h, &v, 4); }
  HRESULT SetVector(D3DXHANDLE h, const D3DXVECTOR4* v) override { return SetValue(h, v, sizeof(D3DXVECTOR4)); }
  HRESULT SetMatrix(D3DXHANDLE h, const D3DXMATRIX* m) override { return SetValue(h, m, sizeof(D3DXMATRIX)); }
  HRESULT SetTexture(D3DXHANDLE h, IDirect3DBaseTexture9* t) override {
    Param* p = ParamOf(h);
    if (!p || p->desc.kind == ktd3dx9::kFxNumeric || p->desc.kind == ktd3dx9::kFxString) return D3DERR_INVALIDCALL;
    // The new reference is taken before the old one is dropped, so setting the same texture again
    // cannot destroy it in between. A null texture clears the parameter.
    if (t) t->AddRef();
    if (p->texture) p->texture->Release();
    p->texture = t;
    return D3D_OK;
  }
  HRESULT OnLostDevice() override { return D3D_OK; }
  HRESULT OnResetDevice() override { return D3D_OK; }

  HRESULT GetDesc(D3DXEFFECT_DESC* d) override {
    if (!d) return D3DERR_INVALIDCALL;
    d->Creator = "kt d3dx9";
    d->Parameters = (UINT)params.size();
    d->Techniques = (UINT)desc.techniques.size();
    d->Functions = 0;
    return D3D_OK;
  }
  D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) override {
    return parent || index >= params.size() ? nullptr : Handle(&params[index]);
  }
  HRESULT GetParameterDesc(D3DXHANDLE h, D3DXPARAMETER_DESC* d) override {
    // An annotation handle is described like a parameter. When `d` is null the lookup is skipped
    // and the check further down returns the error.
    if (const ktd3dx9::EffectAnnotation* a = d ? AnnotationOf(h) : nullptr) {  // its name and type
      *d = D3DXPARAMETER_DESC();
      d->Name = a->name.c_str();
      d->Rows = 1;
      // Numbers get one column per value, so three values report as a 1 x 3 vector. An empty list
      // still counts as one column.
      d->Columns = strcasecmp(a->type.c_str(), "string") == 0 ? 1 : (UINT)std::max<size_t>(1, a->values.size());
      d->Class = strcasecmp(a->type.c_str(), "string") == 0 ? D3DXPC_OBJECT : d->Columns > 1 ? D3DXPC_VECTOR : D3DXPC_SCALAR;
      // Types match by their beginning, so `int3` counts as int and `bool2` as bool; other number
      // types report as float.
      d->Type = strcasecmp(a->type.c_str(), "string") == 0 ? D3DXPT_STRING
                : a->type.compare(0, 3, "int") == 0     ? D3DXPT_INT
                : a->type.compare(0, 4, "bool") == 0    ? D3DXPT_BOOL
                                                        : D3DXPT_FLOAT;
      return D3D_OK;
    }
    Param* p = ParamOf(h);
    if (!p || !d) return D3DERR_INVALIDCALL;
    const EffectParam& e = p->desc;
    *d = D3DXPARAMETER_DESC();
    d->Name = e.name.c_str();
    d->Semantic = e.semantic.empty() ? nullptr : e.semantic.c_str();
    // D3DX reports 0 elements for something that is not an array. The parser's count is 1 there,
    // so an array of one element also reads as 0.
    d->Elements = e.elements > 1 ? (UINT)e.elements : 0;
    d->Annotations = (UINT)e.annotations.size();
    d->Rows = d->Columns = 1;
    switch (e.kind) {
      case ktd3dx9::kFxNumeric: {
        // The shape comes from the type in HLSL files. In the GLSL format it follows from the
        // float count: 16 is a mat4 and reports 4 x 4, while a vec3 reports 1 x 3.
        const bool glslMatrix = !desc.hlsl && e.components == 16;
        d->Rows = desc.hlsl ? (UINT)e.rows : glslMatrix ? 4 : 1;
        d->Columns = desc.hlsl ? (UINT)e.columns : glslMatrix ? 4 : (UINT)e.components;
        d->Class = d->Rows > 1 ? D3DXPC_MATRIX_ROWS : d->Columns > 1 ? D3DXPC_VECTOR : D3DXPC_SCALAR;
        const std::string& t = e.type;
        d->Type = t.compare(0, 3, "int") == 0 || t.compare(0, 4, "uint") == 0 || t.compare(0, 5, "dword") == 0 ? D3DXPT_INT
                  : t.compare(0, 4, "bool") == 0                                                             ? D3DXPT_BOOL
                                                                                                              : D3DXPT_FLOAT;
        // The packed size in `values`, not the register size: a float3 array of 4 gives 3 x 4 x 4
        // = 48 bytes, the amount GetValue can return.
        d->Bytes = (UINT)(e.components * e.elements * 4);
        break;
      }
      case ktd3dx9::kFxString: d->Class = D3DXPC_OBJECT; d->Type = D3DXPT_STRING; d->Bytes = (UINT)sizeof(LPCSTR); break;
      case ktd3dx9::kFxTexture: d->Class = D3DXPC_OBJECT; d->Type = D3DXPT_TEXTURE; d->Bytes = (UINT)sizeof(void*); break;
      case ktd3dx9::kFxSamplerCube: d->Class = D3DXPC_OBJECT; d->Type = D3DXPT_SAMPLERCUBE; d->Bytes = (UINT)sizeof(void*); break;
      case ktd3dx9::kFxSampler3D: d->Class = D3DXPC_OBJECT; d->Type = D3DXPT_SAMPLER3D; d->Bytes = (UINT)sizeof(void*); break;
      default: d->Class = D3DXPC_OBJECT; d->Type = D3DXPT_SAMPLER2D; d->Bytes = (UINT)sizeof(void*); break;
    }
    return D3D_OK;
  }
  D3DXHANDLE GetTechniqueByName(LPCSTR name) override {
    if (!name) return nullptr;
    for (const auto& t : desc.techniques)
      if (t.name == name) return reinterpret_cast<D3DXHANDLE>(&t);
    return nullptr;
  }
  HRESULT GetTechniqueDesc(D3DXHANDLE h, D3DXTECHNIQUE_DESC* d) override {
    const ktd3dx9::EffectTechnique* t = TechniqueOf(h);
    if (!t || !d) return D3DERR_INVALIDCALL;
    // An unnamed technique reports a null name. Like the other names given out here, the pointer
    // leads into the effect's own strings and is good as long as the effect lives.
    d->Name = t->name.empty() ? nullptr : t->name.c_str();
    d->Passes = (UINT)t->passes.size();
    d->Annotations = (UINT)t->annotations.size();
    return D3D_OK;
  }
  D3DXHANDLE GetPass(D3DXHANDLE technique, UINT index) override {
    // The parameter `technique` hides the member of that name: this is the caller's handle, not
    // the current technique. An unknown or null handle gives a null pass.
    const ktd3dx9::EffectTechnique* t = TechniqueOf(technique);
    return t && index < t->passes.size() ? reinterpret_cast<D3DXHANDLE>(&t->passes[index]) : nullptr;
  }
  HRESULT GetPassDesc(D3DXHANDLE h, D3DXPASS_DESC* d) override {
    const ktd3dx9::EffectPass* p = PassOf(h);
    if (!p || !d) return D3DERR_INVALIDCALL;
    d->Name = p->name.empty() ? nullptr : p->name.c_str();
    d->Annotations = (UINT)p->annotations.size();
    d->pVertexShaderFunction = nullptr;
    d->pPixelShaderFunction = nullptr;
    return D3D_OK;
  }
  D3DXHANDLE GetAnnotation(D3DXHANDLE object, UINT index) override {
    const std::vector<ktd3dx9::EffectAnnotation>* a = AnnotationsOf(object);
    return a && index < a->size() ? reinterpret_cast<D3DXHANDLE>(&(*a)[index]) : nullptr;
  }
  D3DXHANDLE GetAnnotationByName(D3DXHANDLE object, LPCSTR name) override {
    const std::vector<ktd3dx9::EffectAnnotation>* a = AnnotationsOf(object);
    if (!a || !name) return nullptr;
    for (const auto& n : *a)
      if (n.name == name) return reinterpret_cast<D3DXHANDLE>(&n);
    return nullptr;
  }
  HRESULT GetString(D3DXHANDLE h, LPCSTR* text) override {
    if (!text) return D3DERR_INVALIDCALL;
    if (const ktd3dx9::EffectAnnotation* a = AnnotationOf(h)) {
      if (strcasecmp(a->type.c_str(), "string") != 0) return D3DERR_INVALIDCALL;
      // The text belongs to the effect; the caller neither frees it nor keeps it beyond the
      // effect's life. The same goes for a string parameter below.
      return *text = a->text.c_str(), D3D_OK;
    }
    Param* p = ParamOf(h);
    if (!p || p->desc.kind != ktd3dx9::kFxString) return D3DERR_INVALIDCALL;
    return *text = p->desc.text.c_str(), D3D_OK;
  }
  HRESULT GetFloat(D3DXHANDLE h, float* v) override { return GetValue(h, v, 4); }
  HRESULT GetValue(D3DXHANDLE h, LPVOID data, UINT bytes) override {
    if (!data) return D3DERR_INVALIDCALL;
    const std::vector<float>* v = nullptr;
    // Annotations are tried first, then numeric parameters; samplers, textures and string
    // parameters end in an error. An annotation without numbers has an empty list and fails too.
    // As in SetValue, at most bytes / 4 floats are copied, so GetFloat on a vector gives its first
    // component.
    if (const ktd3dx9::EffectAnnotation* a = AnnotationOf(h)) v = &a->values;
    else if (Param* p = Numeric(h)) v = &p->values;
    if (!v || v->empty()) return D3DERR_INVALIDCALL;
    std::memcpy(data, v->data(), std::min<size_t>(bytes / 4, v->size()) * 4);
    return D3D_OK;
  }

 private:
  // Finds the technique by comparing addresses and does not read through `h`, so a handle of
  // another kind or from another effect gives null. PassOf, ParamOf and AnnotationOf work the same
  // way.
  const ktd3dx9::EffectTechnique* TechniqueOf(D3DXHANDLE h) const {
    for (const auto& t : desc.techniques)
      if (reinterpret_cast<D3DXHANDLE>(&t) == h) return &t;
    return nullptr;
  }
  const ktd3dx9::EffectPass* PassOf(D3DXHANDLE h) const {
    for (const auto& t : desc.techniques)
      for (const auto& p : t.passes)
        if (reinterpret_cast<D3DXHANDLE>(&p) == h) return &p;
    return nullptr;
  }
  const std::vector<ktd3dx9::EffectAnnotation>* AnnotationsOf(D3DXHANDLE h) {
    // A parameter's annotations are those of the copy in `params`, not of `desc.params`;
    // AnnotationOf searches the same copy, so the handles from GetAnnotation are found again.
    if (Param* p = ParamOf(h)) return &p->desc.annotations;
    if (const auto* t = TechniqueOf(h)) return &t->annotations;
    if (const auto* p = PassOf(h)) return &p->annotations;
    return nullptr;
  }
  const ktd3dx9::EffectAnnotation* AnnotationOf(D3DXHANDLE h) {
    auto in = [h](const std::vector<ktd3dx9::EffectAnnotation>& list) -> const ktd3dx9::EffectAnnotation* {
      for (const auto& a : list)
        if (reinterpret_cast<D3DXHANDLE>(&a) == h) return &a;
      return nullptr;
    };
    for (const Param& p : params)
      if (const auto* a = in(p.desc.annotations)) return a;
    for (const auto& t : desc.techniques) {
      if (const auto* a = in(t.annotations)) return a;
      for (const auto& p : t.passes)
        if (const auto* a = in(p.annotations)) return a;
    }
    return nullptr;
  }
  Param* ByName(const std::string& name) {
    for (Param& p : params)
      if (p.desc.name == name) return &p;
    return nullptr;
  }
  // HLSL: every sampler stage a pass's programs read (or its Texture[n] assignments name), with
  // the sampler parameter behind it (NULL for Texture[n]).
  template <class F>
  void ForEachSampler(const ktd3dx9::EffectPass& pass, F fn) {
    // The same unit can come up more than once, from both stages or from several passes, so the
    // callback has to cope with repeats; in Begin the `textureSaved` and `known` checks do.
    for (const EffectAssign& a : pass.assigns) {
      if (a.kind == ktd3dx9::kFxTextureStage) fn(a.index, nullptr);
      if ((a.kind != ktd3dx9::kFxVertexShader && a.kind != ktd3dx9::kFxPixelShader) || a.entry.empty()) continue;
      Stage* st = Find(a.kind == ktd3dx9::kFxPixelShader, a.entry);
      if (!st) continue;
      for (const HlslConstant& c : st->constants)
        if (c.set == D3DXRS_SAMPLER) fn((int)c.index, ByName(c.name));
    }
  }
  // A sampler parameter at its stage: the texture its sampler_state names (or the one set on it),
  // and its sampler states.
  void BindSampler(const Param& p, const HlslConstant& c) {
    if (c.index > 7) return;
    // A texture named in sampler_state takes precedence over one set on the sampler itself. It is
    // looked up at each pass, so SetTexture on the texture parameter shows at the next BeginPass.
    const Param* t = p.desc.texture.empty() ? &p : ByName(p.desc.texture);
    IDirect3DBaseTexture9* tex = t ? t->texture : nullptr;
    if (tex) {
      D3DRESOURCETYPE r = tex->GetType();
      // The kind comes from the compiled program's table. A texture that does not fit it is not
      // bound, and the stage is cleared instead.
      bool fits = c.type == D3DXPT_SAMPLERCUBE ? r == D3DRTYPE_CUBETEXTURE
                  : c.type == D3DXPT_SAMPLER3D ? r == D3DRTYPE_VOLUMETEXTURE
                                               : r == D3DRTYPE_TEXTURE;
      if (!fits) tex = nullptr;
    }
    device->SetTexture(c.index, tex);
    for (const EffectAssign& a : p.desc.samplerStates) device->SetSamplerState(c.index, (D3DSAMPLERSTATETYPE)a.state, a.value);
  }
  // A numeric parameter into an HLSL program's registers: an element per register (a matrix one
  // register per row, or per column where it is packed by columns).
  void UploadHlsl(bool pixel, const Param& p, const HlslConstant& c) {
    if (p.desc.kind != ktd3dx9::kFxNumeric || !c.count) return;
    // Zero-filled, and written to the device in full: components the type lacks and elements the
    // parameter does not have reach the program as 0.
    std::vector<float> regs((size_t)c.count * 4, 0.0f);
    // Registers per array element: a float4x4 array of 3 has 12 registers, so 12 / 3 = 4, and
    // element 2 starts at register 8 of the block.
    const UINT per = c.count / c.elements;
    const int rows = p.desc.rows, cols = p.desc.columns;
    const UINT elements = std::min<UINT>(c.elements, (UINT)p.desc.elements);
    for (UINT e = 0; e < elements; ++e)
      for (int r = 0; r < rows && r < (int)std::max(c.rows, 1u); ++r)
        for (int k = 0; k < cols && k < (int)c.columns; ++k) {
          const float v = p.values[(size_t)e * rows * cols + r * cols + k];
          // Packed by columns, the column picks the register and the row the component. In a
          // float4x3, row 3, column 1 is value 3 x 3 + 1 = 10; by columns it goes to register 1,
          // component 3, float 7 of `regs`, and by rows to register 3, component 1, float 13.
          const UINT reg = c.rows > 1 && c.columnMajor ? k : r, comp = c.rows > 1 && c.columnMajor ? r : k;
          // The program may keep fewer registers than the declared type needs; what falls outside
          // an element is dropped so that it cannot spill into the next one.
          if (reg < per && comp < 4) regs[((size_t)e * per + reg) * 4 + comp] = v;
        }
    if (pixel) device->SetPixelShaderConstantF(c.index, regs.data(), c.count);
    else device->SetVertexShaderConstantF(c.index, regs.data(), c.count);
  }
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
  // GL reports an array uniform under the name of its first element, so a parameter `lights` has
  // to match `lights[0]` as well.
  static const ShaderUniform* Uniform(const ShaderCode* c, const std::string& name) {
    for (const ShaderUniform& u : c->uniforms)
      if (u.name == name || u.name == name + "[0]") return &u;
    return nullptr;
  }
  // Register layout: a vector element per register (components first), a matrix as 4 rows of
  // its floats.
  void FromRegisters(Param& p, const ShaderUniform& u, const float* regs) {
    // The reverse of Upload: takes the padding out. For a vec3 array, element 1's y sits at regs[1
    // x 4 + 1] = regs[5] and goes to values[1 x 3 + 1] = values[4]. A mat4 fills its four
    // registers, so its 16 floats (64 bytes) copy straight over.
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
    // Covers all registers the program has for the uniform; if it has more elements than the
    // parameter, the extra ones are set to 0.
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
  // The program of one stage. GLSL: the part with its define, the file's own line numbers, and
  // for a stage no pass names an entry that only lets the part compile. HLSL: the file's
  // program for the entry and profile of a `compile` statement.
  bool StageFor(bool pixel, const EffectAssign& a, std::string* log) {
    const std::string& entry = a.entry;
    // Programs are shared by stage and entry name, so a pass that names an entry already built
    // reuses it.
    if (Find(pixel, entry)) return true;
    auto stage = std::make_unique<Stage>();
    if (desc.hlsl) {
      HlslProgram hp;
      if (!TranslateHlsl(desc.glsl, entry, pixel, &hp, log)) return false;
      const std::vector<ShaderUniform> uniforms = HlslUniforms(hp.constants);
      const std::string profile = a.profile.empty() ? (pixel ? "ps_3_0" : "vs_3_0") : a.profile;
      const bool profilePixel = profile.size() > 1 && std::tolower((unsigned char)profile[0]) == 'p';
      // The first letter of the profile must agree with the assignment: `compile ps_2_0 f()` on a
      // VertexShader is refused here, before anything is compiled.
      if (profilePixel != pixel) return *log = "profile " + profile + " is for the other stage", false;
      stage->code = CompileShaderCode(DeviceOf(device), pixel, ProfileMajor(profile.c_str()), hp.body,
                                      hp.entry, log, &uniforms);
      stage->constants = hp.constants;
    } else {
      std::string body = std::string(pixel ? "#define KT_PIXEL\n" : "#define KT_VERTEX\n") + "#line 1\n" + desc.glsl;
      std::string name = entry;
      if (name.empty()) {
        name = "kt_fx_none";
        body += pixel ? "vec4 kt_fx_none(vec2 t) { return vec4(0.0); }\n" : "void kt_fx_none() { gl_Position = vec4(0.0); }\n";
      }
      stage->code = CompileShaderCode(DeviceOf(device), pixel, 3, body, name, log);
    }
    if (!stage->code) return false;
    // The device's create calls take a DWORD pointer, so the compiled code travels as a small blob
    // of magic number and pointer in place of Direct3D bytecode. It is a local and lives just for
    // the call.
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
    // Stored after everything has succeeded; on the earlier returns the unique_ptr releases the
    // half-built stage and the map stays as it was.
    stages[{pixel, entry}] = std::move(stage);
    return true;
  }

  IDirect3DDevice9* device;
  // Technique and pass handles point into this, so `techniques` must not change after
  // construction.
  EffectDesc desc;
  std::vector<Param> params;  // never resized after construction: handles point into it
  std::map<std::pair<bool, std::string>, std::unique_ptr<Stage>> stages;
  int technique = 0;
  bool begun = false, inPass = false;
  std::vector<Saved> saved;
  IDirect3DBaseTexture9* savedTextures[8] = {};
  // Needed beside the pointers because null is a valid saved value: it tells a unit that was empty
  // from one that was not saved.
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
  // Cleared first, so the outputs are null on every error path; the effect pointer is filled in at
  // the very end, once all programs are built.
  if (effect) *effect = nullptr;
  if (errors) *errors = nullptr;
  auto fail = [&](HRESULT hr, const std::string& text) { return FailWith(errors, hr, text); };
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
    // Goes through the reference count like any COM object; the destructor then gives back the
    // device reference and whatever stages were already built.
    fx->Release();
    return fail(D3DXERR_INVALIDDATA, error);
  }
  *effect = fx;
  return D3D_OK;
}
