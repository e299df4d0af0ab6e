/*
 * Translates vertex format codes into declarations and caches them by code. GetVertexDecl looks in
 * the map first and calls BuildElements only for a new code. The map finds a declaration, while
 * the list owns its reference, so Release goes through the list and then empties both.
 */
#include "render/DXShaderMgr.h"

#include "core/ktLog.h"

DXShaderMgr::~DXShaderMgr() { DXShaderMgr::Release(); }

void DXShaderMgr::Release() {
  for (int i = created.count - 1; i >= 0; --i)
    if (created[i]) created[i]->Release();
  created.SetSize(0);
  decls.SetTableSize(17);  // empties every bucket
}

int DXShaderMgr::BuildElements(uint32_t fvf, D3DVERTEXELEMENT9 elements[16]) {
  int n = 0;
  WORD offset = 0;
  // Appends an element at the running offset. XYZ, NORMAL and one two-float texture set give
  // offsets 0, 12 and 24, and a return value of 4 with the end marker.
  auto add = [&](BYTE type, BYTE usage, BYTE index, WORD bytes) {
    elements[n++] = D3DVERTEXELEMENT9{0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
    offset = WORD(offset + bytes);
  };
  if (fvf & D3DFVF_XYZ) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
  if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
  // The point size sits 4 bytes after the normal in the engine's vertex layout.
  if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0, 4);
  if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
  if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4);
  int sets = int((fvf >> 8) & 15);
  // Five fixed elements, eight sets and the marker make 14, which fits the array of 16.
  if (sets > 8) sets = 8;  // not a valid format; never more than the stages
  static const BYTE kTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
                                 D3DDECLTYPE_FLOAT1};
  static const WORD kBytes[4] = {8, 12, 16, 4};
  for (int i = 0; i < sets; ++i) {
    // Two bits per set, from bit 16 up, give its size: 0 means two floats, 1 three, 2 four and 3
    // one.
    int code = int((fvf >> (16 + 2 * i)) & 3);
    add(kTypes[code], D3DDECLUSAGE_TEXCOORD, BYTE(i), kBytes[code]);
  }
  elements[n++] = D3DVERTEXELEMENT9 D3DDECL_END();
  return n;
}

IDirect3DVertexDeclaration9* DXShaderMgr::GetVertexDecl(IDirect3DDevice9* device, uint32_t fvf) {
  if (auto* node = decls.FindNode(fvf)) return node->value;
  D3DVERTEXELEMENT9 elements[16];
  BuildElements(fvf, elements);
  IDirect3DVertexDeclaration9* decl = nullptr;
  // Failures are not cached, so the next request tries again.
  if (!device || FAILED(device->CreateVertexDeclaration(elements, &decl)) || !decl) {
    Log(kLogRed, "CreateVertexDeclaration(%d) Failed", int(fvf));
    return nullptr;
  }
  decls.FindOrAdd(fvf)->value = decl;
  created.Add(decl);
  return decl;
}
