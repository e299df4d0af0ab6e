#include "media/ktMPG.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/ktLog.h"

#include <stdint.h>
extern "C" {
#include <mpeg2.h>  // no C++ guards of its own
}

namespace {

// The sequence's frame period in 27 MHz ticks and the frame rate it stands for, in table order.
const struct {
  uint32_t period;
  double rate;
} kFrameRates[16] = {
    {0, 0.0},        {1126125, 23.976}, {1125000, 24.0}, {1080000, 25.0}, {900900, 29.97}, {900000, 30.0},
    {540000, 50.0},  {450450, 59.94},   {450000, 60.0},  {1800000, 15.0}, {5400000, 5.0},  {2700000, 10.0},
    {2250000, 12.0}, {1800000, 15.0},   {0, 0.0},        {0, 0.0},
};

// Handed to libmpeg2 once the video's packets run out, so that it completes the last picture
// (ffmpeg ends its streams without one).
uint8_t kSequenceEnd[4] = {0, 0, 1, 0xB7};

// libmpeg2's own allocations are not cleared, and a hostile stream can have a picture shown whose
// slices never came: its rows would show whatever the heap held before. Every block it asks for
// is handed out zeroed instead, aligned to 64 bytes as its own allocator does, with the block's
// start kept just before what it gets (calloc leaves fresh pages as they are, so this costs
// little). Each block is ours, so the free hook always frees.
void* ZeroedAlloc(unsigned size, mpeg2_alloc_t) {
  if (size == 0) return nullptr;
  char* block = static_cast<char*>(calloc(1, size_t(size) + 63 + sizeof(void*)));
  if (!block) return nullptr;
  char* aligned = block + 63 + sizeof(void*);
  aligned -= reinterpret_cast<uintptr_t>(aligned) & 63;
  reinterpret_cast<void**>(aligned)[-1] = block;
  return aligned;
}

int FreeZeroed(void* p) {
  if (p) free(reinterpret_cast<void**>(p)[-1]);
  return 1;
}

const int kPackHeader = 0xBA, kSystemEnd = 0xB9, kSystemHeader = 0xBB;

// The bytes from a start code at h (got of them read) to whatever follows the header or packet
// it opens. Pack headers and packets are passed whole; anything else is scanned past.
int64_t SkipLength(int code, const unsigned char* h, int got) {
  if (code == kPackHeader && got >= 14) {
    if ((h[4] & 0xF0) == 0x20) return 12;  // MPEG-1
    if ((h[4] & 0xC0) == 0x40) return 14 + (h[13] & 7);  // MPEG-2, with its stuffing bytes
  }
  if (code == kSystemEnd) return 4;
  if ((code == kSystemHeader || code >= 0xBC) && got >= 6) return 6 + (h[4] << 8 | h[5]);
  return 3;  // no 00 00 01 can start in the next two bytes
}

// sum >> 8 held to 0..255.
[[gnu::always_inline]] inline uint32_t Clamp8(int sum) {
  const int v = sum >> 8;
  return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One B, G, R, A pixel (BT.601 studio range) of luma and the chroma terms, as a little-endian word.
[[gnu::always_inline]] inline uint32_t Pixel(int luma, int bu, int guv, int rv) {
  const int c = 298 * (luma - 16) + 128;
  return Clamp8(c + bu) | Clamp8(c + guv) << 8 | Clamp8(c + rv) << 16 | 0xFF000000u;
}

// Eight lanes of 16-bit integers (one vector register wherever there are vector registers), and
// the bytes they are read from.
typedef int16_t Lanes __attribute__((vector_size(16)));
typedef uint16_t Halves __attribute__((vector_size(16)));
typedef uint8_t Bytes8 __attribute__((vector_size(8)));
typedef uint8_t Bytes4 __attribute__((vector_size(4)));

// (256 x high + low) >> 8 held to 0..255 in each lane, low 0 to 510.
[[gnu::always_inline]] inline Lanes Clamp8(Lanes high, Lanes low) {
  Lanes v = high + (low >> 8);
  v &= ~(v >> 15);             // below 0: 0
  const Lanes over = v > 255;  // -1 where above 255
  return (v & ~over) | (over & 255);
}

// Pixel for eight pixels at once, to the same values. Its sums reach 17 bits, so each term is
// split into 256 x high + low (low 0..255) where it is made, and the lows are added on their own:
// floor((a + b) / 256) is ah + bh + (al + bl) / 256. 298 y is 256 y + 42 y, 516 d is 512 d + 4 d,
// 409 e is 256 e + 153 e, -100 d - 208 e is -256 e + 48 e - 100 d; no product passes 16 bits.
[[gnu::always_inline]] inline void Pixels(Bytes8 luma, Bytes8 u, Bytes8 v, uint32_t* to) {
  const Lanes y = __builtin_convertvector(luma, Lanes) - 16;
  const Lanes d = __builtin_convertvector(u, Lanes) - 128, e = __builtin_convertvector(v, Lanes) - 128;
  const Lanes c = 42 * y + 128, nb = 4 * d, ng = 48 * e - 100 * d, nr = 153 * e;
  const Lanes ch = y + (c >> 8), cl = c & 255;
  const Lanes b = Clamp8(ch + 2 * d + (nb >> 8), cl + (nb & 255));
  const Lanes g = Clamp8(ch - e + (ng >> 8), cl + (ng & 255));
  const Lanes r = Clamp8(ch + e + (nr >> 8), cl + (nr & 255));
  const Halves low = Halves(b) | Halves(g) << 8, high = Halves(r) | 0xFF00;  // B, G and R, A
  const Halves words[2] = {__builtin_shufflevector(low, high, 0, 8, 1, 9, 2, 10, 3, 11),
                           __builtin_shufflevector(low, high, 4, 12, 5, 13, 6, 14, 7, 15)};
  memcpy(to, words, sizeof words);
}

}  // namespace

// Eight pixels at a time in vector lanes (one load from each plane, one store: a pixel at a time
// costs a sanitizer check for every byte read and word written), the rest a chroma sample at a
// time.
KT_PIXEL_LOOP void ktMPG::ConvertRow(const uint8_t* Y, const uint8_t* U, const uint8_t* V, int w, int sx,
                                     uint32_t* to) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "B is the low byte of a pixel word");
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    Bytes8 y, u, v;
    memcpy(&y, Y + x, 8);
    if (sx) {
      Bytes4 u4, v4;
      memcpy(&u4, U + (x >> 1), 4);
      memcpy(&v4, V + (x >> 1), 4);
      u = __builtin_shufflevector(u4, u4, 0, 0, 1, 1, 2, 2, 3, 3);
      v = __builtin_shufflevector(v4, v4, 0, 0, 1, 1, 2, 2, 3, 3);
    } else {
      memcpy(&u, U + x, 8);
      memcpy(&v, V + x, 8);
    }
    Pixels(y, u, v, to + x);
  }
  // The last pixels: x is even, so each chroma sample from x >> sx on covers whole pairs.
  const int samples = (w + sx) >> sx, pairs = sx ? w >> 1 : 0;
  for (int k = x >> sx; k < samples; ++k) {
    const int d = U[k] - 128, e = V[k] - 128;
    const int bu = 516 * d, guv = -100 * d - 208 * e, rv = 409 * e;
    if (k < pairs) {
      to[k * 2] = Pixel(Y[k * 2], bu, guv, rv);
      to[k * 2 + 1] = Pixel(Y[k * 2 + 1], bu, guv, rv);
    } else {
      to[k << sx] = Pixel(Y[k << sx], bu, guv, rv);
    }
  }
}

