// Shader assembly (vs_1_1 to vs_3_0, ps_1_1 to ps_3_0) translated into the layer's GLSL: the
// translation itself is pure (text in, GLSL body and its register use out, or "line N: op: ..."),
// so it is unit-tested and fuzzed without a GL context; AssembleShaderCode compiles the result
// like any other program and places its constants at their registers.
#pragma once

#include <string>
#include <vector>

namespace ktd3d9 {

class Device;
struct ShaderCode;

// One register the program reads without a def: set 'c' (float), 'i' (int), 'b' (bool) or 's'
// (sampler), its index and count of registers (c with relative addressing: the whole file from
// register 0, named "c").
struct AsmConstant {
  char set;
  int index;
  int count;
  std::string name;  // the GLSL name: "c5", "i0", "b2", "s1", "c"
};

struct AsmProgram {
  bool pixel = true;
  int major = 2, minor = 0;  // 2_x is 2.1
  std::string body;          // GLSL without #version, to be wrapped like a compiled file
  std::string entry;         // the function the wrapper calls
  std::vector<AsmConstant> constants;
};

// Limits of what is translated, so hostile text stays cheap to refuse.
constexpr size_t kAsmMaxSource = 1 << 20;    // bytes
constexpr int kAsmMaxInstructions = 4096;    // lines with an instruction
constexpr int kAsmMaxNesting = 24;           // if, rep and loop blocks inside each other
constexpr int kAsmMaxIterations = 255;       // rep and loop counts are clamped to 0..255

// Translates `length` bytes (a NUL ends them sooner). False with "line N: op: message" in
// *error when the text is not a program this layer runs.
bool TranslateAssembly(const char* text, size_t length, AsmProgram* out, std::string* error);

// Translates and compiles on the device (its GL context); the program's def-free constants are
// placed at their own registers, so SetPixelShaderConstantF(5, ...) reaches c5. NULL with the
// error (translation or GL log) in *error.
ShaderCode* AssembleShaderCode(Device* device, const char* text, size_t length, std::string* error);

}  // namespace ktd3d9
