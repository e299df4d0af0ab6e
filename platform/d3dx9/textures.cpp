// D3DX texture calls: creation, surface loading with format conversion, image files, cube and
// volume fills.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d9/bridge.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/imagefile.h"
#include "platform/win32/resources.h"

using namespace ktd3d9;

namespace {

// Widens a half float: 1 sign bit, 5 of exponent, 10 of mantissa. Exponent 0 means zero or a
// subnormal, m * 2^-24; otherwise the hidden bit 1024 is added, so 0x3C00 (e 15, m 0) gives 1024 *
// 2^-10 = 1. With e at 31 the mantissa is not looked at, so a NaN reads as infinity.
float Half(uint16_t h) {
  int s = h >> 15, e = (h >> 10) & 31, m = h & 1023;
  float v = e == 0 ? std::ldexp((float)m, -24) : e == 31 ? INFINITY : std::ldexp((float)(m + 1024), e - 25);
  return s ? -v : v;
}

uint16_t ToHalf(float f) {
  uint32_t x;
  std::memcpy(&x, &f, 4);
  uint32_t s = (x >> 16) & 0x8000;
  // Moves the exponent from the float's bias of 127 to the half's 15: 1.0f stores 127, so e
  // becomes 15.
  int e = (int)((x >> 23) & 0xFF) - 127 + 15;
  uint32_t m = x & 0x7FFFFF;
  // Magnitudes below 2^-14, the smallest normal half, become a zero of the same sign; subnormals,
  // which Half can read, are not produced.
  if (e <= 0) return (uint16_t)s;
  // From 65536 up (16 + 15 = 31) the value no longer fits and becomes infinity with its sign.
  // Float infinities and NaNs end here too.
  if (e >= 31) return (uint16_t)(s | 0x7C00);
  return (uint16_t)(s | (uint32_t)e << 10 | (m + 0x1000) >> 13);
}

// Clamps to 0..1 and rounds to the nearest byte, halves upward: 0.5 gives 127.5 and so 128. A NaN
// becomes 0, because std::max keeps its first argument when the comparison fails.
uint8_t B8(float v) { return (uint8_t)std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f); }
// The same for a field of n bits: with n at 5, 1.0 gives 31 and 0.5 gives 15.5, rounded to 16. The
// clamp keeps the result inside its field, so Encode can shift and combine fields without masking.
uint32_t Bits(float v, int n) { return (uint32_t)std::lround(std::min(1.0f, std::max(0.0f, v)) * ((1 << n) - 1)); }

// Bytes per pixel of the formats the conversions know; 0 for the others.
int BytesOf(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_A8B8G8R8: case D3DFMT_X8B8G8R8: case D3DFMT_R32F:
    case D3DFMT_G16R16F: return 4;
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8: case D3DFMT_R16F: return 2;
    case D3DFMT_L8: case D3DFMT_A8: return 1;
    case D3DFMT_A16B16G16R16F: case D3DFMT_G32R32F: return 8;
    case D3DFMT_A32B32G32R32F: return 16;
    default: return 0;
  }
}

