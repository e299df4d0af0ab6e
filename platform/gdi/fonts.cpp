// Faces (fontconfig, FreeType), font objects, advances and the CP950 conversion of one character.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include <iconv.h>
#include <pthread.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "platform/gdi/objects.h"
#include "platform/win32/codepage.h"

namespace ktgdi {
namespace {

// Fonts hold plain FT_Face pointers taken from this map, so a face must not be closed while a font
// or a cached size still uses it.
struct Faces {
  FT_Library library = nullptr;
  pthread_t owner;
  std::map<std::pair<std::string, int>, FT_Face> open;  // file and index; kept for the program's life
};

Faces& F() {
  static Faces f;
  return f;
}

// The face names the engine asks for (CP950) that mean the Ming face we carry.
const char* const kMingAliases[] = {"\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9",  // 新細明體
                                    "\xB2\xD3\xA9\xFA\xC5\xE9",          // 細明體
                                    "PMingLiU", "MingLiU"};
const char kMingFamily[] = "AR PL UMing TW";

// Opens each file and index pair once, so fonts of different sizes share one face and with it one
// glyph slot and one active size. A failure is not stored, and the next request tries again.
FT_Face OpenFace(const std::string& file, int index) {
  auto key = std::make_pair(file, index);
  auto it = F().open.find(key);
  if (it != F().open.end()) return it->second;
  FT_Face face = nullptr;
  if (FT_New_Face(Library("FT_New_Face"), file.c_str(), index, &face)) return nullptr;
  F().open[key] = face;
  return face;
}

// Asks fontconfig for the nearest face, so the family returned may differ from the one asked for.
// An empty file in the result is how callers learn that nothing was found.
FaceMatch MatchUtf8(const char* family) {
  FaceMatch m;
  // fontconfig's configuration lives until FcFini; release it at exit so that nothing of it
  // outlives the program's own objects.
  static const bool ready = FcInit() && atexit(FcFini) == 0;
  // The static is set once, so a failed start is remembered and each later call returns an empty
  // match.
  if (!ready) return m;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-tw"));
  // Both substitutions have to run before FcFontMatch, which expects a pattern already completed
  // by the configuration and the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return m;
  FcChar8* s = nullptr;
  // The strings belong to the match pattern; they are copied into m before the pattern is
  // destroyed.
  if (FcPatternGetString(match, FC_FAMILY, 0, &s) == FcResultMatch) m.family = reinterpret_cast<char*>(s);
  if (FcPatternGetString(match, FC_FILE, 0, &s) == FcResultMatch) m.file = reinterpret_cast<char*>(s);
  int index = 0;
  if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) m.index = index;
  FcPatternDestroy(match);
  return m;
}

// Aliases are compared byte for byte in CP950, case included, before any conversion. Other names
// are converted because fontconfig takes UTF-8.
std::string FamilyFor(const char* cp950Face) {
  if (!cp950Face || !*cp950Face) return "sans-serif";
  for (const char* alias : kMingAliases)
    if (!strcmp(cp950Face, alias)) return kMingFamily;
  return ktwin32::Cp950ToUtf8(cp950Face, strlen(cp950Face));
}

}  // namespace

// Starts FreeType on first use and makes that thread the owner; later calls are checked against
// it. `call` serves only to name the caller in the message.
FT_Library Library(const char* call) {
  Faces& f = F();
  if (!f.library) {
    if (FT_Init_FreeType(&f.library)) return nullptr;
    f.owner = pthread_self();
  } else if (!pthread_equal(f.owner, pthread_self())) {
    std::fprintf(stderr, "gdi: %s called off the main thread\n", call);
    assert(!"GDI calls are main thread only");
  }
  return f.library;
}

Font::~Font() {
  // Only the size belongs to the font; the face is shared through Faces and stays open.
  if (size) FT_Done_Size(size);
}

// A face has one active size at a time, and fonts of the same face compete for it, so this must
// precede each load of a glyph.
void Font::Activate() const { FT_Activate_Size(size); }

FaceMatch MatchFace(const char* cp950Face) { return MatchUtf8(FamilyFor(cp950Face).c_str()); }

