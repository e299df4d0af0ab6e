// Inside the d3d9 layer: the objects behind the interfaces, the format table, the generated
// fixed-function stages and the program cache. Not for engine code, nor for platform/d3dx9,
// which sees only bridge.h (included here).
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d9/bridge.h"

struct SDL_Window;

namespace ktd3d9 {

class Device;

// What a resource's pixels or bytes are now: a new version whenever they may have changed
// (created, locked and written, uploaded, copied or drawn into). A frame that wrote it records
// which of its commands did (`frame`, `cmd`), so that a later frame doing the same compares equal.
struct Content {
  const uint64_t id = NextVersion();  // the object's, for ever
  uint64_t version = NextVersion();
  uint64_t frame = 0;  // the frame whose command `cmd` wrote it last; 0: written otherwise
  uint32_t cmd = 0;
  void Changed() {
    version = NextVersion();
    frame = 0;
  }
};
// ---------------------------------------------------------------- formats
struct FormatInfo {
  D3DFORMAT format;
  GLenum internal;      // GL internal format
  GLenum glFormat;      // upload/read format matching the Direct3D memory layout
  GLenum glType;
  GLint swizzle[4];     // GL_RED.. GL_ONE per channel r,g,b,a
  int bytes;            // bytes per pixel in Direct3D memory
  bool depth, stencil;  // depth-stencil formats
  bool renderable;      // may be a colour target
  bool hasAlpha;        // alpha is stored (X8 targets get their alpha masked)
};
// NULL for formats the layer does not store.
const FormatInfo* FindFormat(D3DFORMAT format);
// Whether GL stores an alpha channel in that internal format.
inline bool StoresAlpha(GLenum internal) {
  return internal == GL_RGBA8 || internal == GL_RGBA || internal == GL_RGB5_A1 || internal == GL_RGBA4 ||
         internal == GL_RGBA16F || internal == GL_RGBA32F;
}
// The internal format of a texture (or single-sampled stand-alone surface) of the format with
// that usage: four 8-bit channels not drawn into are stored unsized, so that the driver keeps the
// byte order the pixels arrive in and an upload is a copy rather than a swizzle of every pixel.
GLenum TextureStorage(const FormatInfo* f, DWORD usage);

// ---------------------------------------------------------------- objects
// What a device tracks of every resource it made, for Reset, the test hooks and its own end.
class Tracked {
 public:
  explicit Tracked(Device* device, D3DPOOL pool, bool implicit = false);
  virtual ~Tracked();
  // The device is going away: delete GL objects now, the object lives on as an empty shell.
  virtual void Orphan() = 0;
  Device* device;
  D3DPOOL pool;
  bool implicit;  // the device's own back buffer, depth-stencil, chains
};

// What every Set... call that binds an object does: points `slot` at `object` holding a
// reference to it. The new reference is taken before the old one is let go, so binding what is
// bound already never frees it; NULL unbinds.
template <class T>
struct Plain {
  typedef T type;
};
template <class T>
void Rebind(T*& slot, typename Plain<T>::type* object) {
  if (object) object->AddRef();
  if (slot) slot->Release();
  slot = object;
}
// What every Get... call of a bound object does: hands it out with a reference of the caller's
// own (NULL stays NULL).
template <class T, class U>
void HandOut(T** out, U* object) {
  *out = object;
  if (object) object->AddRef();
}
// Every object's GetDevice: the device it belongs to, handed out; INVALIDCALL once it has gone.
HRESULT HandOutDevice(Device* device, IDirect3DDevice9** out);

class BaseTexture;

// A colour or depth-stencil image. Colour surfaces are a level (or face, or layer) of a GL
// texture or a renderbuffer; depth-stencil surfaces are renderbuffers or depth-texture levels.
class Surface final : public IDirect3DSurface9 {
 public:
  // A level/face of a texture (counts forwarded to it).
  Surface(BaseTexture* owner, GLenum target, GLuint tex, UINT level, UINT face, UINT w, UINT h);
  // A stand-alone surface owning a renderbuffer or a texture (counts of its own).
  Surface(Device* device, D3DFORMAT format, UINT w, UINT h, DWORD usage, D3DMULTISAMPLE_TYPE ms,
          bool implicit);
  // A stand-alone surface in plain memory (SYSTEMMEM or SCRATCH pool): no GL object at all.
  Surface(Device* device, D3DFORMAT format, UINT w, UINT h, D3DPOOL pool);
  ~Surface();

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;
  HRESULT GetContainer(IDirect3DBaseTexture9** texture) override;

  // Writes pixels of this surface's own layout (rows `pitch` apart) into the rectangle.
  void Upload(const RECT& r, const void* data, int pitch);
  // Reads the rectangle into rows `pitch` apart, in this surface's own layout.
  void Download(const RECT& r, void* data, int pitch);
  // Attaches to the bound framebuffer at `attachment`.
  void Attach(GLenum fbTarget, GLenum attachment);
  void Orphaned();
  bool IsDepth() const { return fmt->depth; }
  void DeleteGL();