// One pixel to r,g,b,a; absent channels read 1 (alpha included).
void Decode(D3DFORMAT f, const uint8_t* p, float c[4]) {
  c[0] = c[1] = c[2] = c[3] = 1.0f;
  // The first two bytes as a little-endian word, for the 16-bit formats. One-byte formats must not
  // read p[1]: the last pixel of a buffer has nothing behind it.
  uint16_t w = (uint16_t)(p[0] | (BytesOf(f) > 1 ? p[1] << 8 : 0));
  switch (f) {
    case D3DFMT_R8G8B8: c[0] = p[2] / 255.f; c[1] = p[1] / 255.f; c[2] = p[0] / 255.f; break;
    // Takes just the alpha; the fall-through shares the colour code with the X format, whose alpha
    // stays at the 1 set above. Memory order is B, G, R, A, hence red from p[2].
    case D3DFMT_A8R8G8B8: c[3] = p[3] / 255.f;  // fall through
    case D3DFMT_X8R8G8B8: c[0] = p[2] / 255.f; c[1] = p[1] / 255.f; c[2] = p[0] / 255.f; break;
    case D3DFMT_A8B8G8R8: c[3] = p[3] / 255.f;  // fall through
    case D3DFMT_X8B8G8R8: c[0] = p[0] / 255.f; c[1] = p[1] / 255.f; c[2] = p[2] / 255.f; break;
    case D3DFMT_R5G6B5: c[0] = ((w >> 11) & 31) / 31.f; c[1] = ((w >> 5) & 63) / 63.f; c[2] = (w & 31) / 31.f; break;
    case D3DFMT_A1R5G5B5: c[3] = (float)(w >> 15);  // fall through
    case D3DFMT_X1R5G5B5: c[0] = ((w >> 10) & 31) / 31.f; c[1] = ((w >> 5) & 31) / 31.f; c[2] = (w & 31) / 31.f; break;
    case D3DFMT_A4R4G4B4: c[3] = (w >> 12) / 15.f;  // fall through
    case D3DFMT_X4R4G4B4: c[0] = ((w >> 8) & 15) / 15.f; c[1] = ((w >> 4) & 15) / 15.f; c[2] = (w & 15) / 15.f; break;
    case D3DFMT_L8: c[0] = c[1] = c[2] = p[0] / 255.f; break;
    // An alpha-only texel reads as black, unlike the other formats with missing channels, which
    // keep 1.
    case D3DFMT_A8: c[0] = c[1] = c[2] = 0; c[3] = p[0] / 255.f; break;
    case D3DFMT_A8L8: c[0] = c[1] = c[2] = p[0] / 255.f; c[3] = p[1] / 255.f; break;
    case D3DFMT_R16F: c[0] = Half(w); break;
    case D3DFMT_G16R16F: c[0] = Half(w); c[1] = Half((uint16_t)(p[2] | p[3] << 8)); break;
    case D3DFMT_A16B16G16R16F:
      for (int k = 0; k < 4; ++k) c[k] = Half((uint16_t)(p[2 * k] | p[2 * k + 1] << 8));
      break;
    // The float formats store red first, as c does, so a plain copy fills the leading channels and
    // the rest stay at 1. memcpy also spares p any alignment.
    case D3DFMT_R32F: std::memcpy(c, p, 4); break;
    case D3DFMT_G32R32F: std::memcpy(c, p, 8); break;
    case D3DFMT_A32B32G32R32F: std::memcpy(c, p, 16); break;
    default: break;
  }
}

// The reverse of Decode, writing BytesOf(f) bytes at p. Cases that break leave a 16-bit word in w,
// stored low byte first at the end; the others write their bytes and return. A format that BytesOf
// does not know writes nothing.
void Encode(D3DFORMAT f, const float c[4], uint8_t* p) {
  uint32_t w = 0;
  switch (f) {
    case D3DFMT_R8G8B8: p[0] = B8(c[2]); p[1] = B8(c[1]); p[2] = B8(c[0]); return;
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8:
      p[0] = B8(c[2]); p[1] = B8(c[1]); p[2] = B8(c[0]); p[3] = f == D3DFMT_X8R8G8B8 ? 0xFF : B8(c[3]); return;
    case D3DFMT_A8B8G8R8: case D3DFMT_X8B8G8R8:
      p[0] = B8(c[0]); p[1] = B8(c[1]); p[2] = B8(c[2]); p[3] = f == D3DFMT_X8B8G8R8 ? 0xFF : B8(c[3]); return;
    case D3DFMT_R5G6B5: w = Bits(c[0], 5) << 11 | Bits(c[1], 6) << 5 | Bits(c[2], 5); break;
    case D3DFMT_A1R5G5B5: case D3DFMT_X1R5G5B5:
      // One bit of alpha, set from 0.5 upward. The X format has its spare bit set regardless, so
      // opaque white is 0xFFFF in both.
      w = (f == D3DFMT_X1R5G5B5 || c[3] >= 0.5f ? 0x8000u : 0u) | Bits(c[0], 5) << 10 | Bits(c[1], 5) << 5 | Bits(c[2], 5);
      break;
    case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4:
      // Four bits a channel by the high nibble of the byte value.
      w = (uint32_t)(f == D3DFMT_X4R4G4B4 ? 15 : B8(c[3]) >> 4) << 12 | (uint32_t)(B8(c[0]) >> 4) << 8 |
          (uint32_t)(B8(c[1]) >> 4) << 4 | (uint32_t)(B8(c[2]) >> 4);
      break;
    // The weights add up to 1, so a grey pixel keeps its level.
    case D3DFMT_L8: p[0] = B8(0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]); return;
    case D3DFMT_A8: p[0] = B8(c[3]); return;
    case D3DFMT_A8L8: p[0] = B8(0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]); p[1] = B8(c[3]); return;
    case D3DFMT_R16F: w = ToHalf(c[0]); break;
    case D3DFMT_G16R16F: {
      uint16_t h[2] = {ToHalf(c[0]), ToHalf(c[1])};
      std::memcpy(p, h, 4);
      return;
    }
    case D3DFMT_A16B16G16R16F: {
      uint16_t h[4] = {ToHalf(c[0]), ToHalf(c[1]), ToHalf(c[2]), ToHalf(c[3])};
      std::memcpy(p, h, 8);
      return;
    }
    case D3DFMT_R32F: std::memcpy(p, c, 4); return;
    case D3DFMT_G32R32F: std::memcpy(p, c, 8); return;
    case D3DFMT_A32B32G32R32F: std::memcpy(p, c, 16); return;
    default: return;
  }
  p[0] = (uint8_t)w;
  p[1] = (uint8_t)(w >> 8);
}

