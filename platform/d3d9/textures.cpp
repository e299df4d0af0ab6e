// Textures (2D, cube, volume): GL textures stored top row first, zeroed at creation, with the
// swizzles that make absent channels read 1; locks through CPU copies.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/resources.h"

namespace ktd3d9 {

namespace {
// Creates textures, hands out their levels as surfaces, locks volume levels and binds textures to
// the device's stages. A Create call on the device checks its arguments, makes the context
// current, builds the object, attaches its tracker and then lets BaseTexture::Create allocate each
// level in GL. Surfaces are made on first request and kept in the texture's table, and the 2D and
// cube locks are passed on to them, while volumes keep one locked level in a buffer of their own.
// Work that changes a texture goes through BindTextureForUpload first, so that draws recorded
// earlier still see the old contents.
UINT FullChain(UINT w, UINT h, UINT d) {
  UINT m = std::max(w, std::max(h, d)), n = 1;
  // The largest side decides and halves round down: 256 x 64 gives 9 levels, and a side of 5 goes
  // 5, 2, 1 and gives 3.
  while (m > 1) {
    m >>= 1;
    ++n;
  }
  return n;
}

// Zeroed pixels of a level: X8 formats stored in RGBA8 get alpha 1 so that blending with
// DESTALPHA reads 1, as the format promises.
std::vector<uint8_t> ZeroPixels(const FormatInfo* f, GLenum storage, size_t count) {
  std::vector<uint8_t> z(count * f->bytes, 0);
  // The write at i * 4 + 3 assumes pixels of four bytes with the filler byte last, so a format
  // that reaches this branch must have that layout.
  if (!f->hasAlpha && StoresAlpha(storage))
    for (size_t i = 0; i < count; ++i) z[i * 4 + 3] = 0xFF;
  return z;
}
}  // namespace

BaseTexture::BaseTexture(Device* d, GLenum target, D3DFORMAT f, UINT w, UINT h, UINT dep, UINT lv, DWORD usage,
                         D3DPOOL pool)
    : device(d), target(target), fmt(FindFormat(f)), format(f), width(w), height(h), depth(dep),
      levels(lv ? lv : FullChain(w, h, dep)), usage(usage), pool(pool) {
  // A request for 0 levels has already become the full chain, and a request for too many is cut to
  // it. A 4 x 4 texture asked for 10 levels gets 3.
  if (levels > FullChain(w, h, dep)) levels = FullChain(w, h, dep);
  // One empty slot for each level, or for each face of each level in a cube. SurfaceAt fills them
  // when they are first asked for.
  surfaces.resize(levels * (target == GL_TEXTURE_CUBE_MAP ? 6 : 1));
}

BaseTexture::~BaseTexture() { DeleteGL(); }

// Needs the context to be current and fmt to be non-null, which the device's Create functions see
// to before they call it.
void BaseTexture::Create() {
  glGenTextures(1, &name);
  device->BindTextureForUpload(target, name);
  glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
  // Complete under any mip filter: a one-level texture samples under MIPFILTER LINEAR.
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, (GLint)levels - 1);
  glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, fmt->swizzle);
  const GLenum storage = TextureStorage(fmt, usage);
  for (UINT l = 0; l < levels; ++l) {
    UINT w = LevelWidth(l), h = LevelHeight(l), dd = LevelDepth(l);
    if (target == GL_TEXTURE_3D) {
      std::vector<uint8_t> z = ZeroPixels(fmt, storage, (size_t)w * h * dd);
      glTexImage3D(target, l, storage, w, h, dd, 0, fmt->glFormat, fmt->glType, z.data());
    } else {
      std::vector<uint8_t> z = ZeroPixels(fmt, storage, (size_t)w * h);
      if (target == GL_TEXTURE_CUBE_MAP)
        for (int f = 0; f < 6; ++f)
          glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, l, storage, w, h, 0, fmt->glFormat, fmt->glType, z.data());
      else
        glTexImage2D(target, l, storage, w, h, 0, fmt->glFormat, fmt->glType, z.data());
    }
  }
  device->Check("CreateTexture");
}

