// Cursor and icon files: icon directories, DIB and PNG images, RIFF animations.
#include "platform/win32/cursorfile.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

namespace ktwin32 {
namespace {

constexpr uint32_t kMaxImages = 256;   // images in one directory
constexpr uint32_t kMaxFrames = 256;   // frames of an animation
constexpr uint32_t kMaxSteps = 4096;   // steps of an animation
// A 256 x 256 frame takes 262144 bytes, so 128 of them fit exactly and a 129th is refused, well
// before kMaxFrames is reached.
constexpr uint64_t kMaxPixelBytes = 32u << 20;  // decoded pixels of one file, every frame

// The readers build values byte by byte, so the input needs no alignment. They check no bounds;
// callers must do that first.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Big-endian, as PNG stores its numbers: 00 00 00 0D is 13 here, where U32 would give 0x0D000000.
uint32_t B32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Always returns false, so a caller can record the reason and refuse in one statement; `why` may
// be null.
bool Fail(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}

// Takes 64-bit sides so that a negative DIB width and a PNG side above the int range are both
// refused without wrapping.
bool SideOk(int64_t w, int64_t h) {
  return w >= 1 && h >= 1 && w <= kMaxCursorSide && h <= kMaxCursorSide;
}

std::string SizeText(int64_t w, int64_t h) {
  return std::to_string(w) + " x " + std::to_string(h);
}

// ---------------------------------------------------------------- DIB
// A DIB as icons hold it: BITMAPINFOHEADER (or a later, longer one), palette, colour rows and
// the AND mask rows, both bottom first. Where the AND bit is set the pixel is transparent,
// unless the colour rows carry alpha (32 bits, some alpha not 0): then alpha alone counts. A
// pixel that Windows would invert (AND set, colour not black) shows its colour: what inverting
// would give over black.
bool ReadDib(const uint8_t* d, size_t size, CursorImage* out, std::string* why) {
  if (size < 40) return Fail(why, "bitmap header past the end of the image");
  const uint32_t header = U32(d);
  if (header < 40 || header > size) return Fail(why, "bad bitmap header size " + std::to_string(header));
  const int64_t w = int32_t(U32(d + 4)), h2 = int32_t(U32(d + 8));
  const uint16_t bits = U16(d + 14);
  const uint32_t compression = U32(d + 16), used = U32(d + 32);
  const int64_t h = h2 / 2;
  // The stored height counts colour and mask rows together, so 64 means a picture 32 high. Odd,
  // zero and negative heights are refused.
  if (h2 <= 0 || h2 % 2 || !SideOk(w, h)) return Fail(why, "bad image size " + SizeText(w, h2 / 2));
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    return Fail(why, "unsupported bit depth " + std::to_string(bits));
  if (compression != 0) return Fail(why, "compressed bitmaps are not supported");
  uint64_t colours = 0;
  if (bits <= 8) {
    // A count of 0 means a full palette: 16 colours at 4 bits. Above 8 bits `colours` stays 0 and
    // the rows follow the header directly.
    colours = used ? used : 1u << bits;
    if (colours > (1u << bits)) return Fail(why, "palette larger than the bit depth allows");
  }
  const uint64_t palette = header, rows = palette + colours * 4;
  // Rows are padded to whole 32-bit words: 17 pixels at 4 bits are 68 bits, so the stride is 12
  // bytes, and the mask row takes 4.
  const uint64_t stride = (uint64_t(w) * bits + 31) / 32 * 4, maskStride = (uint64_t(w) + 31) / 32 * 4;
  const uint64_t mask = rows + stride * h, end = mask + maskStride * h;
  // Must come before the alpha scan below, which reads the colour rows.
  if (mask > size) return Fail(why, "pixel rows past the end of the image");
  bool alpha = false;
  if (bits == 32)
    for (int64_t i = 0; i < w * h && !alpha; ++i) alpha = d[rows + i * 4 + 3] != 0;
  // A 32-bit image with alpha needs no mask; some writers leave it out.
  if (end > size && !alpha) return Fail(why, "mask rows past the end of the image");
  out->width = int(w);
  out->height = int(h);
  out->bgra.assign(size_t(w * h * 4), 0);
  for (int64_t y = 0; y < h; ++y) {
    // The file stores the bottom row first, so output row 0 comes from stored row h - 1.
    const uint8_t* src = d + rows + stride * uint64_t(h - 1 - y);
    // With alpha the mask is ignored, and its bytes may not even be present, so no pointer to them
    // is formed.
    const uint8_t* andRow = alpha ? nullptr : d + mask + maskStride * uint64_t(h - 1 - y);
    uint8_t* dst = &out->bgra[size_t(y * w * 4)];
    for (int64_t x = 0; x < w; ++x, dst += 4) {
      if (bits >= 24) {
        std::memcpy(dst, src + x * (bits / 8), 3);
        dst[3] = alpha ? src[x * 4 + 3] : 0xFF;
      } else {
        // The leftmost pixel sits in the highest bits: at 4 bits, pixel 0 uses shift 4 and pixel 1
        // shift 0 of the same byte.
        const unsigned shift = unsigned(8 - bits - (x * bits) % 8);
        const uint32_t index = (src[x * bits / 8] >> shift) & ((1u << bits) - 1);
        if (index < colours) std::memcpy(dst, d + palette + index * 4, 3);  // past it: black
        dst[3] = 0xFF;
      }
      if (andRow && (andRow[x / 8] >> (7 - x % 8) & 1)) {
        dst[3] = 0;
        if (!dst[0] && !dst[1] && !dst[2]) continue;  // plain transparency
        dst[3] = 0xFF;  // inversion
      }
    }
  }
  // Colour hidden under alpha 0 is cleared, so transparent pixels are all zero here just as they
  // are on the mask path.
  if (alpha)
    for (size_t i = 0; i < out->bgra.size(); i += 4)
      if (!out->bgra[i + 3]) out->bgra[i] = out->bgra[i + 1] = out->bgra[i + 2] = 0;
  return true;
}

// ---------------------------------------------------------------- PNG
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Walks the chunks before libpng sees them: each must fit in the bytes present, so no chunk
// header can make the decoder reserve more than the image holds, and the picture's sides are
// known to be a cursor's before anything is decoded.
bool CheckPngChunks(const uint8_t* d, size_t size, std::string* why) {
  // Skips the signature. The caller has matched its 8 bytes, so size - pos cannot wrap, and the
  // length checks keep pos within size from then on.
  size_t pos = 8;
  bool first = true;
  for (;;) {
    // 12 bytes are the least a chunk takes: length, type and checksum.
    if (size - pos < 12) return Fail(why, "PNG chunk past the end of the image");
    const uint64_t length = B32(d + pos);
    if (length > size - pos - 12) return Fail(why, "PNG chunk longer than the image");
    const uint8_t* type = d + pos + 4;
    if (first) {
      if (std::memcmp(type, "IHDR", 4) || length < 13) return Fail(why, "PNG without its header");
      const int64_t w = B32(type + 4), h = B32(type + 8);
      if (!SideOk(w, h)) return Fail(why, "bad image size " + SizeText(w, h));
      first = false;
    }
    // Bytes after the end chunk are not looked at. Each earlier pass moves on by at least 12
    // bytes, so the walk ends.
    if (!std::memcmp(type, "IEND", 4)) return true;
    pos += 12 + size_t(length);
  }
}

bool ReadPng(const uint8_t* d, size_t size, CursorImage* out, std::string* why) {
  if (!CheckPngChunks(d, size, why)) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, d, size))
    return Fail(why, std::string("PNG: ") + image.message);
  // Asking for BGRA makes libpng convert whatever the file holds to the layout of CursorImage; the
  // stride of 0 passed below means rows without gaps.
  image.format = PNG_FORMAT_BGRA;
  out->width = int(image.width);
  out->height = int(image.height);
  out->bgra.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, out->bgra.data(), 0, nullptr) != 0;
  const std::string message = image.message;
  png_image_free(&image);
  if (!ok) return Fail(why, "PNG: " + message);
  return true;
}

