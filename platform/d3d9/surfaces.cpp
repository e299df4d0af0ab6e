// Surfaces (texture levels, faces, stand-alone targets and depth-stencil buffers), render
// target binding, copies between surfaces and the blit to a window.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/d3d9/resources.h"
#include "platform/win32/sdlwindow.h"

namespace ktd3d9 {

// A view of one image inside a texture: it copies the texture's GL name without setting ownsName
// and makes no tracking record, because the texture does both for it. t is the target of the image
// itself, which for a cube is one face and differs from the target the texture is bound to.
Surface::Surface(BaseTexture* o, GLenum t, GLuint tex, UINT lv, UINT f, UINT w, UINT h)
    : owner(o), device(o->device), fmt(o->fmt), target(t), name(tex), level(lv), face(f), width(w), height(h),
      usage(o->usage) {}

// A stand-alone surface on the GPU. Depth and multisampled surfaces become renderbuffers,
// everything else a texture with a single level, and the other methods tell the two apart by
// target. The format must be known, since fmt is used unchecked.
Surface::Surface(Device* d, D3DFORMAT format, UINT w, UINT h, DWORD u, D3DMULTISAMPLE_TYPE ms, bool implicit)
    : device(d), fmt(FindFormat(format)), width(w), height(h), usage(u), samples(ms) {
  ownsName = true;
  track.reset(new TrackOf<Surface>(this, d, D3DPOOL_DEFAULT, implicit));
  d->MakeCurrent();
  if (fmt->depth || ms != D3DMULTISAMPLE_NONE) {
    target = GL_RENDERBUFFER;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    // The D3D enumerators equal their sample counts (D3DMULTISAMPLE_4_SAMPLES is 4), so ms is
    // passed on as a number.
    if (ms != D3DMULTISAMPLE_NONE)
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, (GLsizei)ms, fmt->internal, w, h);
    else
      glRenderbufferStorage(GL_RENDERBUFFER, fmt->internal, w, h);
  } else {
    target = GL_TEXTURE_2D;
    glGenTextures(1, &name);
    d->BindTextureForUpload(GL_TEXTURE_2D, name);
    // Only level 0 exists. With GL's default maximum level, a mipmapping filter would treat the
    // texture as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, fmt->swizzle);
    const GLenum storage = TextureStorage(fmt, usage);
    // GL leaves the contents undefined when given no data, so the surface starts from zeroed
    // pixels.
    std::vector<uint8_t> z((size_t)w * h * fmt->bytes, 0);
    // A format without alpha may be stored in one that has it. Its fourth byte is then set to 0xFF
    // so that the pixel counts as opaque: in a 2x1 surface, bytes 3 and 7.
    if (!fmt->hasAlpha && StoresAlpha(storage))
      for (size_t i = 3; i < z.size(); i += 4) z[i] = 0xFF;
    glTexImage2D(GL_TEXTURE_2D, 0, storage, w, h, 0, fmt->glFormat, fmt->glType, z.data());
  }
  d->Check("CreateSurface");
}

// A surface in CPU memory: no GL object is made, and name is not set here. LockRect hands out
// memory itself and GetRenderTargetData writes into it.
Surface::Surface(Device* d, D3DFORMAT format, UINT w, UINT h, D3DPOOL p)
    : device(d), fmt(FindFormat(format)), width(w), height(h), pool(p) {
  ownsName = true;
  track.reset(new TrackOf<Surface>(this, d, p));
  memory.assign((size_t)w * h * fmt->bytes, 0);
  // The byte type test matters: a packed four-byte format, such as one with ten bits per channel,
  // has no separate alpha byte, and filling byte 3 would change its colour.
  if (!fmt->hasAlpha && fmt->bytes == 4 && !fmt->depth && fmt->glType == GL_UNSIGNED_BYTE)
    for (size_t i = 3; i < memory.size(); i += 4) memory[i] = 0xFF;  // X8 formats read alpha 1
}

Surface::~Surface() { DeleteGL(); }

void Surface::Orphaned() {
  // Must come before device is cleared, because DeleteGL skips the GL call when there is no
  // device.
  DeleteGL();
  device = nullptr;
}

