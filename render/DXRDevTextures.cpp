// DXRDev: textures by handle, render targets, copies between targets, the normalisation cube and
// extra swap chains.
#include <cmath>

#include "core/ktLog.h"
#include "platform/d3dx9/d3dx9.h"
#include "render/DXRDev.h"
#include "render/DXSwapChain.h"
#include "render/DXTexture.h"

namespace {

// Big5 texts of the engine's messages ("D3D 建立2D材質失敗" and the like).
#define KT_BIG5_CREATE "\xAB\xD8\xA5\xDF"
// The kind's name stays a literal of its own because a hex escape swallows every hex digit after
// it: written as one literal, "\xDF2D" or "\xDFCube" would be read as a single overlong escape.
#define KT_BIG5_TEXTURE_FAILED "\xA7\xF7\xBD\xE8\xA5\xA2\xB1\xD1"
const char kFailed2D[] = "D3D " KT_BIG5_CREATE "2D" KT_BIG5_TEXTURE_FAILED;
const char kFailedCube[] = "D3D " KT_BIG5_CREATE "Cube" KT_BIG5_TEXTURE_FAILED;
const char kFailedVolume[] = "D3D " KT_BIG5_CREATE "Volume" KT_BIG5_TEXTURE_FAILED;

// Fills the normalisation cube: every texel holds its direction mapped from -1..1 to 0..1.
void FillNormal(D3DXVECTOR4* out, const D3DXVECTOR3* texCoord, const D3DXVECTOR3* texelSize,
                       void* data) {
  D3DXVECTOR3 n;
  // The length of texCoord varies over a cube face, so it is brought to one first. A direction of
  // (0, 3, 4) becomes (0, 0.6, 0.8) and is stored as (0.5, 0.8, 0.9); a shader gets the direction
  // back with value * 2 - 1.
  D3DXVec3Normalize(&n, texCoord);
  out->x = n.x * 0.5f + 0.5f;
  out->y = n.y * 0.5f + 0.5f;
  out->z = n.z * 0.5f + 0.5f;
  out->w = 1.0f;
}

// A file's texture of one kind (kTex2D, kTexCube or kTexVolume; D3DERR_INVALIDCALL for any
// other), through the loader of that kind, which is given every argument after its source: the
// file's own size and format, `levels` levels, managed. Files come from a resource or from
// memory; only the loaders' leading arguments differ.
template <class Load2D, class LoadCube, class LoadVolume>
HRESULT LoadByKind(uint32_t kind, UINT levels, IDirect3DBaseTexture9** texture, Load2D load2D,
                   LoadCube loadCube, LoadVolume loadVolume) {
  // D3DX_DEFAULT would round the size up to powers of two. This value keeps a 100 by 60 picture at
  // 100 by 60.
  const UINT fileSize = D3DX_DEFAULT_NONPOW2;
  // Stays as the result when no branch below matches, and *texture is then left untouched.
  HRESULT hr = D3DERR_INVALIDCALL;
  if (kind == kTex2D) {
    // The loaders write through a pointer to the exact interface type, so each branch needs its
    // own typed local and converts it to the base interface afterwards.
    IDirect3DTexture9* t = nullptr;
    hr = load2D(fileSize, fileSize, levels, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                D3DX_DEFAULT, 0, nullptr, nullptr, &t);
    *texture = t;
  } else if (kind == kTexCube) {
    IDirect3DCubeTexture9* t = nullptr;
    hr = loadCube(fileSize, levels, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                  D3DX_DEFAULT, 0, nullptr, nullptr, &t);
    *texture = t;
  } else if (kind == kTexVolume) {
    IDirect3DVolumeTexture9* t = nullptr;
    hr = loadVolume(fileSize, fileSize, fileSize, levels, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                    D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t);
    *texture = t;
  }
  return hr;
}

}  // namespace