// ---------------------------------------------------------------- icon directory
struct Entry {
  int side;  // the directory's larger side, 0 read as 256
  // A hotspot only in a cursor file; an icon has planes and bit depth in these bytes, and they go
  // unused.
  uint16_t hotX, hotY;
  uint32_t bytes, offset;
};

// Picks the image nearest `wantSide` of an icon directory and decodes it.
bool ReadDirectory(const uint8_t* d, size_t size, int wantSide, CursorImage* out,
                   std::string* why) {
  if (size < 6 || U16(d) != 0 || (U16(d + 2) != 1 && U16(d + 2) != 2))
    return Fail(why, "not an icon or cursor file");
  const bool cursor = U16(d + 2) == 2;
  const uint32_t count = U16(d + 4);
  if (count == 0) return Fail(why, "no images");
  if (count > kMaxImages) return Fail(why, std::to_string(count) + " images (at most 256)");
  if (6 + uint64_t(count) * 16 > size) return Fail(why, "image directory past the end of the file");
  const Entry* best = nullptr;
  // Sized once and never grown, because `best` points into it.
  std::vector<Entry> entries(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = d + 6 + i * 16;
    Entry& n = entries[i];
    // The choice goes by the sides the directory states; the picture's real size is read from the
    // image itself.
    const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    n = {w > h ? w : h, U16(e + 4), U16(e + 6), U32(e + 8), U32(e + 12)};
    // Checked for each entry, not just the chosen one, so a single bad entry refuses the whole
    // file.
    if (n.bytes == 0 || uint64_t(n.offset) + n.bytes > size)
      return Fail(why, "image " + std::to_string(i) + " lies past the end of the file");
    if (!best) {
      best = &n;
      continue;
    }
    const int gap = std::abs(n.side - wantSide), bestGap = std::abs(best->side - wantSide);
    // For a wanted side of 32, 48 beats 16 because both are 16 away and the larger wins; 24, only
    // 8 away, beats both.
    if (gap < bestGap || (gap == bestGap && n.side > best->side)) best = &n;
  }
  const uint8_t* image = d + best->offset;
  const bool png = best->bytes >= 8 && !std::memcmp(image, kPngSignature, 8);
  std::string reason;
  if (!(png ? ReadPng(image, best->bytes, out, &reason) : ReadDib(image, best->bytes, out, &reason)))
    return Fail(why, "image " + std::to_string(best - entries.data()) + ": " + reason);
  if (cursor) {
    // Compared with the decoded size, as the directory's may differ.
    if (best->hotX >= out->width || best->hotY >= out->height)
      return Fail(why, "hotspot outside the image");
    out->hotX = best->hotX;
    out->hotY = best->hotY;
  } else {
    out->hotX = out->width / 2;
    out->hotY = out->height / 2;
  }
  return true;
}

