// The d3d9 layer's insides that platform/d3dx9 builds on, and nothing more. D3DX compiles
// programs into the device's own shader records (the code buffer carries one, and
// CreatePixelShader/CreateVertexShader take it back), counts references as the device's objects
// do, asserts the same GL thread and writes pixels into the device's surfaces; those are the
// only ways the two layers meet below their public headers. d3dx9 includes this header, never
// internal.h, device.h or resources.h, so a change behind the device stays inside d3d9 unless
// it shows here. internal.h includes it: the d3d9 layer sees one definition of each.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace ktd3d9 {

class Device;

// ---------------------------------------------------------------- threads and diagnostics
// Asserts (and logs) that a layer call runs on the GL thread.
void CheckGLThread(const char* call);
#define KT_GL_THREAD() ::ktd3d9::CheckGLThread(__func__)

// Logs a layer diagnostic on stderr.
void Warn(const char* fmt, ...);

// A fresh value of the layer's one counter of contents (framecache.cpp): no two contents, of any
// object, ever share a value.
uint64_t NextVersion();
// Called before any layer object loses its last reference: every device first executes the
// commands it holds, which may still use the object (framecache.cpp).
void BeforeLastRelease();

// ---------------------------------------------------------------- objects
// Reference counting shared by every object. Objects that belong to a container (surfaces of a
// texture) forward their counts to it.
template <class I>
class Counted : public I {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    CheckGLThread("Release");  // the last one frees GL objects
    if (refs_ == 1) BeforeLastRelease();
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  ULONG Refs() const { return refs_; }

 protected:
  ULONG refs_ = 1;
};

// The device behind an interface the layer made.
Device* DeviceOf(IDirect3DDevice9* device);
// Writes pixels of the surface's own format (rows `pitch` apart) into the rectangle of a colour
// surface the layer made: a texture's level or face, or a stand-alone surface. The caller has
// checked the rectangle against the surface's size (GetDesc).
void WriteSurface(IDirect3DSurface9* surface, const RECT& r, const void* data, int pitch);

// ---------------------------------------------------------------- shader code
// A compiled GLSL stage from D3DXCompileShader, shared by its code buffer and the shader objects
// made from it.
struct ShaderUniform {
  std::string name;
  GLenum type;       // GL uniform type
  int elements;      // array size (1 for plain)
  int regsPerElement;
  UINT firstReg;
  UINT regCount;
  bool hasDefault;
  std::vector<float> defaults;  // regCount * 4 floats
  bool transposed = false;      // matrices: the registers hold the GL matrix's rows
};
struct ShaderSampler {
  std::string name;
  int unit;
  GLenum type;  // GL_SAMPLER_2D, GL_SAMPLER_CUBE, GL_SAMPLER_3D
};
struct ShaderCode {
  bool pixel = true;
  uint64_t serial = NextVersion();  // tells programs apart in recorded frames
  int major = 3;      // the profile's version: fixed-function fog follows pixel programs below 3
  GLuint shader = 0;  // the compiled GL shader object
  // Pixel programs below version 3 under fog: the same program with the fog blend after it, made
  // on first use, one per kind of fog (FogKind).
  std::string body, entry;
  GLuint fogged[8] = {};
  uint64_t context = 0;  // context generation it belongs to
  std::vector<ShaderUniform> uniforms;
  std::vector<ShaderSampler> samplers;
  // Pixel programs whose constants are all float vectors, each declared on its own: the body cut
  // around those declarations (pieces[i], declaration of uniforms[slots[i]], pieces[i + 1]; an
  // array where slotArray[i]), and the value sets it was drawn with, compiled in once drawn
  // again (constantbaking.cpp).
  bool specialisable = false;
  std::vector<std::string> pieces;
  std::vector<int> slots;
  std::vector<bool> slotArray;
  size_t keyFloats = 0;  // floats of the constant registers the program reads, from register 0
  struct Special {
    std::vector<float> key;  // the constant registers the program reads
    GLuint shader = 0;       // the stage with them written in, once compiled
    int seen = 0;            // draws with this set
    uint64_t used = 0;       // clock of the last such draw
    bool failed = false;     // a value no literal carries: stays with uniforms
  };
  std::vector<Special> specials;
  uint64_t clock = 0;
  std::atomic<int> refs{1};
  void AddRef() { ++refs; }
  void Release();
};
// The code buffer's contents: a tag and the record.
struct ShaderCodeBlob {
  uint32_t magic;  // kShaderMagic
  ShaderCode* code;
};
constexpr uint32_t kShaderMagic = 0x4853544B;  // "KTSH"

// ---------------------------------------------------------------- compiling
// The device made last (and still alive): D3DXCompileShader compiles in its context.
Device* CurrentDevice();
// Compiles and links a stage (see d3dx9.h); on failure returns NULL with the log in `log`.
// `body` is the file as given; `entry` the function the wrapper calls.
// `major` is the profile's version (ps_2_0: 2).
// `given`: the program's constants already placed in registers (names are GL uniform names);
// NULL: every non-sampler uniform of the linked program, in GL's order.
ShaderCode* CompileShaderCode(Device* device, bool pixel, int major, const std::string& body,
                              const std::string& entry, std::string* log,
                              const std::vector<ShaderUniform>* given = nullptr);
// Finds the constant declarations of a compiled pixel program that may be written in as values
// (constantbaking.cpp); sets `specialisable`.
void PrepareSpecialisation(ShaderCode* c);

}  // namespace ktd3d9
