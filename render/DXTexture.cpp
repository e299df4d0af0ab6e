/*
 * Keeps one texture together with its surfaces, and moves pixels into it. The creation flags
 * decide through Kind which interface the base pointer is cast to, so they must match the texture
 * that was really made. GetSurfaces collects references that ReleaseSurfaces gives back along with
 * the texture itself. CreateRenderTarget then builds a new target from the stored size and flags.
 */
#include "render/DXTexture.h"

#include <cstring>
#include <initializer_list>

#include "core/ktLog.h"
#include "platform/d3dx9/d3dx9.h"
#include "render/DXRDev.h"
#include "render/ktRDevBase.h"

namespace {

// Bytes a pixel of the colour formats pictures are uploaded in; 0 for any other.
int PixelBytes(uint32_t format) {
  switch (format) {
    case D3DFMT_L8: return 1;
    case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: return 2;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R32F: return 4;
    case D3DFMT_A16B16G16R16F: return 8;
    case D3DFMT_A32B32G32R32F: return 16;
    default: return 0;
  }
}

}  // namespace

DXTexture::~DXTexture() { ReleaseSurfaces(); }

// The depth kind is tested last, so a 2D target that also carries the depth bit counts as 2D. Only
// a record with the depth bit alone is a depth texture.
uint32_t DXTexture::Kind() const {
  for (uint32_t k : {kTex2D, kTexCube, kTexVolume, kTexDepth})
    if (createFlags & k) return k;
  return 0;
}

void DXTexture::ReadDesc() {
  if (!texture) return;
  switch (Kind()) {
    case kTex2D:
    case kTexDepth: {
      D3DSURFACE_DESC d;
      if (SUCCEEDED(static_cast<IDirect3DTexture9*>(texture)->GetLevelDesc(0, &d)))
        width = int(d.Width), height = int(d.Height);
      // A depth texture is used through its surface, so that is fetched along with the size.
      if (Kind() == kTexDepth) GetSurfaces();
      break;
    }
    case kTexCube: {
      D3DSURFACE_DESC d;
      if (SUCCEEDED(static_cast<IDirect3DCubeTexture9*>(texture)->GetLevelDesc(0, &d)))
        width = height = int(d.Width);
      break;
    }
    case kTexVolume: {
      D3DVOLUME_DESC d;
      if (SUCCEEDED(static_cast<IDirect3DVolumeTexture9*>(texture)->GetLevelDesc(0, &d)))
        width = int(d.Width), height = int(d.Height), depth = int(d.Depth);
      break;
    }
    default: break;
  }
}

// Fills the list by overwriting its slots without releasing them, so it is meant for a record
// whose surfaces are not yet collected or have been released.
void DXTexture::GetSurfaces() {
  if (!texture) return;
  switch (Kind()) {
    case kTex2D: {
      auto* t = static_cast<IDirect3DTexture9*>(texture);
      int levels = int(t->GetLevelCount());
      surfaces.SetSize(levels);
      for (int i = 0; i < levels; ++i) {
        // Nulled first so that a failed call leaves a null entry, which users of the list test
        // for.
        surfaces[i] = nullptr;
        t->GetSurfaceLevel(UINT(i), &surfaces[i]);
      }
      break;
    }
    case kTexCube: {
      auto* t = static_cast<IDirect3DCubeTexture9*>(texture);
      // One surface per face, top level only, in Direct3D's face order: +X, -X, +Y, -Y, +Z, -Z.
      surfaces.SetSize(6);
      for (int i = 0; i < 6; ++i) {
        surfaces[i] = nullptr;
        t->GetCubeMapSurface(D3DCUBEMAP_FACES(i), 0, &surfaces[i]);
      }
      break;
    }
    case kTexDepth:
      // The surface goes to depthStencil and not into the list, so SetRenderTarget binds it as
      // depth and never as colour. An existing one is kept, which avoids holding a second
      // reference.
      if (!depthStencil) static_cast<IDirect3DTexture9*>(texture)->GetSurfaceLevel(0, &depthStencil);
      break;
    default: break;  // volumes have no surfaces
  }
}

// Also gives up the texture, despite the name. Pointers are nulled and the list emptied, so a
// second call, such as the destructor's, does nothing.
void DXTexture::ReleaseSurfaces() {
  for (int i = surfaces.count - 1; i >= 0; --i)
    if (surfaces[i]) surfaces[i]->Release();
  surfaces.SetSize(0);
  if (depthStencil) depthStencil->Release();
  depthStencil = nullptr;
  if (texture) texture->Release();
  texture = nullptr;
}