// ---------------------------------------------------------------- RIFF animation
struct Chunk {
  // Four characters with no terminator. Both pointers lead into the caller's bytes, so a chunk
  // must not outlive them.
  const uint8_t* id;
  const uint8_t* data;
  uint32_t size;
};

// The chunks of a RIFF list body, each checked to lie inside it.
bool Chunks(const uint8_t* d, size_t size, std::vector<Chunk>* out, std::string* why) {
  size_t pos = 0;
  while (pos < size) {
    if (size - pos < 8) return Fail(why, "chunk header past the end of the file");
    const uint32_t length = U32(d + pos + 4);
    if (length > size - pos - 8) return Fail(why, "chunk larger than the file");
    out->push_back({d + pos, d + pos + 8, length});
    // An odd chunk is followed by a padding byte that its length leaves out: length 5 moves on 8 +
    // 5 + 1 = 14. If the last padding byte is missing, pos passes the end and the loop stops.
    pos += 8 + size_t(length) + (length & 1);
  }
  return true;
}

// Reads four bytes at `id`, which the caller must know to be there.
bool Is(const uint8_t* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

bool ReadAnimation(const uint8_t* d, size_t size, int wantSide, CursorData* out,
                   std::string* why) {
  if (size < 12 || !Is(d + 8, "ACON")) return Fail(why, "not an animated cursor");
  // The RIFF size counts from byte 8, so it includes the form type but not the first 8 bytes.
  // Anything after the form is ignored.
  if (U32(d + 4) > size - 8) return Fail(why, "RIFF size larger than the file");
  if (U32(d + 4) < 4) return Fail(why, "RIFF size smaller than its form type");
  std::vector<Chunk> chunks;
  if (!Chunks(d + 12, U32(d + 4) - 4, &chunks, why)) return false;
  const Chunk* header = nullptr;
  const Chunk* rates = nullptr;
  const Chunk* sequence = nullptr;
  std::vector<Chunk> icons;
  // Of repeated header, rate or sequence chunks the last counts, while icons add up across every
  // frame list. The pointers stay valid because `chunks` no longer grows.
  for (const Chunk& c : chunks) {
    if (Is(c.id, "anih")) header = &c;
    else if (Is(c.id, "rate")) rates = &c;
    else if (Is(c.id, "seq ")) sequence = &c;
    else if (Is(c.id, "LIST") && c.size >= 4 && Is(c.data, "fram")) {
      std::vector<Chunk> frames;
      if (!Chunks(c.data + 4, c.size - 4, &frames, why)) return false;
      for (const Chunk& f : frames)
        if (Is(f.id, "icon")) icons.push_back(f);
    }
  }
  if (!header || header->size < 36) return Fail(why, "no animation header");
  const uint8_t* h = header->data;
  const uint32_t frames = U32(h + 4), rate = U32(h + 28), flags = U32(h + 32);
  uint32_t steps = U32(h + 8);
  if (!(flags & 1)) return Fail(why, "frames that are not icons are not supported");
  if (frames == 0 || frames > kMaxFrames) return Fail(why, std::to_string(frames) + " frames");
  if (icons.size() != frames)
    return Fail(why, std::to_string(frames) + " frames announced, " +
                         std::to_string(icons.size()) + " present");
  // Without a sequence the announced step count is dropped and each frame is shown once, in order.
  if (!sequence) steps = frames;
  if (steps == 0 || steps > kMaxSteps) return Fail(why, std::to_string(steps) + " steps");
  if (sequence && sequence->size < uint64_t(steps) * 4) return Fail(why, "sequence shorter than its steps");
  if (rates && rates->size < uint64_t(steps) * 4) return Fail(why, "rates shorter than the steps");
  out->sequence.resize(steps);
  out->rates.resize(steps);
  for (uint32_t i = 0; i < steps; ++i) {
    out->sequence[i] = sequence ? U32(sequence->data + i * 4) : i;
    out->rates[i] = rates ? U32(rates->data + i * 4) : rate;
    // Checked here so that users of the sequence can index the frames directly.
    if (out->sequence[i] >= frames)
      return Fail(why, "step " + std::to_string(i) + " names frame " + std::to_string(out->sequence[i]) +
                           " of " + std::to_string(frames));
    // With no zero rate, the cycle CursorStepAt divides by is above 0.
    if (out->rates[i] == 0) return Fail(why, "step " + std::to_string(i) + " has a rate of 0");
  }
  uint64_t pixels = 0;
  out->frames.resize(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    std::string reason;
    // Each frame picks its nearest image on its own, so frames may differ in size.
    if (!ReadDirectory(icons[i].data, icons[i].size, wantSide, &out->frames[i], &reason))
      return Fail(why, "frame " + std::to_string(i) + ": " + reason);
    // Added up after each decode, so at most one frame goes past the limit before the file is
    // refused.
    pixels += out->frames[i].bgra.size();
    if (pixels > kMaxPixelBytes) return Fail(why, "frames too large together");
  }
  return true;
}

}  // namespace

