#include "platform/d3dx9/imagelimits.h"

#include <jerror.h>
#include <png.h>

namespace ktd3dx9 {

bool ImagePlausible(int64_t w, int64_t h, uint64_t leastBytes, uint64_t size) {
  return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide && size >= leastBytes;
}

uint64_t JpegLeastBytes(int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) return 0;
  uint64_t blocks = uint64_t((w + 7) / 8) * uint64_t((h + 7) / 8);
  return blocks / 8;
}

uint64_t DeflateLeastBytes(uint64_t n) { return n / 1032; }

uint64_t PngRowsBytes(uint64_t w, uint64_t h, int depth, int channels) {
  // w is below 2^32 and depth x channels at most 64: the row fits; the product may not.
  uint64_t row = (w * uint64_t(depth > 0 ? depth : 0) * uint64_t(channels > 0 ? channels : 0) + 7) / 8 + 1;
  return h && row > UINT64_MAX / h ? UINT64_MAX : row * h;
}

uint64_t RlePacketLeastBytes(uint64_t n, int px) { return (n + 127) / 128 * (1 + uint64_t(px > 0 ? px : 0)); }

void JpegStopAtDataEnd(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  int code = cinfo->err->msg_code;
  if (code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF) (*cinfo->err->error_exit)(cinfo);
  cinfo->err->num_warnings++;
}

void LimitPngReader(png_structp png) {
  // libpng only warns about an ancillary chunk over the limit and then buffers it whole: the
  // chunks that carry such data, none of which a reader here uses, are skipped unread instead.
  static const png_byte kSkipped[] = "eXIf\0iCCP\0iTXt\0pCAL\0sCAL\0sPLT\0tEXt\0zTXt";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 8);
  png_set_chunk_malloc_max(png, 8u << 20);
  png_set_chunk_cache_max(png, 1000);
}

}  // namespace ktd3dx9