void Surface::DeleteGL() {
  // A view into a texture must not delete the name it shares, and after Orphaned there is no
  // device to delete through. The name is zeroed in either case, so later Upload, Download and
  // lock calls see that there is no image.
  if (ownsName && name && device) {
    if (target == GL_RENDERBUFFER) glDeleteRenderbuffers(1, &name);
    else glDeleteTextures(1, &name);
  }
  name = 0;
}

ULONG Surface::AddRef() {
  // Views keep no count of their own: holding a level surface holds the whole texture, and the
  // last release through a view can end the texture too.
  if (owner) return owner->Interface()->AddRef();
  return ++ownRefs;
}

ULONG Surface::Release() {
  CheckGLThread("Release");
  if (owner) return owner->Interface()->Release();
  // Runs while the count is still 1, so the object is whole and still referenced during the call.
  if (ownRefs == 1) BeforeLastRelease();
  // The result is kept in a local because the members are gone after delete this.
  ULONG n = --ownRefs;
  if (n == 0) delete this;
  return n;
}

HRESULT Surface::GetDevice(IDirect3DDevice9** out) {
  KT_GL_THREAD();
  return HandOutDevice(device, out);
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* d) {
  KT_GL_THREAD();
  if (!d) return D3DERR_INVALIDCALL;
  d->Format = fmt->format;
  d->Type = D3DRTYPE_SURFACE;
  d->Usage = usage;
  // A view reports its texture's pool; its own pool member is not set by the constructor for
  // views.
  d->Pool = owner ? owner->pool : pool;
  d->MultiSampleType = samples;
  d->MultiSampleQuality = 0;
  d->Width = width;
  d->Height = height;
  return D3D_OK;
}

HRESULT Surface::GetContainer(IDirect3DBaseTexture9** out) {
  KT_GL_THREAD();
  // The output is cleared before the owner test, so a caller who ignores the error for a
  // stand-alone surface finds null and not a stale pointer. On success the texture comes with an
  // added reference that the caller has to release.
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!owner) return D3DERR_INVALIDCALL;
  *out = owner->Interface();
  (*out)->AddRef();
  return D3D_OK;
}

void Surface::Attach(GLenum fbTarget, GLenum attachment) {
  // A renderbuffer has no levels. For textures, target selects the face and level the mip, so a
  // view attaches exactly its own image.
  if (target == GL_RENDERBUFFER) glFramebufferRenderbuffer(fbTarget, attachment, GL_RENDERBUFFER, name);
  else glFramebufferTexture2D(fbTarget, attachment, target, name, level);
}

// Only views into managed textures keep one; a stand-alone surface has no owner and is never
// included.
bool Surface::KeepsCopy() const { return owner && owner->pool == D3DPOOL_MANAGED; }

void Surface::Upload(const RECT& r, const void* data, int pitch) {
  // An orphaned surface is skipped quietly. Renderbuffers have no texture image to write, so they
  // are left out as well.
  if (!device || !name || target == GL_RENDERBUFFER) return;
  copyValid = false;  // written from elsewhere: the next lock reads the image again
  device->MakeCurrent();
  // Tells whoever follows this content that the pixels differ now; StretchRect and ColorFill do
  // the same for their targets.
  ContentOf(this).Changed();
  // Binding needs the texture's target while the upload needs the image's. For a cube these are
  // the cube map and one of its faces.
  GLenum bindTarget = owner ? owner->target : GL_TEXTURE_2D;
  device->BindTextureForUpload(bindTarget, name);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // GL counts the row length in pixels, so this path needs a pitch that divides evenly: 256 bytes
  // at 4 bytes per pixel gives 64. A pitch of 8 with 3-byte pixels does not divide, and the rows
  // then go one at a time.
  if (pitch % fmt->bytes == 0) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / fmt->bytes);
    glTexSubImage2D(target, level, r.left, r.top, w, h, fmt->glFormat, fmt->glType, data);
    // The row length is context state; if it stayed set, the next upload with tightly packed rows
    // would be read with the wrong stride.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  } else {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (int y = 0; y < h; ++y)
      glTexSubImage2D(target, level, r.left, r.top + y, w, 1, fmt->glFormat, fmt->glType, p + (size_t)y * pitch);
  }
  device->Check("Upload");
}

