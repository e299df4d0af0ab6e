// Vertex and index buffers, vertex layouts (FVF codes and declarations), streams, shader
// objects and the constant register files.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/resources.h"

namespace ktd3d9 {

// ---------------------------------------------------------------- buffers

template <class I>
BufferOf<I>::BufferOf(Device* d, UINT length, DWORD u, D3DPOOL p, GLenum t)
    : device(d), data(length, 0), target(t), usage(u), pool(p) {
  track.reset(new TrackOf<BufferOf<I>>(this, d, p));
  // The GL calls below need this device's context to be current.
  d->MakeCurrent();
  glGenBuffers(1, &name);
  // Index buffers bind to the vertex array's element slot; upload through the copy target.
  glBindBuffer(GL_COPY_WRITE_BUFFER, name);
  // The GL store starts with the same zeros as data, so the two agree before the first Lock.
  glBufferData(GL_COPY_WRITE_BUFFER, length, data.data(), (u & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
}

template <class I>
BufferOf<I>::~BufferOf() {
  if (name && device) glDeleteBuffers(1, &name);
}

// Cuts the buffer loose from its device. The memory copy stays, so Lock and Unlock still work on
// it, but Unlock no longer uploads, and the destructor finds no name to delete again.
template <class I>
void BufferOf<I>::Orphaned() {
  if (name && device) glDeleteBuffers(1, &name);
  name = 0;
  device = nullptr;
}

template <class I>
HRESULT BufferOf<I>::GetDevice(IDirect3DDevice9** out) {
  KT_GL_THREAD();
  return HandOutDevice(device, out);
}

// Hands out a pointer into the memory copy, not a GL mapping, so reads see the current contents
// without waiting for GL. Of the flags, D3DLOCK_READONLY alone matters here: it spares the upload.
template <class I>
HRESULT BufferOf<I>::Lock(UINT offset, UINT size, void** out, DWORD flags) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // An offset equal to the buffer's length passes and yields an empty range, which Unlock does not
  // upload.
  if (offset > data.size() || (size && offset + (size_t)size > data.size())) return D3DERR_INVALIDCALL;
  // Size 0 means the rest of the buffer: offset 40 of 100 bytes locks 60.
  if (size == 0) size = (UINT)(data.size() - offset);
  if (locks == 0) {
    lockOffset = offset;
    lockSize = size;
    readOnly = (flags & D3DLOCK_READONLY) != 0;
  } else {  // nested locks widen the range that Unlock uploads
    // Locks of bytes 0 to 16 and 64 to 80 become one range, 0 to 80. Uploading the gap as well
    // does no harm, since data holds the whole contents.
    UINT end = std::max(lockOffset + lockSize, offset + size);
    lockOffset = std::min(lockOffset, offset);
    lockSize = end - lockOffset;
    // One writing lock among the nested ones is enough to require the upload.
    readOnly = readOnly && (flags & D3DLOCK_READONLY);
  }
  ++locks;
  *out = data.data() + offset;
  return D3D_OK;
}

template <class I>
HRESULT BufferOf<I>::Unlock() {
  KT_GL_THREAD();
  if (locks == 0) return D3DERR_INVALIDCALL;
  // The upload waits for the outermost Unlock, when lockOffset and lockSize cover every nested
  // range.
  if (--locks == 0 && !readOnly && device && name && lockSize) {
    device->MakeCurrent();
    content.Changed();
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    glBufferSubData(GL_COPY_WRITE_BUFFER, lockOffset, lockSize, data.data() + lockOffset);
  }
  return D3D_OK;
}

// The member definitions are in this source file, so both instantiations have to be made here for
// other sources to link against.
template class BufferOf<IDirect3DVertexBuffer9>;
template class BufferOf<IDirect3DIndexBuffer9>;

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* d) {
  KT_GL_THREAD();
  if (!d) return D3DERR_INVALIDCALL;
  *d = {D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, usage, pool, (UINT)data.size(), fvf};
  return D3D_OK;
}

// Keeps maxIndex equal to the largest index in the buffer. The whole buffer is scanned, not just
// the locked range, because the write may have replaced the old maximum. This relies on the base
// Unlock leaving readOnly as the lock set it.
HRESULT IndexBuffer::Unlock() {
  HRESULT hr = BufferOf::Unlock();
  if (FAILED(hr) || locks > 0 || readOnly) return hr;
  UINT top = 0;
  if (format == D3DFMT_INDEX16) {
    // The bound leaves out an odd last byte, which is no whole index.
    for (size_t i = 0; i + 2 <= data.size(); i += 2) {
      uint16_t v;
      memcpy(&v, &data[i], 2);
      top = std::max<UINT>(top, v);
    }
  } else {
    for (size_t i = 0; i + 4 <= data.size(); i += 4) {
      uint32_t v;
      memcpy(&v, &data[i], 4);
      top = std::max<UINT>(top, v);
    }
  }
  maxIndex = top;
  return hr;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* d) {
  KT_GL_THREAD();
  if (!d) return D3DERR_INVALIDCALL;
  *d = {format, D3DRTYPE_INDEXBUFFER, usage, pool, (UINT)data.size()};
  return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvfCode, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                                   HANDLE* shared) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Accepts 1 byte to 2^28 bytes (256 MiB). The new object starts with one reference, which passes
  // to the caller.
  if (length == 0 || length > (1u << 28)) return D3DERR_INVALIDCALL;
  *out = new VertexBuffer(this, length, usage, fvfCode, pool);
  return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** out,
                                  HANDLE* shared) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (length == 0 || length > (1u << 28) || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  *out = new IndexBuffer(this, length, usage, format, pool);
  return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT s, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  KT_GL_THREAD();
  // Stream 0 is the one stream there is: clearing another succeeds without effect, binding a
  // buffer to it fails.
  if (s != 0) return buffer ? D3DERR_INVALIDCALL : D3D_OK;
  Rebind(stream, static_cast<VertexBuffer*>(buffer));
  streamOffset = offset;
  streamStride = stride;
  return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT s, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) {
  KT_GL_THREAD();
  if (s != 0 || !buffer) return D3DERR_INVALIDCALL;
  HandOut(buffer, stream);
  if (offset) *offset = streamOffset;
  if (stride) *stride = streamStride;
  return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
  KT_GL_THREAD();
  Rebind(indexBuffer, static_cast<IndexBuffer*>(buffer));
  return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** out) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  HandOut(out, indexBuffer);
  return D3D_OK;
}