void BaseTexture::DeleteGL() {
  // Surfaces share the texture's GL name, so theirs are cleared first: a surface that is looked at
  // later must not use a deleted name.
  for (auto& s : surfaces)
    if (s) s->name = 0;
  if (name && device) {
    // Unbind finds the stages by comparing names, so it has to run before the name is deleted and
    // set to 0. The zero also makes a second call harmless, such as the one from the destructor.
    device->Unbind(this);
    glDeleteTextures(1, &name);
  }
  name = 0;
}

void BaseTexture::GenerateMips() {
  // With a single level there is nothing below level 0 to fill.
  if (!device || !name || levels < 2) return;
  device->BindTextureForUpload(target, name);
  glGenerateMipmap(target);
  // Level 0 is only read here, so its CPU copy stays good. The copies of the smaller levels no
  // longer match GL and are marked stale, so that a later lock does not hand out old pixels.
  content.Changed();
  for (auto& s : surfaces)
    if (s && s->level > 0) s->copyValid = false;
}

Surface* BaseTexture::SurfaceAt(UINT level, UINT face) {
  if (level >= levels || target == GL_TEXTURE_3D) return nullptr;
  // Faces lie next to each other within a level: level 2, face 3 of a cube is slot 2 * 6 + 3 = 15.
  // The face is not checked here, so callers must pass one below 6, and 0 for a 2D texture.
  size_t i = (size_t)level * (target == GL_TEXTURE_CUBE_MAP ? 6 : 1) + face;
  if (!surfaces[i]) {
    GLenum t = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
    surfaces[i].reset(new Surface(this, t, name, level, face, LevelWidth(level), LevelHeight(level)));
  }
  // The table keeps ownership of the surface. Functions that give it to the program add a
  // reference themselves.
  return surfaces[i].get();
}

template <class I>
HRESULT TextureOf<I>::GetDevice(IDirect3DDevice9** out) {
  KT_GL_THREAD();
  return HandOutDevice(device, out);
}

template <class I>
HRESULT TextureOf<I>::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE f) {
  KT_GL_THREAD();
  if (f == D3DTEXF_NONE) return D3DERR_INVALIDCALL;
  autoGenFilter = f;
  return D3D_OK;
}

template <class I>
void TextureOf<I>::GenerateMipSubLevels() {
  KT_GL_THREAD();
  GenerateMips();
}

// The member templates are defined in this source file, so the three kinds in use are instantiated
// here for other files to link against.
template class TextureOf<IDirect3DTexture9>;
template class TextureOf<IDirect3DCubeTexture9>;
template class TextureOf<IDirect3DVolumeTexture9>;

// Shared by the 2D and cube versions of GetLevelDesc, which check the level and the pointer first.
static void Desc(BaseTexture* t, UINT level, D3DSURFACE_DESC* d) {
  d->Format = t->format;
  d->Type = D3DRTYPE_SURFACE;
  d->Usage = t->usage;
  d->Pool = t->pool;
  d->MultiSampleType = D3DMULTISAMPLE_NONE;
  d->MultiSampleQuality = 0;
  d->Width = t->LevelWidth(level);
  d->Height = t->LevelHeight(level);
}

HRESULT Texture2D::GetLevelDesc(UINT level, D3DSURFACE_DESC* d) {
  KT_GL_THREAD();
  if (!d || level >= levels) return D3DERR_INVALIDCALL;
  Desc(this, level, d);
  return D3D_OK;
}

HRESULT Texture2D::GetSurfaceLevel(UINT level, IDirect3DSurface9** out) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  Surface* s = SurfaceAt(level, 0);
  if (!s) return D3DERR_INVALIDCALL;
  s->AddRef();
  *out = s;
  return D3D_OK;
}

