// ktHWShader: a compiled pixel and/or vertex shader with the constant table of its last compile.
// Constants are set by the name written in the shader source (case-sensitive); a name the program
// does not use is ignored, and with no constant table (never compiled, or the last compile
// failed) every setter does nothing. Made by ktRDevBase::CreateShader or directly as a DXShader.
#pragma once

#include <cstdint>

#include "core/ktMath.h"

class ktHWShader {
 public:
  ktHWShader() = default;
  ktHWShader(const ktHWShader&) = delete;
  ktHWShader& operator=(const ktHWShader&) = delete;

  // Sets its vertex shader, then its pixel shader, on the device; a kind it lacks leaves the
  // device's current shader of that kind alone.
  virtual void Bind() = 0;
  // Unsets the kinds this object has.
  virtual void Unbind() = 0;
  virtual void SetFloat(const char* name, float value) = 0;
  virtual void SetInt(const char* name, int value) = 0;
  virtual void SetVector(const char* name, const float vector[4]) = 0;
  virtual void SetMatrix(const char* name, const KTMATRIX* matrix) = 0;  // sent as it is
  virtual void SetFloatArray(const char* name, const float* values, int count) = 0;
  virtual void SetVectorArray(const char* name, const float* vectors, int count) = 0;
  virtual void SetMatrixArray(const char* name, const KTMATRIX* matrices, int count) = 0;
  virtual void SetIntArray(const char* name, const int* values, int count) = 0;
  // Releases both shaders and the constant table.
  virtual ~ktHWShader() = default;
  // Releases both shaders and the constant table; the object stays usable.
  virtual void Release() = 0;
  // Shader assembly is not offered by this platform: the shader of that kind is released and
  // the failure logged.
  virtual void AssemblePixelShader(const char* source) = 0;
  virtual void AssembleVertexShader(const char* source) = 0;
  // Compiles the entry function of the source with profile "ps_*" or "vs_*" (any case). False,
  // with the compiler's text logged, on failure; the shader of that kind is then unchanged and
  // the object has no constant table.
  virtual bool Compile(const char* source, const char* entry, const char* profile) = 0;
  // Compile over the text of a file opened through the file-open hook; false when not found.
  virtual bool Load(const char* file, const char* entry, const char* profile) = 0;
  virtual void SetValue(const char* name, const void* data, uint32_t bytes) = 0;
};
