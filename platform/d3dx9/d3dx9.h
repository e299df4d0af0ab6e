// Our D3DX9 stand-in: shader compiling with constant tables, effects, and texture and surface
// loading, over the d3d9 layer.
//
// Shader language. A source is HLSL (Direct3D 9 style: README.md, "HLSL"), or our GLSL when it
// uses a word only GLSL has (vec2..4, ivec2..4, mat2..4, layout, gl_Position, kt_...) outside
// comments. HLSL is
// translated to GLSL (hlsl.h) and then goes the GLSL way below, its constants in the registers
// D3DX gives them. GLSL shader files are GLSL without `#version` and without `main`; a file may
// hold several entry functions. D3DXCompileShader(source, entry, profile):
// - the first two letters of the profile, in any case, pick a pixel ("ps") or vertex ("vs")
//   program; any other profile fails with text;
// - the layer adds its prelude (`#version 330 core`, `#extension
//   GL_ARB_shading_language_420pack : require`), the fixed-function vertex stage's outputs,
//   `#line 1`, the file, and a `main` that calls the entry;
// - a pixel entry is `vec4 NAME(vec2 t)` with t = TEXCOORD0; the inputs kt_Diffuse,
//   kt_Specular (vec4) and kt_TexCoord[8] (vec4) are there too. A vertex entry is
//   `void NAME()`, reads kt_Position, kt_Normal, kt_Color0, kt_Color1, kt_Tex0..7 and writes
//   gl_Position and the outputs named above;
// - each sampler names its stage with `layout(binding = N)`, the GLSL form of register(sN);
// - the program is compiled AND linked (a pixel program against the generated fixed-function
//   vertex stage); any error fails and returns the GL log as zero-terminated text, no table;
// - the profile's version is kept ("ps_2_0": 2; unreadable counts as 3): while fog is on, the
//   fixed-function fog blend follows pixel programs below version 3, as on Direct3D 9;
// - a vertex program's user clip planes are in clip space (Direct3D 9's rule for shaders).
// Constants of GLSL programs: every non-sampler uniform of the linked program gets device
// constant registers (float4 each; a mat4 takes four, an array one per element) in GL's order.
// The constant table writes those registers on the device; the device uploads them at draw time.
//
// Threads: main thread only, like the d3d9 layer (compiling needs the device's GL context).
#pragma once

#include "platform/d3d9/d3d9.h"

#define D3DX_DEFAULT ((UINT)-1)
#define D3DX_DEFAULT_NONPOW2 ((UINT)-2)
#define D3DX_FROM_FILE ((UINT)-3)
#define D3DFMT_FROM_FILE ((D3DFORMAT)-3)

#define D3DX_FILTER_NONE (1 << 0)
#define D3DX_FILTER_POINT (2 << 0)
#define D3DX_FILTER_LINEAR (3 << 0)
#define D3DX_FILTER_TRIANGLE (4 << 0)
#define D3DX_FILTER_BOX (5 << 0)

#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59)

struct D3DXVECTOR2 {
  float x, y;
};
struct D3DXVECTOR3 : D3DVECTOR {
  D3DXVECTOR3() = default;
  D3DXVECTOR3(float ax, float ay, float az) { x = ax; y = ay; z = az; }
};
struct D3DXVECTOR4 {
  float x, y, z, w;
};
typedef D3DMATRIX D3DXMATRIX;

typedef const char* D3DXHANDLE;  // a constant's name, case-sensitive

