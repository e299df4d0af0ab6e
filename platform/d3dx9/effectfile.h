// The effect-file reader: splits an effect file (README.md, "Effect files") into its GLSL part,
// its parameters and its techniques with their passes and state assignments. Pure: no GL, no
// device; D3DXCreateEffect (effects.cpp) compiles and runs what it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ktd3dx9 {

enum EffectParamKind { kFxNumeric = 0, kFxSampler2D, kFxSamplerCube, kFxSampler3D };

struct EffectParam {
  std::string name;
  std::string semantic;  // "" when none
  int kind = kFxNumeric;
  int components = 1;    // floats of one element: 1 to 4, 16 for mat4
  int elements = 1;      // array size
  int binding = -1;      // samplers: texture unit 0 to 7
  int line = 0;
};

enum EffectAssignKind { kFxRenderState, kFxStageState, kFxSamplerState, kFxVertexShader, kFxPixelShader };

struct EffectAssign {
  int kind = kFxRenderState;
  uint32_t state = 0;    // the Direct3D 9 state number
  int index = 0;         // stage or sampler for [n]
  uint32_t value = 0;
  std::string entry;     // shaders: the entry function, "" for NULL
  int line = 0;
};

struct EffectPass {
  std::string name;
  std::vector<EffectAssign> assigns;
};

struct EffectTechnique {
  std::string name;
  std::vector<EffectPass> passes;
};

struct EffectDesc {
  std::string glsl;  // the GLSL part with every ": SEMANTIC" cut out, its lines kept
  std::vector<EffectParam> params;
  std::vector<EffectTechnique> techniques;
};

// Reads at most `length` bytes of text (a NUL ends it sooner). False with "line N: ..." in
// *error for anything the format does not allow.
bool ParseEffect(const char* text, size_t length, EffectDesc* out, std::string* error);

}  // namespace ktd3dx9