  BaseTexture* owner = nullptr;  // container, or NULL
  Device* device = nullptr;
  std::unique_ptr<Tracked> track;  // stand-alone surfaces only
  const FormatInfo* fmt = nullptr;
  GLenum target = 0;  // GL_TEXTURE_2D, a cube face, GL_TEXTURE_3D, or GL_RENDERBUFFER
  GLuint name = 0;    // texture or renderbuffer
  bool ownsName = false;
  UINT level = 0, face = 0, width = 0, height = 0;
  DWORD usage = 0;
  D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE;
  ULONG ownRefs = 1;
  D3DPOOL pool = D3DPOOL_DEFAULT;  // of a stand-alone surface
  // The pixels of a memory surface, or the CPU copy of a managed texture's level (valid while
  // copyValid), rows width * bytes apart.
  std::vector<uint8_t> memory;
  bool copyValid = false;
  bool everTarget = false;  // was bound as a render target: its copy cannot be trusted
  Content content;          // of a stand-alone surface (a level's is its texture's)
  bool InMemory() const { return pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH; }
  bool KeepsCopy() const;  // a level of a MANAGED texture
  // GL's internal format of the image: renderbuffers take the format's own.
  GLenum Storage() const { return target == GL_RENDERBUFFER ? fmt->internal : TextureStorage(fmt, usage); }
  // Lock state.
  std::vector<uint8_t> lockData;
  RECT lockRect = {0, 0, 0, 0};
  bool locked = false, lockReadOnly = false;
};

// Everything the three texture kinds share.
class BaseTexture {
 public:
  BaseTexture(Device* device, GLenum target, D3DFORMAT format, UINT w, UINT h, UINT d, UINT levels,
              DWORD usage, D3DPOOL pool);
  virtual ~BaseTexture();
  virtual IDirect3DBaseTexture9* Interface() = 0;
  void Create();    // makes the GL texture, zeroed
  void DeleteGL();
  void GenerateMips();
  UINT LevelWidth(UINT l) const { return width >> l ? width >> l : 1; }
  UINT LevelHeight(UINT l) const { return height >> l ? height >> l : 1; }
  UINT LevelDepth(UINT l) const { return depth >> l ? depth >> l : 1; }

  Device* device;
  GLenum target;  // GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D
  GLuint name = 0;
  const FormatInfo* fmt;
  D3DFORMAT format;
  UINT width, height, depth, levels;
  DWORD usage;
  D3DPOOL pool;
  D3DTEXTUREFILTERTYPE autoGenFilter = D3DTEXF_LINEAR;
  std::vector<std::unique_ptr<Surface>> surfaces;  // per level (x6 for cubes), made on demand
  std::unique_ptr<Tracked> track;
  Content content;  // every level's and face's
  Surface* SurfaceAt(UINT level, UINT face);
};
// Where a surface's content is counted: its texture's, or its own.
inline Content& ContentOf(Surface* s) { return s->owner ? s->owner->content : s->content; }

// ---------------------------------------------------------------- vertex layout
// Fixed attribute locations of every generated or compiled vertex stage.
enum AttribLoc {
  kAttrPosition = 0,
  kAttrNormal = 1,
  kAttrPSize = 2,
  kAttrColor0 = 3,
  kAttrColor1 = 4,
  kAttrTex0 = 5,  // .. 12
  kAttrTangent = 13,
  kAttrBinormal = 14,
  kAttrCount = 15,
  kAttrBatchUnit = 15  // a batched draw's texture unit per vertex (outside the layouts)
};
// A batched draw's textures sit on units kBatchFirstUnit.. (under the upload unit 15), each read
// through stage 0's sampler object.
constexpr int kBatchFirstUnit = 8, kBatchUnits = 7;

struct VertexAttrib {
  uint8_t loc;
  uint8_t size;    // components, or GL_BGRA for D3DCOLOR
  uint8_t type;    // D3DDECLTYPE
  uint16_t offset;
};

struct VertexLayout {
  std::vector<VertexAttrib> attribs;
  bool rhw = false;  // pretransformed position
  UINT stride = 0;   // what the FVF implies (declarations: 0)
  uint32_t texSizes = 0;  // components of texture set i in bits 3i..3i+2 (0 = absent)
  uint32_t mask = 0;      // bit per attribute location present
};
// The layout an FVF code describes.
VertexLayout LayoutFromFVF(DWORD fvf);

// ---------------------------------------------------------------- shader code
// Compiles one GL stage; 0 with the log in `log` on failure (programs.cpp).
GLuint CompileStage(GLenum type, const std::string& src, std::string* log);
// The body of a specialisable program with each constant declaration replaced by a `const` one
// holding the values of the registers `regs` (4 floats each); empty when a value cannot be
// written as a literal.
std::string SpecialBody(const ShaderCode* c, const float* regs);
// Whether pixel programs are specialised on their constants: yes unless KT_D3D9_SPECIALISE=0 or a
// test turned it off (testhooks.h).
bool SpecialisationEnabled();

// What the test hooks (testhooks.cpp, built into kt_d3d9_testhooks, which only tests link) set
// in the layer: the CreateDevice attempts to fail (a bit per attempt, counted from the last
// setting), whether the caps leave hardware T&L out, and whether pixel programs are specialised
// (-1: not yet read from KT_D3D9_SPECIALISE).
extern uint32_t g_failCreateMask, g_createAttempt;
extern bool g_clearTnL;
extern std::atomic<int> g_specialise;

// The preludes and wrappers of compiled stages (fixedfunction.cpp).
// fogKind 0: none; otherwise the fog blend of FogKind's kind follows the entry's result.
std::string UserPixelSource(const std::string& body, const std::string& entry, int fogKind = 0);
std::string UserVertexSource(const std::string& body, const std::string& entry);
std::string FFVertexSource(const std::string& key);
// The keys of the stages that draw a batch: the vertex stage hands on each vertex's unit, stage 0
// reads the 2D texture on that of `units` batch units.
std::string BatchVertexKey(const std::string& key);
std::string BatchFragmentKey(const std::string& key, int units);
std::string FFFragmentSource(const std::string& key);
// The fixed-function vertex stage a pixel program is linked against when it is compiled.
std::string GenericVertexKey();
// The generation of the GL context that lives now (0 when none).
uint64_t LiveContextGen();
const std::vector<Device*>& LiveDevices();

}  // namespace ktd3d9
