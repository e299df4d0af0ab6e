/*
 * Serves textures and packed pictures by name, going to the file or the device only when the name
 * is not cached. A whole texture goes from LoadTexture to the device and into textureMap. A
 * picture goes through PackImage, which widens it, inserts it in an atlas and leaves Record to
 * store the handle and rectangle; imageMap holds an index into records, not a handle, so the two
 * must be emptied together. LoadPackImage joins both paths by recording rectangles of whole
 * textures. Clear gives the handles back to the device.
 */
#include "render/ktTexture.h"

#include <cstring>

#include "core/ktIFace.h"
#include "core/ktReader.h"
#include "core/ktStrUtil.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"

namespace {

// "圖片檔載入失敗" (the picture file failed to load), in the engine's Big5.
const char kLoadFailed[] = "%s \xB9\xCF\xA4\xF9\xC0\xC9\xB8\xFC\xA4\x4A\xA5\xA2\xB1\xD1";

ktRDevBase* Device() { return g_RDevice.device; }

uint32_t FormatFor(int bytesPerPixel) {
  switch (bytesPerPixel) {
    case 2: return 26;  // A4R4G4B4
    case 3: return 20;  // R8G8B8
    default: return 21;  // A8R8G8B8
  }
}

// The atlases hold 3- and 4-byte pixels only: grey becomes B = G = R, 5-5-5 words become
// opaque B, G, R, A. Returns the image to pack (image itself, or wide, filled here).
ktImage* Widened(ktImage* image, ktImage* wide) {
  if (image->bpp == 1) {
    if (!wide->Create(image->width, image->height, 3)) return nullptr;
    for (int i = 0; i < image->width * image->height; ++i)
      memset(wide->pixels + i * 3, image->pixels[i], 3);
    return wide;
  }
  if (image->bpp == 2) {
    if (!wide->Create(image->width, image->height, 4)) return nullptr;
    for (int i = 0; i < image->width * image->height; ++i) {
      // The low byte comes first in each 5-5-5 word. The top bit is not used, since the fourth
      // byte is set opaque below.
      unsigned v = image->pixels[i * 2] | image->pixels[i * 2 + 1] << 8;
      uint8_t* p = wide->pixels + i * 4;
      for (int c = 0; c < 3; ++c) {
        unsigned five = v >> (5 * c) & 0x1F;  // blue, green, red
        // Copying the top three bits into the low three spreads 0..31 over the full 0..255: 31
        // gives 255, and 16 gives 128 + 4 = 132.
        p[c] = static_cast<uint8_t>(five << 3 | five >> 2);
      }
      p[3] = 0xFF;
    }
    return wide;
  }
  return image;
}

}  // namespace

ktTexture::~ktTexture() { Clear(); }

void ktTexture::Upload(ImgPack* atlas) {
  if (ktRDevBase* d = Device()) d->UpdateTexture(atlas->handle, atlas->pixels, atlas->bpp, 0, 0, 0);
  atlas->flags &= ~ImgPack::kDirty;
}

int ktTexture::Record(const char* name, int handle, const float uv[4], float* uvOut) {
  if (uvOut) memcpy(uvOut, uv, sizeof(float) * 4);
  defImagePack r = {handle, {uv[0], uv[1], uv[2], uv[3]}};
  int index = records.Add(r);
  if (name && *name) imageMap.Set(name, index);  // a name packed twice keeps the later record
  return handle;
}

int ktTexture::PackImage(const char* name, ktImage* image, float* uvOut, uint32_t textureFlags) {
  if (!image || !image->pixels) return 0;
  // Must live as long as picture, which points at it after a grey or 5-5-5 image was widened.
  ktImage wide;
  ktImage* picture = Widened(image, &wide);
  if (!picture) return 0;
  int rect[4];
  float uv[4];
  // Reads rect when called, so it may run only after Insert has filled it. An edge at pixel 256 of
  // a 1024 atlas becomes 0.25.
  auto toUV = [&](const ImgPack* a) {
    uv[0] = static_cast<float>(rect[0]) / static_cast<float>(a->width);
    uv[1] = static_cast<float>(rect[1]) / static_cast<float>(a->height);
    uv[2] = static_cast<float>(rect[2]) / static_cast<float>(a->width);
    uv[3] = static_cast<float>(rect[3]) / static_cast<float>(a->height);
  };
  // textureFlags plays no part when an existing atlas takes the picture; it applies only to a
  // texture created below.
  for (int i = 0; i < atlases.count; ++i) {
    ImgPack* a = atlases[i];
    if (!a->Insert(*picture, rect)) continue;
    toUV(a);
    if (!(flags & kDeferUploads)) Upload(a);
    return Record(name, a->handle, uv, uvOut);
  }
  if (picture->width > atlasSize || picture->height > atlasSize) {
    Log(kLogRed, "Image Size %dx%d exceed %d!", picture->width, picture->height, atlasSize);
    return 0;
  }
  ktRDevBase* d = Device();
  ImgPack* a = new ImgPack;
  if (!d || !a->Create(atlasSize, atlasSize, picture->bpp) || !a->Insert(*picture, rect)) {
    delete a;
    return 0;
  }
  toUV(a);
  defTextureDesc desc;
  InitTextureDesc(&desc, static_cast<uint32_t>(atlasSize), static_cast<uint32_t>(atlasSize),
                  static_cast<uint32_t>(a->bpp), a->pixels, textureFlags, 1, FormatFor(a->bpp), 0,
                  1 /* managed */, 1, 0, 0);
  // The picture is already in the pixels passed here, so the new atlas needs no upload of its own
  // and can lose its dirty flag below.
  a->handle = d->CreateTexture(&desc);
  if (!a->handle) {  // an atlas no texture stands behind would take later images to nowhere
    delete a;
    return 0;
  }
  a->flags &= ~ImgPack::kDirty;
  atlases.Add(a);
  return Record(name, a->handle, uv, uvOut);
}