// Same bytes on both sides: a row copy is the whole conversion.
bool SameLayout(D3DFORMAT src, D3DFORMAT dst) {
  // The reverse case, X8R8G8B8 into A8R8G8B8, is not a plain copy: the spare byte may hold
  // anything and would turn into alpha, so the conversion writes 0xFF there.
  if (src == dst) return true;
  return src == D3DFMT_A8R8G8B8 && dst == D3DFMT_X8R8G8B8;  // alpha is masked by the format
}

// The format a texture is created in: an unspecified one becomes 32-bit with alpha, and any other
// is passed on.
D3DFORMAT Stored(D3DFORMAT f) {
  if (f == D3DFMT_UNKNOWN || f == D3DFMT_FROM_FILE) return D3DFMT_A8R8G8B8;
  return f;
}

// Level count 0 asks Direct3D for the full chain down to 1 x 1, which is what both special values
// come to here.
UINT Levels(UINT l) { return l == D3DX_DEFAULT || l == D3DX_FROM_FILE ? 0 : l; }

// Fills a locked rectangle from a function of (x, y) for every texel.
template <class F>
void Fill(D3DFORMAT f, D3DLOCKED_RECT lr, UINT w, UINT h, F&& fn) {
  const int bpp = BytesOf(f);
  for (UINT y = 0; y < h; ++y)
    for (UINT x = 0; x < w; ++x) {
      float c[4];
      // fn has to set all four channels, since c starts uninitialised.
      fn(x, y, c);
      // Rows are stepped by the lock's pitch, which may be wider than w * bpp. The casts to size_t
      // keep the offsets from wrapping in 32 bits.
      Encode(f, c, static_cast<uint8_t*>(lr.pBits) + (size_t)y * lr.Pitch + (size_t)x * bpp);
    }
}

// The texture format that suits the picture. Three-channel pictures get a 32-bit format with a
// spare byte, although their bytes are packed as R8G8B8, which is why LoadPicture names its source
// format separately.
D3DFORMAT PictureFormat(const ktd3dx9::Picture& p) {
  return p.channels == 1 ? D3DFMT_L8 : p.channels == 4 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

// The picture converted into level 0 of a surface, full size.
HRESULT LoadPicture(IDirect3DSurface9* s, const ktd3dx9::Picture& p) {
  D3DFORMAT src = p.channels == 1 ? D3DFMT_L8 : p.channels == 4 ? D3DFMT_A8R8G8B8 : D3DFMT_R8G8B8;
  // The rectangle spans the whole picture, and D3DXLoadSurfaceFromMemory does not scale, so the
  // surface must have exactly the picture's size or the load fails.
  RECT r = {0, 0, p.width, p.height};
  return D3DXLoadSurfaceFromMemory(s, nullptr, nullptr, p.pixels.data(), src, (UINT)(p.width * p.channels), nullptr, &r,
                                   D3DX_FILTER_NONE, 0);
}

void Info(D3DXIMAGE_INFO* info, const ktd3dx9::Picture& p, UINT levels, D3DRESOURCETYPE type) {
  if (!info) return;
  info->Width = p.width;
  info->Height = p.height;
  info->Depth = 1;
  info->MipLevels = levels;
  // Describes the file, not the texture: a grey picture reports L8 even when the caller had it
  // stored in another format.
  info->Format = PictureFormat(p);
  info->ResourceType = type;
  info->ImageFileFormat = (D3DXIMAGE_FILEFORMAT)p.fileFormat;
}

// Decodes an image file for one of the loaders; a file that cannot be read is logged with why.
bool DecodeFile(const char* call, LPCVOID data, UINT size, ktd3dx9::Picture* p) {
  std::string why;
  if (ktd3dx9::DecodeImage(data, size, p, &why)) return true;
  Warn("%s: %s", call, why.c_str());
  return false;
}

// The first steps of every ...FromFileInMemoryEx loader: the result cleared, the arguments
// checked, the file decoded.
template <class T>
HRESULT StartLoad(const char* call, IDirect3DDevice9* device, LPCVOID data, UINT size, T** texture,
                  ktd3dx9::Picture* p) {
  // Cleared before the arguments are checked, so the caller finds null after any failure here and
  // in the later steps of the loaders, which set the pointer at their end.
  if (texture) *texture = nullptr;
  if (!device || !data || !texture) return D3DERR_INVALIDCALL;
  return DecodeFile(call, data, size, p) ? D3D_OK : D3DXERR_INVALIDDATA;
}

// The format a loaded file is stored in: the file's own unless the caller names one.
D3DFORMAT FileFormat(D3DFORMAT asked, const ktd3dx9::Picture& p) {
  // The two unspecified values are caught before Stored, which would turn them into A8R8G8B8
  // whatever the file holds.
  return asked == D3DFMT_UNKNOWN || asked == D3DFMT_FROM_FILE ? PictureFormat(p) : Stored(asked);
}

}  // namespace

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture) {
  KT_GL_THREAD();
  if (!device || !texture) return D3DERR_INVALIDCALL;
  // A side left to the default becomes 256, each one separately: a default width with height 64
  // gives 256 x 64.
  if (width == D3DX_DEFAULT || width == D3DX_DEFAULT_NONPOW2) width = 256;
  if (height == D3DX_DEFAULT || height == D3DX_DEFAULT_NONPOW2) height = 256;
  return device->CreateTexture(width, height, Levels(levels), usage, Stored(format), pool, texture, nullptr);
}