// What a constant table says of each constant.
typedef enum _D3DXREGISTER_SET : int {
  D3DXRS_BOOL = 0,
  D3DXRS_INT4 = 1,
  D3DXRS_FLOAT4 = 2,
  D3DXRS_SAMPLER = 3
} D3DXREGISTER_SET;
typedef enum _D3DXPARAMETER_CLASS : int {
  D3DXPC_SCALAR = 0,
  D3DXPC_VECTOR = 1,
  D3DXPC_MATRIX_ROWS = 2,
  D3DXPC_MATRIX_COLUMNS = 3,
  D3DXPC_OBJECT = 4,
  D3DXPC_STRUCT = 5
} D3DXPARAMETER_CLASS;
typedef enum _D3DXPARAMETER_TYPE : int {
  D3DXPT_VOID = 0,
  D3DXPT_BOOL = 1,
  D3DXPT_INT = 2,
  D3DXPT_FLOAT = 3,
  D3DXPT_STRING = 4,
  D3DXPT_TEXTURE = 5,
  D3DXPT_TEXTURE1D = 6,
  D3DXPT_TEXTURE2D = 7,
  D3DXPT_TEXTURE3D = 8,
  D3DXPT_TEXTURECUBE = 9,
  D3DXPT_SAMPLER = 10,
  D3DXPT_SAMPLER1D = 11,
  D3DXPT_SAMPLER2D = 12,
  D3DXPT_SAMPLER3D = 13,
  D3DXPT_SAMPLERCUBE = 14,
  D3DXPT_PIXELSHADER = 15,
  D3DXPT_VERTEXSHADER = 16
} D3DXPARAMETER_TYPE;
struct D3DXCONSTANT_DESC {
  LPCSTR Name;
  D3DXREGISTER_SET RegisterSet;
  UINT RegisterIndex;  // samplers: the stage
  UINT RegisterCount;
  D3DXPARAMETER_CLASS Class;
  D3DXPARAMETER_TYPE Type;
  UINT Rows, Columns, Elements, StructMembers, Bytes;
  LPCVOID DefaultValue;  // RegisterCount * 4 floats, or NULL
};
struct D3DXCONSTANTTABLE_DESC {
  LPCSTR Creator;
  DWORD Version;  // D3DPS_VERSION / D3DVS_VERSION of the profile
  UINT Constants;
};

struct D3DXMACRO {
  LPCSTR Name;
  LPCSTR Definition;
};
struct ID3DXInclude;  // include handlers are not supported: pass NULL
typedef ID3DXInclude* LPD3DXINCLUDE;

typedef enum _D3DXIMAGE_FILEFORMAT : int {
  D3DXIFF_BMP = 0,
  D3DXIFF_JPG = 1,
  D3DXIFF_TGA = 2,
  D3DXIFF_PNG = 3
} D3DXIMAGE_FILEFORMAT;

struct D3DXIMAGE_INFO {
  UINT Width, Height, Depth, MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// A block of bytes: compiled code or error text (zero-terminated).
struct ID3DXBuffer : IDirect3DUnknown9 {
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

// The constants of one compiled program, set by name on a device's constant registers (the
// program's kind picks the vertex or the pixel file). A name the linked program does not use
// gives D3DERR_INVALIDCALL and no effect. Arrays write min(count, declared size) elements.
struct ID3DXConstantTable : ID3DXBuffer {
  // Copies every GLSL initialiser into its registers (uninitialised constants are left alone).
  virtual HRESULT SetDefaults(IDirect3DDevice9* device) = 0;
  // Raw bytes into the constant's registers, in order, at most its register size.
  virtual HRESULT SetValue(IDirect3DDevice9* device, D3DXHANDLE name, const void* data, UINT bytes) = 0;
  virtual HRESULT SetBool(IDirect3DDevice9* device, D3DXHANDLE name, BOOL value) = 0;
  virtual HRESULT SetInt(IDirect3DDevice9* device, D3DXHANDLE name, INT value) = 0;
  virtual HRESULT SetIntArray(IDirect3DDevice9* device, D3DXHANDLE name, const INT* values, UINT count) = 0;
  virtual HRESULT SetFloat(IDirect3DDevice9* device, D3DXHANDLE name, float value) = 0;
  virtual HRESULT SetFloatArray(IDirect3DDevice9* device, D3DXHANDLE name, const float* values, UINT count) = 0;
  virtual HRESULT SetVector(IDirect3DDevice9* device, D3DXHANDLE name, const D3DXVECTOR4* value) = 0;
  virtual HRESULT SetVectorArray(IDirect3DDevice9* device, D3DXHANDLE name, const D3DXVECTOR4* values, UINT count) = 0;
  // The sixteen floats as they are (row-vector KTMATRIX): GLSL sees the transpose, so shaders
  // compute M * v.
  virtual HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE name, const D3DXMATRIX* value) = 0;
  virtual HRESULT SetMatrixArray(IDirect3DDevice9* device, D3DXHANDLE name, const D3DXMATRIX* values, UINT count) = 0;
  // The first register of a constant and its register count; INVALIDCALL for unknown names.
  virtual HRESULT GetRegisters(D3DXHANDLE name, UINT* first, UINT* count) = 0;
  // The constants in register order within each set (float, then samplers). A handle is the
  // constant's own name pointer, so it works wherever a name does. parent must be NULL (no
  // structures): otherwise NULL.
  virtual HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) = 0;
  virtual D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) = 0;
  virtual D3DXHANDLE GetConstantByName(D3DXHANDLE parent, LPCSTR name) = 0;
  // One description (*count is set to 1); INVALIDCALL for unknown handles.
  virtual HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc, UINT* count) = 0;
};
typedef ID3DXConstantTable* LPD3DXCONSTANTTABLE;

