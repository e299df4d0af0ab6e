// Image files: PNG (libpng), JPEG (libjpeg) and our own bounds-checked BMP and TGA readers.
#include "platform/d3dx9/imagefile.h"
#include "platform/d3dx9/imagelimits.h"

#include <png.h>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

namespace ktd3dx9 {

namespace {

// Turns an image file held in memory into a Picture of tightly packed 8-bit pixels, top row first:
// one channel for grey JPEG and TGA, otherwise BGR or BGRA. DecodeImage resets the result, picks
// one decoder from the leading bytes and resets the result again if that decoder fails. Each
// decoder checks the header's dimensions against the limits and the number of bytes present before
// it allocates pixels. The PNG and JPEG libraries report errors by a long jump back into their
// decoder, while the BMP and TGA readers return through Refuse. The reason goes into `why`, which
// may be null.
constexpr uint64_t kMaxBytes = 0x7FFFFFFF;

// Sides are tested before the product, so zero or negative values never reach the unsigned casts.
// The 64-bit parameters let DecodeBmp pass a negated height that would not fit in 32 bits.
bool SizeOk(int64_t w, int64_t h, int channels) {
  return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide && (uint64_t)w * (uint64_t)h * channels <= kMaxBytes;
}

uint16_t U16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
// Bytes are assembled one by one, so `p` needs no alignment. Each is widened to unsigned first,
// because shifting a promoted int left by 24 could reach the sign bit.
uint32_t U32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// ---------------------------------------------------------------- PNG
struct PngReader {
  const uint8_t* data;
  size_t size, pos;
};

// libpng calls this for its input. `pos` never exceeds `size`, so the subtraction cannot wrap, and
// a short read ends in png_error instead of returning with `out` unfilled.
void PngRead(png_structp png, png_bytep out, png_size_t n) {
  PngReader* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (n > r->size - r->pos) png_error(png, "truncated");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}

// libpng requires that this handler does not return. The temporary string is destroyed at the end
// of its statement, before the jump, which would not run its destructor.
void PngError(png_structp png, png_const_charp msg) {
  std::string* why = static_cast<std::string*>(png_get_error_ptr(png));
  if (why) *why = std::string("PNG: ") + msg;
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

bool DecodePng(const uint8_t* data, size_t size, Picture* out, std::string* why) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, why, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  PngReader reader = {data, size, 0};
  std::vector<png_bytep> rows;
  // Errors raised by later libpng calls come back here with a nonzero setjmp. `rows` is declared
  // above this point so that the jump does not cross its construction, and pixels are cleared
  // because some rows may already be written.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    out->pixels.clear();
    return false;
  }
  png_set_read_fn(png, &reader, PngRead);
  LimitPngReader(png);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // This uses the depth and channel count stored in the file, so it has to come before the
  // transforms below change the row layout.
  if (!ImagePlausible(w, h, DeflateLeastBytes(PngRowsBytes(w, h, png_get_bit_depth(png, info), png_get_channels(png, info))),
                      size)) {
    if (why) *why = "PNG: the file is too short for its size";
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  int type = png_get_color_type(png, info);
  // Transparency may also come from a tRNS chunk, which png_set_expand turns into a full alpha
  // channel, so either source means four channels.
  bool alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  int channels = alpha ? 4 : 3;
  if (!SizeOk(w, h, channels)) {
    if (why) *why = "PNG: bad size";
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Together these transforms bring palette, low-depth, 16-bit and grey images to 8-bit BGR or
  // BGRA. They must be requested before png_read_update_info, which makes png_get_rowbytes report
  // the converted layout.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!alpha) png_set_strip_alpha(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The row pointers below assume exactly this width, for example 40 bytes for 10 pixels with
  // alpha. A longer row would write past its slot.
  if (png_get_rowbytes(png, info) != (png_size_t)w * channels) {
    if (why) *why = "PNG: unexpected layout";
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  out->pixels.assign((size_t)w * h * channels, 0);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = &out->pixels[(size_t)y * w * channels];
  // Runs all the interlace passes itself, which is why the pass count from
  // png_set_interlace_handling is not needed.
  png_read_image(png, rows.data());
  // An error in the data after the pixels still jumps to the handler above and fails the whole
  // decode.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  out->width = (int)w;
  out->height = (int)h;
  out->channels = channels;
  out->fileFormat = 3;
  return true;
}

// ---------------------------------------------------------------- JPEG
struct JpegError {
  // Must stay the first member: JpegExit casts the library's jpeg_error_mgr pointer back to
  // JpegError.
  jpeg_error_mgr mgr;
  jmp_buf jump;
  std::string* why;
};

// Replaces libjpeg's default handler, which would exit the process. It must not return, so it
// jumps to the setjmp in DecodeJpeg once the message is stored.
void JpegExit(j_common_ptr c) {
  JpegError* e = reinterpret_cast<JpegError*>(c->err);
  char msg[JMSG_LENGTH_MAX];
  c->err->format_message(c, msg);
  if (e->why) *e->why = std::string("JPEG: ") + msg;
  longjmp(e->jump, 1);
}
bool DecodeJpeg(const uint8_t* data, size_t size, Picture* out, std::string* why) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegExit;
  err.mgr.emit_message = JpegStopAtDataEnd;
  err.why = why;
  // JpegExit lands here, possibly with only part of the rows decoded, hence the clearing of
  // pixels.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    out->pixels.clear();
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), (unsigned long)size);
  jpeg_read_header(&cinfo, TRUE);
  if (!ImagePlausible(cinfo.image_width, cinfo.image_height, JpegLeastBytes(cinfo.image_width, cinfo.image_height),
                      size)) {
    if (why) *why = "JPEG: the file is too short for its size";
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const bool grey = cinfo.num_components == 1;
  // Set after jpeg_read_header, which fills in the defaults, and before jpeg_start_decompress,
  // which fixes the output format.
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const int channels = grey ? 1 : 3;
  if (!SizeOk(cinfo.output_width, cinfo.output_height, channels) || (int)cinfo.output_components != channels) {
    if (why) *why = "JPEG: bad size";
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const int w = (int)cinfo.output_width, h = (int)cinfo.output_height;
  out->pixels.assign((size_t)w * h * channels, 0);
  // jpeg_read_scanlines advances output_scanline, so the row address follows the library's own
  // counter.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &out->pixels[(size_t)cinfo.output_scanline * w * channels];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (!grey)
    for (size_t i = 0; i < out->pixels.size(); i += 3) std::swap(out->pixels[i], out->pixels[i + 2]);  // RGB -> BGR
  out->width = w;
  out->height = h;
  out->channels = channels;
  out->fileFormat = 1;
  return true;
}

// A reader's refusal: why, after the format's name; false.
bool Refuse(std::string* why, const char* format, const char* message) {
  if (why) *why = std::string(format) + ": " + message;
  return false;
}

// ---------------------------------------------------------------- BMP
bool DecodeBmp(const uint8_t* d, size_t size, Picture* out, std::string* why) {
  auto bad = [&](const char* m) { return Refuse(why, "BMP", m); };
  if (size < 54) return bad("short header");
  uint32_t offBits = U32(d + 10), hdr = U32(d + 14);
  // The info header starts at byte 14, and its size field is widened so that a huge value cannot
  // wrap past the check.
  if (hdr < 40 || 14 + (uint64_t)hdr > size) return bad("bad info header");
  int32_t w = (int32_t)U32(d + 18), h = (int32_t)U32(d + 22);
  uint16_t bits = U16(d + 28);
  uint32_t comp = U32(d + 30), used = U32(d + 46);
  if (comp != 0 && !(comp == 3 && bits == 32)) return bad("compressed bitmaps are not supported");
  bool topDown = h < 0;
  // A negative height marks rows stored top first. Negating in 64 bits keeps the lowest int32
  // value from overflowing.
  int64_t hh = topDown ? -(int64_t)h : h;
  if (bits != 8 && bits != 24 && bits != 32) return bad("unsupported bit depth");
  const int channels = bits == 32 ? 4 : 3;
  if (!SizeOk(w, hh, channels)) return bad("bad size");
  // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, giving a stride of 16 for 15
  // bytes of colour.
  const uint64_t stride = ((uint64_t)w * bits + 31) / 32 * 4;
  if ((uint64_t)offBits + stride * hh > size) return bad("pixel data past the end of the file");
  std::vector<uint8_t> palette;
  if (bits == 8) {
    // A count of zero means the full 256 entries. Each entry takes four bytes, of which the first
    // three are copied as BGR.
    uint64_t n = used ? used : 256;
    if (n > 256 || 14 + (uint64_t)hdr + n * 4 > size) return bad("bad palette");
    palette.assign(d + 14 + hdr, d + 14 + hdr + n * 4);
  }
  out->width = w;
  out->height = (int)hh;
  out->channels = channels;
  out->pixels.assign((size_t)w * hh * channels, 0);
  bool anyAlpha = false;
  for (int64_t y = 0; y < hh; ++y) {
    // Rows normally run bottom to top, so output row 0 reads the last stored row unless the height
    // was negative.
    const uint8_t* src = d + offBits + stride * (topDown ? y : hh - 1 - y);
    uint8_t* dst = &out->pixels[(size_t)y * w * channels];
    for (int32_t x = 0; x < w; ++x) {
      if (bits == 8) {
        size_t i = (size_t)src[x] * 4;
        if (i + 2 < palette.size()) std::memcpy(dst + x * 3, &palette[i], 3);  // past the palette: black
      } else if (bits == 24) {
        std::memcpy(dst + x * 3, src + x * 3, 3);
      } else {
        std::memcpy(dst + x * 4, src + x * 4, 4);
        anyAlpha = anyAlpha || src[x * 4 + 3] != 0;
      }
    }
  }
  if (bits == 32 && !anyAlpha) {  // an unused fourth byte: opaque
    for (size_t i = 3; i < out->pixels.size(); i += 4) out->pixels[i] = 0xFF;
  }
  out->fileFormat = 0;
  return true;
}

// ---------------------------------------------------------------- TGA
bool DecodeTga(const uint8_t* d, size_t size, Picture* out, std::string* why) {
  auto bad = [&](const char* m) { return Refuse(why, "TGA", m); };
  if (size < 18) return bad("short header");
  const uint8_t idLen = d[0], mapType = d[1], type = d[2];
  const uint16_t mapLen = U16(d + 5);
  const uint8_t mapBits = d[7];
  const int w = U16(d + 12), h = U16(d + 14);
  const uint8_t bits = d[16], desc = d[17];
  if (mapType > 1) return bad("bad colour map type");
  if (type != 2 && type != 3 && type != 10 && type != 11) return bad("unsupported image type");
  // The type filter above leaves only 10 and 11 at or above 9, so this test selects exactly the
  // run-length types.
  const bool grey = type == 3 || type == 11, rle = type >= 9;
  if (grey ? bits != 8 : (bits != 16 && bits != 24 && bits != 32)) return bad("unsupported bit depth");
  const int bpp = bits / 8;
  const int channels = grey ? 1 : bits == 24 ? 3 : 4;
  if (!SizeOk(w, h, channels)) return bad("bad size");
  // The colour map is skipped, not used. Its entries are rounded up to whole bytes, so 15-bit
  // entries take 2 each.
  size_t pos = 18 + (size_t)idLen + (mapType ? (size_t)mapLen * ((mapBits + 7) / 8) : 0);
  if (pos > size) return bad("header past the end of the file");
  const size_t count = (size_t)w * h;
  // Nothing is allocated for a size the bytes present cannot hold.
  if (!rle && count * bpp > size - pos) return bad("pixel data past the end of the file");
  if (rle && RlePacketLeastBytes(count, bpp) > size - pos) return bad("the file is too short for its size");
  std::vector<uint8_t> raw(count * bpp);
  if (!rle) {
    std::memcpy(raw.data(), d + pos, raw.size());
  } else {
    size_t n = 0;
    while (n < count) {
      if (pos >= size) return bad("packet past the end of the file");
      uint8_t head = d[pos++];
      // The low seven bits hold the run minus one: 0x83 repeats one pixel 4 times, while 0x03 is
      // followed by 4 separate pixels. Runs are counted over the whole picture, so they may cross
      // row ends.
      size_t run = (head & 0x7F) + 1;
      if (run > count - n) return bad("packet past the end of the picture");
      if (head & 0x80) {
        if ((size_t)bpp > size - pos) return bad("packet past the end of the file");
        for (size_t i = 0; i < run; ++i) std::memcpy(&raw[(n + i) * bpp], d + pos, bpp);
        pos += bpp;
      } else {
        if (run * bpp > size - pos) return bad("packet past the end of the file");
        std::memcpy(&raw[n * bpp], d + pos, run * bpp);
        pos += run * bpp;
      }
      n += run;
    }
  }
  const bool topDown = (desc & 0x20) != 0;
  out->width = w;
  out->height = h;
  out->channels = channels;
  out->pixels.assign(count * channels, 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = &raw[(size_t)(topDown ? y : h - 1 - y) * w * bpp];
    uint8_t* dst = &out->pixels[(size_t)y * w * channels];
    for (int x = 0; x < w; ++x) {
      if (bits == 16) {  // 5-5-5, opaque
        uint16_t v = U16(src + x * 2);
        // Scales 0..31 to 0..255 with rounding: 16 gives (4080 + 15) / 31 = 132, and 31 gives 255.
        dst[x * 4 + 0] = (uint8_t)(((v & 31) * 255 + 15) / 31);
        dst[x * 4 + 1] = (uint8_t)((((v >> 5) & 31) * 255 + 15) / 31);
        dst[x * 4 + 2] = (uint8_t)((((v >> 10) & 31) * 255 + 15) / 31);
        dst[x * 4 + 3] = 0xFF;
      } else {
        // Here bpp equals channels (1, 3 or 4), since only 16-bit pixels change size, so bytes are
        // copied in file order.
        std::memcpy(dst + x * channels, src + x * bpp, bpp);
      }
    }
  }
  out->fileFormat = 2;
  return true;
}

}  // namespace

// The format is judged from content alone. TGA has no signature at its start, so it is the
// fallback and must be tried last; data that matches another signature but fails to decode is not
// retried as TGA.
bool DecodeImage(const void* data, size_t size, Picture* out, std::string* why) {
  *out = Picture();
  const uint8_t* d = static_cast<const uint8_t*>(data);
  if (!d || size < 4) {
    if (why) *why = "no image data";
    return false;
  }
  bool ok;
  if (size >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) ok = DecodePng(d, size, out, why);
  else if (d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) ok = DecodeJpeg(d, size, out, why);
  else if (d[0] == 'B' && d[1] == 'M') ok = DecodeBmp(d, size, out, why);
  else ok = DecodeTga(d, size, out, why);
  // A decoder can fail after filling some fields, so callers get an empty Picture instead of a
  // partial one.
  if (!ok) *out = Picture();
  return ok;
}

}  // namespace ktd3dx9
