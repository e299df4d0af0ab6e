// DXShaderMgr: turns a flexible-vertex-format code into a Direct3D 9 vertex declaration, made
// once per code and kept until Release. The second base of DXRDev.
#pragma once

#include <cstdint>

#include "core/ktList.h"
#include "core/ktMap.h"
#include "platform/d3d9/d3d9.h"

class DXShaderMgr {
 public:
  kt::ktVMap<IDirect3DVertexDeclaration9*> decls{17};  // FVF -> declaration
  kt::List<IDirect3DVertexDeclaration9*> created;       // holds the one reference to each

  DXShaderMgr() = default;
  DXShaderMgr(const DXShaderMgr&) = delete;
  DXShaderMgr& operator=(const DXShaderMgr&) = delete;
  virtual ~DXShaderMgr();
  // Releases every declaration and empties the cache (its 17 buckets stay).
  virtual void Release();

  // The declaration of fvf, made on device when not cached; NULL (logged) when the device
  // refuses it or there is no device. The caller does not own the result.
  IDirect3DVertexDeclaration9* GetVertexDecl(IDirect3DDevice9* device, uint32_t fvf);

  // The elements of fvf in order, ended by the end marker; returns the number written with
  // the marker. Offsets follow the engine's vertex layout (position, normal, point size,
  // diffuse, specular, texture sets).
  static int BuildElements(uint32_t fvf, D3DVERTEXELEMENT9 elements[16]);
};
