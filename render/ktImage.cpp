/*
 * Holds a picture as one malloc'd block of tightly packed rows, decodes picture files into it and
 * offers in-place edits, copying and cropping. Load picks a reader by the end of the name, and the
 * reader returns a new block that the image then owns and Free releases. BMP and TGA pixels are
 * blue first, and Load swaps JPEG and PNG pixels to match. The BMP and TGA readers check sizes
 * against the data before allocating and return rows top-down.
 */
#include "render/ktImage.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/ktLog.h"
#include "core/ktStrUtil.h"
#include "platform/d3dx9/imagelimits.h"

namespace {

// Bytes of a w x h picture of bpp-byte pixels, or -1 when a dimension is not positive or the
// picture would exceed INT_MAX bytes. Each factor may reach 2^31 (a BMP's INT_MIN height), so
// the product is bounded one factor at a time: three of them would overflow 64 bits.
int64_t PictureBytes(int64_t w, int64_t h, int64_t bpp) {
  if (w <= 0 || h <= 0 || bpp <= 0) return -1;
  int64_t area = w * h;  // below 2^62
  if (area > INT_MAX) return -1;
  int64_t n = area * bpp;  // below 2^62 again
  return n > INT_MAX ? -1 : n;
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

void Clear(int* w, int* h, int* bpp) { *w = *h = *bpp = 0; }

}  // namespace

bool PicturePlausible(const char* format, int64_t w, int64_t h, uint64_t leastBytes, uint64_t size) {
  if (ktd3dx9::ImagePlausible(w, h, leastBytes, size)) return true;
  Log(kLogRed, "%s of %lldx%lld refused: %llu bytes cannot hold it", format, static_cast<long long>(w),
      static_cast<long long>(h), static_cast<unsigned long long>(size));
  return false;
}

ktImage::~ktImage() { Free(); }

// free accepts NULL, so this also works on an empty image and may be called repeatedly.
void ktImage::Free() {
  free(pixels);
  pixels = nullptr;
  width = height = bpp = size = 0;
}

// The old picture goes first, so a failed call leaves the image empty. The new pixels are not
// initialised; callers must fill them.
bool ktImage::Create(int w, int h, int bytesPerPixel) {
  Free();
  int64_t n = PictureBytes(w, h, bytesPerPixel);
  if (n < 0) return false;
  pixels = static_cast<uint8_t*>(malloc(static_cast<size_t>(n)));
  if (!pixels) return false;
  width = w;
  height = h;
  bpp = bytesPerPixel;
  size = static_cast<int>(n);
  return true;
}

bool ktImage::Load(const uint8_t* data, const char* name, int dataSize) {
  Free();
  const char* shown = name ? name : "";
  size_t len = strlen(shown);
  // Only the last three characters are compared, whatever stands before them.
  const char* ext = len >= 3 ? shown + len - 3 : nullptr;  // a shorter name has no extension
  uint8_t* got = nullptr;
  int w = 0, h = 0, b = 0;
  if (ext && !ktStrICmp(ext, "BMP")) {
    got = ReadBMP(data, dataSize, &w, &h, &b);
  } else if (ext && !ktStrICmp(ext, "TGA")) {
    got = ReadTGA(data, dataSize, &w, &h, &b);
  } else if (ext && !ktStrICmp(ext, "JPG")) {
    got = ReadJPEG(data, dataSize, &w, &h, &b);
    if (got) SwapRB(got, w, h, b);
  } else if (ext && !ktStrICmp(ext, "PNG")) {
    got = ReadPNG(data, dataSize, &w, &h, &b);
    if (got) SwapRB(got, w, h, b);
  } else {
    Log(kLogRed, "%s:Image Format not support", shown);
  }
  // An unsupported format arrives here too, so it logs both messages.
  if (!got) {
    Log(kLogRed, "%s:can't read image!", shown);
    return false;
  }
  pixels = got;
  width = w;
  height = h;
  bpp = b;
  size = static_cast<int>(PictureBytes(w, h, b));  // the readers checked it
  return true;
}

bool ktImage::SavePNG(const char* path) const { return WritePNG(path, width, height, bpp, pixels); }

KT_PIXEL_LOOP void ktImage::SetOpaque() {
  if (!pixels || bpp != 4) return;
  // A word a pixel: movies call this on every frame.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "alpha is the high byte of a word");
  uint32_t* p = reinterpret_cast<uint32_t*>(pixels);  // malloc'd: aligned for words
  // size is width x height x 4 here, so this is the pixel count.
  const size_t n = size_t(size) / 4;
  for (size_t i = 0; i < n; ++i) p[i] |= 0xFF000000u;
}

KT_PIXEL_LOOP void ktImage::SetOpaqueBlack() {
  if (!pixels || bpp != 4) return;
  uint32_t* p = reinterpret_cast<uint32_t*>(pixels);
  const size_t n = size_t(size) / 4;
  // Alpha 255 with the three colour bytes at 0.
  for (size_t i = 0; i < n; ++i) p[i] = 0xFF000000u;
}

// Swaps whole pixels from both ends of a row towards the middle, keeping the byte order inside
// each pixel. With a width of 5, columns 0 and 4 then 1 and 3 trade places and column 2 stays.
void ktImage::FlipH(uint8_t* p, int w, int h, int bytesPerPixel) {
  if (!p) return;
  size_t px = static_cast<size_t>(bytesPerPixel);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = p + static_cast<size_t>(y) * w * px;
    for (int l = 0, r = w - 1; l < r; ++l, --r)
      for (size_t k = 0; k < px; ++k) {
        uint8_t t = row[l * px + k];
        row[l * px + k] = row[r * px + k];
        row[r * px + k] = t;
      }
  }
}

