#include "render/DXFont.h"

#include <cstring>

#include "render/ktRDevBase.h"

DXFont::~DXFont() { Release(); }

void DXFont::Release() {
  if (device)
    for (int i = 0; i < textures.count; ++i) device->ReleaseTexture(textures[i]);
  textures.SetSize(0);
  scratch.SetSize(0);
  ClearGlyphs(0);
  if (dc) {
    SelectObject(dc, oldFont);
    DeleteDC(dc);
    dc = nullptr;
  }
  if (font) DeleteObject(reinterpret_cast<HGDIOBJ>(font));
  font = nullptr;
  oldFont = nullptr;
  ready = 0;
}

bool DXFont::Create(const void* source, int) { return CreateFont(static_cast<const char*>(source), 12, 1); }

bool DXFont::CreateFont(const char* face, int size, int weight) {
  Release();
  dc = CreateCompatibleDC(nullptr);
  if (!dc) return false;
  dbcsAdvance = lineHeight = static_cast<float>(size);
  HGDIOBJ chosen = GetStockObject(SYSTEM_FONT);
  if (face) {
    font = ::CreateFontA(size, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         PROOF_QUALITY, VARIABLE_PITCH, face);
    chosen = reinterpret_cast<HGDIOBJ>(font);
  }
  oldFont = SelectObject(dc, chosen);
  int widths[256] = {};
  GetCharWidth32A(dc, 0, 255, widths);
  for (int c = 0; c < 256; ++c) advances[c] = static_cast<float>(widths[c]);
  ready = kCodes;
  cellSize = 2;
  while (cellSize < size && cellSize < (1 << 30)) cellSize *= 2;  // never past what an int holds
  cellWidth = cellHeight = static_cast<float>(cellSize);
  return true;
}

int DXFont::MakeGlyph(uint16_t code) {
  if (!device || !dc) return 0;
  SetMade(code);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = cellSize;
  info.bmiHeader.biHeight = -cellSize;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib) return 0;
  HGDIOBJ oldBitmap = SelectObject(dc, reinterpret_cast<HGDIOBJ>(dib));
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(0, 0, 0));
  SetTextColor(dc, RGB(255, 255, 255));
  RECT all = {0, 0, cellSize, cellSize};
  FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const char bytes[2] = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
  TextOutA(dc, 0, 0, bytes, code > 0xFF ? 2 : 1);

  // The cell is converted into memory and handed over with the texture, so every texel is
  // written whatever the new texture held.
  scratch.SetSize(cellSize * cellSize);
  ConvertDIB(scratch.data, cellSize * 2, static_cast<const uint32_t*>(bits), cellSize, cellSize);
  if (style & kGlow) GlowGlyph(scratch.data, cellSize, cellSize);
  defTextureDesc desc;
  InitTextureDesc(&desc, static_cast<uint32_t>(cellSize), static_cast<uint32_t>(cellSize), 2, scratch.data, kTex2D,
                  1, 26 /* A4R4G4B4 */, 0, 1 /* managed */, 1, 0, 0);
  int handle = device->CreateTexture(&desc);
  if (handle) textures.Add(handle);
  glyphs[code] = handle;

  SelectObject(dc, oldBitmap);
  DeleteObject(reinterpret_cast<HGDIOBJ>(dib));
  return handle;
}

void DXFont::ConvertDIB(void* level, int pitch, const uint32_t* dib, int w, int h) {
  uint16_t* rows = static_cast<uint16_t*>(level);
  ConvertCell(
      rows, pitch / 2, w, h, [&](int x, int y) { return dib[y * w + x] != 0; },
      [&](int x, int y) { return static_cast<int>(dib[y * w + x] & 0xFF); });
}