ktMPG::ktMPG() {
  memset(scan, 0, sizeof scan);
  FrameStill = true;  // the pictures stay in libmpeg2
}

ktMPG::~ktMPG() { Close(); }

int ktMPG::ReadAt(int pos, unsigned char* buffer, int n) {
  if (pos < 0 || pos >= fileSize) return 0;
  file->Seek(pos, KTSEEK_SET);
  int got = file->Read(buffer, n);
  return got > 0 ? got : 0;
}

bool ktMPG::Open(const char* path, bool stream) {
  Close();
  file = BeginOpen(path, stream, "MPG");
  if (!file) return false;
  File = file;
  fileSize = file->GetSize();
  streams.Resize(4);
  FrameTime = 1.0 / 30;  // until a sequence header says otherwise

  // Pack headers and anything else come before the system header.
  int64_t pos = 0;
  for (;;) {
    file->Seek(int(pos), KTSEEK_SET);
    int code = NextStartCode();
    if (code < 0) {
      Log(kLogRed, "MPG.Open(%s): no system header", path);
      Close();
      return false;
    }
    if (code == kSystemHeader) break;
    unsigned char h[16] = {0};
    int at = file->Tell();
    pos = at + SkipLength(code, h, ReadAt(at, h, sizeof h));
  }
  ParseSystemHeader();
  if (streams.count == 0) {
    Log(kLogRed, "MPG.Open(%s): the system header lists no stream", path);
    Close();
    return false;
  }
  for (int i = 0; i < streams.count && !video; ++i)
    if (streams[i]->id >= 0xE0 && streams[i]->id <= 0xEF) video = streams[i];
  if (video) Flags |= KTMOVIE_VIDEO;
  if (streams.count > (video ? 1 : 0)) Flags |= KTMOVIE_AUDIO;
  if (!video) Log(kLogRed, "MPG.Open(%s): no video stream listed, nothing is decoded", path);

  static const bool zeroed = (mpeg2_malloc_hooks(ZeroedAlloc, FreeZeroed), true);
  (void)zeroed;
  decoder = mpeg2_init();
  if (!decoder) {
    Log(kLogRed, "MPG.Open(%s): libmpeg2 did not start", path);
    Close();
    return false;
  }
  info = mpeg2_info(decoder);
  EnterCriticalSection(&CritSec);
  DecodeFrame();
  LeaveCriticalSection(&CritSec);
  return true;
}

