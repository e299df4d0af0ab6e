// ReadJPEG over libjpeg. Errors leave through longjmp, so nothing with a destructor lives in
// the frames between setjmp and the library calls.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE first.
#include <jerror.h>
#include <jpeglib.h>

#include "core/ktLog.h"
#include "platform/d3dx9/imagelimits.h"
#include "render/ktImage.h"

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf escape;
};

void OutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  Log(kLogRed, "%s", text);
}

void ErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->escape, 1);
}

// The whole block is handed over at once; asking for more means the data ended too early.
// (The library's own memory source would invent an end marker and give a partial picture.)
void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
  ERREXIT(cinfo, JERR_INPUT_EMPTY);
  return FALSE;
}

void SkipInput(j_decompress_ptr cinfo, long n) {
  jpeg_source_mgr* src = cinfo->src;
  if (n <= 0) return;
  size_t skip = static_cast<size_t>(n) < src->bytes_in_buffer ? static_cast<size_t>(n) : src->bytes_in_buffer;
  src->next_input_byte += skip;
  src->bytes_in_buffer -= skip;
}

void TermSource(j_decompress_ptr) {}

}  // namespace

uint8_t* ReadJPEG(const uint8_t* data, int size, int* w, int* h, int* bpp) {
  *w = *h = *bpp = 0;
  if (!data || size <= 0) return nullptr;
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_source_mgr src;
  uint8_t* volatile pixels = nullptr;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = OutputMessage;
  err.pub.emit_message = ktd3dx9::JpegStopAtDataEnd;
  if (setjmp(err.escape)) {
    jpeg_destroy_decompress(&cinfo);
    free(pixels);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  src.init_source = InitSource;
  src.fill_input_buffer = FillInput;
  src.skip_input_data = SkipInput;
  src.resync_to_restart = jpeg_resync_to_restart;
  src.term_source = TermSource;
  src.next_input_byte = data;
  src.bytes_in_buffer = static_cast<size_t>(size);
  cinfo.src = &src;
  jpeg_read_header(&cinfo, TRUE);
  // The header alone can claim any size; refuse what these bytes cannot hold before the
  // library allocates for it (a progressive picture's coefficients are kept whole).
  if (!PicturePlausible("JPEG", cinfo.image_width, cinfo.image_height,
                        ktd3dx9::JpegLeastBytes(cinfo.image_width, cinfo.image_height), static_cast<uint64_t>(size))) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  if (cinfo.num_components != 1 && cinfo.num_components != 3) {
    Log(kLogRed, "JPEG with %d colour components is not supported", cinfo.num_components);
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  cinfo.dct_method = JDCT_IFAST;
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  int64_t width = cinfo.output_width, height = cinfo.output_height, comps = cinfo.output_components;
  int64_t total = width * height * comps;
  if (width <= 0 || height <= 0 || total > 0x7FFFFFFF) {
    Log(kLogRed, "JPEG of %dx%d is too large", static_cast<int>(width), static_cast<int>(height));
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  pixels = static_cast<uint8_t*>(malloc(static_cast<size_t>(total)));
  if (!pixels) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  size_t stride = static_cast<size_t>(width * comps);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels + cinfo.output_scanline * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  *w = static_cast<int>(width);
  *h = static_cast<int>(height);
  *bpp = static_cast<int>(comps);
  return pixels;
}