// ---------------------------------------------------------------- layouts

namespace {
// Floats per texture coordinate set, by the two-bit FVF code: code 0 means two floats and code 3
// means one.
const uint8_t kTexSizeOfCode[4] = {2, 3, 4, 1};
// Indexed by D3DDECLTYPE_FLOAT1 to D3DDECLTYPE_D3DCOLOR. The last entry counts the colour's single
// dword; as an attribute it has four components, which the users of this table substitute.
const uint8_t kFloatsOfType[5] = {1, 2, 3, 4, 1};

// Type must not exceed D3DDECLTYPE_D3DCOLOR, the table's last entry, and the offset is kept in 16
// bits.
void Add(VertexLayout* l, uint8_t loc, uint8_t type, UINT offset) {
  l->attribs.push_back({loc, (uint8_t)(type == D3DDECLTYPE_D3DCOLOR ? 4 : kFloatsOfType[type]), type, (uint16_t)offset});
  l->mask |= 1u << loc;
}
}  // namespace

// An FVF vertex has its parts in a fixed order, so the tests below must keep theirs for off to be
// right. Position, normal and one two-float texture set lie at 0, 12 and 24, with a stride of 32.
VertexLayout LayoutFromFVF(DWORD fvf) {
  VertexLayout l;
  UINT off = 0;
  if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW) {
    Add(&l, kAttrPosition, D3DDECLTYPE_FLOAT4, off);
    l.rhw = true;
    off += 16;
  } else if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZ) {
    Add(&l, kAttrPosition, D3DDECLTYPE_FLOAT3, off);
    off += 12;
  } else if ((fvf & D3DFVF_POSITION_MASK) != 0) {
    // Blend-weight positions: the weights follow the position and are skipped.
    Add(&l, kAttrPosition, D3DDECLTYPE_FLOAT3, off);
    // D3DFVF_XYZB1 is 6, so (6 - 4) / 2 = 1 weight and the position part takes 16 bytes.
    off += 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - 4) / 2);
  }
  if (fvf & D3DFVF_NORMAL) {
    Add(&l, kAttrNormal, D3DDECLTYPE_FLOAT3, off);
    off += 12;
  }
  if (fvf & D3DFVF_PSIZE) {
    Add(&l, kAttrPSize, D3DDECLTYPE_FLOAT1, off);
    off += 4;
  }
  if (fvf & D3DFVF_DIFFUSE) {
    Add(&l, kAttrColor0, D3DDECLTYPE_D3DCOLOR, off);
    off += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    Add(&l, kAttrColor1, D3DDECLTYPE_D3DCOLOR, off);
    off += 4;
  }
  UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  // The count field can hold up to 15, but the code has format bits for eight sets.
  if (sets > 8) sets = 8;
  for (UINT i = 0; i < sets; ++i) {
    uint8_t n = kTexSizeOfCode[(fvf >> (16 + 2 * i)) & 3];
    // The float types are numbered in a row, so n = 2 gives D3DDECLTYPE_FLOAT2.
    Add(&l, (uint8_t)(kAttrTex0 + i), (uint8_t)(D3DDECLTYPE_FLOAT1 + n - 1), off);
    // Three bits per set, since a size can be 4: three floats in set 1 add 3 << 3 = 24.
    l.texSizes |= (uint32_t)n << (3 * i);
    off += 4 * n;
  }
  l.stride = off;
  return l;
}