void ktMPG::Close() {
  CloseWith([this] {
    delete file;
    file = nullptr;
    if (decoder) mpeg2_close(decoder);
    decoder = nullptr;
    info = nullptr;
    scanIndex = scanCount = 0;
    streams.DeleteAll();
    streams.SetSize(0);
    video = nullptr;
    Frame.Free();
    Width = Height = 0;
    Flags = 0;
    Pictures = Shown = sequencePictures = 0;
    shownBuffer = nullptr;
    VideoEnded = ended = invalid = fieldRefused = frameFilled = false;
    fileSize = 0;
  });
}

int ktMPG::NextStartCode() {
  scanIndex = scanCount = 0;
  int64_t from = file->Tell();
  for (;;) {
    scanCount = ReadAt(int(from), scan, sizeof scan);
    if (scanCount < 4) return -1;
    for (scanIndex = 0; scanIndex <= scanCount - 4; ++scanIndex) {
      if (scan[scanIndex] == 0 && scan[scanIndex + 1] == 0 && scan[scanIndex + 2] == 1) {
        file->Seek(int(from + scanIndex), KTSEEK_SET);
        return scan[scanIndex + 3];
      }
    }
    if (scanCount < int(sizeof scan)) return -1;
    from += scanCount - 3;  // a prefix may begin in the last three bytes
  }
}

void ktMPG::ParseSystemHeader() {
  const int at = file->Tell();
  scanIndex = 0;
  scanCount = ReadAt(at, scan, sizeof scan);
  if (scanCount < 6) return;
  const int length = scan[4] << 8 | scan[5];
  int limit = 6 + length;
  if (limit > scanCount) limit = scanCount;  // the list stays within the header and the bytes read
  const int start = at + 6 + length;  // the first packet after the header
  // From byte 12 on, after the rate bound, audio bound, flags, video bound and reserved byte:
  // three bytes a stream while the first bit is set.
  for (int i = 12; i + 3 <= limit && (scan[i] & 0x80); i += 3) {
    defStream* s = new defStream;
    s->id = scan[i];
    int scale = (scan[i + 1] >> 5) & 1;
    int size = (scan[i + 1] & 0x1F) << 8 | scan[i + 2];
    s->bound = size << (scale ? 10 : 7);
    s->filePos = start;
    streams.Add(s);
  }
  file->Seek(start < fileSize ? start : fileSize, KTSEEK_SET);
}

