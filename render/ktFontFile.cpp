/*
 * Reads a bitmap font into memory and turns its glyphs into textures as they are first needed.
 * Create checks the whole file and copies the coverage of each record; MakeGlyph later converts
 * one bitmap, creates its texture and frees the bitmap. A glyph-table entry therefore has two
 * meanings: a bitmap index until the code is marked as made, a texture handle afterwards.
 */
#include "render/ktFontFile.h"

#include <cstdlib>
#include <cstring>

#include "core/ktIFace.h"
#include "render/ktRDevBase.h"

namespace {

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

const uint32_t kMaxCell = 256;

}  // namespace

ktFontFile::~ktFontFile() { Release(); }

void ktFontFile::Release() {
  if (device)
    for (int i = 0; i < textures.count; ++i) device->ReleaseTexture(textures[i]);
  textures.SetSize(0);
  for (int i = 0; i < bitmaps.count; ++i) free(bitmaps[i]);
  bitmaps.SetSize(0);
  sizes.SetSize(0);
  scratch.SetSize(0);
  // This also clears the made marks, so the entries count as bitmap indexes again for the next
  // Create.
  ClearGlyphs(kNone);
  ready = 0;
}

bool ktFontFile::Create(const void* source, int size) {
  Release();
  const uint8_t* data = static_cast<const uint8_t*>(source);
  if (!data || size < 4) return false;
  uint64_t end = static_cast<uint64_t>(size);
  uint32_t n = U32(data);
  // Walk the records first: nothing is kept unless the whole file holds together.
  uint64_t at = 4;
  int lastW = 0, lastH = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // A bitmap running past the end is caught here on the next round, or by the trailer check
    // after the last record. The 64-bit offset keeps these sums from wrapping.
    if (at + 4 > end) return false;
    lastW = data[at + 2];
    lastH = data[at + 3];
    if (!lastW || !lastH) return false;
    at += 4 + static_cast<uint64_t>(lastW) * lastH;
  }
  if (n == 0 || at + 8 + 256 * 4 > end) return false;
  uint32_t cellW = U32(data + at), cellH = U32(data + at + 4);
  if (cellW < 1 || cellH < 1 || cellW > kMaxCell || cellH > kMaxCell) return false;
  // The cell size stands behind the records, so their sizes can only be compared with it in a
  // second walk.
  for (uint64_t r = 4, i = 0; i < n; ++i) {
    if (data[r + 2] > cellW || data[r + 3] > cellH) return false;
    r += 4 + static_cast<uint64_t>(data[r + 2]) * data[r + 3];
  }

  bitmaps.Resize(static_cast<int>(n));
  sizes.Resize(static_cast<int>(n));
  for (uint64_t r = 4, i = 0; i < n; ++i) {
    uint16_t code = static_cast<uint16_t>(data[r] | data[r + 1] << 8);
    int w = data[r + 2], h = data[r + 3];
    unsigned char* bitmap = static_cast<unsigned char*>(malloc(static_cast<size_t>(w) * h));
    if (bitmap) memcpy(bitmap, data + r + 4, static_cast<size_t>(w) * h);
    // The code has its first byte in the low half, as ToCodes builds it. When two records share a
    // code, the later one wins.
    glyphs[code] = bitmaps.Add(bitmap);
    // A glyph 12 wide and 16 high is stored as 0x100C.
    sizes.Add(static_cast<uint16_t>(w | h << 8));
    r += 4 + static_cast<uint64_t>(w) * h;
  }
  bitmapWidth = lastW;
  bitmapHeight = lastH;
  dbcsAdvance = static_cast<float>(lastW);
  lineHeight = static_cast<float>(lastH);
  cellWidth = static_cast<float>(cellW);
  cellHeight = static_cast<float>(cellH);
  for (int c = 0; c < 256; ++c) advances[c] = static_cast<float>(U32(data + at + 8 + 4 * c));
  advances[9] = advances[10] = advances[13] = dbcsAdvance;
  ready = static_cast<int>(n);
  return true;
}

int ktFontFile::MakeGlyph(uint16_t code) {
  if (!device) return 0;  // made once the font can draw
  // Marked before anything can fail, so a code without a bitmap or texture is tried once and then
  // keeps handle 0.
  SetMade(code);
  int index = glyphs[code];
  glyphs[code] = 0;
  if (index < 0 || index >= bitmaps.count || !bitmaps[index]) return 0;
  int cells = static_cast<int>(cellWidth) * static_cast<int>(cellHeight);
  scratch.SetSize(cells);
  // The glyph may be smaller than the cell, and the buffer still holds the previous glyph.
  memset(scratch.data, 0, sizeof(uint16_t) * static_cast<size_t>(cells));
  ConvertGlyph(scratch.data, bitmaps[index], sizes[index] & 0xFF, sizes[index] >> 8);
  defTextureDesc desc;
  InitTextureDesc(&desc, static_cast<uint32_t>(cellWidth), static_cast<uint32_t>(cellHeight), 2, scratch.data,
                  kTex2D, 1, 26 /* A4R4G4B4 */, 0, 1 /* managed */, 1, 0, 0);
  int handle = device->CreateTexture(&desc);
  if (handle) textures.Add(handle);
  glyphs[code] = handle;
  free(bitmaps[index]);
  bitmaps[index] = nullptr;
  return handle;
}

bool ktFontFile::Load(const char* name, const char* packName) {
  ktFile* file = OpenFileFrom(name, packName);
  if (!file) return false;
  bool ok = Create(file->base, static_cast<int>(file->size));
  // Create has copied what it keeps, so the file can go.
  delete file;
  return ok;
}