bool ReadCursorFile(const void* data, size_t size, int wantSide, CursorData* out,
                    std::string* why) {
  *out = CursorData();
  const uint8_t* d = static_cast<const uint8_t*>(data);
  bool ok;
  // Four bytes are needed before the RIFF test can read them.
  if (!d || size < 4) {
    ok = Fail(why, "no cursor data");
  } else if (Is(d, "RIFF")) {
    ok = ReadAnimation(d, size, wantSide, out, why);
  } else {
    out->frames.resize(1);
    ok = ReadDirectory(d, size, wantSide, &out->frames[0], why);
  }
  // Clears what was read before the failure, so the caller never sees part of a cursor.
  if (!ok) *out = CursorData();
  return ok;
}

// With rates {10, 20} the cycle is 30 jiffies: 300 ms is 18 jiffies, 8 into step 1, and 600 ms is
// 36, which wraps to 6, in step 0. Taking the time modulo cycle * 1000 ms first loses nothing, as
// that is exactly 60 cycles, and it keeps the multiplication by 60 from overflowing for cursors
// ReadCursorFile accepts.
size_t CursorStepAt(const CursorData& cursor, uint64_t elapsedMs) {
  uint64_t cycle = 0;
  for (uint32_t r : cursor.rates) cycle += r;
  if (!cursor.Animated() || cycle == 0) return 0;
  // Rates count jiffies; the whole cycle repeats, so only the time into this one matters.
  uint64_t into = (elapsedMs % (cycle * 1000)) * 60 / 1000 % cycle;
  size_t step = 0;
  while (into >= cursor.rates[step]) into -= cursor.rates[step++];
  return step;
}

}  // namespace ktwin32