int ktMPG::ReadPacket(defStream* s) {
  int64_t pos = s->filePos;
  for (;;) {
    if (pos >= fileSize) {
      s->filePos = fileSize;
      return 0;
    }
    file->Seek(int(pos), KTSEEK_SET);
    int code = NextStartCode();
    if (code < 0) {
      s->filePos = fileSize;
      return 0;
    }
    const int at = file->Tell();
    unsigned char h[40] = {0};
    const int got = ReadAt(at, h, sizeof h);
    pos = at + SkipLength(code, h, got);
    if (pos > fileSize && code != kPackHeader && code != kSystemEnd && SkipLength(code, h, got) > 3) {
      Log(kLogRed, "MPG: the packet at %d runs past the end of the file at %d", at, fileSize);
    }
    if (code != s->id || got < 9) continue;
    int64_t end = at + 6 + int64_t(h[4] << 8 | h[5]);
    if (end > fileSize) end = fileSize;
    int header = 0;  // the packet header's length from its start code
    if ((h[6] & 0xC0) == 0x80) {
      header = 9 + h[8];  // MPEG-2
    } else {
      int i = 6;
      while (i < 6 + 16 && h[i] == 0xFF) ++i;  // stuffing
      if ((h[i] & 0xC0) == 0x40) i += 2;       // buffer scale and size
      if ((h[i] & 0xF0) == 0x20)
        i += 5;  // presentation time stamp
      else if ((h[i] & 0xF0) == 0x30)
        i += 10;  // presentation and decoding time stamps
      else if (h[i] == 0x0F)
        i += 1;
      else
        i = -1;  // not an MPEG-1 packet header
      header = i;
    }
    if (header < 0 || at + header > end) {
      Log(kLogRed, "MPG: the packet at %d has no header that fits it, passed over", at);
      continue;
    }
    if (at + header == end) continue;  // no payload
    const int n = int(end - (at + header));
    if (n > s->packet.count) s->packet.SetSize(n);
    s->byteCount = ReadAt(at + header, s->packet.data, n);
    s->data = s->packet.data;
    s->filePos = int(pos);
    if (s->byteCount > 0) return s->byteCount;
  }
}

bool ktMPG::SizeAllowed(int w, int h) { return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide; }

void ktMPG::Show() {
  const mpeg2_fbuf_t* f = info->display_fbuf;
  if (!f || !f->buf[0] || !f->buf[1] || !f->buf[2]) return;
  shownBuffer = f;
  ++Shown;
}

