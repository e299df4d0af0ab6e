// Image files made in code for the d3dx9 tests: PNG and JPEG through their libraries, BMP and
// TGA byte by byte.
#pragma once

#include <png.h>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

#include <cstdint>
#include <vector>

namespace imgtest {

// rgba: r,g,b,a per pixel, rows top first.
inline std::vector<uint8_t> Png(int w, int h, const std::vector<uint8_t>& rgba, bool alpha) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands its output over in pieces of varying size; the callback gets the vector back
  // through the io pointer and appends each piece.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), d, d + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Sized for RGBA; without alpha only the first w * 3 bytes of the row are filled and read.
  std::vector<uint8_t> row(w * 4);
  for (int y = 0; y < h; ++y) {
    int n = 0;
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < (alpha ? 4 : 3); ++k) row[n++] = rgba[(y * w + x) * 4 + k];
    png_write_row(png, row.data());
  }
  // Writes out the remaining compressed data and the end chunk, so the file in out is complete
  // only after this call.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Grey or RGB JPEG at quality 100.
inline std::vector<uint8_t> Jpeg(int w, int h, const std::vector<uint8_t>& samples, bool grey) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // errors through it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // A null buffer of size 0 makes jpeg_mem_dest allocate and grow its own memory, which this
  // function then has to free.
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = grey ? 1 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so the input format is set first; the quality follows
  // because this call would reset it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // libjpeg takes rows as non-const but only reads them when compressing. Row 2 of a 16-pixel
    // RGB picture starts at sample 2 * 16 * 3 = 96.
    JSAMPROW row = const_cast<JSAMPROW>(&samples[c.next_scanline * w * c.input_components]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  // mem and size are final only once compression is finished, so the copy is taken after this.
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

// Stores the low 16 bits, low byte first, over bytes that must already exist: 60000 (0xEA60)
// becomes 60 EA.
inline void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = (uint8_t)x;
  v[at + 1] = (uint8_t)(x >> 8);
}
inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = (uint8_t)(x >> (8 * i));
}

// 24-bit bottom-up BMP from r,g,b,a pixels.
inline std::vector<uint8_t> Bmp24(int w, int h, const std::vector<uint8_t>& rgba) {
  // BMP rows are padded to a multiple of four bytes: three pixels take 9 bytes and are rounded up
  // to 12.
  const int stride = (w * 3 + 3) & ~3;
  std::vector<uint8_t> f(54 + stride * h, 0);
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, (uint32_t)f.size());
  Put32(f, 10, 54);
  Put32(f, 14, 40);
  Put32(f, 18, w);
  Put32(f, 22, h);
  Put16(f, 26, 1);
  Put16(f, 28, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &rgba[(y * w + x) * 4];
      // The last picture row is stored first. In a 3 x 2 file, row 0 starts at 54 + 12 = 66 and
      // row 1 at 54.
      uint8_t* d = &f[54 + (h - 1 - y) * stride + x * 3];
      d[0] = p[2];
      d[1] = p[1];
      d[2] = p[0];
    }
  return f;
}

// 32-bit TGA, uncompressed or RLE, bottom-left origin unless topDown.
inline std::vector<uint8_t> Tga32(int w, int h, const std::vector<uint8_t>& rgba, bool rle, bool topDown) {
  std::vector<uint8_t> f(18, 0);
  f[2] = rle ? 10 : 2;
  Put16(f, 12, w);
  Put16(f, 14, h);
  f[16] = 32;
  // The low four bits give the number of alpha bits, and 0x20 puts the origin at the top.
  f[17] = (uint8_t)(8 | (topDown ? 0x20 : 0));
  for (int r = 0; r < h; ++r) {
    // r counts rows as stored and y rows of the picture: with two rows and a bottom origin, y goes
    // 1, then 0.
    int y = topDown ? r : h - 1 - r;
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &rgba[(y * w + x) * 4];
      if (rle) f.push_back(0);  // a raw packet of one pixel
      f.push_back(p[2]);
      f.push_back(p[1]);
      f.push_back(p[0]);
      f.push_back(p[3]);
    }
  }
  return f;
}

}  // namespace imgtest
