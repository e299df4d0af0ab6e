// The formats the layer stores, with their GL forms.
#include "platform/d3d9/internal.h"

namespace ktd3d9 {

namespace {

#define SW(r, g, b, a) {GL_##r, GL_##g, GL_##b, GL_##a}
const FormatInfo kFormats[] = {
    // format, internal, format, type, swizzle, bytes, depth, stencil, renderable, alpha
    {D3DFMT_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, SW(RED, GREEN, BLUE, ONE), 3, false, false, true, false},
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, SW(RED, GREEN, BLUE, ALPHA), 4, false, false, true, true},
    // X8 formats are stored without alpha: a target whose alpha had to be kept at 1 would make
    // every draw into it read each pixel back before writing it.
    {D3DFMT_X8R8G8B8, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, SW(RED, GREEN, BLUE, ONE), 4, false, false, true, false},
    {D3DFMT_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, SW(RED, GREEN, BLUE, ALPHA), 4, false, false, true, true},
    {D3DFMT_X8B8G8R8, GL_RGB8, GL_RGBA, GL_UNSIGNED_BYTE, SW(RED, GREEN, BLUE, ONE), 4, false, false, true, false},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, SW(RED, GREEN, BLUE, ONE), 2, false, false, true, false},
    {D3DFMT_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, SW(RED, GREEN, BLUE, ONE), 2, false, false, true, false},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, SW(RED, GREEN, BLUE, ALPHA), 2, false, false, true, true},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, SW(RED, GREEN, BLUE, ALPHA), 2, false, false, true, true},
    {D3DFMT_X4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, SW(RED, GREEN, BLUE, ONE), 2, false, false, true, false},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, SW(ZERO, ZERO, ZERO, RED), 1, false, false, false, true},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, SW(RED, RED, RED, ONE), 1, false, false, false, false},
    {D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, SW(RED, RED, RED, GREEN), 2, false, false, false, true},
    {D3DFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, SW(RED, ONE, ONE, ONE), 2, false, false, true, false},
    {D3DFMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, SW(RED, GREEN, ONE, ONE), 4, false, false, true, false},
    {D3DFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, SW(RED, GREEN, BLUE, ALPHA), 8, false, false, true, true},
    {D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, SW(RED, ONE, ONE, ONE), 4, false, false, true, false},
    {D3DFMT_G32R32F, GL_RG32F, GL_RG, GL_FLOAT, SW(RED, GREEN, ONE, ONE), 8, false, false, true, false},
    {D3DFMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, SW(RED, GREEN, BLUE, ALPHA), 16, false, false, true, true},
    {D3DFMT_D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, SW(RED, RED, RED, ONE), 4, true, true, false, false},
    {D3DFMT_D24X8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, SW(RED, RED, RED, ONE), 4, true, true, false, false},
    {D3DFMT_D32, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, SW(RED, RED, RED, ONE), 4, true, true, false, false},
    {D3DFMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, SW(RED, RED, RED, ONE), 2, true, false, false, false},
    {D3DFMT_D16_LOCKABLE, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, SW(RED, RED, RED, ONE), 2, true, false, false, false},
};
#undef SW

}  // namespace

GLenum TextureStorage(const FormatInfo* f, DWORD usage) {
  const bool eightBit = f->bytes == 4 && f->glType == GL_UNSIGNED_BYTE && !f->depth;
  if (eightBit && !(usage & D3DUSAGE_RENDERTARGET)) return GL_RGBA;
  return f->internal;
}

const FormatInfo* FindFormat(D3DFORMAT format) {
  for (const FormatInfo& f : kFormats)
    if (f.format == format) return &f;
  return nullptr;
}

}  // namespace ktd3d9
