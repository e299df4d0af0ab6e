// Image files made by the tests: BMP and TGA by hand, PNG with libpng's writer, JPEG with
// libjpeg's compressor. Pixels are given as the file stores them.
#pragma once

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace testimg {

inline void Put16(std::string* s, size_t at, uint32_t v) {
  (*s)[at] = static_cast<char>(v & 0xFF);
  (*s)[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A BMP with the 40-byte header. rows: the file's rows in file order (bottom row first unless
// height < 0), each w x bits/8 bytes, padded here. palette: B, G, R, 0 entries.
inline std::string Bmp(int32_t w, int32_t h, int bits, const std::vector<std::string>& rows,
                       const std::string& palette = "", uint32_t coloursUsed = 0) {
  std::string s(54, '\0');
  s[0] = 'B';
  s[1] = 'M';
  Put32(&s, 10, static_cast<uint32_t>(54 + palette.size()));
  Put32(&s, 14, 40);
  Put32(&s, 18, static_cast<uint32_t>(w));
  Put32(&s, 22, static_cast<uint32_t>(h));
  Put16(&s, 26, 1);
  Put16(&s, 28, static_cast<uint32_t>(bits));
  Put32(&s, 46, coloursUsed);
  s += palette;
  for (const std::string& r : rows) {
    s += r;
    s.append((4 - r.size() % 4) % 4, '\0');
  }
  Put32(&s, 2, static_cast<uint32_t>(s.size()));
  return s;
}

// A TGA header of the given type, size, bits and descriptor, then body.
inline std::string Tga(int type, int w, int h, int bits, int descriptor, const std::string& body,
                       const std::string& id = "") {
  std::string s(18, '\0');
  s[0] = static_cast<char>(id.size());
  s[2] = static_cast<char>(type);
  Put16(&s, 12, static_cast<uint32_t>(w));
  Put16(&s, 14, static_cast<uint32_t>(h));
  s[16] = static_cast<char>(bits);
  s[17] = static_cast<char>(descriptor);
  return s + id + body;
}

struct PngSpec {
  int w = 1, h = 1, depth = 8, colour = PNG_COLOR_TYPE_RGB;
  std::string rows;                 // packed rows as libpng takes them (16-bit big-endian)
  std::vector<png_color> palette;   // palette images
  std::string trns;                 // palette alpha entries
  bool background = false;          // bKGD chunk
  png_color_16 backgroundColour{};  // its value
};

inline void PngAppend(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}
inline void PngNoFlush(png_structp) {}

inline std::string Png(const PngSpec& p) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "";
  }
  png_set_write_fn(png, &out, PngAppend, PngNoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.w), static_cast<png_uint_32>(p.h), p.depth, p.colour,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!p.palette.empty())
    png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
  if (!p.trns.empty())
    png_set_tRNS(png, info, reinterpret_cast<png_const_bytep>(p.trns.data()), static_cast<int>(p.trns.size()),
                 nullptr);
  if (p.background) png_set_bKGD(png, info, &p.backgroundColour);
  png_write_info(png, info);
  size_t stride = p.rows.size() / static_cast<size_t>(p.h);
  for (int r = 0; r < p.h; ++r)
    png_write_row(png, reinterpret_cast<png_const_bytep>(p.rows.data() + r * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A baseline JPEG of w x h; pixels: R, G, B (components 3) or grey (components 1), top row first.
inline std::string Jpeg(int w, int h, int components, const std::string& pixels, int quality = 95) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char*>(pixels.data())) +
                   static_cast<size_t>(c.next_scanline) * w * components;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(buffer), size);
  free(buffer);
  return out;
}

inline const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Files whose headers lie: the same bytes claiming another picture size.
// A JPEG whose frame header (SOF0) claims w x h.
inline std::string JpegClaiming(std::string jpeg, int w, int h) {
  size_t sof = jpeg.find("\xFF\xC0");
  if (sof == std::string::npos) return "";
  jpeg[sof + 5] = static_cast<char>(h >> 8);
  jpeg[sof + 6] = static_cast<char>(h & 0xFF);
  jpeg[sof + 7] = static_cast<char>(w >> 8);
  jpeg[sof + 8] = static_cast<char>(w & 0xFF);
  return jpeg;
}

// A PNG whose IHDR claims w x h, its CRC made good so that only the size lies.
inline std::string PngClaiming(std::string png, uint32_t w, uint32_t h) {
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<char>(w >> (24 - 8 * i));
    png[20 + i] = static_cast<char>(h >> (24 - 8 * i));
  }
  uint32_t crc = static_cast<uint32_t>(crc32(0, Bytes(png) + 12, 17));
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  return png;
}

// A JPEG whose coded data stops a quarter of the way in, closed by its end marker: a decoder
// that fills the missing rows with invented data would give a picture.
inline std::string JpegEndingEarly(const std::string& jpeg) {
  size_t sos = jpeg.find("\xFF\xDA");
  if (sos == std::string::npos) return "";
  size_t data = sos + 2 + (static_cast<uint8_t>(jpeg[sos + 2]) << 8 | static_cast<uint8_t>(jpeg[sos + 3]));
  size_t keep = (jpeg.size() - 2 - data) / 4;
  std::string cut = jpeg.substr(0, data + keep);
  if (!cut.empty() && cut.back() == '\xFF') cut.pop_back();  // no marker cut in two
  return cut + "\xFF\xD9";
}

}  // namespace testimg
