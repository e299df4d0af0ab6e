// HLSL programs (Direct3D 9 style: `sampler`, `tex2D`, `COLOR0`, `TEXCOORD0`, `register(c0)`) turned
// into the layer's GLSL through glslang's HLSL front end and SPIRV-Cross, with the constant
// table D3DX gives them. Pure: no GL, no device; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9.h"

namespace ktd3d9 {

// Whether a shader or effect source is GLSL (the layer's own format) rather than HLSL: it uses
// a word only GLSL has (vec2..vec4, ivec2..ivec4, mat2..mat4, `layout`, `gl_Position`) or one of
// the layer's own `kt_` names outside comments.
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

// A top-level item of HLSL (or effect) text, as far as the layer reads it itself: variables with
// their register, semantic, annotations, start value and sampler_state block; functions,
// techniques and anything else only by their extent.
struct HlslDecl {
  enum Kind { kVariable, kFunction, kTechnique, kOther } kind = kOther;
  size_t begin = 0, end = 0;  // offsets: the item's text, its ';' or '}' included
  int line = 1;
  std::vector<std::string> storage;  // static, const, uniform, row_major ...
  std::string type, name;
  int elements = 0;         // 0: not an array; -1: a size this reader cannot work out
  std::string semantic;     // "" when none
  char regKind = 0;         // register(xN): 'b', 'c', 'i', 's', or 0
  int reg = -1;
  size_t annBegin = std::string::npos, annEnd = 0;  // "<...>", brackets included
  std::string annotations;  // between the brackets
  int annLine = 0;
  bool annClosed = true;    // false: the text ended inside them
  size_t stateBegin = std::string::npos, stateEnd = 0;  // "= sampler_state { ... }" or "= compile ..."
  std::string states;       // inside the sampler_state braces
  int stateLine = 0, statesLine = 0;
  bool hasInit = false;
  std::string init;         // the initialiser's text
};
std::vector<HlslDecl> ReadHlslDeclarations(const std::string& source);
// The numbers of an initialiser made only of numbers, true/false, lists and constructors; false
// for anything the program would have to compute.
bool HlslNumbers(const std::string& init, std::vector<float>* out);

// Whether the whole source is HLSL that compiles (no entry needed); false with the compiler's
// messages in `errors`.
bool CheckHlsl(const std::string& source, std::string* errors);

// Translates `source` for the entry `entry` of a pixel or vertex program. False with the
// compiler's messages (lines of the source as given) in `errors`.
bool TranslateHlsl(const std::string& source, const std::string& entry, bool pixel, HlslProgram* out,
                   std::string* errors);

}  // namespace ktd3d9
