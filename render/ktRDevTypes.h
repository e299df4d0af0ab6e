// The values the render-device interface takes, by name, for the layers above the device (UI,
// media, player), which never include the platform's headers: the engine's texture flags, and
// Direct3D 9's own numbers, which SetBlend, SetTexFilter and SetCull hand on unchanged and
// texture and render-target creation take as format codes.
#pragma once

#include <cstdint>

// Texture flags, for defTextureDesc::flags, LoadTexture and CreateRenderTarget.
enum : uint32_t {
  kTexMipChain = 0x1,     // generate the mip chain after the upload
  kTexCompressed = 0x2,   // asks for a compressed format (probed only)
  kTex1D = 0x4,           // LoadTexture: Direct3D 9 has no 1D textures; loaded as 2D
  kTex2D = 0x8,
  kTexCube = 0x10,
  kTexVolume = 0x20,
  kTexDepth = 0x40,       // depth-stencil texture; for render targets: with a depth surface
  kTexTargetA8R8G8B8 = 0x100,  // render-target format 0 -> A8R8G8B8
  kTexTargetF16 = 0x200,       // render-target format 0 -> A16B16G16R16F
  kTexTargetF32 = 0x400,       // render-target format 0 -> A32B32G32R32F
  kTexResource = 0x1000,       // LoadTexture: the name is an executable resource number
};

// Texture and render-target formats (defTextureDesc::format, CreateRenderTarget).
enum : uint32_t {
  kFormatA8R8G8B8 = 21,
  kFormatX8R8G8B8 = 22,  // 32 bits a pixel, no alpha
  kFormatR32F = 114,     // one 32-bit float channel
};

// Blend factors (SetBlend).
enum : uint32_t {
  kBlendZero = 1,
  kBlendOne = 2,
  kBlendSrcColor = 3,
  kBlendInvSrcColor = 4,
  kBlendSrcAlpha = 5,
  kBlendInvSrcAlpha = 6,
};

// Texture filters (SetTexFilter): magnification, minification and mip filter alike.
enum : uint32_t {
  kFilterNone = 0,  // each sample reads one texel
  kFilterPoint = 1,
  kFilterLinear = 2,
};

// Culling (SetCull).
enum : uint32_t {
  kCullNone = 1,
  kCullClockwise = 2,
  kCullCounterClockwise = 3,
};