// The count includes the end marker. A caller can pass NULL for out to learn the size first; the
// array it then passes must have room for that many elements.
HRESULT VertexDecl::GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) {
  KT_GL_THREAD();
  if (!count) return D3DERR_INVALIDCALL;
  if (out) std::memcpy(out, elements.data(), elements.size() * sizeof(D3DVERTEXELEMENT9));
  *count = (UINT)elements.size();
  return D3D_OK;
}

// Translates the element list into a VertexLayout once, at creation, so that SetVertexDeclaration
// just copies it. Each failure after the allocation releases the half-built object, and the
// caller's pointer stays NULL.
HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* e, IDirect3DVertexDeclaration9** out) {
  KT_GL_THREAD();
  if (!e || !out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  VertexDecl* d = new VertexDecl;
  for (int i = 0; i < 64; ++i) {
    // The end marker is stored too, so GetDeclaration returns a complete list.
    d->elements.push_back(e[i]);
    if (e[i].Stream == 0xFF) break;
    const D3DVERTEXELEMENT9& el = e[i];
    // Types past D3DDECLTYPE_D3DCOLOR have no entry in kFloatsOfType, so they must be refused
    // before Add looks them up.
    if (el.Stream != 0 || el.Method != D3DDECLMETHOD_DEFAULT || el.Type > D3DDECLTYPE_D3DCOLOR) {
      d->Release();
      return D3DERR_INVALIDCALL;
    }
    int loc = -1;
    switch (el.Usage) {
      case D3DDECLUSAGE_POSITION: loc = el.UsageIndex == 0 ? kAttrPosition : -1; break;
      // Already transformed positions, the counterpart of D3DFVF_XYZRHW.
      case D3DDECLUSAGE_POSITIONT: loc = kAttrPosition; d->layout.rhw = true; break;
      case D3DDECLUSAGE_NORMAL: loc = el.UsageIndex == 0 ? kAttrNormal : -1; break;
      case D3DDECLUSAGE_PSIZE: loc = kAttrPSize; break;
      case D3DDECLUSAGE_COLOR: loc = el.UsageIndex == 0 ? kAttrColor0 : el.UsageIndex == 1 ? kAttrColor1 : -1; break;
      case D3DDECLUSAGE_TEXCOORD: loc = el.UsageIndex < 8 ? kAttrTex0 + el.UsageIndex : -1; break;
      case D3DDECLUSAGE_TANGENT: loc = kAttrTangent; break;
      case D3DDECLUSAGE_BINORMAL: loc = kAttrBinormal; break;
      default: break;
    }
    // The element stays in the stored list but gets no attribute. Later ones are unaffected, as
    // each carries its own offset.
    if (loc < 0) continue;  // a usage nothing reads
    Add(&d->layout, (uint8_t)loc, el.Type, el.Offset);
    if (loc >= kAttrTex0 && loc < kAttrTex0 + 8)
      d->layout.texSizes |= (uint32_t)(el.Type == D3DDECLTYPE_D3DCOLOR ? 4 : kFloatsOfType[el.Type]) << (3 * (loc - kAttrTex0));
  }
  // 64 elements were read without meeting the end marker.
  if (d->elements.back().Stream != 0xFF) {
    d->Release();
    return D3DERR_INVALIDCALL;
  }
  *out = d;
  return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* d) {
  KT_GL_THREAD();
  VertexDecl* vd = static_cast<VertexDecl*>(d);
  if (vd == decl) return D3D_OK;
  Rebind(decl, vd);
  if (vd) {
    layout = vd->layout;
    // The declaration now defines the layout, so GetFVF reports 0.
    fvf = 0;
  }
  // The dirty stage keys also keep JoinBatch from adding draws with the new layout to a batch
  // begun with the old one.
  dirty |= kDirtyVKey | kDirtyFKey | kDirtyLayout;
  return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** out) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  HandOut(out, decl);
  return D3D_OK;
}