// Makes a texture from a description and returns its handle, or 0 without a device or a
// description. If several kind bits are set, the first in the order 2D, cube, volume, depth
// decides.
int DXRDev::CreateTexture(const defTextureDesc* desc) {
  if (!device || !desc) return 0;
  IDirect3DBaseTexture9* texture = nullptr;
  const uint32_t f = desc->flags;
  // The description holds raw Direct3D 9 values for format and pool, so they are cast and not
  // translated.
  const D3DFORMAT format = D3DFORMAT(desc->format);
  const D3DPOOL pool = D3DPOOL(desc->pool);
  if (f & kTex2D) {
    IDirect3DTexture9* t = nullptr;
    // D3DX may adjust size, level count and format to what the device supports, so the texture
    // made can differ from the description. Upload therefore asks the texture itself for its size
    // and format.
    if (FAILED(D3DXCreateTexture(device, desc->width, desc->height, desc->levels, desc->usage,
                                 format, pool, &t)) || !t) {
      Log(kLogRed, "%s %d %d", kFailed2D, int(desc->width), int(desc->height));
      return 0;
    }
    texture = t;
  } else if (f & kTexCube) {
    IDirect3DCubeTexture9* t = nullptr;
    // A cube has one edge length: width is used and the description's height is not read.
    if (FAILED(D3DXCreateCubeTexture(device, desc->width, desc->levels, desc->usage, format, pool,
                                     &t)) || !t) {
      Log(kLogRed, "%s %d", kFailedCube, int(desc->width));
      return 0;
    }
    texture = t;
  } else if (f & kTexVolume) {
    IDirect3DVolumeTexture9* t = nullptr;
    if (FAILED(D3DXCreateVolumeTexture(device, desc->width, desc->height, desc->depth,
                                       desc->levels, desc->usage, format, pool, &t)) || !t) {
      Log(kLogRed, "%s %d %d %d", kFailedVolume, int(desc->width), int(desc->height),
          int(desc->depth));
      return 0;
    }
    texture = t;
  } else if (f & kTexDepth) {
    IDirect3DTexture9* t = nullptr;
    // The usage and pool of the description are set aside here, because Direct3D 9 accepts
    // depth-stencil textures only in the default pool.
    device->CreateTexture(desc->width, desc->height, desc->levels, D3DUSAGE_DEPTHSTENCIL, format,
                          D3DPOOL_DEFAULT, &t, nullptr);
    texture = t;
  }
  int handle = textures.Add(texture, f);
  if (desc->pixels && texture) {
    // The picture goes to level 0 of face 0, so a cube gets only its first face filled here. For
    // volumes and depth textures Upload returns without copying anything.
    textures.Get(handle)->Upload(desc->pixels, int(desc->bytesPerPixel), 0, 0, desc->format);
    if (f & kTexMipChain) {
      texture->SetAutoGenFilterType(D3DTEXF_LINEAR);
      texture->GenerateMipSubLevels();
    }
  }
  return handle;
}

// Loads a picture file from the executable's resources or from the bytes in data, and returns its
// handle or 0. For bytes in memory, name serves only as the label in the log.
int DXRDev::LoadTexture(const char* name, int size, uint32_t flags, const void* data) {
  if (!device) return 0;
  // D3DX_DEFAULT asks for the full chain down to one texel, for example 9 levels for a 256 by 256
  // picture; otherwise only the top level is made.
  const UINT levels = (flags & kTexMipChain) ? D3DX_DEFAULT : 1;
  // The first kind bit set wins. Direct3D 9 has no 1D textures: that kind loads as 2D. With no
  // kind there is nothing to make, which fails like a 2D load rather than handing out a handle
  // without a texture.
  const uint32_t kind = (flags & kTex2D)       ? kTex2D
                        : (flags & kTexCube)   ? kTexCube
                        : (flags & kTexVolume) ? kTexVolume
                        : (flags & kTex1D)     ? kTex2D
                                               : 0u;
  // With only kTex1D set, kind is kTex2D, so the 1D bit is dropped and the 2D bit added. Later
  // steps that choose an interface by kind then cast to the one really created.
  const uint32_t recordFlags = (flags & ~kTex1D) | kind;  // the record's kind is the one made
  // A kind of 0 also gets the 2D text, matching the failure described above.
  const char* failed = kind == kTexCube ? kFailedCube : kind == kTexVolume ? kFailedVolume : kFailed2D;
  IDirect3DBaseTexture9* texture = nullptr;
  HRESULT hr = D3DERR_INVALIDCALL;  // also for no bytes: that fails like an undecodable file
  // The resource flag decides first; data and size are then ignored even if they are given.
  if (flags & kTexResource) {
    // The name is the number of a resource of the executable.
    hr = LoadByKind(
        kind, levels, &texture,
        [&](auto... a) { return D3DXCreateTextureFromResourceExA(device, nullptr, name, a...); },
        [&](auto... a) { return D3DXCreateCubeTextureFromResourceExA(device, nullptr, name, a...); },
        [&](auto... a) { return D3DXCreateVolumeTextureFromResourceExA(device, nullptr, name, a...); });
  } else if (data && size > 0) {
    const UINT n = UINT(size);
    hr = LoadByKind(
        kind, levels, &texture,
        [&](auto... a) { return D3DXCreateTextureFromFileInMemoryEx(device, data, n, a...); },
        [&](auto... a) { return D3DXCreateCubeTextureFromFileInMemoryEx(device, data, n, a...); },
        [&](auto... a) { return D3DXCreateVolumeTextureFromFileInMemoryEx(device, data, n, a...); });
  }
  if (FAILED(hr) || !texture) {
    // A resource name is a number carried in a pointer, so it must be printed as a number. Passing
    // it to %s would read memory at that address.
    if (flags & kTexResource)
      Log(kLogRed, "%s %d", failed, int(reinterpret_cast<intptr_t>(name)));
    else
      Log(kLogRed, "%s %s", failed, name ? name : "");
    return 0;
  }
  return textures.Add(texture, recordFlags);
}