void Surface::Download(const RECT& r, void* data, int pitch) {
  if (!device || !name) return;
  device->MakeCurrent();
  // Counts the reads back from GL.
  ++device->readbacks;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, device->readFbo);
  // Borrows the device's read framebuffer for the length of the call. The image is detached at the
  // end so that the framebuffer does not keep it alive, and the read binding goes back to the
  // drawing framebuffer.
  Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The same split as in Upload, with the pack state in place of the unpack state.
  if (pitch % fmt->bytes == 0) {
    glPixelStorei(GL_PACK_ROW_LENGTH, pitch / fmt->bytes);
    glReadPixels(r.left, r.top, w, h, fmt->glFormat, fmt->glType, data);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  } else {
    uint8_t* p = static_cast<uint8_t*>(data);
    for (int y = 0; y < h; ++y)
      glReadPixels(r.left, r.top + y, w, 1, fmt->glFormat, fmt->glType, p + (size_t)y * pitch);
  }
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, device->fbo);
  device->Check("Download");
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* out, const RECT* rect, DWORD flags) {
  KT_GL_THREAD();
  const bool mem = InMemory();
  // One lock at a time. Depth and multisampled surfaces cannot be read as plain pixels, so they
  // are refused. A surface in memory needs neither device nor GL name and stays lockable after
  // Orphaned.
  if (!out || locked || fmt->depth || samples != D3DMULTISAMPLE_NONE || (!mem && (!device || !name)))
    return D3DERR_INVALIDCALL;
  RECT r = rect ? *rect : RECT{0, 0, (LONG)width, (LONG)height};
  // The rectangle must lie inside the surface and contain at least one pixel; empty or inverted
  // ones fail.
  if (r.left < 0 || r.top < 0 || r.right > (LONG)width || r.bottom > (LONG)height || r.left >= r.right ||
      r.top >= r.bottom)
    return D3DERR_INVALIDCALL;
  if (mem) {
    // The pixels themselves: nothing to read or upload.
    out->Pitch = (INT)(width * fmt->bytes);
    // With width 100 and 4 bytes per pixel the pitch is 400, and a rectangle starting at left 10,
    // top 2 begins at 2 * 400 + 10 * 4 = 840.
    out->pBits = memory.data() + (size_t)r.top * out->Pitch + (size_t)r.left * fmt->bytes;
    locked = true;
    // Set whatever the flags say: the caller writes straight into the pixels, so UnlockRect has
    // nothing to send.
    lockReadOnly = true;
    return D3D_OK;
  }
  if (KeepsCopy()) {
    // Managed textures keep a CPU copy, as Direct3D 9's managed pool does: a lock reads the
    // image back once, and later locks (the picture uploaded every frame) read nothing.
    const int pitch = (int)(width * fmt->bytes);
    const RECT all = {0, 0, (LONG)width, (LONG)height};
    // Drawing into a surface does not clear copyValid, so one that SetRenderTarget has ever bound
    // is read again at each lock.
    if (!copyValid || everTarget) {
      memory.resize((size_t)pitch * height);
      // DISCARD skips the read only for a lock of the whole surface. With a rectangle, the pixels
      // around it must still be right, because the entire copy is marked valid next.
      if (!(flags & D3DLOCK_DISCARD) || rect) Download(all, memory.data(), pitch);
      copyValid = true;
    }
    out->Pitch = pitch;
    out->pBits = memory.data() + (size_t)r.top * pitch + (size_t)r.left * fmt->bytes;
    lockRect = r;
    locked = true;
    lockReadOnly = (flags & D3DLOCK_READONLY) != 0;
    return D3D_OK;
  }
  // Surfaces without a lasting copy get a temporary buffer just for the rectangle, so the pitch
  // follows the rectangle's width: 50 pixels of 4 bytes give 200, however wide the surface is.
  const int pitch = (r.right - r.left) * fmt->bytes;
  lockData.assign((size_t)pitch * (r.bottom - r.top), 0);
  if (!(flags & D3DLOCK_DISCARD)) Download(r, lockData.data(), pitch);
  lockRect = r;
  locked = true;
  lockReadOnly = (flags & D3DLOCK_READONLY) != 0;
  out->Pitch = pitch;
  out->pBits = lockData.data();
  return D3D_OK;
}