HRESULT Device::SetFVF(DWORD code) {
  KT_GL_THREAD();
  // The same code still has work to do while a declaration is bound, because that declaration
  // replaced the layout.
  if (code == fvf && !decl) return D3D_OK;
  Rebind(decl, nullptr);
  fvf = code;
  layout = LayoutFromFVF(code);
  dirty |= kDirtyVKey | kDirtyFKey | kDirtyLayout;
  return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* out) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  *out = fvf;
  return D3D_OK;
}

// ---------------------------------------------------------------- shaders and registers

namespace {
// Accepts just the code buffers this layer makes: the tag must match, and the record must be of
// the stage asked for, so a pixel program cannot become a vertex shader. The pointer must lead to
// at least a whole ShaderCodeBlob.
ShaderCode* CodeOf(const DWORD* code, bool pixel) {
  if (!code) return nullptr;
  const ShaderCodeBlob* b = reinterpret_cast<const ShaderCodeBlob*>(code);
  if (b->magic != kShaderMagic || !b->code || b->code->pixel != pixel) return nullptr;
  return b->code;
}
}  // namespace

HRESULT Device::CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** out) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  ShaderCode* c = CodeOf(code, false);
  if (!c) return D3DERR_INVALIDCALL;
  // The shader object gets a reference of its own, so the record outlives the code buffer.
  c->AddRef();
  *out = new VertexShader(c);
  return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** out) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  ShaderCode* c = CodeOf(code, true);
  if (!c) return D3DERR_INVALIDCALL;
  c->AddRef();
  *out = new PixelShader(c);
  return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* s) {
  KT_GL_THREAD();
  // Setting the bound shader again leaves the dirty bits alone and so costs no state update.
  if (s == vs) return D3D_OK;
  Rebind(vs, s);
  dirty |= kDirtyVKey | kDirtyFKey;
  return D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** out) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  HandOut(out, vs);
  return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* s) {
  KT_GL_THREAD();
  if (s == ps) return D3D_OK;
  Rebind(ps, s);
  dirty |= kDirtyFKey;
  return D3D_OK;
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** out) {
  KT_GL_THREAD();
  if (!out) return D3DERR_INVALIDCALL;
  HandOut(out, ps);
  return D3D_OK;
}

