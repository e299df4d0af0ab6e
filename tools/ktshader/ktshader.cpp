// ktshader FILE [--entry NAME --profile P | --asm | --effect]
//
// For shader authors: compiles FILE's entry with the profile (HLSL, or the layer's GLSL),
// assembles it (--asm) or creates it as an effect (--effect) through the d3dx9 layer, on a
// device over SDL's offscreen driver, and prints what the layer made of it: the constant table
// (name, register set, first register, register count) of a compiled or assembled program, or the
// effect's parameters, techniques and passes. On failure the layer's error text (with the
// file's line) goes to stderr. Exit status 0 on success, 1 on any failure.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/win32/sdlwindow.h"
#include "platform/win32/window.h"

namespace {

LRESULT Proc(HWND, UINT, WPARAM, LPARAM) { return 0; }

int Usage() {
  std::fprintf(stderr, "usage: ktshader FILE [--entry NAME --profile P | --asm | --effect]\n");
  return 1;
}

const char* SetName(D3DXREGISTER_SET s) {
  switch (s) {
    case D3DXRS_BOOL: return "bool";
    case D3DXRS_INT4: return "int4";
    case D3DXRS_FLOAT4: return "float4";
    default: return "sampler";
  }
}

const char* TypeName(D3DXPARAMETER_TYPE t) {
  switch (t) {
    case D3DXPT_BOOL: return "bool";
    case D3DXPT_INT: return "int";
    case D3DXPT_FLOAT: return "float";
    case D3DXPT_STRING: return "string";
    case D3DXPT_TEXTURE: return "texture";
    case D3DXPT_SAMPLER2D: return "sampler2D";
    case D3DXPT_SAMPLER3D: return "sampler3D";
    case D3DXPT_SAMPLERCUBE: return "samplerCUBE";
    default: return "other";
  }
}

// The error buffer's text, or a stand-in when there is none.
std::string ErrorText(ID3DXBuffer* errors) {
  std::string t = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "failed without a message";
  if (errors) errors->Release();
  return t;
}

// Prints and releases a constant table: its size, then a line a constant (name, register set,
// index, count).
void PrintTable(ID3DXConstantTable* table) {
  D3DXCONSTANTTABLE_DESC td = {};
  table->GetDesc(&td);
  std::printf("constants %u\n", td.Constants);
  for (UINT i = 0; i < td.Constants; ++i) {
    D3DXCONSTANT_DESC d = {};
    table->GetConstantDesc(table->GetConstant(nullptr, i), &d, nullptr);
    std::printf("%s %s %u %u\n", d.Name, SetName(d.RegisterSet), d.RegisterIndex, d.RegisterCount);
  }
  table->Release();
}

int Compile(IDirect3DDevice9*, const std::string& text, const char* entry, const char* profile) {
  ID3DXBuffer *code = nullptr, *errors = nullptr;
  ID3DXConstantTable* table = nullptr;
  HRESULT hr = D3DXCompileShader(text.c_str(), (UINT)text.size(), nullptr, nullptr, entry, profile, 0, &code, &errors,
                                 &table);
  if (FAILED(hr)) {
    std::fprintf(stderr, "%s\n", ErrorText(errors).c_str());
    return 1;
  }
  if (errors) errors->Release();
  code->Release();
  PrintTable(table);
  return 0;
}

int Assemble(const std::string& text) {
  ID3DXBuffer *code = nullptr, *errors = nullptr;
  HRESULT hr = D3DXAssembleShader(text.c_str(), (UINT)text.size(), nullptr, nullptr, 0, &code, &errors);
  if (FAILED(hr)) {
    std::fprintf(stderr, "%s\n", ErrorText(errors).c_str());
    return 1;
  }
  if (errors) errors->Release();
  ID3DXConstantTable* table = nullptr;
  hr = D3DXGetShaderConstantTable(static_cast<const DWORD*>(code->GetBufferPointer()), &table);
  code->Release();
  if (FAILED(hr)) {
    std::fprintf(stderr, "assembled, but its constant table could not be read\n");
    return 1;
  }
  PrintTable(table);
  return 0;
}

void PrintAnnotations(ID3DXEffect* e, D3DXHANDLE object, UINT count, const char* indent) {
  for (UINT i = 0; i < count; ++i) {
    D3DXHANDLE a = e->GetAnnotation(object, i);
    D3DXPARAMETER_DESC d = {};
    e->GetParameterDesc(a, &d);
    LPCSTR s = nullptr;
    float f = 0;
    if (e->GetString(a, &s) == D3D_OK) std::printf("%s<%s = \"%s\">\n", indent, d.Name, s);
    else if (e->GetFloat(a, &f) == D3D_OK) std::printf("%s<%s = %g>\n", indent, d.Name, f);
  }
}

int Effect(IDirect3DDevice9* device, const std::string& text) {
  ID3DXEffect* e = nullptr;
  ID3DXBuffer* errors = nullptr;
  HRESULT hr = D3DXCreateEffect(device, text.c_str(), (UINT)text.size(), nullptr, nullptr, 0, nullptr, &e, &errors);
  if (FAILED(hr)) {
    std::fprintf(stderr, "%s\n", ErrorText(errors).c_str());
    return 1;
  }
  if (errors) errors->Release();
  D3DXEFFECT_DESC ed = {};
  e->GetDesc(&ed);
  std::printf("parameters %u\n", ed.Parameters);
  for (UINT i = 0; i < ed.Parameters; ++i) {
    D3DXHANDLE h = e->GetParameter(nullptr, i);
    D3DXPARAMETER_DESC d = {};
    e->GetParameterDesc(h, &d);
    std::printf("%s %s %ux%u", d.Name, TypeName(d.Type), d.Rows, d.Columns);
    if (d.Elements) std::printf("[%u]", d.Elements);
    if (d.Semantic) std::printf(" : %s", d.Semantic);
    std::printf("\n");
    PrintAnnotations(e, h, d.Annotations, "  ");
  }
  std::printf("techniques %u\n", ed.Techniques);
  for (UINT i = 0; i < ed.Techniques; ++i) {
    D3DXHANDLE t = e->GetTechnique(i);
    D3DXTECHNIQUE_DESC td = {};
    e->GetTechniqueDesc(t, &td);
    std::printf("technique %s passes %u\n", td.Name ? td.Name : "(unnamed)", td.Passes);
    PrintAnnotations(e, t, td.Annotations, "  ");
    for (UINT k = 0; k < td.Passes; ++k) {
      D3DXPASS_DESC pd = {};
      D3DXHANDLE p = e->GetPass(t, k);
      e->GetPassDesc(p, &pd);
      std::printf("  pass %s\n", pd.Name ? pd.Name : "(unnamed)");
      PrintAnnotations(e, p, pd.Annotations, "    ");
    }
  }
  e->Release();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const char* file = argv[1];
  const char *entry = nullptr, *profile = nullptr;
  bool assemble = false, effect = false;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--entry") && i + 1 < argc) entry = argv[++i];
    else if (!std::strcmp(argv[i], "--profile") && i + 1 < argc) profile = argv[++i];
    else if (!std::strcmp(argv[i], "--asm")) assemble = true;
    else if (!std::strcmp(argv[i], "--effect")) effect = true;
    else return Usage();
  }
  if ((int)assemble + (int)effect + (int)(entry || profile) != 1 || ((entry || profile) && !(entry && profile)))
    return Usage();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file);
    return 1;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();

  // A device on an invisible window: SDL's offscreen driver, asked for by name.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "ktshader";
  RegisterClassExA(&wc);
  HWND hwnd = CreateWindowExA(0, "ktshader", "ktshader", 0, 0, 0, 16, 16, nullptr, nullptr, nullptr, nullptr);
  IDirect3D9* d3d = hwnd ? Direct3DCreate9(D3D_SDK_VERSION) : nullptr;
  D3DPRESENT_PARAMETERS pp = {};
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = hwnd;
  pp.Windowed = TRUE;
  IDirect3DDevice9* device = nullptr;
  if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device))) {
    std::fprintf(stderr, "no device to compile with\n");
    return 1;
  }
  int status = assemble ? Assemble(text) : effect ? Effect(device, text) : Compile(device, text, entry, profile);
  device->Release();
  d3d->Release();
  DestroyWindow(hwnd);
  ktwin32::ReleaseSDLWindow(hwnd);
  return status;
}