void DXRDev::ReleaseTexture(int handle) { textures.Remove(handle); }

void DXRDev::SetTexture(int handle, int stage) {
  // Only the eight stages 0 to 7 are accepted; any other number leaves the device unchanged.
  if (!device || stage < 0 || stage > 7) return;
  DXTexture* t = textures.Get(handle);
  // A null texture unbinds the stage, so a handle without a record clears it instead of leaving
  // the previous texture in use.
  device->SetTexture(DWORD(stage), t ? t->texture : nullptr);
}

void DXRDev::UpdateTexture(int handle, const void* pixels, int bytesPerPixel, int level, int face,
                           uint32_t format) {
  if (!device) return;
  DXTexture* t = textures.Get(handle);
  if (!t) return;
  // Without a named format the pixel size picks one. Two bytes a pixel would come out as R8G8B8,
  // which Upload refuses when it has to convert, so callers with 16-bit pixels must name their
  // format.
  if (format == 0) {
    // A grey picture has one byte a pixel: read it as L8, never as three-byte RGB.
    format = bytesPerPixel == 4 ? D3DFMT_A8R8G8B8 : bytesPerPixel == 1 ? D3DFMT_L8 : D3DFMT_R8G8B8;
  }
  t->Upload(pixels, bytesPerPixel, level, face, format);
  // The texture is left bound to stage 0 even when Upload changed nothing. Callers that rely on
  // another texture there must bind it again.
  device->SetTexture(0, t->texture);
}

// Directs drawing into a texture, or back to the default surfaces when the handle has no record.
// The surface index is a mip level for a 2D texture and a face number for a cube, as GetSurfaces
// fills the list.
void DXRDev::SetRenderTarget(int texture, int surface, int target) {
  if (!device) return;
  DXTexture* t = textures.Get(texture);
  if (t) {
    // An index out of range, or a volume with its empty list, leaves the current colour target in
    // place, while the depth surface below may still change.
    if (surface >= 0 && surface < t->surfaces.count && t->surfaces[surface])
      device->SetRenderTarget(DWORD(target), t->surfaces[surface]);
    // A texture without a depth surface of its own keeps using the one already bound.
    if (t->depthStencil) device->SetDepthStencilSurface(t->depthStencil);
  } else if (target == 0) {
    if (defaultTarget) device->SetRenderTarget(0, defaultTarget);
    // Unlike the colour target this is set even when null, which detaches the depth buffer.
    device->SetDepthStencilSurface(defaultDepth);
  } else {
    // Direct3D 9 lets targets above 0 be switched off with null but refuses null for target 0, so
    // that one is handled separately above.
    device->SetRenderTarget(DWORD(target), nullptr);
  }
}

void DXRDev::CopyRenderTarget(int destination, int source) {
  if (!device) return;
  auto surfaceOf = [this](int handle) -> IDirect3DSurface9* {
    // Handles below 1 stand for the default target, so CopyRenderTarget(5, 0) copies the screen's
    // surface into texture 5.
    if (handle < 1) return defaultTarget;
    DXTexture* t = textures.Get(handle);
    // Only the first surface takes part: the top level of a 2D texture or face 0 of a cube.
    // Volumes have none, so a copy with one does nothing.
    return (t && t->surfaces.count > 0) ? t->surfaces[0] : nullptr;
  };
  IDirect3DSurface9* src = surfaceOf(source);
  IDirect3DSurface9* dst = surfaceOf(destination);
  // Both rectangles are null, so the whole source is stretched over the whole destination, with
  // linear filtering when their sizes differ.
  if (src && dst) device->StretchRect(src, nullptr, dst, nullptr, D3DTEXF_LINEAR);
}

int DXRDev::CreateNormalCube(int size) {
  if (!device || size <= 0) return 0;
  IDirect3DCubeTexture9* cube = nullptr;
  // Five bits a channel give each direction component 32 steps. D3DX_DEFAULT makes the full mip
  // chain, and the fill call below runs FillNormal for the texels of every level.
  if (FAILED(D3DXCreateCubeTexture(device, UINT(size), D3DX_DEFAULT, 0, D3DFMT_A1R5G5B5,
                                   D3DPOOL_MANAGED, &cube)) || !cube)
    return 0;
  D3DXFillCubeTexture(cube, FillNormal, nullptr);
  return textures.Add(cube, kTexCube);
}