// --- shaders ---
// Compiles and links as described at the top, with the device made last by CreateDevice (its GL
// context). Success: D3D_OK, *code (for CreatePixelShader/CreateVertexShader) and *table.
// Failure: E_FAIL (no device: D3DERR_INVALIDCALL), *errors = the compiler's log (HLSL: glslang's,
// in the file's lines; GLSL: the GL log), *code and *table NULL.
// Any out pointer may be NULL. defines and include must be NULL; flags are ignored.
HRESULT D3DXCompileShader(LPCSTR source, UINT length, const D3DXMACRO* defines, LPD3DXINCLUDE include,
                          LPCSTR entry, LPCSTR profile, DWORD flags, LPD3DXBUFFER* code,
                          LPD3DXBUFFER* errors, LPD3DXCONSTANTTABLE* table);
// Assembles vs_1_1 to vs_3_0 and ps_1_1 to ps_3_0 text (`length` bytes, a NUL ends them sooner)
// into a program made the way D3DXCompileShader makes one, with the device made last. Its
// def-free constants are at their own registers (c5 is register 5 of
// SetPixelShaderConstantF/SetVertexShaderConstantF); D3DXGetShaderConstantTable lists them by
// register name ("c5", "i0", "b1"). Success: D3D_OK and *code for CreatePixelShader/
// CreateVertexShader. Failure: D3DXERR_INVALIDDATA with "line N: instruction: message" in
// *errors (no device, no source, defines or include: D3DERR_INVALIDCALL). flags are ignored.
HRESULT D3DXAssembleShader(LPCSTR source, UINT length, const D3DXMACRO* defines, LPD3DXINCLUDE include,
                           DWORD flags, LPD3DXBUFFER* code, LPD3DXBUFFER* errors);
// The constant table of compiled or assembled code (the buffer's pointer); D3DERR_INVALIDCALL
// for anything else.
HRESULT D3DXGetShaderConstantTable(const DWORD* function, LPD3DXCONSTANTTABLE* table);