int ktTexture::AddImage(const char* name, ktImage* image, float* uvOut, uint32_t textureFlags) {
  if (!name || !*name) return 0;
  int index = 0;
  // On a hit the image and flags passed in are ignored, even if the pixels differ.
  if (imageMap.Find(name, &index)) {
    if (uvOut) memcpy(uvOut, records[index].uv, sizeof(float) * 4);
    return records[index].handle;
  }
  return PackImage(name, image, uvOut, textureFlags);
}

int ktTexture::LoadImage(const char* name, float* uvOut, uint32_t textureFlags) {
  if (!name || !*name) return 0;
  int index = 0;
  if (imageMap.Find(name, &index)) {
    if (uvOut) memcpy(uvOut, records[index].uv, sizeof(float) * 4);
    return records[index].handle;
  }
  ktFile* file = OpenFile(name);
  if (!file) return 0;
  ktImage image;
  // The result of decoding is not tested here: an image left without pixels is turned away by
  // PackImage.
  image.Load(file->base, name, static_cast<int>(file->size));
  delete file;
  return PackImage(name, &image, uvOut, textureFlags);
}

int ktTexture::LoadTexture(const char* name, uint32_t textureFlags) {
  if (!name || !*name) return 0;
  int handle = 0;
  if (textureMap.Find(name, &handle)) return handle;
  ktFile* file = OpenFile(name);
  ktRDevBase* d = Device();
  if (file && d) handle = d->LoadTexture(name, static_cast<int>(file->size), textureFlags, file->base);
  delete file;
  // A failure is not stored in textureMap, so a later call for the same name tries the file again.
  if (handle <= 0) {
    Log(kLogRed, kLoadFailed, name);
    return 0;
  }
  textureMap.Set(name, handle);
  handles.Add(handle);
  return handle;
}

void ktTexture::LoadPackImage(const char* fileName) {
  ktReader reader;
  if (!reader.Open(fileName, nullptr)) return;
  int current = 0;
  while (char* token = reader.NextLine()) {
    if (!ktStrICmp(token, "Image")) {
      // After an Image line that fails, current is 0 and the SubImage lines below it record handle
      // 0.
      current = LoadTexture(ktStrTok(nullptr, " \t"), kTex2D);
    } else if (!ktStrICmp(token, "SubImage")) {
      char* name = ktStrTok(nullptr, " \t");
      if (!name) {
        g_ParseError = 1;  // a rectangle with no name to find it by
      } else {
        float uv[4];
        // Coordinates are taken as written, not divided by the texture's size.
        for (float& v : uv) v = static_cast<float>(EvalFloat(ktStrTok(nullptr, " \t")));
        Record(name, current, uv, nullptr);
      }
    }
    if (g_ParseError) {
      Log(kLogRed, "%s Line %d Error!", fileName, reader.line);
      g_ParseError = 0;
    }
  }
}

void ktTexture::FlushPacks() {
  for (int i = 0; i < atlases.count; ++i)
    if (atlases[i]->flags & ImgPack::kDirty) Upload(atlases[i]);
}

void ktTexture::Clear() {
  ktRDevBase* d = Device();
  for (int i = 0; i < handles.count; ++i)
    if (d) d->ReleaseTexture(handles[i]);
  handles.SetSize(0);
  textureMap.SetTableSize(17);
  imageMap.SetTableSize(17);
  records.SetSize(0);
  // The atlas handles are released before DeleteAll frees the ImgPack objects that hold them.
  for (int i = 0; i < atlases.count; ++i)
    if (d) d->ReleaseTexture(atlases[i]->handle);
  atlases.DeleteAll();
}
