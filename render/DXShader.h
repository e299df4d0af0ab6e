// DXShader: the Direct3D 9 hardware shader. Holds a vertex shader, a pixel shader and the
// constant table of the last compile that reached the compiler, one reference each.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9.h"
#include "render/ktHWShader.h"

class DXRDev;

class DXShader : public ktHWShader {
 public:
  DXRDev* owner;
  IDirect3DDevice9* device;  // taken from the owner at construction; NULL when it had none
  IDirect3DVertexShader9* vertexShader = nullptr;
  IDirect3DPixelShader9* pixelShader = nullptr;
  ID3DXConstantTable* constants = nullptr;

  explicit DXShader(DXRDev* owner);
  ~DXShader() override;

  void Bind() override;
  void Unbind() override;
  void SetFloat(const char* name, float value) override;
  void SetInt(const char* name, int value) override;
  void SetVector(const char* name, const float vector[4]) override;
  void SetMatrix(const char* name, const KTMATRIX* matrix) override;
  void SetFloatArray(const char* name, const float* values, int count) override;
  void SetVectorArray(const char* name, const float* vectors, int count) override;
  void SetMatrixArray(const char* name, const KTMATRIX* matrices, int count) override;
  void SetIntArray(const char* name, const int* values, int count) override;
  void Release() override;
  void AssemblePixelShader(const char* source) override;
  void AssembleVertexShader(const char* source) override;
  bool Compile(const char* source, const char* entry, const char* profile) override;
  bool Load(const char* file, const char* entry, const char* profile) override;
  void SetValue(const char* name, const void* data, uint32_t bytes) override;

 private:
  ID3DXBuffer* Assemble(const char* source, const char* errorFormat);
};