HRESULT Surface::UnlockRect() {
  KT_GL_THREAD();
  if (!locked) return D3DERR_INVALIDCALL;
  if (KeepsCopy()) {
    const int pitch = (int)(width * fmt->bytes);
    // Sends only the locked rectangle, though with the pitch of the full copy, so the start
    // address is computed as in LockRect.
    if (!lockReadOnly) Upload(lockRect, memory.data() + (size_t)lockRect.top * pitch + (size_t)lockRect.left * fmt->bytes, pitch);
    // Has to follow Upload, which clears the flag. Here the image was written from the copy
    // itself, so the two agree and the next lock can skip the read.
    copyValid = true;
  } else if (!lockReadOnly && !InMemory()) {
    Upload(lockRect, lockData.data(), (lockRect.right - lockRect.left) * fmt->bytes);
  }
  locked = false;
  lockData.clear();
  // clear alone keeps the capacity; shrinking asks for the temporary buffer to be given back
  // between locks.
  lockData.shrink_to_fit();
  return D3D_OK;
}

// ---------------------------------------------------------------- device side

namespace {
// The single-sampled pixels of a colour surface on GL_READ_FRAMEBUFFER: a multisampled surface
// is resolved at its own size into a texture that lives as long as this object.
struct Readable {
  Readable(Device* d, Surface* s) : readFbo(d->readFbo) {
    // A single-sampled surface is read in place through the device's read framebuffer, without a
    // copy.
    if (s->samples == D3DMULTISAMPLE_NONE) {
      d->ReadFBO(s);
    } else {
      glGenTextures(1, &tex);
      d->BindTextureForUpload(GL_TEXTURE_2D, tex);
      glTexImage2D(GL_TEXTURE_2D, 0, s->fmt->internal, s->width, s->height, 0, s->fmt->glFormat, s->fmt->glType,
                   nullptr);
      glGenFramebuffers(1, &fbo);
      // ReadFBO attaches the multisampled source for reading, and the new framebuffer becomes the
      // draw side only.
      d->ReadFBO(s);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
      // Source and destination have the same size because GL does not scale while resolving. Any
      // scaling is left to the caller's own blit, which reads the resolved texture.
      glBlitFramebuffer(0, 0, s->width, s->height, 0, 0, s->width, s->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
  }
  // Empties the read framebuffer so it holds no reference to the surface. It stays bound for
  // reading, though, so each user binds the drawing framebuffer again after this has run.
  ~Readable() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (tex) glDeleteTextures(1, &tex);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
  }
  GLuint readFbo, tex = 0, fbo = 0;
};

// CreateRenderTarget and CreateDepthStencilSurface: a stand-alone surface of that usage, in a
// format fit for it, multisampled as asked when the device can.
HRESULT StandAlone(Device* device, UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DMULTISAMPLE_TYPE ms,
                   IDirect3DSurface9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  const FormatInfo* f = FindFormat(format);
  // An unknown format makes f null and stops here. Depth usage wants a depth format, and the
  // target usage one that can be rendered to.
  const bool fits = f && (usage == D3DUSAGE_DEPTHSTENCIL ? f->depth : f->renderable);
  if (!fits || width == 0 || height == 0 || width > 8192 || height > 8192) return D3DERR_INVALIDCALL;
  // D3DMULTISAMPLE_NONMASKABLE is 1 and names no count, so it passes and becomes a plain surface
  // below. A request for 8 samples where MaxSamples gives 4 fails with a different error than a
  // bad format does.
  if (ms > D3DMULTISAMPLE_NONMASKABLE && (int)ms > MaxSamples()) return D3DERR_NOTAVAILABLE;
  *out = new Surface(device, format, width, height, usage, ms > D3DMULTISAMPLE_NONMASKABLE ? ms : D3DMULTISAMPLE_NONE,
                     false);
  return D3D_OK;
}
}  // namespace


HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD quality,
                                   BOOL lockable, IDirect3DSurface9** out, HANDLE* shared) {
  KT_GL_THREAD();
  // quality, lockable and shared have no effect on the result.
  return StandAlone(this, width, height, format, D3DUSAGE_RENDERTARGET, ms, out);
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** out, HANDLE* shared) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  const FormatInfo* f = FindFormat(format);
  // Offscreen surfaces cannot be managed, and depth formats have their own creation call.
  if (!f || f->depth || width == 0 || height == 0 || width > 8192 || height > 8192 || pool == D3DPOOL_MANAGED)
    return D3DERR_INVALIDCALL;
  // The default pool gives a GL texture, whose format must be renderable because StretchRect and
  // ColorFill attach it to a framebuffer. The other pools give a surface in memory.
  if (pool == D3DPOOL_DEFAULT) {
    if (!f->renderable) return D3DERR_INVALIDCALL;
    *out = new Surface(this, format, width, height, 0, D3DMULTISAMPLE_NONE, false);
  } else {
    *out = new Surface(this, format, width, height, pool);
  }
  return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                          DWORD quality, BOOL discard, IDirect3DSurface9** out, HANDLE* shared) {
  KT_GL_THREAD();
  return StandAlone(this, width, height, format, D3DUSAGE_DEPTHSTENCIL, ms, out);
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* s) {
  KT_GL_THREAD();
  // Targets 1 to 3 may be cleared with null; target 0 must hold a surface at all times.
  if (index >= 4 || (index == 0 && !s)) return D3DERR_INVALIDCALL;
  Surface* impl = static_cast<Surface*>(s);
  // The name test turns away surfaces without a GL image, such as those in memory or already
  // orphaned.
  if (impl && (impl->fmt->depth || !impl->fmt->renderable || !impl->name)) return D3DERR_INVALIDCALL;
  // Makes LockRect distrust its CPU copy from now on, since draws change the image unseen.
  if (impl) impl->everTarget = true;
  Rebind(rt[index], impl);
  dirty |= kDirtyFBO | kDirtyColorMask;
  // Runs even when the same surface is bound again, so binding target 0 discards a custom viewport
  // every time.
  if (index == 0) {
    // Binding target 0 resets the viewport to the whole target.
    viewport = {0, 0, impl->width, impl->height, 0.0f, 1.0f};
    dirty |= kDirtyViewport | kDirtyBlock;
  }
  return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** out) {
  KT_GL_THREAD();
  if (index >= 4 || !out) return D3DERR_INVALIDCALL;
  // The output is dealt with before the result is chosen; an empty slot is reported as
  // D3DERR_NOTFOUND.
  HandOut(out, rt[index]);
  return rt[index] ? D3D_OK : D3DERR_NOTFOUND;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* s) {
  KT_GL_THREAD();
  Surface* impl = static_cast<Surface*>(s);
  // Null is accepted here and takes the depth buffer away, unlike for colour target 0.
  if (impl && !impl->fmt->depth) return D3DERR_INVALIDCALL;
  if (impl == ds) return D3D_OK;
  Rebind(ds, impl);
  dirty |= kDirtyFBO | kDirtyRaster;
  return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** out) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  HandOut(out, ds);
  return ds ? D3D_OK : D3DERR_NOTFOUND;
}