// Uses the stored width, height, depth and flags. The texture pointer is overwritten, so
// ReleaseSurfaces has to come first if the record still holds one.
void DXTexture::CreateRenderTarget() {
  IDirect3DDevice9* dev = device->device;
  if (!dev) return;
  D3DFORMAT format = device->presentParams.BackBufferFormat;
  // Remains the result for a kind without a case below, which then ends in the logged failure.
  HRESULT hr = D3DERR_INVALIDCALL;
  switch (Kind()) {
    case kTex2D: {
      IDirect3DTexture9* t = nullptr;
      hr = dev->CreateTexture(UINT(width), UINT(height), 1, D3DUSAGE_RENDERTARGET, format,
                              D3DPOOL_DEFAULT, &t, nullptr);
      texture = t;
      break;
    }
    case kTexCube: {
      IDirect3DCubeTexture9* t = nullptr;
      hr = dev->CreateCubeTexture(UINT(width), 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                  &t, nullptr);
      texture = t;
      break;
    }
    case kTexVolume: {
      IDirect3DVolumeTexture9* t = nullptr;
      hr = dev->CreateVolumeTexture(UINT(width), UINT(height), UINT(depth), 1,
                                    D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &t, nullptr);
      texture = t;
      break;
    }
    default: break;
  }
  if (FAILED(hr) || !texture) {
    texture = nullptr;
    Log(kLogRed, "DXTexture::CreateRenderTarget() Failed!");
    return;
  }
  GetSurfaces();
  if (createFlags & kTexDepth)
    dev->CreateDepthStencilSurface(UINT(width), UINT(height),
                                   device->presentParams.AutoDepthStencilFormat,
                                   D3DMULTISAMPLE_NONE, 0, TRUE, &depthStencil, nullptr);
}

// Replaces one whole level with a picture of exactly that level's size. The source must supply
// width * height * bytesPerPixel bytes, because no size is passed that could be checked.
void DXTexture::Upload(const void* pixels, int bytesPerPixel, int level, int face,
                       uint32_t format) {
  if (!texture || !pixels || bytesPerPixel <= 0 || level < 0) return;
  D3DSURFACE_DESC desc;
  IDirect3DSurface9* surface = nullptr;
  switch (Kind()) {
    case kTex2D: {
      auto* t = static_cast<IDirect3DTexture9*>(texture);
      // This call fails for a level the texture does not have, which ends the upload before any
      // surface is taken.
      if (FAILED(t->GetLevelDesc(UINT(level), &desc))) return;
      t->GetSurfaceLevel(UINT(level), &surface);
      break;
    }
    case kTexCube: {
      if (face < 0 || face > 5) return;
      auto* t = static_cast<IDirect3DCubeTexture9*>(texture);
      if (FAILED(t->GetLevelDesc(UINT(level), &desc))) return;
      t->GetCubeMapSurface(D3DCUBEMAP_FACES(face), UINT(level), &surface);
      break;
    }
    default: return;  // volumes and depth textures take no pixels
  }
  if (!surface) return;
  const int w = int(desc.Width), h = int(desc.Height);
  // Source rows are packed without padding: 64 pixels of 4 bytes are 256 bytes. The locked surface
  // may have a longer pitch, so the copy goes row by row.
  const int rowBytes = w * bytesPerPixel;
  const uint8_t* src = static_cast<const uint8_t*>(pixels);
  // Equal formats need no conversion and are copied directly; otherwise D3DX converts the pixels.
  if (uint32_t(desc.Format) == format) {
    D3DLOCKED_RECT lr;
    if (SUCCEEDED(surface->LockRect(&lr, nullptr, 0))) {
      // Never more than a destination row: a caller's bytes per pixel larger than the
      // format's would otherwise run past the last row.
      int copy = rowBytes < lr.Pitch ? rowBytes : lr.Pitch;
      uint8_t* dst = static_cast<uint8_t*>(lr.pBits);
      for (int y = 0; y < h; ++y) memcpy(dst + size_t(y) * size_t(lr.Pitch), src + size_t(y) * rowBytes, size_t(copy));
      surface->UnlockRect();
    }
  } else if (PixelBytes(format) != bytesPerPixel) {
    // The conversion reads pixels of the named format; the surface loader refuses rows too
    // short for it without a word, so say here why the picture did not change.
    Log(kLogRed, "DXTexture::Upload: %d bytes a pixel do not match format %d", bytesPerPixel,
        int(format));
  } else {
    // The rectangle covers the full level, so source and destination are the same size and
    // D3DX_FILTER_NONE maps pixels one to one without scaling.
    RECT rect = {0, 0, LONG(w), LONG(h)};
    D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, pixels, D3DFORMAT(format), UINT(rowBytes),
                              nullptr, &rect, D3DX_FILTER_NONE, 0);
  }
  // Gives back the reference taken when the surface was fetched; the texture keeps its own.
  surface->Release();
}
