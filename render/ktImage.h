// ktImage: a decoded picture in memory, and the image-file readers and the PNG writer.
//
// Pixels are 8 bits a channel, rows top to bottom with no padding between them; 3- and 4-byte
// pixels are B, G, R (, A), 1-byte pixels are grey levels (a grey JPEG), 2-byte pixels the
// 5-5-5 words of a 16-bit TGA. The readers take the size of their data and never read past it.
#pragma once

#include <cstdint>

// Marks a function whose loops run once for each pixel of a picture: the fuzzing build leaves
// out its coverage counters and comparison tracing, which cost far more than the work itself and
// tell a fuzzer nothing. The sanitizers' checks stay.
#if defined(__clang__)
#define KT_PIXEL_LOOP __attribute__((no_sanitize("coverage")))
#else
#define KT_PIXEL_LOOP
#endif

class ktImage {
 public:
  int width = 0;
  int height = 0;
  int bpp = 0;                // bytes per pixel
  uint8_t* pixels = nullptr;  // owned (malloc); NULL when empty
  int size = 0;               // width x height x bpp

  ktImage() = default;
  ktImage(const ktImage&) = delete;
  ktImage& operator=(const ktImage&) = delete;
  virtual ~ktImage();

  // Frees the old pixels and allocates width x height x bpp uninitialised bytes. Non-positive
  // dimensions, or more than INT_MAX bytes, leave the image empty (all fields 0): false.
  bool Create(int w, int h, int bytesPerPixel);
  // Frees the pixels; every field becomes 0.
  void Free();
  // Decodes image-file bytes by the name's last three letters (BMP, TGA, JPG, PNG, any case).
  // Failure logs "<name>:can't read image!" and leaves the image empty. Returns whether it has
  // pixels.
  bool Load(const uint8_t* data, const char* name, int dataSize);
  // WritePNG of this image.
  bool SavePNG(const char* path) const;
  // Byte 3 of every 4-byte pixel := 0xFF.
  void SetOpaque();
  // Every 4-byte pixel := opaque black, in one pass over the pixels.
  void SetOpaqueBlack();
  // Copies source with its top-left corner at (x, y); what falls outside this image is cut off.
  // Equal pixel sizes copy whole rows, else each pixel copies the smaller pixel size.
  void Blit(int x, int y, const ktImage& source);
  // This image := the smallest rectangle of a 4-byte source holding every pixel with alpha;
  // rect (may be NULL) := its inclusive corners {x0, y0, x1, y1}. False (image untouched) for a
  // source of another pixel size or without any such pixel.
  bool CropAlpha(const ktImage& source, int* rect);

  static void FlipH(uint8_t* pixels, int w, int h, int bytesPerPixel);
  static void FlipV(uint8_t* pixels, int w, int h, int bytesPerPixel);
  // Exchanges bytes 0 and 2 of every pixel of 3 or more bytes.
  static void SwapRB(uint8_t* pixels, int w, int h, int bytesPerPixel);
};

// The readers return malloc'd pixels owned by the caller (NULL on failure, w/h/bpp then 0).
// BMP: 8- and 24-bit uncompressed, any header of 40 bytes or more, bottom-up or top-down;
// output B, G, R. TGA: types 2 and 10, 8/16/24/32 bits; output as stored.
uint8_t* ReadBMP(const uint8_t* data, int size, int* w, int* h, int* bpp);
uint8_t* ReadTGA(const uint8_t* data, int size, int* w, int* h, int* bpp);
// JPEG and PNG give R, G, B (, A) (grey JPEG: 1 byte); Load swaps them into B, G, R (, A).
uint8_t* ReadJPEG(const uint8_t* data, int size, int* w, int* h, int* bpp);
uint8_t* ReadPNG(const uint8_t* data, int size, int* w, int* h, int* bpp);
// Whether size bytes of a format's file can hold the w x h picture its header claims, when the
// picture needs at least leastBytes of them and each side is at most 16384; a refusal is logged
// ("<format> of WxH refused: N bytes cannot hold it") before anything is allocated.
bool PicturePlausible(const char* format, int64_t w, int64_t h, uint64_t leastBytes, uint64_t size);
// Writes B, G, R (, A) pixels of 3 or 4 bytes as an 8-bit RGB (RGBA) PNG. False, leaving no
// file behind, for other pixel sizes, no pixels, a file that does not open or a write error.
bool WritePNG(const char* path, int w, int h, int bpp, const uint8_t* pixels);