// --- effects ---
// An effect: an HLSL effect file, or GLSL with parameters, techniques and passes in our own file
// format (README.md, "Effect files"). Handles are opaque pointers into the effect, valid while it lives; a handle
// of another effect, or any other pointer, is refused. Values live in the effect and reach the
// shaders at BeginPass. Main thread only.
struct ID3DXEffectPool;  // not supported: pass NULL
struct D3DXEFFECT_DESC {
  LPCSTR Creator;
  UINT Parameters, Techniques, Functions;
};
struct D3DXPARAMETER_DESC {
  LPCSTR Name, Semantic;  // Semantic NULL when none
  D3DXPARAMETER_CLASS Class;
  D3DXPARAMETER_TYPE Type;
  UINT Rows, Columns, Elements, Annotations, StructMembers;
  DWORD Flags;
  UINT Bytes;
};
struct D3DXTECHNIQUE_DESC {
  LPCSTR Name;
  UINT Passes, Annotations;
};
struct D3DXPASS_DESC {
  LPCSTR Name;
  UINT Annotations;
  const DWORD* pVertexShaderFunction;  // the code blob of the pass's program, or NULL
  const DWORD* pPixelShaderFunction;
};
struct ID3DXEffect : IDirect3DUnknown9 {
  // Parameters by exact name, or by semantic in any case (the first in file order); NULL when
  // absent. parent must be NULL.
  virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) = 0;
  virtual D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, LPCSTR semantic) = 0;
  virtual D3DXHANDLE GetTechnique(UINT index) = 0;  // NULL past the last
  virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;  // technique 0 at creation
  // Records every state the technique's passes assign (render, stage and sampler states, the
  // textures of the sampler units, both shaders) for End to restore; flags must be 0. A nested
  // Begin is refused.
  virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
  // Applies the pass's assignments, binds its entries (NULL: fixed function), binds every
  // sampler parameter's texture (NULL too) to its unit and uploads every parameter.
  virtual HRESULT BeginPass(UINT pass) = 0;
  virtual HRESULT EndPass() = 0;
  virtual HRESULT End() = 0;
  // Numeric setters write min(given, declared) floats; SetMatrix copies the 16 floats as they
  // are (GLSL computes M * v). A numeric setter on a sampler, or SetTexture on a number, is
  // D3DERR_INVALIDCALL. SetTexture keeps a reference; a texture of another kind than the
  // sampler's binds nothing.
  virtual HRESULT SetValue(D3DXHANDLE parameter, LPCVOID data, UINT bytes) = 0;
  virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
  virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* value) = 0;
  virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* value) = 0;
  virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
  // Nothing to do here: the effect holds no default-pool resource. Handles stay valid.
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;
  // What the effect holds, in file order. Handles of parameters, techniques, passes and
  // annotations are distinct pointers; parent must be NULL (no structures).
  virtual HRESULT GetDesc(D3DXEFFECT_DESC* desc) = 0;
  virtual D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) = 0;
  virtual HRESULT GetParameterDesc(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) = 0;
  virtual D3DXHANDLE GetTechniqueByName(LPCSTR name) = 0;
  virtual HRESULT GetTechniqueDesc(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) = 0;
  virtual D3DXHANDLE GetPass(D3DXHANDLE technique, UINT index) = 0;
  virtual HRESULT GetPassDesc(D3DXHANDLE pass, D3DXPASS_DESC* desc) = 0;
  // Annotations of a parameter, technique or pass, by index or exact name.
  virtual D3DXHANDLE GetAnnotation(D3DXHANDLE object, UINT index) = 0;
  virtual D3DXHANDLE GetAnnotationByName(D3DXHANDLE object, LPCSTR name) = 0;
  // Values of parameters and annotations: a string (strings only), a float (the first value),
  // or up to `bytes` of its floats.
  virtual HRESULT GetString(D3DXHANDLE object, LPCSTR* text) = 0;
  virtual HRESULT GetFloat(D3DXHANDLE object, float* value) = 0;
  virtual HRESULT GetValue(D3DXHANDLE object, LPVOID data, UINT bytes) = 0;
};
typedef ID3DXEffect* LPD3DXEFFECT;

// Parses `length` bytes (a NUL ends them sooner), compiles what the passes name (GLSL: the part
// for both stages; HLSL: the whole file checked, each `compile` statement's entry) and makes
// the effect. No device or data, length 0, defines, include or pool: D3DERR_INVALIDCALL.
// Anything wrong in the file or its program: D3DXERR_INVALIDDATA with "line N: ..." or the compiler's log
// (in the file's lines) in *errors. flags are ignored.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, LPCVOID data, UINT length, const D3DXMACRO* defines,
                         LPD3DXINCLUDE include, DWORD flags, ID3DXEffectPool* pool, LPD3DXEFFECT* effect,
                         LPD3DXBUFFER* errors);