HRESULT Texture2D::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  KT_GL_THREAD();
  Surface* s = SurfaceAt(level, 0);
  return s ? s->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT Texture2D::UnlockRect(UINT level) {
  KT_GL_THREAD();
  Surface* s = SurfaceAt(level, 0);
  return s ? s->UnlockRect() : D3DERR_INVALIDCALL;
}

HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* d) {
  KT_GL_THREAD();
  if (!d || level >= levels) return D3DERR_INVALIDCALL;
  Desc(this, level, d);
  return D3D_OK;
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** out) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // The cast turns a negative face into a huge number, so one comparison covers both ends of the
  // range.
  if ((UINT)face >= 6) return D3DERR_INVALIDCALL;
  Surface* s = SurfaceAt(level, face);
  if (!s) return D3DERR_INVALIDCALL;
  s->AddRef();
  *out = s;
  return D3D_OK;
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  KT_GL_THREAD();
  Surface* s = (UINT)face < 6 ? SurfaceAt(level, face) : nullptr;
  return s ? s->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
  KT_GL_THREAD();
  Surface* s = (UINT)face < 6 ? SurfaceAt(level, face) : nullptr;
  return s ? s->UnlockRect() : D3DERR_INVALIDCALL;
}

HRESULT VolumeTexture::GetLevelDesc(UINT level, D3DVOLUME_DESC* d) {
  KT_GL_THREAD();
  if (!d || level >= levels) return D3DERR_INVALIDCALL;
  d->Format = format;
  d->Type = D3DRTYPE_VOLUME;
  d->Usage = usage;
  d->Pool = pool;
  d->Width = LevelWidth(level);
  d->Height = LevelHeight(level);
  d->Depth = LevelDepth(level);
  return D3D_OK;
}

HRESULT VolumeTexture::LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) {
  KT_GL_THREAD();
  // One level can be locked at a time (boxLevel is -1 when none is), and only as a whole: a call
  // that names a box is refused.
  if (!locked || level >= levels || boxLevel >= 0 || box || !device || !name) return D3DERR_INVALIDCALL;
  UINT w = LevelWidth(level), h = LevelHeight(level), d = LevelDepth(level);
  // The buffer starts as zeros, and these are what a caller sees who locks with DISCARD, since the
  // read-back is then skipped.
  boxData.assign((size_t)w * h * d * fmt->bytes, 0);
  if (!(flags & D3DLOCK_DISCARD)) {
    device->BindTextureForUpload(target, name);
    glGetTexImage(target, level, fmt->glFormat, fmt->glType, boxData.data());
  }
  boxLevel = (int)level;
  boxReadOnly = (flags & D3DLOCK_READONLY) != 0;
  // Rows and slices are packed without padding: a level 16 wide and 8 high at 4 bytes a pixel has
  // a row pitch of 64 and a slice pitch of 512. The pointer given out is good until UnlockBox
  // frees the buffer.
  locked->RowPitch = (INT)(w * fmt->bytes);
  locked->SlicePitch = (INT)(w * h * fmt->bytes);
  locked->pBits = boxData.data();
  return D3D_OK;
}

HRESULT VolumeTexture::UnlockBox(UINT level) {
  KT_GL_THREAD();
  if (boxLevel != (int)level) return D3DERR_INVALIDCALL;
  // A read-only lock changes nothing, so its upload is skipped and the content is not marked as
  // changed.
  if (!boxReadOnly && device && name) {
    device->BindTextureForUpload(target, name);
    content.Changed();
    glTexSubImage3D(target, level, 0, 0, 0, LevelWidth(level), LevelHeight(level), LevelDepth(level),
                    fmt->glFormat, fmt->glType, boxData.data());
  }
  boxLevel = -1;
  boxData.clear();
  boxData.shrink_to_fit();
  return D3D_OK;
}

// ---------------------------------------------------------------- device side

