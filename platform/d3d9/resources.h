// Inside the d3d9 layer: textures, buffers, declarations, shader objects and swap chains.
#pragma once

#include "platform/d3d9/device.h"

namespace ktd3d9 {

// A resource's tracking record: forwards Orphan to the object.
template <class T>
class TrackOf final : public Tracked {
 public:
  // obj is a plain pointer without a reference of its own, so the object has to outlive its
  // record. Surface, for one, keeps its record in its own track member, which ties the two
  // lifetimes together.
  TrackOf(T* obj, Device* d, D3DPOOL pool, bool implicit = false) : Tracked(d, pool, implicit), obj(obj) {}
  void Orphan() override { obj->Orphaned(); }
  T* obj;
};

// The interface-independent part of the three texture kinds.
template <class I>
class TextureOf : public Counted<I>, public BaseTexture {
 public:
  // Passes everything to BaseTexture unchanged; the three final classes inherit this constructor
  // and add only their own level, face or box access.
  TextureOf(Device* d, GLenum target, D3DFORMAT f, UINT w, UINT h, UINT depth, UINT levels, DWORD usage, D3DPOOL pool)
      : BaseTexture(d, target, f, w, h, depth, levels, usage, pool) {}
  // BaseTexture does not derive from the COM interface, so code that holds only a BaseTexture
  // comes through here. Surface::AddRef, Release and GetContainer use it to count on, or hand out,
  // the owning texture.
  IDirect3DBaseTexture9* Interface() override { return this; }
  HRESULT GetDevice(IDirect3DDevice9** out) override;
  DWORD GetLevelCount() override { return levels; }
  HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE f) override;
  D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return autoGenFilter; }
  void GenerateMipSubLevels() override;
  // The GL objects go first, while device is still set, and the pointer is cleared after that.
  // Surface::Orphaned keeps the same order, because its DeleteGL does nothing once device is null.
  void Orphaned() { DeleteGL(); device = nullptr; }
};

class Texture2D final : public TextureOf<IDirect3DTexture9> {
 public:
  using TextureOf::TextureOf;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;
};

// Every image access takes a face next to the level, as a cube has six images per level.
class CubeTexture final : public TextureOf<IDirect3DCubeTexture9> {
 public:
  using TextureOf::TextureOf;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
};

class VolumeTexture final : public TextureOf<IDirect3DVolumeTexture9> {
 public:
  using TextureOf::TextureOf;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
  HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
  HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override;
  HRESULT UnlockBox(UINT level) override;
  std::vector<uint8_t> boxData;
  // Starts at -1, which no mip level can equal, so level 0 stays distinct from the initial state.
  int boxLevel = -1;
  bool boxReadOnly = false;
};

// Vertex and index buffers: a CPU copy (what Lock hands out) and a GL buffer updated at Unlock.
template <class I>
class BufferOf : public Counted<I> {
 public:
  // target is the GL binding point; each derived class fixes it in its own constructor, so callers
  // never choose it.
  BufferOf(Device* d, UINT length, DWORD usage, D3DPOOL pool, GLenum target);
  ~BufferOf();
  HRESULT GetDevice(IDirect3DDevice9** out) override;
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;
  void Orphaned();
  Device* device;
  std::unique_ptr<Tracked> track;
  std::vector<uint8_t> data;
  GLuint name = 0;
  GLenum target;
  DWORD usage;
  D3DPOOL pool;
  UINT lockOffset = 0, lockSize = 0;
  int locks = 0;
  bool readOnly = false;
  Content content;
};

class VertexBuffer final : public BufferOf<IDirect3DVertexBuffer9> {
 public:
  // fvf is kept beside the buffer and plays no part in creating it: BufferOf receives only length,
  // usage, pool and target.
  VertexBuffer(Device* d, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
      : BufferOf(d, length, usage, pool, GL_ARRAY_BUFFER), fvf(fvf) {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
  DWORD fvf;
};

class IndexBuffer final : public BufferOf<IDirect3DIndexBuffer9> {
 public:
  // format gives the width of one index, which the byte array in BufferOf does not know; reading
  // indices out of data depends on it.
  IndexBuffer(Device* d, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : BufferOf(d, length, usage, pool, GL_ELEMENT_ARRAY_BUFFER), format(format) {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  // Replaces the BufferOf version because an index buffer has maxIndex to refresh each time its
  // contents may have changed.
  HRESULT Unlock() override;
  D3DFORMAT format;
  // The largest index the buffer holds, found at the last Unlock: DrawIndexedPrimitive refuses
  // a draw whose indices would reach past the stream.
  UINT maxIndex = 0;
};

class VertexDecl final : public Counted<IDirect3DVertexDeclaration9> {
 public:
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
  // The end marker is an element of the vector, so size() is one more than the number of real
  // elements: a declaration with position and normal holds three.
  std::vector<D3DVERTEXELEMENT9> elements;  // with the end marker
  VertexLayout layout;
};

// Takes over a reference instead of adding one: the constructor stores the pointer without AddRef
// and the destructor calls Release. Whoever creates a ShaderOf must therefore hand it a reference
// it will not release itself, and c must not be null.
template <class I>
class ShaderOf final : public Counted<I>, public ShaderObject {
 public:
  explicit ShaderOf(ShaderCode* c) { code = c; }
  ~ShaderOf() { code->Release(); }
};
typedef ShaderOf<IDirect3DVertexShader9> VertexShader;
typedef ShaderOf<IDirect3DPixelShader9> PixelShader;

class SwapChain final : public Counted<IDirect3DSwapChain9> {
 public:
  // Stores the device, window and handle only; pp, back and track are filled in after
  // construction, so until then back is null.
  SwapChain(Device* d, SDL_Window* w, HWND hwnd) : device(d), window(w), hwnd(hwnd) {}
  ~SwapChain();
  HRESULT Present(const RECT* src, const RECT* dst, HWND override, const RGNDATA* dirty, DWORD flags) override;
  HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
  HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* out) override;
  void Orphaned();
  Device* device;
  SDL_Window* window;
  HWND hwnd;
  D3DPRESENT_PARAMETERS pp = {};
  Surface* back = nullptr;  // owned
  bool implicitChain = false;
  PresentPacer pacer;
  std::unique_ptr<Tracked> track;
};

// A query: GL timer queries for the timestamps, a fence for EVENT.
class Query final : public Counted<IDirect3DQuery9> {
 public:
  Query(Device* d, D3DQUERYTYPE type);
  ~Query();
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DQUERYTYPE GetType() override { return type; }
  DWORD GetDataSize() override;
  HRESULT Issue(DWORD flags) override;
  HRESULT GetData(void* data, DWORD size, DWORD flags) override;
  void Orphaned();
  void DeleteGL();
  // A plain pointer without a reference, as in the other classes here that have an Orphaned
  // method.
  Device* device;
  D3DQUERYTYPE type;
  // Of query and fence only the one that suits type is used; 0 and nullptr mean that no GL object
  // exists.
  GLuint query = 0;        // TIMESTAMP
  GLsync fence = nullptr;  // EVENT
  bool issued = false;
  std::unique_ptr<Tracked> track;
};

// Blits a colour surface into the current drawable of `window` flipped (row 0 at the top).
void BlitToWindow(Device* d, Surface* s, SDL_Window* window);

}  // namespace ktd3d9