// Brings the framebuffer and viewport up to date with the bound surfaces, and returns false when
// there is nothing that can be drawn to. The setters only mark bits, so several changes of target
// between two draws cost one rebuild.
bool Device::PrepareTargets() {
  if (dirty & kDirtyFBO) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    GLenum bufs[4];
    for (int i = 0; i < 4; ++i) {
      // A surface that lost its GL object is handled like an empty slot.
      if (rt[i] && rt[i]->name) {
        rt[i]->Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i);
        bufs[i] = GL_COLOR_ATTACHMENT0 + i;
      } else {
        // Both calls are made because the slot may have held either a texture or a renderbuffer.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, 0);
        bufs[i] = GL_NONE;
      }
    }
    glDrawBuffers(4, bufs);
    // Clears depth and stencil together before attaching. A depth-only surface fills just the
    // depth point, so the previous surface's stencil would otherwise stay attached beside it.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    if (ds && ds->name) ds->Attach(GL_FRAMEBUFFER, ds->fmt->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT);
    dirty &= ~kDirtyFBO;
    dirty |= kDirtyViewport;
    if (!rt[0] || !rt[0]->name) return false;
    GLenum st = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (st != GL_FRAMEBUFFER_COMPLETE && ds) {
      // A depth buffer that does not fit the target (another sample count): draw without it, as
      // a target whose depth buffer is unusable.
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
      st = glCheckFramebufferStatus(GL_FRAMEBUFFER);
      if (st == GL_FRAMEBUFFER_COMPLETE) Warn("the depth-stencil surface does not fit the target; drawing without it");
    }
    if (st != GL_FRAMEBUFFER_COMPLETE) {
      Warn("framebuffer incomplete (0x%x)", st);
      // Sets the bit again that was cleared above, so the next call tries once more instead of
      // taking the broken framebuffer as ready.
      dirty |= kDirtyFBO;
      return false;
    }
  }
  // Needed although the block above has the same test: that block clears kDirtyFBO before it
  // returns, so the next call skips it and arrives here.
  if (!rt[0] || !rt[0]->name) return false;
  if (dirty & kDirtyViewport) {
    // Y is passed unflipped because targets are stored with the top row first; the flip happens
    // only in BlitToWindow.
    glViewport(viewport.X, viewport.Y, viewport.Width, viewport.Height);
    glDepthRange(viewport.MinZ, viewport.MaxZ);
    dirty &= ~kDirtyViewport;
  }
  return true;
}