HRESULT D3DXCreateCubeTexture(IDirect3DDevice9* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DCubeTexture9** texture) {
  KT_GL_THREAD();
  if (!device || !texture) return D3DERR_INVALIDCALL;
  if (edge == D3DX_DEFAULT) edge = 256;
  return device->CreateCubeTexture(edge, Levels(levels), usage, Stored(format), pool, texture, nullptr);
}

HRESULT D3DXCreateVolumeTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture) {
  KT_GL_THREAD();
  if (!device || !texture) return D3DERR_INVALIDCALL;
  return device->CreateVolumeTexture(width, height, depth, Levels(levels), usage, Stored(format), pool, texture, nullptr);
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  if (!out || !v) return out;
  float l = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  // The new vector is built in full before it is assigned, so out may be the same object as v. A
  // zero vector has no direction and gives zero instead of a division by 0.
  if (l > 0.0f) *out = D3DXVECTOR3(v->x / l, v->y / l, v->z / l);
  else *out = D3DXVECTOR3(0, 0, 0);
  return out;
}

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* dst, const PALETTEENTRY* dstPalette, const RECT* dstRect,
                                  LPCVOID src, D3DFORMAT srcFormat, UINT srcPitch, const PALETTEENTRY* srcPalette,
                                  const RECT* srcRect, DWORD filter, D3DCOLOR colorKey) {
  KT_GL_THREAD();
  const int sb = BytesOf(srcFormat);
  D3DSURFACE_DESC d;
  // Depth-stencil formats have no conversion (BytesOf is 0): they are refused here.
  if (!dst || !src || !srcRect || sb == 0 || FAILED(dst->GetDesc(&d)) || BytesOf(d.Format) == 0)
    return D3DERR_INVALIDCALL;
  RECT dr = dstRect ? *dstRect : RECT{0, 0, (LONG)d.Width, (LONG)d.Height};
  const RECT& sr = *srcRect;
  const LONG w = sr.right - sr.left, h = sr.bottom - sr.top;
  // The product is taken in 64 bits so that it cannot wrap. It keeps each row inside its pitch: 10
  // pixels of R8G8B8 need a pitch of at least 30. The number of rows behind src cannot be checked
  // here and is up to the caller.
  if (sr.left < 0 || sr.top < 0 || w <= 0 || h <= 0 || (uint64_t)sr.right * sb > srcPitch) return D3DERR_INVALIDCALL;
  if (dr.left < 0 || dr.top < 0 || dr.right > (LONG)d.Width || dr.bottom > (LONG)d.Height) return D3DERR_INVALIDCALL;
  // Sizes must match texel for texel, which lets the loops below use one w and h for both sides.
  if (dr.right - dr.left != w || dr.bottom - dr.top != h) return D3DERR_INVALIDCALL;  // no scaling
  // The first texel of the source rectangle; the rows after it still follow at srcPitch.
  const uint8_t* base = static_cast<const uint8_t*>(src) + (size_t)sr.top * srcPitch + (size_t)sr.left * sb;
  const D3DFORMAT df = d.Format;
  if (SameLayout(srcFormat, df)) {
    // Written straight from the caller's memory, with the caller's pitch and no copy in between.
    WriteSurface(dst, dr, base, (int)srcPitch);
    return D3D_OK;
  }
  const int db = BytesOf(df);
  // The converted texels are packed without padding, so the pitch passed to WriteSurface is w
  // times the pixel size.
  std::vector<uint8_t> out((size_t)w * h * db);
  // Byte-to-byte conversions into the 32-bit formats without going through floats: the atlases
  // (R8G8B8) and grey pictures (L8) come this way.
  const bool to32 = df == D3DFMT_X8R8G8B8 || df == D3DFMT_A8R8G8B8;
  // None of the three source formats has alpha, so the fourth byte is 0xFF, as Decode and Encode
  // would make it. The colour bytes lie in B, G, R order on both sides and can be copied as they
  // are.
  if (to32 && (srcFormat == D3DFMT_R8G8B8 || srcFormat == D3DFMT_L8 || srcFormat == D3DFMT_X8R8G8B8)) {
    for (LONG y = 0; y < h; ++y) {
      const uint8_t* row = base + (size_t)y * srcPitch;
      uint8_t* o = &out[(size_t)y * w * 4];
      for (LONG x = 0; x < w; ++x, o += 4) {
        if (srcFormat == D3DFMT_R8G8B8) {
          o[0] = row[x * 3];
          o[1] = row[x * 3 + 1];
          o[2] = row[x * 3 + 2];
        } else if (srcFormat == D3DFMT_L8) {
          o[0] = o[1] = o[2] = row[x];
        } else {
          std::memcpy(o, row + x * 4, 3);
        }
        o[3] = 0xFF;
      }
    }
    WriteSurface(dst, dr, out.data(), (int)(w * 4));
    return D3D_OK;
  }
  // The general route takes each pixel through four floats, so any pair of formats known to
  // BytesOf works.
  float c[4];
  for (LONG y = 0; y < h; ++y) {
    const uint8_t* row = base + (size_t)y * srcPitch;
    uint8_t* o = &out[(size_t)y * w * db];
    for (LONG x = 0; x < w; ++x) {
      Decode(srcFormat, row + (size_t)x * sb, c);
      Encode(df, c, o + (size_t)x * db);
    }
  }
  WriteSurface(dst, dr, out.data(), (int)(w * db));
  return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT size, UINT width, UINT height,
                                            UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                            DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                            PALETTEENTRY* palette, IDirect3DTexture9** texture) {
  KT_GL_THREAD();
  ktd3dx9::Picture p;
  HRESULT hr = StartLoad(__func__, device, data, size, texture, &p);
  if (FAILED(hr)) return hr;
  D3DFORMAT f = FileFormat(format, p);
  IDirect3DTexture9* t = nullptr;
  // Created at the picture's own size, which LoadPicture requires of level 0.
  hr = device->CreateTexture(p.width, p.height, Levels(levels), usage, f, pool, &t, nullptr);
  if (FAILED(hr)) return hr;
  IDirect3DSurface9* s = nullptr;
  t->GetSurfaceLevel(0, &s);
  hr = LoadPicture(s, p);
  // GetSurfaceLevel gave a reference of its own; it is dropped here whether or not the load
  // worked, and the texture keeps its level.
  s->Release();
  if (FAILED(hr)) {
    t->Release();
    return hr;
  }
  // The smaller levels are made from level 0, so this has to follow LoadPicture.
  t->GenerateMipSubLevels();  // box-filtered chain
  // The count is read from the texture, because levels may have asked for a full chain without
  // naming a number.
  Info(info, p, t->GetLevelCount(), D3DRTYPE_TEXTURE);
  *texture = t;
  return D3D_OK;
}

HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT size, UINT edge,
                                                UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                                DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                                PALETTEENTRY* palette, IDirect3DCubeTexture9** texture) {
  KT_GL_THREAD();
  ktd3dx9::Picture p;
  HRESULT hr = StartLoad(__func__, device, data, size, texture, &p);
  if (FAILED(hr)) return hr;
  // Cube faces are square, so any other picture is refused before a texture is made.
  if (p.width != p.height) return D3DXERR_INVALIDDATA;
  D3DFORMAT f = FileFormat(format, p);
  IDirect3DCubeTexture9* t = nullptr;
  hr = device->CreateCubeTexture(p.width, Levels(levels), usage, f, pool, &t, nullptr);
  if (FAILED(hr)) return hr;
  // The single picture goes onto all six faces; it is not cut into parts.
  for (int face = 0; face < 6; ++face) {
    IDirect3DSurface9* s = nullptr;
    t->GetCubeMapSurface((D3DCUBEMAP_FACES)face, 0, &s);
    LoadPicture(s, p);
    s->Release();
  }
  t->GenerateMipSubLevels();
  Info(info, p, t->GetLevelCount(), D3DRTYPE_CUBETEXTURE);
  *texture = t;
  return D3D_OK;
}

HRESULT D3DXCreateVolumeTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT size, UINT width,
                                                  UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                                  D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                                  D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                                  IDirect3DVolumeTexture9** texture) {
  KT_GL_THREAD();
  ktd3dx9::Picture p;
  HRESULT hr = StartLoad(__func__, device, data, size, texture, &p);
  if (FAILED(hr)) return hr;
  D3DFORMAT f = FileFormat(format, p);
  IDirect3DVolumeTexture9* t = nullptr;
  // The picture becomes the single slice of a volume with depth 1 and one level, so there is no
  // chain to generate.
  hr = device->CreateVolumeTexture(p.width, p.height, 1, 1, usage, f, pool, &t, nullptr);
  if (FAILED(hr)) return hr;
  D3DLOCKED_BOX box;
  if (SUCCEEDED(t->LockBox(0, &box, nullptr, 0))) {
    D3DFORMAT src = p.channels == 1 ? D3DFMT_L8 : p.channels == 4 ? D3DFMT_A8R8G8B8 : D3DFMT_R8G8B8;
    const int sb = BytesOf(src), db = BytesOf(f);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        float c[4];
        // Decoded rows have no padding, so a pixel's offset is plain arithmetic: at 3 channels and
        // width 10, pixel (2, 1) starts at (10 + 2) * 3 = 36. The destination steps by the lock's
        // RowPitch instead.
        Decode(src, &p.pixels[((size_t)y * p.width + x) * sb], c);
        Encode(f, c, static_cast<uint8_t*>(box.pBits) + (size_t)y * box.RowPitch + (size_t)x * db);
      }
    t->UnlockBox(0);
  }
  Info(info, p, 1, D3DRTYPE_VOLUMETEXTURE);
  *texture = t;
  return D3D_OK;
}

