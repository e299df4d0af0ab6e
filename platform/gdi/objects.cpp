// Memory DCs, stock objects, DIB sections, brushes, selection and deletion.
#include <cstdlib>

#include "platform/gdi/objects.h"

namespace ktgdi {
namespace {

HGDIOBJ Handle(Object* o) { return reinterpret_cast<HGDIOBJ>(o); }

// The lambda runs once, so a failed open is remembered too: every later call returns the same null
// and CreateCompatibleDC keeps failing. The stock flag makes DeleteObject refuse the shared font.
Font* SystemFont() {
  static Font* font = [] {
    Font* f = OpenFont("sans-serif", 16, FW_NORMAL);
    if (f) f->stock = true;
    return f;
  }();
  return font;
}

// What a DC holds before a bitmap is selected, so that selecting the returned object back
// deselects a DIB section.
Bitmap* DefaultBitmap() {
  // One zeroed 32-bit pixel shared by every new DC. Having it selected means drawing code finds a
  // real width and height to clip against.
  static Bitmap* bitmap = [] {
    Bitmap* b = new Bitmap;
    b->width = b->height = 1;
    b->bits = static_cast<uint32_t*>(calloc(1, 4));
    b->stock = true;
    return b;
  }();
  return bitmap;
}

Brush* BlackBrush() {
  static Brush* brush = [] {
    Brush* b = new Brush;
    b->colour = RGB(0, 0, 0);
    b->stock = true;
    return b;
  }();
  return brush;
}

// Puts `fresh` in a DC slot and returns what was there, null for an empty slot. The new count
// rises before the old one falls, so reselecting the object already held goes 1, 2, 1 and ends
// unchanged.
template <typename T>
T* Swap(T** slot, T* fresh) {
  T* old = *slot;
  *slot = fresh;
  ++fresh->selected;
  if (old) --old->selected;
  return old;
}

}  // namespace

// Ends the life of the pixel pointer CreateDIBSection handed out. A null `bits` is fine for free,
// which the failure path there relies on.
Bitmap::~Bitmap() { free(bits); }

}  // namespace ktgdi

using namespace ktgdi;

HDC CreateCompatibleDC(HDC) {
  Library("CreateCompatibleDC");
  Font* font = SystemFont();
  // Checked before the DC exists, so this failure has nothing to undo.
  if (!font) return nullptr;
  DC* dc = new DC;
  Swap(&dc->font, font);
  Swap(&dc->bitmap, DefaultBitmap());
  Swap(&dc->brush, BlackBrush());
  return reinterpret_cast<HDC>(dc);
}

BOOL DeleteDC(HDC handle) {
  DC* dc = ToDC(handle);
  if (!dc) return FALSE;
  // A DC has no destructor that releases its selections, so the counts are lowered here. The
  // objects themselves stay alive and become deletable once no other DC holds them.
  if (dc->font) --dc->font->selected;
  if (dc->bitmap) --dc->bitmap->selected;
  if (dc->brush) --dc->brush->selected;
  delete dc;
  return TRUE;
}

HGDIOBJ GetStockObject(int object) {
  if (object == SYSTEM_FONT) return Handle(SystemFont());
  if (object == BLACK_BRUSH) return Handle(BlackBrush());
  return nullptr;
}

// The kind tag picks the slot and makes the downcast valid. The caller gets the previous object
// and can select it back, which lowers this object's count so that DeleteObject accepts it.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  DC* dc = ToDC(handle);
  Object* o = ToObject(object);
  if (!dc || !o) return nullptr;
  switch (o->kind) {
    case kFont: return Handle(Swap(&dc->font, static_cast<Font*>(o)));
    case kBitmap: return Handle(Swap(&dc->bitmap, static_cast<Bitmap*>(o)));
    case kBrush: return Handle(Swap(&dc->brush, static_cast<Brush*>(o)));
  }
  return nullptr;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
  if (bits) *bits = nullptr;
  if (!info) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Widened before negation, because the most negative 32-bit height has no positive 32-bit
  // counterpart. It becomes 2147483648 and then fails the size limit.
  int64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  if (h.biSize < 40 || h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 ||
      h.biWidth > kMaxFontHeight || rows <= 0 || rows > kMaxFontHeight)
    return nullptr;
  Bitmap* b = new Bitmap;
  b->width = h.biWidth;
  b->height = static_cast<int>(rows);
  b->topDown = h.biHeight < 0;
  b->bits = static_cast<uint32_t*>(calloc(static_cast<size_t>(b->width) * b->height, 4));
  if (!b->bits) {
    delete b;
    return nullptr;
  }
  if (bits) *bits = b->bits;
  // Goes through Object* because ToObject turns the handle straight back into an Object*.
  return reinterpret_cast<HBITMAP>(static_cast<Object*>(b));
}

namespace {
// What the DC setters do: the field set, its old value returned; 0 for a handle that is no DC.
template <class T>
T SetField(HDC handle, T DC::*field, T value) {
  DC* dc = ToDC(handle);
  if (!dc) return 0;
  T old = dc->*field;
  dc->*field = value;
  return old;
}
}  // namespace

int SetBkMode(HDC handle, int mode) { return SetField(handle, &DC::bkMode, mode); }
COLORREF SetBkColor(HDC handle, COLORREF colour) { return SetField(handle, &DC::bkColour, colour); }
COLORREF SetTextColor(HDC handle, COLORREF colour) { return SetField(handle, &DC::textColour, colour); }

int FillRect(HDC handle, const RECT* rect, HBRUSH brushHandle) {
  DC* dc = ToDC(handle);
  Object* o = ToObject(reinterpret_cast<HGDIOBJ>(brushHandle));
  if (!dc || !rect || !o || o->kind != kBrush || !dc->bitmap) return 0;
  COLORREF c = static_cast<Brush*>(o)->colour;
  // Swaps red and blue: RGB(255, 0, 0) is 0x0000FF as a COLORREF and becomes 0xFF0000 as a pixel.
  uint32_t pixel = (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
  Bitmap* b = dc->bitmap;
  // Right and bottom are exclusive. On a bitmap 100 wide, left -5 and right 120 fill columns 0 to
  // 99; a rectangle wholly outside runs no iterations and still returns 1.
  int x0 = rect->left < 0 ? 0 : rect->left, y0 = rect->top < 0 ? 0 : rect->top;
  int x1 = rect->right > b->width ? b->width : rect->right;
  int y1 = rect->bottom > b->height ? b->height : rect->bottom;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) b->Row(y)[x] = pixel;
  return 1;
}

// Refuses an object some DC still holds, since DCs keep raw pointers. The virtual destructor
// releases what the concrete type owns.
BOOL DeleteObject(HGDIOBJ handle) {
  Object* o = ToObject(handle);
  if (!o || o->stock || o->selected > 0) return FALSE;
  delete o;
  return TRUE;
}
