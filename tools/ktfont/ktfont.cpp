// ktfont OUT.fon
// Makes the pack's bitmap font from the 12-pixel Ming strike of "AR PL UMing TW": codes 1..127,
// then the Big5 symbols 0xA140..0xA3BF and frequent characters 0xA440..0xC67E, each a 12 x 12
// coverage record, cells of 16 x 16 and single-byte advances of 6. Fails (status 1, no file)
// when fontconfig gives another family, or when a printable ASCII glyph or more than a few Big5
// glyphs are missing. The output depends on nothing but the font: runs are byte-identical.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

const char kFamily[] = "AR PL UMing TW";
const int kGlyph = 12;    // bitmap width and height; also the ascender row + 1
const uint32_t kCell = 16;
const uint32_t kAdvance = 6;
const int kMaxMissingBig5 = 4;

int Fail(const std::string& message) {
  fprintf(stderr, "ktfont: %s\n", message.c_str());
  return 1;
}

void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

bool IsTrail(int t) { return (t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE); }

// The codes of the font in file order: first byte | second byte << 8.
std::vector<uint16_t> Codes() {
  std::vector<uint16_t> codes;
  for (int c = 1; c < 128; ++c) codes.push_back(static_cast<uint16_t>(c));
  const int ranges[2][2] = {{0xA140, 0xA3BF}, {0xA440, 0xC67E}};
  for (const auto& r : ranges)
    for (int big5 = r[0]; big5 <= r[1]; ++big5)
      if (IsTrail(big5 & 0xFF)) codes.push_back(static_cast<uint16_t>(big5 >> 8 | (big5 & 0xFF) << 8));
  return codes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: ktfont OUT.fon");
  ktgdi::FaceMatch face = ktgdi::MatchFace(kFamily);
  // fontconfig never says "not found": it answers with whatever it has.
  if (face.family != kFamily)
    return Fail("fontconfig gives \"" + face.family + "\" (" + face.file + ") for \"" + kFamily +
                "\": install fonts-arphic-uming");

  std::vector<uint16_t> codes = Codes();
  std::string out;
  PutU32(&out, static_cast<uint32_t>(codes.size()));
  int missingBig5 = 0, outline = 0;
  std::string missingText;
  for (uint16_t code : codes) {
    unsigned char cell[kGlyph * kGlyph] = {};
    char bytes[2] = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
    bool big5 = code > 0xFF;
    bool blank = !big5 && (code <= 32 || code == 127);  // controls and space draw nothing
    if (!blank) {
      unsigned cp = ktgdi::Cp950CharToUnicode(bytes, big5 ? 2 : 1);
      ktgdi::GlyphBitmap g;
      bool found = cp && ktgdi::RasterGlyph(face, kGlyph, cp, &g);
      int marked = 0;
      for (int r = 0; found && r < g.rows; ++r)
        for (int c = 0; c < g.width; ++c) {
          int row = kGlyph - 1 - g.top + r, col = g.left + c;
          unsigned char v = g.coverage[static_cast<size_t>(r) * g.width + c];
          if (row < 0 || row >= kGlyph || col < 0 || col >= kGlyph || !v) continue;
          cell[row * kGlyph + col] = v;
          ++marked;
        }
      if (found && !g.fromStrike) ++outline;
      if (!big5 && !marked) return Fail("no glyph for ASCII " + std::to_string(code));
      if (big5 && !found) {
        ++missingBig5;
        char hex[8];
        snprintf(hex, sizeof(hex), " %02X%02X", code & 0xFF, code >> 8);
        missingText += hex;
      }
    }
    out.push_back(static_cast<char>(code & 0xFF));
    out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(kGlyph));
    out.push_back(static_cast<char>(kGlyph));
    out.append(reinterpret_cast<char*>(cell), sizeof(cell));
  }
  if (missingBig5 > kMaxMissingBig5)
    return Fail(std::to_string(missingBig5) + " Big5 glyphs missing:" + missingText);
  PutU32(&out, kCell);
  PutU32(&out, kCell);
  for (int i = 0; i < 256; ++i) PutU32(&out, kAdvance);

  // Written beside the target and renamed, so a failed run leaves no half font behind.
  std::string temp = std::string(argv[1]) + ".tmp";
  FILE* f = fopen(temp.c_str(), "wb");
  if (!f) return Fail("cannot write " + temp);
  bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(temp.c_str(), argv[1]) != 0) {
    remove(temp.c_str());
    return Fail(std::string("cannot write ") + argv[1]);
  }
  printf("ktfont: %s: %zu glyphs from %s (%d drawn from outlines, Big5 missing:%s)\n", argv[1], codes.size(),
         face.file.c_str(), outline, missingText.empty() ? " none" : missingText.c_str());
  return 0;
}