Font* OpenFont(const char* family, int height, int weight) {
  // No bitmap could hold a larger glyph, and the metrics below would leave an int.
  if (height > kMaxFontHeight || height < -kMaxFontHeight) return nullptr;
  // Comes before the font matching so that FreeType is running and the thread checked before a
  // face is touched.
  if (!Library("CreateFontA")) return nullptr;
  FaceMatch m = MatchUtf8(family);
  if (m.file.empty()) return nullptr;
  FT_Face face = OpenFace(m.file, m.index);
  if (!face) return nullptr;
  FT_Size size = nullptr;
  if (FT_New_Size(face, &size)) return nullptr;
  // FT_New_Size does not activate what it makes, and FT_Request_Size acts on the active size;
  // without this line it would resize another font.
  FT_Activate_Size(size);
  // A positive height is the whole cell (REAL_DIM: ascent + descent; CELL would also scale by
  // the widest advance); a negative one the em.
  FT_Size_RequestRec req = {};
  req.type = height < 0 ? FT_SIZE_REQUEST_TYPE_NOMINAL : FT_SIZE_REQUEST_TYPE_REAL_DIM;
  // FreeType counts in 64ths of a pixel: a height of -12 asks for an em of 768, and 0 stands for
  // 16 pixels, or 1024.
  req.height = static_cast<FT_Long>(height < 0 ? -height : height ? height : 16) * 64;
  FT_Error e = FT_Request_Size(face, &req);
  // A bitmap face refuses a height none of its strikes has; its first strike is then taken,
  // whatever its size.
  if (e && FT_HAS_FIXED_SIZES(face)) e = FT_Select_Size(face, 0);
  if (e) {
    // No Font owns the size yet, so it has to be released by hand.
    FT_Done_Size(size);
    return nullptr;
  }
  Font* font = new Font;
  font->face = face;
  font->size = size;
  font->bold = weight >= 600;
  // FreeType rounds the scaled ascender up and the descender down, which makes a cell one pixel
  // taller than asked; share the asked height out by the face's own proportions instead.
  FT_Long asc = size->metrics.ascender, desc = -size->metrics.descender;
  // Scaling the design units again gives the unrounded values, still in 64ths of a pixel.
  if (FT_IS_SCALABLE(face)) {
    asc = FT_MulFix(face->ascender, size->metrics.y_scale);
    desc = FT_MulFix(-face->descender, size->metrics.y_scale);
  }
  if (height > 0 && asc + desc > 0) {
    font->height = height;
    // Rounds height x asc / (asc + desc) to the nearest pixel in integers. With height 16, asc 880
    // and desc 144 the exact share is 13.75; the division is 29184 / 2048 and gives 14, leaving 2
    // for the descent.
    font->ascent = static_cast<int>((2 * height * asc + asc + desc) / (2 * (asc + desc)));
  } else {
    // Reached for negative and zero heights, where the face's metrics decide the cell. Adding 32,
    // half a pixel, before the shift rounds to nearest: 100 becomes 2.
    font->ascent = static_cast<int>((asc + 32) >> 6);
    font->height = font->ascent + static_cast<int>((desc + 32) >> 6);
  }
  return font;
}

// Returns the face's only slot, which the next load on that face overwrites, so callers must take
// what they need first. Code point 0 and characters the face lacks both give glyph 0, the default
// glyph.
FT_GlyphSlot LoadGlyph(const Font* font, unsigned codePoint) {
  font->Activate();
  FT_UInt index = codePoint ? FT_Get_Char_Index(font->face, codePoint) : 0;
  if (FT_Load_Glyph(font->face, index, FT_LOAD_DEFAULT)) return nullptr;
  // Emboldening also widens the slot's advance, so an advance must be read after this step.
  if (font->bold) FT_GlyphSlot_Embolden(font->face->glyph);
  return font->face->glyph;
}

// Coverage 0..255 of the rendered glyph at (col, row).
int Coverage(const FT_Bitmap& bm, int col, int row) {
  // A negative pitch means the rows are stored bottom-up: with 10 rows and pitch -4, row 0 starts
  // at byte 36.
  const unsigned char* line =
      bm.pitch >= 0 ? bm.buffer + row * bm.pitch : bm.buffer + (static_cast<int>(bm.rows) - 1 - row) * -bm.pitch;
  // One bit a pixel, the highest bit leftmost: column 10 is mask 0x20 of byte 1.
  if (bm.pixel_mode == FT_PIXEL_MODE_MONO) return line[col >> 3] & (0x80 >> (col & 7)) ? 255 : 0;
  if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
    // Stretches the bitmap's own grey range to 255: with 5 greys the top value is 4, and a 2
    // becomes 127.
    int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
    return line[col] * 255 / levels;
  }
  return 0;
}