// Uploads and mip generation work on unit 15, which no stage uses; it stays the active unit.
void Device::BindTextureForUpload(GLenum target, GLuint name) {
  ExecutePending();  // recorded and held draws read the texture as it was
  FlushBatch();
  glActiveTexture(GL_TEXTURE15);
  glBindTexture(target, name);
}

// GL may give a deleted name to the next new texture. If unitTex still held it, the new texture
// would pass for one that is already bound, so the entry is cleared and the stage is marked for
// rebinding.
void Device::Unbind(BaseTexture* t) {
  for (int i = 0; i < 8; ++i)
    if (unitTex[i] == t->name) {
      unitTex[i] = 0;
      dirtyTextures |= 1u << i;
    }
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** out, HANDLE* shared) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  const FormatInfo* f = FindFormat(format);
  if (!f || width == 0 || height == 0 || width > 8192 || height > 8192) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_RENDERTARGET) && (!f->renderable || pool != D3DPOOL_DEFAULT)) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0 && !f->depth) return D3DERR_INVALIDCALL;
  // Depth formats and the depth-stencil usage must come together. The line above refuses the usage
  // without the format, and this one the format without the usage.
  if (f->depth && !(usage & D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
  MakeCurrent();
  Texture2D* t = new Texture2D(this, GL_TEXTURE_2D, format, width, height, 1, levels, usage, pool);
  // The tracker is attached before Create, so the object is already registered with the device
  // when its GL storage is made.
  t->track.reset(new TrackOf<Texture2D>(t, this, pool));
  t->Create();
  *out = t;
  return D3D_OK;
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** out, HANDLE* shared) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  const FormatInfo* f = FindFormat(format);
  if (!f || f->depth || edge == 0 || edge > 8192) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_RENDERTARGET) && (!f->renderable || pool != D3DPOOL_DEFAULT)) return D3DERR_INVALIDCALL;
  MakeCurrent();
  CubeTexture* t = new CubeTexture(this, GL_TEXTURE_CUBE_MAP, format, edge, edge, 1, levels, usage, pool);
  t->track.reset(new TrackOf<CubeTexture>(t, this, pool));
  t->Create();
  *out = t;
  return D3D_OK;
}

HRESULT Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DVolumeTexture9** out, HANDLE* shared) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  const FormatInfo* f = FindFormat(format);
  // Direct3D 9 has no volume render targets.
  if (!f || f->depth || (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) || width == 0 || height == 0 ||
      depth == 0 || width > 2048 || height > 2048 || depth > 2048)
    return D3DERR_INVALIDCALL;
  MakeCurrent();
  VolumeTexture* t = new VolumeTexture(this, GL_TEXTURE_3D, format, width, height, depth, levels, usage, pool);
  t->track.reset(new TrackOf<VolumeTexture>(t, this, pool));
  t->Create();
  *out = t;
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** out) {
  KT_GL_THREAD();
  if (stage >= 8 || !out) return D3DERR_INVALIDCALL;
  HandOut(out, textures[stage]);
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* t) {
  KT_GL_THREAD();
  if (stage >= 8) return D3DERR_INVALIDCALL;
  if (textures[stage] == t) return D3D_OK;
  // The cast finds the layer's own class behind the public interface. An object of some other
  // implementation gives null and is refused before any state changes.
  BaseTexture* impl = t ? dynamic_cast<BaseTexture*>(t) : nullptr;
  if (t && !impl) return D3DERR_INVALIDCALL;
  // Read before texImpl is overwritten, because the test below needs the old kind of texture.
  GLenum oldTarget = texImpl[stage] ? texImpl[stage]->target : 0;
  Rebind(textures[stage], t);
  texImpl[stage] = impl;
  // The key is marked only when the target changes: going from 2D to cube or to no texture does
  // so, while swapping one 2D texture for another only marks the stage's texture.
  if ((impl ? impl->target : 0) != oldTarget) dirty |= kDirtyFKey;
  dirtyTextures |= 1u << stage;
  return D3D_OK;
}

}  // namespace ktd3d9