namespace {

// An image resource of the program as the bytes of an image file: RT_RCDATA holds a file as it
// stands; RT_BITMAP holds a DIB without its file header, which is put back in front (into
// `file`) so that the file readers take it. False, logged, when there is none.
bool ResourceImage(const char* call, LPCSTR resource, std::vector<uint8_t>* file, LPCVOID* data, UINT* size) {
  // A resource number travels in the pointer argument itself. A real string has to be turned away
  // before the cast below, which would take its address for a number.
  if (!IS_INTRESOURCE(resource)) {
    Warn("%s: resources are found by number only", call);
    return false;
  }
  const unsigned id = (unsigned)reinterpret_cast<ULONG_PTR>(resource);
  // RT_RCDATA is tried first, so it wins when both types have the number. Here *data points at the
  // resource itself and file stays empty.
  if (HRSRC r = FindResourceA(nullptr, resource, RT_RCDATA)) {
    *data = LockResource(LoadResource(nullptr, r));
    *size = SizeofResource(nullptr, r);
    return true;
  }
  HRSRC r = FindResourceA(nullptr, resource, RT_BITMAP);
  if (!r) {
    Warn("%s: no image resource %u", call, id);
    return false;
  }
  const uint8_t* dib = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, r)));
  const uint64_t n = SizeofResource(nullptr, r);
  // Reads a little-endian number byte by byte, so the address need not be aligned.
  auto u32 = [&](size_t at) { return (uint32_t)dib[at] | (uint32_t)dib[at + 1] << 8 | (uint32_t)dib[at + 2] << 16 | (uint32_t)dib[at + 3] << 24; };
  // The size test stands first because the header reads, here and below, need 40 bytes to be
  // present. The last test leaves room for the 14 bytes put in front, so the total stays within a
  // signed 32-bit number.
  if (n < 40 || u32(0) < 40 || u32(0) > n || n > 0x7FFFFFFF - 14) {
    Warn("%s: bitmap resource %u is damaged", call, id);
    return false;
  }
  // The pixels follow the header, the colour masks of a BI_BITFIELDS image with the short
  // header, and the palette.
  const uint32_t header = u32(0), bits = (uint32_t)(dib[14] | dib[15] << 8), used = u32(32);
  const uint64_t masks = header == 40 && u32(16) == 3 ? 12 : 0;
  // A palette count of 0 means a full palette at up to 8 bits a pixel and none above. With a
  // 40-byte header, an 8-bit image has its pixels at 14 + 40 + 256 * 4 = 1078 and a 24-bit one at
  // 54.
  const uint64_t colours = used ? used : bits <= 8 ? 1u << bits : 0;
  const uint64_t offset = 14 + header + masks + std::min<uint64_t>(colours, 256) * 4;
  file->assign(14, 0);
  const uint64_t total = 14 + n;
  // The file header: the BM mark, the total size, four zero bytes and the offset of the pixels,
  // with both numbers low byte first.
  const uint8_t head[14] = {'B', 'M', (uint8_t)total, (uint8_t)(total >> 8), (uint8_t)(total >> 16), (uint8_t)(total >> 24),
                            0, 0, 0, 0, (uint8_t)offset, (uint8_t)(offset >> 8), (uint8_t)(offset >> 16), (uint8_t)(offset >> 24)};
  std::memcpy(file->data(), head, 14);
  file->insert(file->end(), dib, dib + n);
  *data = file->data();
  *size = (UINT)file->size();
  return true;
}

