// HLSL programs (Direct3D 9 style: `sampler`, `tex2D`, `COLOR0`, `TEXCOORD0`, `register(c0)`) turned
// into the layer's GLSL through glslang's HLSL front end and SPIRV-Cross, with the constant
// table D3DX gives them. Pure: no GL, no device; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9.h"

namespace ktd3d9 {

// Whether a shader or effect source is GLSL (the layer's own format) rather than HLSL: it uses
// a word only GLSL has (vec2..vec4, ivec2..ivec4, mat2..mat4, `layout`, `texture(`) outside
// comments.
bool IsGlslSource(const std::string& source);

// One constant of a translated program.
struct HlslConstant {
  std::string name;    // as written in the source
  std::string glName;  // the GL uniform that carries it (samplers: empty)
  D3DXREGISTER_SET set = D3DXRS_FLOAT4;
  UINT index = 0, count = 0;  // first register (sampler: stage) and registers taken
  D3DXPARAMETER_CLASS cls = D3DXPC_SCALAR;
  D3DXPARAMETER_TYPE type = D3DXPT_FLOAT;
  UINT rows = 1, columns = 1, elements = 1;
  std::string glType;  // GLSL type of one element ("vec4", "mat4", "uint", ...)
  // Matrices: true when register k holds column k (HLSL's default packing), so SetMatrix writes
  // the transpose and the registers hold the GL matrix's rows.
  bool columnMajor = false;
  std::vector<float> defaults;  // count * 4 floats, empty when the source gives no value
};

struct HlslProgram {
  std::string body;   // GLSL for the layer's wrapper (no #version, no main)
  std::string entry;  // the function the wrapper calls
  std::vector<HlslConstant> constants;  // the table: used constants and samplers, by register
};

// Translates `source` for the entry `entry` of a pixel or vertex program. False with the
// compiler's messages (lines of the source as given) in `errors`.
bool TranslateHlsl(const std::string& source, const std::string& entry, bool pixel, HlslProgram* out,
                   std::string* errors);

}  // namespace ktd3d9