// Leaves s attached and the read framebuffer bound, so the caller must detach the surface and
// restore the binding when done.
GLuint Device::ReadFBO(Surface* s) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
  // Only this surface: an attachment left from an earlier read would keep a deleted image alive.
  glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  s->Attach(GL_READ_FRAMEBUFFER, s->fmt->depth ? (s->fmt->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT)
                                               : GL_COLOR_ATTACHMENT0);
  return readFbo;
}

HRESULT Device::StretchRect(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst, const RECT* dstRect,
                            D3DTEXTUREFILTERTYPE filter) {
  KT_GL_THREAD();
  Surface* s = static_cast<Surface*>(src);
  Surface* d = static_cast<Surface*>(dst);
  // Both sides need a GL image, and depth cannot be copied to colour or the reverse.
  if (!s || !d || !s->name || !d->name || s->fmt->depth != d->fmt->depth) return D3DERR_INVALIDCALL;
  RECT sr = srcRect ? *srcRect : RECT{0, 0, (LONG)s->width, (LONG)s->height};
  RECT dr = dstRect ? *dstRect : RECT{0, 0, (LONG)d->width, (LONG)d->height};
  // Depth is copied only as a whole surface; even a rectangle that covers everything is refused.
  if (s->fmt->depth && (srcRect || dstRect)) return D3DERR_INVALIDCALL;
  MakeCurrent();
  // The destination is about to change on the GPU, so a CPU copy it keeps must be read again at
  // its next lock.
  d->copyValid = false;
  ContentOf(d).Changed();
  GLbitfield mask = GL_COLOR_BUFFER_BIT;
  std::unique_ptr<Readable> colour;
  if (d->fmt->depth) {
    ReadFBO(s);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo2);
    d->Attach(GL_DRAW_FRAMEBUFFER, d->fmt->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT);
    // Stencil is copied only if both formats have it.
    mask = GL_DEPTH_BUFFER_BIT | (d->fmt->stencil && s->fmt->stencil ? GL_STENCIL_BUFFER_BIT : 0);
  } else {
    colour.reset(new Readable(this, s));  // resolves a multisampled source first
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo2);
    d->Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
  }
  // An enabled scissor would clip the blit. The colour mask is opened as well, and kDirtyColorMask
  // below makes the draw path put its own mask back.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // GL accepts only nearest filtering when depth or stencil is copied, so a request for linear is
  // honoured for colour alone.
  glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom, mask,
                    filter == D3DTEXF_LINEAR && !d->fmt->depth ? GL_LINEAR : GL_NEAREST);
  // Ended by hand at this point because its destructor binds the read framebuffer; the final bind
  // to fbo, which sets the read and draw sides together, has to come later.
  colour.reset();
  // Leave the helper framebuffers empty so they never hold a dying object.
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  dirty |= kDirtyColorMask;
  Check("StretchRect");
  return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* dst) {
  KT_GL_THREAD();
  Surface* s = static_cast<Surface*>(target);
  Surface* d = static_cast<Surface*>(dst);
  // Unlike StretchRect this never scales, so the sizes must match. A locked destination is refused
  // because its pixels are in the caller's hands.
  if (!s || !d || s->width != d->width || s->height != d->height || s->fmt->depth || d->fmt->depth || !s->name ||
      s->InMemory() || d->locked)
    return D3DERR_INVALIDCALL;
  // A destination on the GPU needs no trip through memory, so it becomes a full-size blit.
  if (!d->InMemory()) return StretchRect(target, nullptr, dst, nullptr, D3DTEXF_NONE);
  // glReadPixels writes the source's format straight into d->memory, whose size was computed from
  // the destination's format, so they must be the same entry.
  if (s->fmt != d->fmt) return D3DERR_INVALIDCALL;
  MakeCurrent();
  {
    Readable src(this, s);  // resolves a multisampled target first
    // Targets are stored top row first, so GL's row 0 is the top row here too.
    glReadPixels(0, 0, s->width, s->height, s->fmt->glFormat, s->fmt->glType, d->memory.data());
  }
  // Stands after the block because the Readable destructor leaves the read framebuffer bound.
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  Check("GetRenderTargetData");
  return D3D_OK;
}