// Every ...FromResourceExA loader: the resource's image file handed to its in-memory twin,
// `load(data, size)`.
template <class T, class Load>
HRESULT FromResource(const char* call, LPCSTR resource, T** texture, Load load) {
  if (texture) *texture = nullptr;
  // Has to live until load returns, since data points into it for a bitmap resource.
  std::vector<uint8_t> file;
  LPCVOID data = nullptr;
  UINT size = 0;
  if (!ResourceImage(call, resource, &file, &data, &size)) return D3DXERR_INVALIDDATA;
  return load(data, size);
}

}  // namespace

HRESULT D3DXCreateTextureFromResourceExA(IDirect3DDevice9* device, HMODULE, LPCSTR resource, UINT width, UINT height,
                                         UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                         DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                         PALETTEENTRY* palette, IDirect3DTexture9** texture) {
  KT_GL_THREAD();
  // The lambda runs before FromResource returns, so capturing the arguments by reference works.
  // The device is checked by the in-memory loader.
  return FromResource(__func__, resource, texture, [&](LPCVOID data, UINT size) {
    return D3DXCreateTextureFromFileInMemoryEx(device, data, size, width, height, levels, usage, format, pool, filter,
                                               mipFilter, colorKey, info, palette, texture);
  });
}

HRESULT D3DXCreateCubeTextureFromResourceExA(IDirect3DDevice9* device, HMODULE, LPCSTR resource, UINT edge, UINT levels,
                                             DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                             D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                             IDirect3DCubeTexture9** texture) {
  KT_GL_THREAD();
  // The in-memory loader also applies the square test, so a resource that is not square fails
  // there with D3DXERR_INVALIDDATA.
  return FromResource(__func__, resource, texture, [&](LPCVOID data, UINT size) {
    return D3DXCreateCubeTextureFromFileInMemoryEx(device, data, size, edge, levels, usage, format, pool, filter,
                                                   mipFilter, colorKey, info, palette, texture);
  });
}

HRESULT D3DXCreateVolumeTextureFromResourceExA(IDirect3DDevice9* device, HMODULE, LPCSTR resource, UINT width,
                                               UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                               D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                               D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                               IDirect3DVolumeTexture9** texture) {
  KT_GL_THREAD();
  return FromResource(__func__, resource, texture, [&](LPCVOID data, UINT size) {
    return D3DXCreateVolumeTextureFromFileInMemoryEx(device, data, size, width, height, depth, levels, usage, format,
                                                     pool, filter, mipFilter, colorKey, info, palette, texture);
  });
}

