/*
 * Feeds a movie's compressed video chunks to xvidcore, which writes the pictures into the caller's
 * buffer. Init must come first: it creates the decoder handle and fixes the output stride from the
 * movie's Frame. Decode then reads one chunk from the file and passes it to DecodeData piece by
 * piece, and sizeFits carries the verdict on a VOL from one piece to the next.
 */
#include "media/ktXVID.h"

#include <cstring>

#include "core/ktFile.h"
#include "core/ktLog.h"
#include "media/ktMovie.h"

namespace {
const int kXvidVersion = 0x10102;  // the structures' layout we were written against
}  // namespace

ktXVID::ktXVID(ktMovie* m) : movie(m) {
  memset(&global, 0, sizeof global);
  memset(&create, 0, sizeof create);
  memset(&frame, 0, sizeof frame);
  memset(&stats, 0, sizeof stats);
}

ktXVID::~ktXVID() { Release(); }

int ktXVID::Init(void* record) {
  // Frees the decoder of an earlier Init, whose handle would otherwise be overwritten and lost.
  Release();
  memset(&global, 0, sizeof global);
  global.version = kXvidVersion;  // cpu_flags 0: xvidcore detects the processor
  xvid_global(nullptr, XVID_GBL_INIT, &global, nullptr);

  memset(&create, 0, sizeof create);
  create.version = kXvidVersion;  // width and height 0: taken from the stream's VOL
  int result = xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr);
  handle = result == 0 ? create.handle : nullptr;

  stride = movie->Frame.width * 4;
  int reserve = movie->GetSuggestedBufferSize(0);
  if (reserve > kMaxChunkReserve) reserve = kMaxChunkReserve;
  chunk.count = 0;
  if (reserve + kChunkPad > chunk.capacity) chunk.Resize(reserve + kChunkPad);

  memset(&frame, 0, sizeof frame);
  memset(&stats, 0, sizeof stats);
  frame.version = kXvidVersion;
  stats.version = kXvidVersion;
  frame.general = XVID_DEC_FAST;
  frame.output.csp = XVID_CSP_BGRA;
  frame.output.stride[0] = stride;
  sizeFits = true;
  picturesOut = 0;

  int w = movie->Frame.width, h = movie->Frame.height;
  scratch.SetSize(0);
  scratchStride = 0;
  // A 5x3 picture gets 4 rows of 24 bytes, 96 in all, because xvidcore would write past the
  // 20-byte rows and the third row of the output.
  if ((w & 1) || (h & 1)) {
    scratchStride = (w + 1) * 4;
    scratch.SetSize(scratchStride * (h + 1));
  }
  return result;
}

int ktXVID::Decode(ktFile* file, void* out) {
  if (!file) return KTCODEC_IDLE;  // pictures are not held back
  file->ReadDword();  // the FourCC: the container found the chunk by it
  uint32_t declared = file->ReadDword();
  int64_t left = int64_t(file->GetSize()) - file->Tell();
  if (left < 0) left = 0;
  // A length larger than the rest of the file is cut to the bytes left, which also bounds the
  // buffer below.
  int size = int64_t(declared) > left ? int(left) : int(declared);
  if (size + kChunkPad > chunk.capacity) {
    chunk.count = 0;
    chunk.Resize(size + kChunkPad);
  }
  int got = size > 0 ? file->Read(chunk.data, size) : 0;
  if (got < 0) got = 0;
  chunk.count = got;
  // xvidcore reads a few bytes past the length it is given.
  memset(chunk.data + got, 0, kChunkPad);
  // Chunks start on even offsets, so an odd length is followed by one pad byte.
  if (declared & 1) file->Seek(1, KTSEEK_CUR);

  // An empty chunk is a dropped frame: the picture stays. (xvidcore must never see an empty
  // bitstream.)
  const char* p = chunk.data;
  int rest = got;
  while (rest > 1) {
    int n = DecodeData(p, rest, out);
    // An error or no progress must end the loop, or it would spin on the same bytes. In a chunk of
    // 1000 bytes, a VOL that uses 40 leaves 960 for the next call.
    if (n <= 0 || n >= rest) break;
    rest -= n;
    p += n;
  }
  return KTCODEC_USED;
}

int ktXVID::DecodeData(const void* data, int size, void* out) {
  if (!handle || !data || size <= 0) return -1;
  bool draw = out && sizeFits;
  bool padded = draw && scratch.count > 0;
  frame.bitstream = const_cast<void*>(data);
  frame.length = size;
  // Without output the decoder still runs, so the reference pictures that later frames build on
  // stay current.
  frame.output.csp = draw ? XVID_CSP_BGRA : XVID_CSP_NULL;
  frame.output.plane[0] = padded ? static_cast<void*>(scratch.data) : draw ? out : nullptr;
  frame.output.stride[0] = padded ? scratchStride : stride;
  stats.type = XVID_TYPE_NOTHING;
  int used = xvid_decore(handle, XVID_DEC_DECODE, &frame, &stats);
  if (draw && stats.type > 0) ++picturesOut;
  if (padded && stats.type > 0) {
    // Copies the visible width and height, which drops the padding column and row.
    for (int y = 0; y < movie->Frame.height; ++y)
      memcpy(static_cast<char*>(out) + y * stride, scratch.data + y * scratchStride, stride);
  }
  if (stats.type == XVID_TYPE_VOL) {
    int w = stats.data.vol.width, h = stats.data.vol.height;
    bool fits = w == movie->Frame.width && h == movie->Frame.height;
    if (fits != sizeFits && !fits)
      Log(kLogRed, "XVID: the stream's pictures are %dx%d, the movie's %dx%d: not drawn", w, h,
          movie->Frame.width, movie->Frame.height);
    sizeFits = fits;
  }
  return used;
}

void ktXVID::Release() {
  if (handle) {
    xvid_decore(handle, XVID_DEC_DESTROY, nullptr, nullptr);
    handle = nullptr;
  }
}