namespace {
// Writes count4 registers of four floats each into a file of 256. The limit is written as a
// subtraction so that a huge count cannot wrap around: from start 250, at most 6 pass. The
// generation moves on just when some bits differ, so repeating the same constants does not look
// like a change.
HRESULT SetRegs(float* file, uint64_t* gen, UINT start, const float* data, UINT count4) {
  if (!data || start > 256 || count4 > 256 - start) return D3DERR_INVALIDCALL;
  if (std::memcmp(file + start * 4, data, count4 * 16) != 0) {
    std::memcpy(file + start * 4, data, count4 * 16);
    ++*gen;
  }
  return D3D_OK;
}
HRESULT GetRegs(const float* file, UINT start, float* data, UINT count4) {
  if (!data || start > 256 || count4 > 256 - start) return D3DERR_INVALIDCALL;
  std::memcpy(data, file + start * 4, count4 * 16);
  return D3D_OK;
}
// Int and bool registers share the float file here: their values are converted, which is what a
// program reading them as GLSL ints or bools sees.
HRESULT SetIntRegs(float* file, uint64_t* gen, UINT start, const INT* data, UINT count, UINT per) {
  if (!data || start > 256 || count > 256 - start) return D3DERR_INVALIDCALL;
  // Built aside first, so that SetRegs can compare the converted values with the file and write
  // them in one go.
  std::vector<float> f(count * 4, 0.0f);
  for (UINT i = 0; i < count; ++i)
    for (UINT k = 0; k < per; ++k) f[i * 4 + k] = (float)data[i * per + k];
  // A bool fills just the first component. The other three are taken from the file, so that
  // SetRegs writes them back unchanged: TRUE for register 3 gives (1, y, z, w) with the old y, z
  // and w.
  for (UINT i = 0; i < count; ++i)
    if (per == 1) std::memcpy(&f[i * 4 + 1], file + (start + i) * 4 + 1, 12);
  return SetRegs(file, gen, start, f.data(), count);
}
}  // namespace

HRESULT Device::SetVertexShaderConstantF(UINT s, const float* d, UINT n) { KT_GL_THREAD(); return SetRegs(vsConst, &vsGen, s, d, n); }
HRESULT Device::GetVertexShaderConstantF(UINT s, float* d, UINT n) { KT_GL_THREAD(); return GetRegs(vsConst, s, d, n); }
HRESULT Device::SetVertexShaderConstantI(UINT s, const INT* d, UINT n) { KT_GL_THREAD(); return SetIntRegs(vsConst, &vsGen, s, d, n, 4); }
// One BOOL per register, against four INTs above. Both write to the float file, so setting bool 3
// also changes the x of float constant 3.
HRESULT Device::SetVertexShaderConstantB(UINT s, const BOOL* d, UINT n) { KT_GL_THREAD(); return SetIntRegs(vsConst, &vsGen, s, d, n, 1); }
// The pixel stage has its own file and generation, so these calls leave the vertex constants
// untouched.
HRESULT Device::SetPixelShaderConstantF(UINT s, const float* d, UINT n) { KT_GL_THREAD(); return SetRegs(psConst, &psGen, s, d, n); }
HRESULT Device::GetPixelShaderConstantF(UINT s, float* d, UINT n) { KT_GL_THREAD(); return GetRegs(psConst, s, d, n); }
HRESULT Device::SetPixelShaderConstantI(UINT s, const INT* d, UINT n) { KT_GL_THREAD(); return SetIntRegs(psConst, &psGen, s, d, n, 4); }
HRESULT Device::SetPixelShaderConstantB(UINT s, const BOOL* d, UINT n) { KT_GL_THREAD(); return SetIntRegs(psConst, &psGen, s, d, n, 1); }

}  // namespace ktd3d9