HRESULT D3DXFillCubeTexture(IDirect3DCubeTexture9* texture, LPD3DXFILL3D fn, LPVOID data) {
  KT_GL_THREAD();
  if (!texture || !fn) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC d;
  texture->GetLevelDesc(0, &d);
  // The levels of a texture share one format, so testing level 0 before the first lock is enough,
  // and a refused texture is left unchanged.
  if (BytesOf(d.Format) == 0) return D3DERR_INVALIDCALL;
  for (DWORD l = 0; l < texture->GetLevelCount(); ++l) {
    texture->GetLevelDesc(l, &d);
    const UINT n = d.Width;
    // The extent of a texel as passed to the callback: a face runs from -1 to 1, so it is 2 / n
    // and doubles with each smaller level.
    D3DXVECTOR3 size(2.0f / n, 2.0f / n, 2.0f / n);
    for (int face = 0; face < 6; ++face) {
      D3DLOCKED_RECT lr;
      // A lock that fails partway ends the call; faces and levels already filled keep their new
      // contents.
      if (FAILED(texture->LockRect((D3DCUBEMAP_FACES)face, l, &lr, nullptr, D3DLOCK_DISCARD))) return D3DERR_INVALIDCALL;
      Fill(d.Format, lr, n, n, [&](UINT x, UINT y, float c[4]) {
        // Texel centres mapped to -1..1: with n at 2, x = 0 gives -0.5 and x = 1 gives 0.5. The
        // half-texel step keeps the samples off the face edges.
        float s = (x + 0.5f) / n * 2.0f - 1.0f, t = (y + 0.5f) / n * 2.0f - 1.0f;
        // Texel centre directions, faces in the order +X -X +Y -Y +Z -Z.
        D3DXVECTOR3 dir;
        // The face's own axis is 1 or -1 and the others come from s and t, so the vector reaches
        // the cube's surface and is not of unit length; a callback that needs a direction of
        // length 1 must normalize it.
        switch (face) {
          case 0: dir = D3DXVECTOR3(1, -t, -s); break;
          case 1: dir = D3DXVECTOR3(-1, -t, s); break;
          case 2: dir = D3DXVECTOR3(s, 1, t); break;
          case 3: dir = D3DXVECTOR3(s, -1, -t); break;
          case 4: dir = D3DXVECTOR3(s, -t, 1); break;
          default: dir = D3DXVECTOR3(-s, -t, -1); break;
        }
        // Preset for each texel, so a callback that leaves components alone gives black with full
        // alpha and not the previous texel's values.
        D3DXVECTOR4 out = {0, 0, 0, 1};
        fn(&out, &dir, &size, data);
        c[0] = out.x;
        c[1] = out.y;
        c[2] = out.z;
        c[3] = out.w;
      });
      texture->UnlockRect((D3DCUBEMAP_FACES)face, l);
    }
  }
  return D3D_OK;
}

HRESULT D3DXFillVolumeTexture(IDirect3DVolumeTexture9* texture, LPD3DXFILL3D fn, LPVOID data) {
  KT_GL_THREAD();
  if (!texture || !fn) return D3DERR_INVALIDCALL;
  for (DWORD l = 0; l < texture->GetLevelCount(); ++l) {
    D3DVOLUME_DESC d;
    texture->GetLevelDesc(l, &d);
    const int bpp = BytesOf(d.Format);
    // Tested before the level is locked, so an unsupported format leaves with nothing locked.
    if (bpp == 0) return D3DERR_INVALIDCALL;
    D3DLOCKED_BOX box;
    if (FAILED(texture->LockBox(l, &box, nullptr, D3DLOCK_DISCARD))) return D3DERR_INVALIDCALL;
    // Volume coordinates run from 0 to 1, so a texel measures 1 / size on each axis, taken anew
    // for each level.
    D3DXVECTOR3 size(1.0f / d.Width, 1.0f / d.Height, 1.0f / d.Depth);
    for (UINT z = 0; z < d.Depth; ++z)
      for (UINT y = 0; y < d.Height; ++y)
        for (UINT x = 0; x < d.Width; ++x) {
          // Texel centres again: with a width of 4, x = 0 gives 0.125 and x = 3 gives 0.875.
          D3DXVECTOR3 at((x + 0.5f) / d.Width, (y + 0.5f) / d.Height, (z + 0.5f) / d.Depth);
          D3DXVECTOR4 out = {0, 0, 0, 1};
          fn(&out, &at, &size, data);
          float c[4] = {out.x, out.y, out.z, out.w};
          // Slices are SlicePitch apart and rows RowPitch apart; both come from the lock, since
          // either may include padding.
          Encode(d.Format, c,
                 static_cast<uint8_t*>(box.pBits) + (size_t)z * box.SlicePitch + (size_t)y * box.RowPitch + (size_t)x * bpp);
        }
    texture->UnlockBox(l);
  }
  return D3D_OK;
}