void ktImage::FlipV(uint8_t* p, int w, int h, int bytesPerPixel) {
  if (!p) return;
  size_t stride = static_cast<size_t>(w) * bytesPerPixel;
  // Rows trade places in pairs from the outside in, so no second buffer is needed; the middle row
  // of an odd height stays.
  for (int t = 0, b = h - 1; t < b; ++t, --b) {
    uint8_t* top = p + t * stride;
    uint8_t* bottom = p + b * stride;
    for (size_t k = 0; k < stride; ++k) {
      uint8_t v = top[k];
      top[k] = bottom[k];
      bottom[k] = v;
    }
  }
}

void ktImage::SwapRB(uint8_t* p, int w, int h, int bytesPerPixel) {
  // Pixels of one or two bytes have no separate red and blue bytes to swap. In four-byte pixels
  // the last byte, alpha, is left alone.
  if (!p || bytesPerPixel <= 2) return;
  size_t n = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < n; ++i) {
    uint8_t* px = p + i * bytesPerPixel;
    uint8_t t = px[0];
    px[0] = px[2];
    px[2] = t;
  }
}

// Copies without blending and clips at the edges of this image. With x = -3, a source 10 wide and
// a target 5 wide, sx is 3, dx is 0 and the copied width is the smaller of 7 and 5, so source
// columns 3 to 7 land in columns 0 to 4.
void ktImage::Blit(int x, int y, const ktImage& source) {
  if (!pixels || !source.pixels) return;
  // The part of the source that lands inside this image.
  int sx = x < 0 ? -x : 0, sy = y < 0 ? -y : 0;
  int dx = x < 0 ? 0 : x, dy = y < 0 ? 0 : y;
  // Past this test at least one column and one row overlap, so w and h below are positive.
  if (dx >= width || dy >= height || sx >= source.width || sy >= source.height) return;
  int w = source.width - sx < width - dx ? source.width - sx : width - dx;
  int h = source.height - sy < height - dy ? source.height - sy : height - dy;
  size_t dstStride = static_cast<size_t>(width) * bpp;
  size_t srcStride = static_cast<size_t>(source.width) * source.bpp;
  for (int r = 0; r < h; ++r) {
    uint8_t* d = pixels + (dy + r) * dstStride + static_cast<size_t>(dx) * bpp;
    const uint8_t* s = source.pixels + (sy + r) * srcStride + static_cast<size_t>(sx) * source.bpp;
    if (bpp == source.bpp) {
      memcpy(d, s, static_cast<size_t>(w) * bpp);
    } else {
      // Only the bytes both formats have are copied: four-byte pixels lose their alpha in a
      // three-byte image, and three-byte pixels leave the target's alpha as it was.
      int n = bpp < source.bpp ? bpp : source.bpp;
      for (int c = 0; c < w; ++c) memcpy(d + c * bpp, s + c * source.bpp, static_cast<size_t>(n));
    }
  }
}