HRESULT Device::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
  KT_GL_THREAD();
  Surface* s = static_cast<Surface*>(surface);
  if (!s || s->fmt->depth || !s->name) return D3DERR_INVALIDCALL;
  RECT r = rect ? *rect : RECT{0, 0, (LONG)s->width, (LONG)s->height};
  MakeCurrent();
  s->copyValid = false;
  ContentOf(s).Changed();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo2);
  s->Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  float c[4];
  ColorToFloats(color, c);
  // Keeps a format without alpha opaque even if its storage has an alpha channel, in line with how
  // the surface was first filled.
  if (!s->fmt->hasAlpha) c[3] = 1.0f;
  glEnable(GL_SCISSOR_TEST);
  // The scissor confines the clear to the rectangle: {10, 20, 110, 70} becomes x 10, y 20, width
  // 100, height 50. No flip is needed, as rows are stored top first.
  glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
  // The clear obeys the colour mask, so one left over from drawing would leave channels unfilled.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearBufferfv(GL_COLOR, 0, c);
  glDisable(GL_SCISSOR_TEST);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  dirty |= kDirtyColorMask;
  Check("ColorFill");
  return D3D_OK;
}

void BlitToWindow(Device* d, Surface* s, SDL_Window* window) {
  if (!s || !s->name) return;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  // The whole drawable, or the part a client scaled for a display mode is shown in.
  const SDL_Rect v = ktwin32::ClientViewport(window, w, h);
  {
    Readable src(d, s);
    // Framebuffer 0 is the drawable of whichever context is current, so the caller has to make
    // window current before calling.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Only a picture smaller than the drawable leaves bars, so a full-size one skips the clear.
    if (v.w != w || v.h != h) {
      const GLfloat black[4] = {0, 0, 0, 1};
      glClearBufferfv(GL_COLOR, 0, black);  // the bars
    }
    // At equal size the pixels are copied exactly; linear filtering is for scaling. The
    // destination's y runs downwards to flip the image: with h 800, v.y 100 and v.h 600, it goes
    // from 700 to 100, which puts stored row 0 at the top.
    const bool same = v.w == (int)s->width && v.h == (int)s->height;
    // Rows are stored top first; the window's first row is its bottom one.
    glBlitFramebuffer(0, 0, s->width, s->height, v.x, h - v.y, v.x + v.w, h - v.y - v.h,
                      GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
  }
  // Comes after the block for the same reason as in GetRenderTargetData, and takes drawing away
  // from the window's framebuffer.
  glBindFramebuffer(GL_FRAMEBUFFER, d->fbo);
  d->dirty |= kDirtyColorMask;
}

}  // namespace ktd3d9
