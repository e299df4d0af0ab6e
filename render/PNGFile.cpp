// ReadPNG and WritePNG over libpng 1.6. Errors leave through longjmp, so nothing with a
// destructor lives in the frames between setjmp and the library calls.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ktFile.h"
#include "core/ktLog.h"
#include "platform/d3dx9/imagelimits.h"
#include "render/ktImage.h"

namespace {

// The read position over a block of memory; at never passes size.
struct MemoryInput {
  const uint8_t* data;
  size_t size;
  size_t at;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t n) {
  MemoryInput* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  // Compares with what is left rather than adding n to at, so the sum cannot overflow.
  if (n > in->size - in->at) png_error(png, "data ends early");
  memcpy(out, in->data + in->at, n);
  in->at += n;
}

// libpng's error handler must not return, so it jumps to the setjmp of ReadPNG or WritePNG, where
// everything is released.
void Abandon(png_structp png, png_const_charp message) {
  Log(kLogRed, "PNG: %s", message);
  png_longjmp(png, 1);
}

// Warnings are dropped and the work goes on.
void Quiet(png_structp, png_const_charp) {}

void WriteBytes(png_structp png, png_bytep bytes, png_size_t n) {
  if (fwrite(bytes, 1, n, static_cast<FILE*>(png_get_io_ptr(png))) != n) png_error(png, "write failed");
}

void Flush(png_structp png) { fflush(static_cast<FILE*>(png_get_io_ptr(png))); }

}  // namespace

// Gives 8-bit RGB or RGBA rows without padding, in a malloc block the caller must free; on failure
// the result is null and the three outputs stay 0.
uint8_t* ReadPNG(const uint8_t* data, int size, int* w, int* h, int* bpp) {
  *w = *h = *bpp = 0;
  if (!data || size < 8 || png_sig_cmp(data, 0, 8)) return nullptr;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Abandon, Quiet);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  // Reading starts at 8 because the signature was checked above; png_set_sig_bytes tells libpng
  // the same, and the two must agree.
  MemoryInput in = {data, static_cast<size_t>(size), 8};
  // Both pointers change after setjmp and are read after a longjmp; without volatile their values
  // there would be indeterminate.
  uint8_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    free(rows);
    free(pixels);
    return nullptr;
  }
  png_set_read_fn(png, &in, ReadBytes);
  png_set_sig_bytes(png, 8);
  ktd3dx9::LimitPngReader(png);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
  // The header alone can claim any size; the deflated rows must fit in the bytes present.
  if (!PicturePlausible("PNG", width, height,
                        ktd3dx9::DeflateLeastBytes(ktd3dx9::PngRowsBytes(width, height, depth, png_get_channels(png, info))),
                        in.size)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  // These steps bring the file's formats to 8 bits a channel in colour: a 1-bit grey picture
  // becomes RGB, or RGBA if it has a tRNS chunk.
  if (depth == 16) png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (depth < 8 && (colour & PNG_COLOR_MASK_COLOR) == 0) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  // A picture with a bKGD chunk is composed over that colour and loses its alpha, so it comes out
  // with 3 bytes a pixel.
  png_color_16p background = nullptr;
  if (png_get_bKGD(png, info, &background))
    png_set_background(png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
  double gamma = 0;
  if (png_get_gAMA(png, info, &gamma)) png_set_gamma(png, 2.2, gamma);
  png_set_interlace_handling(png);
  // Applies the transformations to info, so it must follow them all; the header and row size read
  // next describe the output, not the file.
  png_read_update_info(png, info);
  png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
  size_t rowBytes = png_get_rowbytes(png, info);
  // The byte count must fit a positive int: 20000 x 30000 x 4 is 2400000000, above 2147483647, and
  // is refused. The 64-bit product keeps the test itself from wrapping.
  if (width == 0 || height == 0 || rowBytes % width || rowBytes / width == 0 ||
      static_cast<uint64_t>(rowBytes) * height > 0x7FFFFFFF)
    png_error(png, "picture too large");
  pixels = static_cast<uint8_t*>(malloc(rowBytes * height));
  rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * height));
  // Jumps to the handler above, which frees whichever block was obtained.
  if (!pixels || !rows) png_error(png, "out of memory");
  for (png_uint_32 r = 0; r < height; ++r) rows[r] = pixels + r * rowBytes;
  png_read_image(png, rows);
  // Reads on to the end chunk, so data cut off after the last row still fails.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  free(rows);
  *w = static_cast<int>(width);
  *h = static_cast<int>(height);
  *bpp = static_cast<int>(rowBytes / width);
  return pixels;
}

// Rows are tightly packed, top row first. Once the file is open, a failure closes and removes it,
// so no partial picture stays behind.
bool WritePNG(const char* path, int w, int h, int bpp, const uint8_t* pixels) {
  if (!path || !pixels || w <= 0 || h <= 0 || (bpp != 3 && bpp != 4)) return false;
  FILE* volatile file = fopen(path, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Abandon, Quiet);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Covers a failure of either create call; the destroy call accepts a null png.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    fclose(file);
    remove(path);
    return false;
  }
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    free(rows);
    fclose(file);
    remove(path);
    return false;
  }
  png_set_write_fn(png, file, WriteBytes, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               bpp == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The caller's pixels have blue first; libpng swaps them to the file's red-first order.
  png_set_bgr(png);
  rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * static_cast<size_t>(h)));
  if (!rows) png_error(png, "out of memory");
  for (int r = 0; r < h; ++r)
    rows[r] = const_cast<png_bytep>(pixels) + static_cast<size_t>(r) * w * bpp;
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  free(rows);
  bool ok = fflush(file) == 0;
  // fclose stands first so that the file is closed even when the flush failed.
  ok = fclose(file) == 0 && ok;
  if (!ok) remove(path);
  return ok;
}
