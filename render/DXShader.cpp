/*
 * Compiles or assembles shader source into Direct3D 9 shaders, binds them and sets their constants
 * by name. Source reaches Compile directly or through Load, and a successful compile replaces the
 * vertex or the pixel shader according to its profile. The two halves share one constant table,
 * replaced by each compile, so the setters reach the constants of the last compile only. Constants
 * of one half have to be set before the other half is compiled into the same object.
 */
#include "render/DXShader.h"

#include <cstring>

#include "core/ktIFace.h"
#include "core/ktStrUtil.h"
#include "render/DXRDev.h"

namespace {

// "%s Shader錯誤 %s", "%s PixelShader錯誤", "%s VertexShader錯誤" in Big5.
#define KT_BIG5_ERROR "\xBF\xF9\xBB~"
const char kCompileError[] = "%s Shader" KT_BIG5_ERROR " %s";
const char kPixelAsmError[] = "%s PixelShader" KT_BIG5_ERROR;
const char kVertexAsmError[] = "%s VertexShader" KT_BIG5_ERROR;

// Gives an empty string when there is no buffer or no text, so the result can go straight to %s in
// a log format.
const char* BufferText(ID3DXBuffer* b) {
  return (b && b->GetBufferPointer()) ? static_cast<const char*>(b->GetBufferPointer()) : "";
}

// Takes the pointer by reference and nulls it, so releasing twice is harmless; the destructor
// depends on this after an explicit Release.
template <typename T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

// The assembled program of source, or NULL (nothing to assemble, no device, or the assembler's
// errors logged with errorFormat).
ID3DXBuffer* DXShader::Assemble(const char* source, const char* errorFormat) {
  if (!source || !device) return nullptr;
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  if (FAILED(D3DXAssembleShader(source, UINT(strlen(source)), nullptr, nullptr, 0, &code, &errors)) ||
      !code) {
    // On this path the format has one %s, for the assembler's text. A format with more would read
    // arguments that are not passed.
    Log(kLogRed, errorFormat, BufferText(errors));
    SafeRelease(code);
  }
  // The assembler can also return warnings on success, so this buffer is released on both paths.
  SafeRelease(errors);
  return code;
}

// The device pointer is copied without taking a reference, so the device has to outlive this
// object. Without an owner it is null and the methods that need it do nothing.
DXShader::DXShader(DXRDev* owner) : owner(owner), device(owner ? owner->device : nullptr) {}

DXShader::~DXShader() { DXShader::Release(); }

void DXShader::Release() {
  SafeRelease(vertexShader);
  SafeRelease(pixelShader);
  SafeRelease(constants);
}

void DXShader::Bind() {
  if (!device) return;
  // Only the halves present are set. An object with just a pixel shader leaves the current vertex
  // shader bound.
  if (vertexShader) device->SetVertexShader(vertexShader);
  if (pixelShader) device->SetPixelShader(pixelShader);
}

// Clears just the stages this object has shaders for, which puts them back to the fixed-function
// pipeline. It does not restore what was bound before Bind.
void DXShader::Unbind() {
  if (!device) return;
  if (vertexShader) device->SetVertexShader(nullptr);
  if (pixelShader) device->SetPixelShader(nullptr);
}

// The setters do nothing without a constant table (never compiled, or the last compile failed).
void DXShader::SetFloat(const char* name, float value) {
  if (constants && device) constants->SetFloat(device, name, value);
}

void DXShader::SetInt(const char* name, int value) {
  if (constants && device) constants->SetInt(device, name, value);
}

void DXShader::SetVector(const char* name, const float vector[4]) {
  if (constants && device && vector)
    constants->SetVector(device, name, reinterpret_cast<const D3DXVECTOR4*>(vector));
}

void DXShader::SetMatrix(const char* name, const KTMATRIX* matrix) {
  if (constants && device && matrix)
    constants->SetMatrix(device, name, reinterpret_cast<const D3DXMATRIX*>(matrix->m));
}

void DXShader::SetFloatArray(const char* name, const float* values, int count) {
  if (constants && device && values && count > 0)
    constants->SetFloatArray(device, name, values, UINT(count));
}

// The count is in vectors of four floats, so a count of 3 reads 12 floats.
void DXShader::SetVectorArray(const char* name, const float* vectors, int count) {
  if (constants && device && vectors && count > 0)
    constants->SetVectorArray(device, name, reinterpret_cast<const D3DXVECTOR4*>(vectors),
                              UINT(count));
}

// The array is reinterpreted as a whole, so KTMATRIX must have exactly the size and layout of
// D3DXMATRIX; otherwise every matrix after the first would be read from the wrong place.
void DXShader::SetMatrixArray(const char* name, const KTMATRIX* matrices, int count) {
  if (constants && device && matrices && count > 0)
    constants->SetMatrixArray(device, name, reinterpret_cast<const D3DXMATRIX*>(matrices),
                              UINT(count));
}

void DXShader::SetIntArray(const char* name, const int* values, int count) {
  if (constants && device && values && count > 0)
    constants->SetIntArray(device, name, values, UINT(count));
}

void DXShader::SetValue(const char* name, const void* data, uint32_t bytes) {
  if (constants && device && data) constants->SetValue(device, name, data, bytes);
}

bool DXShader::Compile(const char* source, const char* entry, const char* profile) {
  // The old table goes first, even when the arguments turn out to be unusable. The old shaders
  // stay until a compile succeeds, so after a failure Bind still sets them while the setters do
  // nothing.
  SafeRelease(constants);
  if (!device || !source || !entry || !profile) return false;
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  HRESULT hr = D3DXCompileShader(source, UINT(strlen(source)), nullptr, nullptr, entry, profile, 0,
                                 &code, &errors, &constants);
  bool ok = false;
  if (FAILED(hr) || !code) {
    // The compiler's text fills the first %s and the entry point's name the second.
    Log(kLogRed, kCompileError, BufferText(errors), entry);
    SafeRelease(constants);
  } else if (ktStrNICmp(profile, "vs", 2) == 0) {
    // Only the vertex half is replaced; a pixel shader from an earlier call stays.
    SafeRelease(vertexShader);
    // Our compile has already linked, so creation cannot fail for its code; not examined.
    device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &vertexShader);
    // Writes the initial values given in the source to the device, since Direct3D does not apply
    // them when the shader is created.
    if (constants) constants->SetDefaults(device);
    ok = true;
  } else if (ktStrNICmp(profile, "ps", 2) == 0) {
    SafeRelease(pixelShader);
    device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &pixelShader);
    if (constants) constants->SetDefaults(device);
    ok = true;
  } else {
    // Neither kind: the compiler refuses such profiles already, so this stays silent.
    SafeRelease(constants);
  }
  SafeRelease(code);
  SafeRelease(errors);
  return ok;
}

bool DXShader::Load(const char* file, const char* entry, const char* profile) {
  ktFile* f = OpenFile(file);
  if (!f) return false;  // the file-open hook has logged it
  // The in-memory file keeps a zero byte after its data.
  bool ok = Compile(reinterpret_cast<const char*>(f->base ? f->base : f->buffer), entry, profile);
  // The source text lies in the file's own buffer, so the file may be deleted only after Compile
  // has returned.
  delete f;
  return ok;
}

void DXShader::AssemblePixelShader(const char* source) {
  // Unlike Compile, this drops the old shader before trying the new source, so a failed assembly
  // leaves no pixel shader. The constant table is not touched.
  SafeRelease(pixelShader);
  if (ID3DXBuffer* code = Assemble(source, kPixelAsmError)) {
    // Assemble returns no code without a device, so the pointer needs no test of its own here.
    device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &pixelShader);
    code->Release();
  }
}

void DXShader::AssembleVertexShader(const char* source) {
  SafeRelease(vertexShader);
  if (ID3DXBuffer* code = Assemble(source, kVertexAsmError)) {
    device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &vertexShader);
    code->Release();
  }
}
