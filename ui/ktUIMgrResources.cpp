// The manager's images, textures and shader scripts, all kept in its shader manager and the
// texture cache inside it.
#include <cstring>

#include "core/ktLog.h"
#include "render/ktImage.h"
#include "render/ktRDevBase.h"
#include "render/ktShader.h"
#include "ui/ktUIMgr.h"

namespace {
const uint32_t kUITextureFlags = kTex2D;  // no mip chain
// Atlas pages beyond this would cost hundreds of megabytes each: a script asking for one is
// refused rather than obeyed.
const int kMaxAtlasSize = 8192;
}  // namespace

// A material named like the image: drawn from both sides, with no automatic matrices.
static ktShader* FindMaterial(ktShaderMgr& shaders, const char* name, ktShader** material) {
  if (!material) return nullptr;
  *material = nullptr;
  ktShader* m = shaders.Find(name);
  if (!m) return nullptr;
  m->flags |= kShaderNoCull;
  m->matrixMask = 0;
  shaders.LoadResources(m);
  m->matrixMask = 0;  // binding effects on first use puts a mask back: every look-up clears it
  *material = m;
  return m;
}

int ktUIMgr::LoadImage(const char* name, float uv[4], ktShader** material) {
  if (FindMaterial(shaders, name, material) && uv) {
    uv[0] = uv[1] = 0;
    uv[2] = uv[3] = 1;
  }
  return shaders.texture.LoadImage(name, uv, kUITextureFlags);
}

int ktUIMgr::LoadTexture(const char* name, ktShader** material) {
  FindMaterial(shaders, name, material);
  return shaders.texture.LoadTexture(name, kUITextureFlags);
}

int ktUIMgr::CreateMaskImage(const char* name, float uv[4], const uint8_t* mask, int w, int h) {
  if (!mask || w <= 0 || h <= 0) return 0;
  ktImage image;
  if (!image.Create(w, h, 4)) return 0;
  uint32_t* pixel = reinterpret_cast<uint32_t*>(image.pixels);
  for (int i = 0; i < w * h; ++i) pixel[i] = mask[i] ? 0xFFFFFFFFu : 0u;
  return shaders.texture.AddImage(name, &image, uv, kUITextureFlags);
}

void ktUIMgr::AddTexture(const char* name, int handle) {
  if (name && *name) shaders.texture.textureMap.Set(name, handle);
}

void ktUIMgr::LoadShaderScript(const char* file) {
  ktShaderMgr::LoadScript(file, &shaders, 0, nullptr);
}

void ktUIMgr::SetAtlasSize(int size) {
  if (size < 1 || size > kMaxAtlasSize) {
    Log(kLogRed, "PackImageSize %d refused (1 to %d)", size, kMaxAtlasSize);
    return;
  }
  shaders.texture.atlasSize = size;
}

void ktUIMgr::LoadPackImage(const char* file) { shaders.texture.LoadPackImage(file); }

void ktUIMgr::BeginResourceBatch() { shaders.texture.flags |= ktTexture::kDeferUploads; }

void ktUIMgr::EndResourceBatch() {
  shaders.texture.flags &= ~ktTexture::kDeferUploads;
  shaders.texture.FlushPacks();
}
