// ktTexture: a material manager's texture cache. Whole textures by file name; images packed
// into shared 1024 x 1024 atlases by name; image-list scripts naming sub-rectangles of a
// texture. Everything goes to the current render device (g_RDevice). Main thread only.
#pragma once

#include <cstdint>

#include "core/ktList.h"
#include "core/ktMap.h"
#include "render/ImgPack.h"

// One packed or named image: its texture and the texture coordinates of its rectangle.
struct defImagePack {
  int handle;
  float uv[4];  // left, top, right, bottom
};

class ktTexture {
 public:
  enum : uint32_t { kDeferUploads = 0x1 };  // atlases are uploaded at FlushPacks only

  kt::ktIMap<int> textureMap{17};  // file name -> texture handle
  kt::List<int> handles;           // of textureMap
  kt::ktIMap<int> imageMap{17};    // image name -> record index
  kt::List<defImagePack> records;
  uint32_t flags = 0;
  int atlasSize = 1024;
  kt::List<ImgPack*> atlases;  // owned, in the order they were made

  ktTexture() = default;
  ktTexture(const ktTexture&) = delete;
  ktTexture& operator=(const ktTexture&) = delete;
  virtual ~ktTexture();

  // Every operation returning a handle gives 0 on failure; uv (may be NULL) receives left, top,
  // right, bottom texture coordinates.

  // A whole texture from a file, made once per name (any letter case). A missing file or a
  // failed load logs "<name> 圖片檔載入失敗".
  int LoadTexture(const char* name, uint32_t textureFlags);
  // An image file packed into an atlas under its name; read once per name (any letter case). A
  // file that is missing or does not decode gives 0 and makes no atlas.
  int LoadImage(const char* name, float* uv, uint32_t textureFlags);
  // An image in memory packed under name, unless the name is packed already.
  int AddImage(const char* name, ktImage* image, float* uv, uint32_t textureFlags);
  // Packs an image into the first atlas with room, else a new one. 1-byte (grey) images are
  // packed as 3 bytes and 2-byte (5-5-5) ones as opaque 4 bytes; an image without pixels gives
  // 0; one larger than the atlas logs "Image Size WxH exceed S!" and gives 0.
  int PackImage(const char* name, ktImage* image, float* uv, uint32_t textureFlags);
  // Reads an image-list script: "Image <file>" makes the texture later lines refer to (0 before
  // any), "SubImage <name> <left> <top> <right> <bottom>" names a rectangle of it. A line with a
  // bad number logs "<file> Line <n> Error!" (its record is kept); one without a name adds
  // nothing.
  void LoadPackImage(const char* fileName);
  // Uploads every atlas changed since its last upload.
  void FlushPacks();
  // Releases every texture and atlas; the cache is empty again.
  void Clear();

 private:
  int Record(const char* name, int handle, const float uv[4], float* uvOut);
  void Upload(ImgPack* atlas);
};