// --- textures ---
// Exactly width x height (no power-of-two rounding), levels 0 or D3DX_DEFAULT = full chain.
// Format as asked, R8G8B8 included (the device stores 24-bit textures as they are).
HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);
HRESULT D3DXCreateCubeTexture(IDirect3DDevice9* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DCubeTexture9** texture);
HRESULT D3DXCreateVolumeTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT depth, UINT levels,
                                DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture);

// Called per texel with its direction (cube) or texture coordinate; writes the colour (r,g,b,a).
typedef void (*LPD3DXFILL3D)(D3DXVECTOR4* out, const D3DXVECTOR3* texCoord, const D3DXVECTOR3* texelSize, LPVOID data);
// Every level of every face; the direction is the texel centre's, not normalised.
HRESULT D3DXFillCubeTexture(IDirect3DCubeTexture9* texture, LPD3DXFILL3D function, LPVOID data);
HRESULT D3DXFillVolumeTexture(IDirect3DVolumeTexture9* texture, LPD3DXFILL3D function, LPVOID data);

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v);  // zero stays zero

// Converts pixels of the colour formats R8G8B8, A8R8G8B8, X8R8G8B8, A1R5G5B5, A4R4G4B4, L8,
// R32F, A16B16G16R16F, A32B32G32R32F into the surface, per pixel, no scaling (source and
// destination rectangles of the same size; dstRect NULL = whole surface). Alpha is 1 where the
// source has none. Reads exactly rows x pitch. NULL source, unknown format, a rectangle outside
// the surface or a size mismatch: D3DERR_INVALIDCALL.
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* dst, const PALETTEENTRY* dstPalette, const RECT* dstRect,
                                  LPCVOID src, D3DFORMAT srcFormat, UINT srcPitch,
                                  const PALETTEENTRY* srcPalette, const RECT* srcRect, DWORD filter,
                                  D3DCOLOR colorKey);

// BMP, TGA, JPEG and PNG, detected by content, always at the file's size (width and height are
// not honoured: nothing is scaled) and, for D3DFMT_UNKNOWN, the file's format (alpha ->
// A8R8G8B8, else X8R8G8B8, grey JPEG -> L8); another format is converted to. levels D3DX_DEFAULT or 0: a full chain, box-filtered; 1: one level. Rows top first.
// Corrupt, short or hostile data: D3DXERR_INVALIDDATA, nothing created.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT size, UINT width,
                                            UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                            IDirect3DTexture9** texture);
// A square image makes all six faces of a cube of its size (no cube file formats are read).
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT size, UINT edge,
                                                UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                                D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                                IDirect3DCubeTexture9** texture);
// An image becomes a volume of depth 1 (no volume file formats are read).
HRESULT D3DXCreateVolumeTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT size, UINT width,
                                                  UINT height, UINT depth, UINT levels, DWORD usage,
                                                  D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                  D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                                  PALETTEENTRY* palette, IDirect3DVolumeTexture9** texture);
// The image resource of that integer id of the program (RT_RCDATA: an image file as above;
// RT_BITMAP: a DIB without its file header), loaded as its ...FromFileInMemoryEx twin loads a
// file, with the same results. No such resource, a string name or a damaged bitmap header:
// D3DXERR_INVALIDDATA and a log line. The module is the program's (NULL or its instance).
HRESULT D3DXCreateTextureFromResourceExA(IDirect3DDevice9* device, HMODULE module, LPCSTR resource, UINT width,
                                         UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                         DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                         PALETTEENTRY* palette, IDirect3DTexture9** texture);
HRESULT D3DXCreateCubeTextureFromResourceExA(IDirect3DDevice9* device, HMODULE module, LPCSTR resource, UINT edge,
                                             UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                             DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                             PALETTEENTRY* palette, IDirect3DCubeTexture9** texture);
HRESULT D3DXCreateVolumeTextureFromResourceExA(IDirect3DDevice9* device, HMODULE module, LPCSTR resource,
                                               UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                               D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                               D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                               IDirect3DVolumeTexture9** texture);