// Keeps the smallest rectangle holding every pixel whose alpha is not 0. The rect corners are
// inclusive: if those pixels span columns 2 to 5, rect[0] is 2, rect[2] is 5 and the new width is
// 4. The source cannot be this image, because Create frees the old pixels before the copy.
bool ktImage::CropAlpha(const ktImage& source, int* rect) {
  if (source.bpp != 4 || !source.pixels || &source == this) return false;
  int x0 = source.width, y0 = source.height, x1 = -1, y1 = -1;
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x)
      if (source.pixels[(static_cast<size_t>(y) * source.width + x) * 4 + 3]) {
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
      }
  // x1 is still -1 when the source is fully transparent; returning before Create leaves this
  // image's old picture in place.
  if (x1 < 0) return false;
  if (!Create(x1 - x0 + 1, y1 - y0 + 1, 4)) return false;
  for (int y = 0; y < height; ++y)
    memcpy(pixels + static_cast<size_t>(y) * width * 4,
           source.pixels + (static_cast<size_t>(y0 + y) * source.width + x0) * 4,
           static_cast<size_t>(width) * 4);
  if (rect) {
    rect[0] = x0;
    rect[1] = y0;
    rect[2] = x1;
    rect[3] = y1;
  }
  return true;
}

uint8_t* ReadBMP(const uint8_t* data, int size, int* w, int* h, int* bpp) {
  Clear(w, h, bpp);
  if (!data || size < 54 || data[0] != 'B' || data[1] != 'M') return nullptr;
  uint32_t pixelOffset = U32(data + 10);
  uint32_t infoSize = U32(data + 14);
  // size is at least 54 here, so the subtraction cannot wrap.
  if (infoSize < 40 || infoSize > static_cast<uint32_t>(size) - 14) return nullptr;
  int32_t width = I32(data + 18);
  int32_t height = I32(data + 22);
  int bits = U16(data + 28);
  uint32_t compression = U32(data + 30);
  uint32_t coloursUsed = U32(data + 46);
  if (compression != 0 || (bits != 8 && bits != 24)) return nullptr;  // BI_RGB only
  bool topDown = height < 0;
  // Widened before negating, since -INT_MIN does not fit in 32 bits.
  int64_t rows = topDown ? -static_cast<int64_t>(height) : height;
  int64_t out = PictureBytes(width, rows, 3);
  if (out < 0) return nullptr;
  int inBytes = bits / 8;
  // File rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes and occupy
  // 16.
  uint64_t stride = (static_cast<uint64_t>(width) * inBytes + 3) & ~3ull;
  uint64_t palette = 14 + static_cast<uint64_t>(infoSize);
  uint64_t entries = 0;
  if (inBytes == 1) {
    entries = coloursUsed ? coloursUsed : 256;
    if (entries > 256) entries = 256;  // an 8-bit index reaches no further
    if (palette + entries * 4 > static_cast<uint64_t>(size)) return nullptr;
  }
  // A pixel offset of 0 means that the pixels directly follow the headers and the palette.
  uint64_t first = pixelOffset ? pixelOffset : palette + entries * 4;
  // The last row's padding may be missing; its pixels may not.
  uint64_t need = first + stride * static_cast<uint64_t>(rows - 1) + static_cast<uint64_t>(width) * inBytes;
  if (need > static_cast<uint64_t>(size)) return nullptr;
  uint8_t* p = static_cast<uint8_t*>(malloc(static_cast<size_t>(out)));
  if (!p) return nullptr;
  for (int64_t r = 0; r < rows; ++r) {
    const uint8_t* src = data + first + stride * static_cast<uint64_t>(r);
    int64_t outRow = topDown ? r : rows - 1 - r;  // file rows run bottom-up unless height < 0
    uint8_t* dst = p + outRow * width * 3;
    if (inBytes == 3) {
      memcpy(dst, src, static_cast<size_t>(width) * 3);
    } else {
      for (int32_t c = 0; c < width; ++c) {
        uint32_t i = src[c];
        if (i < entries) {
          // Palette entries are four bytes, blue first; the fourth is dropped to give three-byte
          // pixels.
          memcpy(dst + c * 3, data + palette + i * 4, 3);
        } else {
          memset(dst + c * 3, 0, 3);  // an index past the palette is black
        }
      }
    }
  }
  *w = width;
  *h = static_cast<int>(rows);
  *bpp = 3;
  return p;
}