// Rounds 64ths of a pixel to the nearest whole one: 609 gives 10.
int Advance(FT_GlyphSlot slot) { return static_cast<int>((slot->advance.x + 32) >> 6); }

bool RasterGlyph(const FaceMatch& match, int pixelSize, unsigned codePoint, GlyphBitmap* out) {
  *out = GlyphBitmap();
  if (!Library("RasterGlyph") || match.file.empty()) return false;
  FT_Face face = OpenFace(match.file, match.index);
  if (!face) return false;
  // One size object per face and pixel size, kept like the faces.
  static std::map<std::pair<FT_Face, int>, FT_Size> sizes;
  // The lookup inserts a null entry the first time, and FT_New_Size fills it in place through this
  // reference.
  FT_Size& size = sizes[std::make_pair(face, pixelSize)];
  if (!size) {
    if (FT_New_Size(face, &size)) return false;
    FT_Activate_Size(size);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize))) return false;
  }
  // Needed for a cached size too, since OpenFont, LoadGlyph or another pixel size may have left a
  // different one active on this shared face.
  FT_Activate_Size(size);
  FT_UInt index = FT_Get_Char_Index(face, codePoint);
  // Unlike LoadGlyph, this refuses glyph 0, so a missing character is reported and not drawn as
  // the default glyph.
  if (!index || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT)) return false;
  FT_GlyphSlot slot = face->glyph;
  // Has to be read before FT_Render_Glyph, which turns an outline slot into a bitmap one.
  out->fromStrike = slot->format == FT_GLYPH_FORMAT_BITMAP;
  if (!out->fromStrike && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return false;
  const FT_Bitmap& bm = slot->bitmap;
  out->left = slot->bitmap_left;
  out->top = slot->bitmap_top;
  out->width = static_cast<int>(bm.width);
  out->rows = static_cast<int>(bm.rows);
  out->coverage.resize(static_cast<size_t>(out->width) * out->rows);
  for (int r = 0; r < out->rows; ++r)
    for (int c = 0; c < out->width; ++c) out->coverage[static_cast<size_t>(r) * out->width + c] = static_cast<unsigned char>(Coverage(bm, c, r));
  return true;
}

unsigned Cp950CharToUnicode(const char* bytes, int count) {
  if (!bytes || count < 1 || count > 2) return 0;
  // The byte order is spelled out so that iconv puts no byte order mark ahead of the character.
  iconv_t cd = iconv_open("UTF-32LE", "CP950");
  if (cd == (iconv_t)-1) return 0;
  char* in = const_cast<char*>(bytes);
  size_t inLeft = static_cast<size_t>(count);
  unsigned char out[8];
  char* o = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof(out);
  size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  // Exactly one code point must come out. A lone lead byte makes iconv fail, and two single-byte
  // characters such as "AB" fill all 8 bytes; both give 0.
  if (r == static_cast<size_t>(-1) || inLeft != 0 || sizeof(out) - outLeft != 4) return 0;
  return out[0] | out[1] << 8 | out[2] << 16 | static_cast<unsigned>(out[3]) << 24;
}

}  // namespace ktgdi

using namespace ktgdi;

HFONT CreateFontA(int height, int, int, int, int weight, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  DWORD, LPCSTR face) {
  // The handle carries the address of the Object base, hence the static_cast before the
  // reinterpret_cast. A null from OpenFont stays null.
  return reinterpret_cast<HFONT>(static_cast<Object*>(OpenFont(FamilyFor(face).c_str(), height, weight)));
}

BOOL GetCharWidth32A(HDC dc, UINT first, UINT last, INT* widths) {
  DC* d = ToDC(dc);
  if (!d || !d->font || !widths || last < first) return FALSE;
  FT_GlyphSlot fallback = LoadGlyph(d->font, 0);
  // The default advance is saved as a number now because the loads in the loop reuse the same
  // slot.
  int defaultWidth = fallback ? Advance(fallback) : 0;
  for (UINT i = first; i <= last; ++i) {
    int w = defaultWidth;
    if (i >= 0x20 && i < 0x7F) {
      char c = static_cast<char>(i);
      FT_GlyphSlot slot = LoadGlyph(d->font, Cp950CharToUnicode(&c, 1));
      if (slot) w = Advance(slot);
    }
    // The caller's array needs last - first + 1 entries: 95 for 0x20 to 0x7E.
    widths[i - first] = w;
  }
  return TRUE;
}
