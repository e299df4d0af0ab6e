// DXTexture: the record behind one texture handle of the Direct3D 9 device: the texture, its
// surfaces when it is a render target, and what is needed to make it again after a reset.
#pragma once

#include <cstdint>

#include "core/ktList.h"
#include "platform/d3d9/d3d9.h"

class DXRDev;

class DXTexture {
 public:
  enum : uint32_t { kRenderTarget = 0x1 };

  IDirect3DBaseTexture9* texture = nullptr;  // 2D, cube or volume; owned
  DXRDev* device;
  IDirect3DSurface9* depthStencil = nullptr;  // owned
  kt::List<IDirect3DSurface9*> surfaces;      // render targets: every level, or 6 cube faces
  uint32_t flags = 0;                         // kRenderTarget
  int width = 0, height = 0;
  uint32_t createFlags = 0;  // kTex2D, kTexCube, kTexVolume, kTexDepth and the rest
  int depth = 0;             // volume textures

  explicit DXTexture(DXRDev* device) : device(device) {}
  DXTexture(const DXTexture&) = delete;
  DXTexture& operator=(const DXTexture&) = delete;
  virtual ~DXTexture();

  // The kind by the creation flags, first set of 2D, cube, volume, depth; 0 for none.
  uint32_t Kind() const;
  // Size from level 0 of the texture; a depth texture also takes its depth surface.
  void ReadDesc();
  // 2D: the surface of every level; cube: the six faces of level 0; depth: level 0 becomes the
  // depth-stencil surface.
  void GetSurfaces();
  // Releases the texture, the depth-stencil surface and every listed surface.
  void ReleaseSurfaces();
  // Makes the target again after a reset, in the back-buffer format, with its depth surface.
  void CreateRenderTarget();
  // Uploads width x height pixels of the level (and cube face), packed rows of width x
  // bytesPerPixel bytes in the layout named by format: copied as they are when the level has
  // that format, converted otherwise. 2D and cube textures only.
  void Upload(const void* pixels, int bytesPerPixel, int level, int face, uint32_t format);
};