bool ktMPG::DecodeVideo(defStream* s) {
  if (!decoder || !s || VideoEnded) return false;
  for (;;) {
    switch (mpeg2_parse(decoder)) {
      case STATE_BUFFER: {
        // The previous payload is no longer read: the packet buffer may change now.
        int n = ReadPacket(s);
        if (n >= 1) {
          mpeg2_buffer(decoder, s->data, s->data + n);
        } else if (!ended) {
          ended = true;
          mpeg2_buffer(decoder, kSequenceEnd, kSequenceEnd + 4);
        } else {
          VideoEnded = true;
          return false;
        }
        break;
      }
      case STATE_SEQUENCE: {
        // A new sequence may free the buffers of the last one: nothing of it is shown any more.
        shownBuffer = nullptr;
        sequencePictures = 0;
        const mpeg2_sequence_t* seq = info->sequence;
        if (!seq) break;
        // The coded size is whole macroblocks; the picture's own size is what is shown. Every
        // sequence is held to the limit, not only the first: a refused one ends the video.
        int w = int(seq->picture_width), h = int(seq->picture_height);
        if (!SizeAllowed(w, h) || (!Frame.pixels && !Frame.Create(w, h, 4))) {
          Log(kLogRed, "MPG: picture size %d x %d refused, the video ends", w, h);
          VideoEnded = true;
          return false;
        }
        if (Width) break;  // the first sequence sets the movie's size
        Width = w;
        Height = h;
        TexRect[0] = TexRect[1] = 0;
        TexRect[2] = TexRect[3] = 1;
        for (const auto& entry : kFrameRates)
          if (entry.period == seq->frame_period) {
            if (entry.rate > 0) FrameTime = 1.0 / entry.rate;
            break;
          }
        break;
      }
      case STATE_PICTURE:
      case STATE_PICTURE_2ND: {
        // A field picture needs frame buffers whose coded height is a multiple of 32, which
        // libmpeg2 gives only to interlaced MPEG-2 sequences; one in an MPEG-1 or progressive
        // sequence (a hostile stream) would be decoded past the end of its buffers. Its slices
        // are not decoded.
        const mpeg2_sequence_t* seq = info->sequence;
        const mpeg2_picture_t* picture = info->current_picture;
        const bool fits = !seq || !picture || picture->nb_fields != 1 || seq->height % 32 == 0;
        if (!fits && !fieldRefused) Log(kLogRed, "MPG: a field picture in a sequence not made for fields, not decoded");
        fieldRefused |= !fits;
        mpeg2_skip(decoder, fits ? 0 : 1);
        break;
      }
      case STATE_SLICE:
        ++Pictures;
        ++sequencePictures;
        Show();
        return true;
      case STATE_END:
        // libmpeg2 shows one picture late: the end shows the last one. It names a buffer here
        // even when this sequence decoded nothing into it (one of an earlier sequence, since
        // freed, or one never filled after an invalid stream); such a buffer is not shown.
        if (sequencePictures > 0) Show();
        if (ended) VideoEnded = true;
        return false;
      case STATE_INVALID:  // libmpeg2 looks for the next start code itself
        if (!invalid) Log(kLogRed, "MPG: libmpeg2 finds the video stream invalid");
        invalid = true;
        break;
      case STATE_INVALID_END:
        if (!invalid) Log(kLogRed, "MPG: libmpeg2 finds the video stream invalid");
        invalid = true;
        return false;
      default:
        break;
    }
  }
}

bool ktMPG::DecodeFrame() {
  if (video) DecodeVideo(video);
  return ktMovie::DecodeFrame();
}

int ktMPG::GetSuggestedBufferSize(int stream) {
  if (stream == 0) return video ? video->bound : 0;
  if (stream == 1)
    for (int i = 0; i < streams.count; ++i)
      if (streams[i] != video) return streams[i]->bound;
  return 0;
}

void* ktMPG::GetVideoBuffer(int* size) {
  // Made opaque black when first asked for, not when the sequence header comes: nothing draws a
  // program stream's Frame, and at the largest size filling it costs more than decoding.
  if (Frame.pixels && !frameFilled) Frame.SetOpaqueBlack();
  frameFilled = Frame.pixels != nullptr;
  return ktMovie::GetVideoBuffer(size);
}

bool ktMPG::GetPicture(ktImage* out) {
  if (!info || !shownBuffer || !info->sequence) return false;
  const mpeg2_sequence_t* seq = info->sequence;
  const int w = int(seq->picture_width), h = int(seq->picture_height);
  if (!SizeAllowed(w, h) || uint32_t(w) > seq->width || uint32_t(h) > seq->height) return false;
  if ((out->width != w || out->height != h || out->bpp != 4) && !out->Create(w, h, 4)) return false;
  const uint8_t* const* planes = shownBuffer->buf;
  // 4:2:0, 4:2:2 or 4:4:4: a chroma sample covers one or two pixels each way.
  const int sx = seq->chroma_width < seq->width ? 1 : 0, sy = seq->chroma_height < seq->height ? 1 : 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* Y = planes[0] + size_t(y) * seq->width;
    const uint8_t* U = planes[1] + size_t(y >> sy) * seq->chroma_width;
    const uint8_t* V = planes[2] + size_t(y >> sy) * seq->chroma_width;
    ConvertRow(Y, U, V, w, sx, reinterpret_cast<uint32_t*>(out->pixels) + size_t(y) * w);
  }
  return true;
}