// Accepts uncompressed (type 2) and run-length (type 10) pictures and keeps the file's pixel size,
// so the result may have 1 to 4 bytes a pixel.
uint8_t* ReadTGA(const uint8_t* data, int size, int* w, int* h, int* bpp) {
  Clear(w, h, bpp);
  if (!data || size < 18) return nullptr;
  int type = data[2];
  int width = U16(data + 12), height = U16(data + 14);
  int bits = data[16], descriptor = data[17];
  if ((type != 2 && type != 10) || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return nullptr;
  int px = bits / 8;
  int64_t total = PictureBytes(width, height, px);
  if (total < 0) return nullptr;
  // The identification field and a colour map come before the pixels.
  uint64_t at = 18 + static_cast<uint64_t>(data[0]);
  // Byte 7 gives the bits of a map entry, rounded up to whole bytes: 15 bits take (15 + 7) / 8 =
  // 2.
  if (data[1]) at += static_cast<uint64_t>(U16(data + 5)) * ((data[7] + 7) / 8);
  uint64_t end = static_cast<uint64_t>(size);
  if (at > end) return nullptr;
  if (type == 2 && at + static_cast<uint64_t>(total) > end) return nullptr;
  // A run-length picture can claim far more than its packets hold.
  if (type == 10 && !PicturePlausible("TGA", width, height,
                                      ktd3dx9::RlePacketLeastBytes(static_cast<uint64_t>(width) * height, px), end - at))
    return nullptr;
  uint8_t* p = static_cast<uint8_t*>(malloc(static_cast<size_t>(total)));
  if (!p) return nullptr;
  if (type == 2) {
    memcpy(p, data + at, static_cast<size_t>(total));
  } else {
    int64_t filled = 0, pixelsLeft = static_cast<int64_t>(width) * height;
    while (pixelsLeft > 0) {
      if (at >= end) {
        free(p);
        return nullptr;  // the packets end before the picture is full
      }
      // The low seven bits hold the pixel count less one, the high bit marks a run: 0x83 repeats
      // the next pixel 4 times, 0x02 is followed by 3 separate pixels.
      int b = data[at++];
      int64_t n = (b & 0x7F) + 1;
      if (n > pixelsLeft) n = pixelsLeft;  // a run past the picture is cut off
      if (b >= 128) {
        if (at + px > end) break;
        for (int64_t i = 0; i < n; ++i) memcpy(p + (filled + i) * px, data + at, static_cast<size_t>(px));
        at += static_cast<uint64_t>(px);
      } else {
        uint64_t bytes = static_cast<uint64_t>(n) * px;
        // bytes counts only the pixels still wanted, so a final packet that is too long need not
        // be complete. Breaking out leaves pixelsLeft above 0, and the check after the loop then
        // frees the block.
        if (at + bytes > end) break;
        memcpy(p + filled * px, data + at, static_cast<size_t>(bytes));
        at += static_cast<uint64_t>((b & 0x7F) + 1) * px;  // the packet's own length
      }
      filled += n;
      pixelsLeft -= n;
    }
    if (pixelsLeft > 0) {
      free(p);
      return nullptr;
    }
  }
  // Bit 0x10 marks rows stored right to left, and bit 0x20 marks a picture stored from the top.
  // Flipping accordingly makes the result start at the top left.
  if (descriptor & 0x10) ktImage::FlipH(p, width, height, px);
  if (!(descriptor & 0x20)) ktImage::FlipV(p, width, height, px);
  *w = width;
  *h = height;
  *bpp = px;
  return p;
}