int DXRDev::CreateRenderTarget(int width, int height, uint32_t flags, int depth,
                               uint32_t format) {
  if (!device) return 0;
  // An explicit format wins over the flags. Among the flags F16 is tested before F32 and F32
  // before A8R8G8B8; with none of them the target matches the back buffer.
  if (format == 0) {
    if (flags & kTexTargetF16)
      format = D3DFMT_A16B16G16R16F;
    else if (flags & kTexTargetF32)
      format = D3DFMT_A32B32G32R32F;
    else if (flags & kTexTargetA8R8G8B8)
      format = D3DFMT_A8R8G8B8;
    else
      format = presentParams.BackBufferFormat;
  }
  IDirect3DBaseTexture9* texture = nullptr;
  HRESULT hr;
  if (flags & kTex2D) {
    IDirect3DTexture9* t = nullptr;
    // Direct3D 9 allows render targets only in the default pool, so their contents do not survive
    // a device reset. One level is made, which gives a 2D target a single surface.
    hr = device->CreateTexture(UINT(width), UINT(height), 1, D3DUSAGE_RENDERTARGET,
                               D3DFORMAT(format), D3DPOOL_DEFAULT, &t, nullptr);
    texture = t;
  } else if (flags & kTexCube) {
    IDirect3DCubeTexture9* t = nullptr;
    hr = device->CreateCubeTexture(UINT(width), 1, D3DUSAGE_RENDERTARGET, D3DFORMAT(format),
                                   D3DPOOL_DEFAULT, &t, nullptr);
    texture = t;
    // A cube is square, so the height passed in is replaced before the record and the depth
    // surface use it: 256 by 0 becomes 256 by 256.
    height = width;
  } else if (flags & kTexVolume) {
    IDirect3DVolumeTexture9* t = nullptr;
    hr = device->CreateVolumeTexture(UINT(width), UINT(height), UINT(depth), 1,
                                     D3DUSAGE_RENDERTARGET, D3DFORMAT(format), D3DPOOL_DEFAULT,
                                     &t, nullptr);
    texture = t;
  } else {
    return 0;
  }
  if (FAILED(hr)) {
    Log(kLogRed, "CreateRenderTarget failed! (%d,%d)", width, height);
    return 0;
  }
  if (!texture) return 0;
  DXTexture* record = new DXTexture(this);
  record->flags = DXTexture::kRenderTarget;
  // Must be set before GetSurfaces, which picks the interface to cast to from these flags.
  record->createFlags = flags;
  record->width = width;
  record->height = height;
  record->depth = depth;
  record->texture = texture;
  record->GetSurfaces();
  // Here the depth bit comes on top of a colour kind and adds a depth surface of the same size.
  // The bit alone never gets this far, since a colour kind is required above.
  if (flags & kTexDepth)
    device->CreateDepthStencilSurface(UINT(width), UINT(height),
                                      presentParams.AutoDepthStencilFormat, D3DMULTISAMPLE_NONE,
                                      0, TRUE, &record->depthStencil, nullptr);
  return textures.Insert(record);
}

// --- Swap chains ---

int DXRDev::CreateSwapChain(HWND window) {
  if (!device) return 0;
  DXSwapChain* chain = new DXSwapChain(this);
  // A failed Create has already logged the reason, and deleting the object releases whatever it
  // still holds.
  if (!chain->Create(window)) {
    delete chain;
    return 0;
  }
  // Fills slot 0 with null so that the first real chain gets id 1. Id 0 thus stays free to mean
  // failure here and the default target in SelectSwapChain.
  if (swapChains.count == 0) swapChains.Add(nullptr);
  if (freedSwapChains.count > 0) {
    int id = freedSwapChains[--freedSwapChains.count];
    swapChains[id] = chain;
    return id;
  }
  return swapChains.Add(chain);
}

void DXRDev::SelectSwapChain(int id) {
  if (!device) return;
  if (id == 0) {
    selectedChain = nullptr;
    if (defaultTarget) device->SetRenderTarget(0, defaultTarget);
    device->SetDepthStencilSurface(defaultDepth);
    return;
  }
  // An unknown or deleted id keeps the current selection and targets as they are.
  if (id < 0 || id >= swapChains.count || !swapChains[id]) return;
  selectedChain = swapChains[id];
  selectedChain->Select();
}

void DXRDev::DeleteSwapChain(int id) {
  if (id <= 0 || id >= swapChains.count || !swapChains[id]) return;
  // Cleared before the delete so that selectedChain never points to a destroyed object. The
  // device's targets are not switched here; that takes a SelectSwapChain or SetRenderTarget call.
  if (selectedChain == swapChains[id]) selectedChain = nullptr;
  delete swapChains[id];
  swapChains[id] = nullptr;  // the id is not handed out again
}
