// The effect-file reader: splits an effect file (README.md, "Effect files") into its GLSL part,
// its parameters and its techniques with their passes and state assignments. Pure: no GL, no
// device; D3DXCreateEffect (effects.cpp) compiles and runs what it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ktd3dx9 {

enum EffectParamKind { kFxNumeric = 0, kFxSampler2D, kFxSamplerCube, kFxSampler3D, kFxTexture, kFxString };

// An annotation: `TYPE NAME = VALUE;` inside `< ... >` after a parameter, technique or pass.
struct EffectAnnotation {
  std::string name, type;
  std::string text;           // strings: the text
  std::vector<float> values;  // numbers, booleans (0/1) and lists
  int line = 0;
};

enum EffectAssignKind { kFxRenderState, kFxStageState, kFxSamplerState, kFxVertexShader, kFxPixelShader, kFxTextureStage };

struct EffectAssign {
  int kind = kFxRenderState;
  uint32_t state = 0;    // the Direct3D 9 state number
  int index = 0;         // stage or sampler for [n]
  uint32_t value = 0;
  std::string entry;     // shaders: the entry function, "" for NULL; textures: the parameter
  std::string profile;   // HLSL: the profile of `compile PROFILE entry()`
  int line = 0;
};

struct EffectParam {
  std::string name;
  std::string semantic;  // "" when none
  int kind = kFxNumeric;
  int components = 1;    // floats of one element: 1 to 4, 16 for mat4
  int elements = 1;      // array size
  int binding = -1;      // GLSL samplers: texture unit 0 to 7
  int line = 0;
  // HLSL files only.
  int rows = 1, columns = 1;  // numeric: the type's shape (components = rows x columns)
  std::string type;           // the type as written
  std::vector<float> init;    // the start value, row by row; empty when none
  std::string text;           // strings: the start value
  std::vector<EffectAnnotation> annotations;
  std::vector<EffectAssign> samplerStates;  // sampler_state: applied at the sampler's stage
  std::string texture;        // sampler_state's `Texture = <T>`: the texture parameter
};

struct EffectPass {
  std::string name;
  std::vector<EffectAssign> assigns;
  std::vector<EffectAnnotation> annotations;
};

struct EffectTechnique {
  std::string name;
  std::vector<EffectPass> passes;
  std::vector<EffectAnnotation> annotations;
};

struct EffectDesc {
  bool hlsl = false;  // an HLSL effect file (otherwise the layer's GLSL format)
  // GLSL: the GLSL part with every ": SEMANTIC" cut out. HLSL: the file with everything only
  // effects have (texture parameters, sampler_state blocks, annotations, techniques, strings)
  // blanked out. Lines are kept either way.
  std::string glsl;
  std::vector<EffectParam> params;
  std::vector<EffectTechnique> techniques;
};

// Reads at most `length` bytes of text (a NUL ends it sooner). False with "line N: ..." in
// *error for anything the format does not allow. A file is in the GLSL format when it uses a
// word only GLSL has, has a line starting with `uniform` or `layout`, or starts with a
// technique; otherwise it is HLSL.
bool ParseEffect(const char* text, size_t length, EffectDesc* out, std::string* error);

}  // namespace ktd3dx9
