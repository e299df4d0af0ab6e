// skinmaker --out DIR
// Draws every image of the player's skin, "default.<Name>.png", and the window's icon,
// "player.ico" (16, 32 and 48 pixels, 32-bit with alpha), into DIR (made when missing),
// each at the size the skin shows it: everything but Back is point-sampled on screen, so a
// picture drawn any other size would be resampled crudely. Shapes are analytic with 4 x 4
// samples a pixel, so runs are byte-identical. Back is RGB (an atlas of its own); the others are
// RGBA. Images on the window's right or bottom edge keep that column or row plain: the screen
// loses it. Status 1, with a line on stderr, when an image cannot be written.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "render/ktImage.h"
#include "tools/skinmaker/IconFile.h"
#include "tools/skinmaker/SkinCanvas.h"

using namespace skin;

namespace {

// The skin's palette.
const SkinColour kGroove = {16, 18, 22, 1};
const SkinColour kHighlight = {255, 255, 255, 24 / 255.0f};
const SkinColour kInnerShadow = {0, 0, 0, 90 / 255.0f};
const SkinColour kIcon = {200, 205, 214, 1};
const SkinColour kAccent = {50, 255, 255, 1};
const SkinColour kPressed = {140, 150, 164, 1};
const SkinColour kInfoPink = {255, 150, 200, 1};
const SkinColour kExitHover = {200, 60, 60, 1};
const SkinColour kWhite = {255, 255, 255, 1};
const SkinColour kDropFrame = {70, 78, 92, 1};
const SkinColour kDropArrow = {40, 120, 150, 1};
const SkinColour kLedWell = {12, 13, 16, 1};
const SkinColour kMuted = {220, 90, 90, 1};

SkinColour WithAlpha(SkinColour c, float alpha) {
  c.a = alpha;
  return c;
}

// A recessed channel: flat fill, a shadow line inside its top edge and a faint highlight line
// just under its bottom edge, as if lit from above.
void Groove(SkinCanvas& c, float x0, float y0, float x1, float y1, float radius, SkinColour fill) {
  const SkinShape well = RoundRect(x0, y0, x1, y1, radius);
  c.Fill(well, fill);
  c.Fill(Minus(well, RoundRect(x0, y0 + 1, x1, y1 + 1, radius)), kInnerShadow);
  c.Fill(Minus(RoundRect(x0, y0 + 1, x1, y1 + 1, radius), well), kHighlight);
}

// ---- Back: the video area with nothing loaded ----
SkinCanvas Back() {
  const int w = 630, h = 395;
  SkinCanvas c(w, h);
  const SkinColour mid = {30, 33, 40, 1}, corner = {14, 15, 18, 1}, rim = {8, 9, 11, 1};
  // A 4 x 4 ordered dither of half a level keeps the dark gradient free of bands.
  static const float kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  c.Shade([&](float x, float y) {
    const float u = (x - w * 0.5f) / (w * 0.5f), v = (y - h * 0.5f) / (h * 0.5f);
    float t = std::min(1.0f, (u * u + v * v) * 0.5f);
    t = t * t * (3 - 2 * t);
    const float d = (kBayer[int(y) & 3][int(x) & 3] + 0.5f) / 16 - 0.5f;
    const int edge = std::min(std::min(int(x), w - 1 - int(x)), std::min(int(y), h - 1 - int(y)));
    if (edge < 2) return rim;
    return SkinColour{mid.r + (corner.r - mid.r) * t + d, mid.g + (corner.g - mid.g) * t + d,
                      mid.b + (corner.b - mid.b) * t + d, 1};
  });
  // The drop sign: a tray with an arrow coming down into it, through a gap in its top edge.
  const float cx = w * 0.5f, top = 178, bottom = 242;
  const SkinShape frame = Outline(RoundRect(cx - 47, top + 1, cx + 47, bottom - 1, 8), 2);
  const SkinShape gap = RoundRect(cx - 15, top - 2, cx + 15, top + 4, 0);
  c.Fill(Minus(frame, gap), kDropFrame);
  const SkinShape arrow = Union(RoundRect(cx - 3, top - 26, cx + 3, top + 20, 0),
                                Polygon({cx - 14, top + 18, cx + 14, top + 18, cx, top + 36}));
  c.Fill(arrow, kDropArrow);
  return c;
}

// ---- title bar ----
SkinCanvas TitleRight() {
  SkinCanvas c(60, 22);
  Groove(c, 2, 3, 58, 19, 4, kGroove);
  return c;
}

enum State { kNormal, kHover, kDown };

// The window buttons: a glyph of 1.5-pixel strokes; hover lifts it onto a light plate (a red
// one for Exit), pressing sinks it onto a dark plate, one pixel down and right.
SkinCanvas TitleButton(int w, int h, SkinShape glyph, State state, bool exit) {
  SkinCanvas c(w, h);
  const SkinShape plate = RoundRect(0.5f, 0.5f, w - 0.5f, h - 0.5f, 3);
  if (state == kHover) {
    c.Fill(plate, exit ? kExitHover : WithAlpha(kWhite, 40 / 255.0f));
    c.Fill(glyph, kWhite);
  } else if (state == kDown) {
    c.Fill(plate, SkinColour{0, 0, 0, 70 / 255.0f});
    c.Fill(Moved(glyph, 1, 1), kPressed);
  } else {
    c.Fill(glyph, kIcon);
  }
  return c;
}

SkinShape MinGlyph() { return Stroke(4.75f, 9.25f, 11.25f, 9.25f, 1.5f); }
SkinShape MaxGlyph() { return Outline(RoundRect(4.75f, 3.75f, 11.25f, 10.25f, 0.5f), 1.5f); }
SkinShape ExitGlyph() {
  return Union(Stroke(4.5f, 4.5f, 10.5f, 10.5f, 1.5f), Stroke(10.5f, 4.5f, 4.5f, 10.5f, 1.5f));
}

// ---- bottom bar ----
SkinCanvas BottomGroove(int w) {
  SkinCanvas c(w, 24);
  Groove(c, 1, 2, w - 1, 22, 5, kGroove);
  return c;
}

// Transport glyphs in the 12 x 12 box (4, 5)-(16, 17) of a 20 x 22 button.
SkinShape RewindGlyph() {
  return Union(Polygon({4.5f, 11, 10.5f, 6, 10.5f, 16}), Polygon({10, 11, 16, 6, 16, 16}));
}
SkinShape PauseGlyph() {
  return Union(RoundRect(5.5f, 6, 8.5f, 16, 0.6f), RoundRect(11.5f, 6, 14.5f, 16, 0.6f));
}
SkinShape PlayGlyph() { return Polygon({6.5f, 5.5f, 15.5f, 11, 6.5f, 16.5f}); }
SkinShape StopGlyph() { return RoundRect(5.5f, 6.5f, 14.5f, 15.5f, 1.2f); }
SkinShape ForwardGlyph() { return MirroredX(RewindGlyph(), 20); }

const SkinColour kShadow = {0, 0, 0, 110 / 255.0f};

// Grey with a one-pixel shadow; hover: the accent with a soft glow; pressed: grey-blue, moved
// one pixel down and right, on a dark plate.
void GlyphInState(SkinCanvas& c, SkinShape glyph, State state) {
  if (state == kDown) {
    c.Fill(RoundRect(1, 1, c.Width() - 1, c.Height() - 1, 3), SkinColour{0, 0, 0, 60 / 255.0f});
    glyph = Moved(glyph, 1, 1);
  }
  if (state == kHover) c.Glow(glyph, 2, WithAlpha(kAccent, 70 / 255.0f));
  c.Fill(Moved(glyph, 0, 1), kShadow);
  c.Fill(glyph, state == kHover ? kAccent : state == kDown ? kPressed : kIcon);
}

SkinCanvas TransportButton(SkinShape glyph, State state) {
  SkinCanvas c(20, 22);
  GlyphInState(c, glyph, state);
  return c;
}

// The sound switch: a speaker with two sound arcs; checked (muted), a red cross in their place.
SkinCanvas Sound(State state) {
  SkinCanvas c(23, 16);
  const SkinShape speaker = Union(RoundRect(4, 6, 7.5f, 10, 0.5f),
                                  Polygon({7, 6, 11, 2.5f, 11, 13.5f, 7, 10}));
  const SkinShape arcs = Union(Arc(11, 8, 4, -50, 50, 1.5f), Arc(11, 8, 7, -50, 50, 1.5f));
  if (state == kDown) {
    c.Fill(Moved(speaker, 0, 1), kShadow);
    c.Fill(speaker, kIcon);
    const SkinShape cross =
        Union(Stroke(14.5f, 5.5f, 19.5f, 10.5f, 1.5f), Stroke(19.5f, 5.5f, 14.5f, 10.5f, 1.5f));
    c.Fill(Moved(cross, 0, 1), kShadow);
    c.Fill(cross, kMuted);
  } else {
    GlyphInState(c, Union(speaker, arcs), state);
  }
  return c;
}

// ---- the toggles' bar ----
SkinCanvas BtmLeft02() {
  SkinCanvas c(140, 39);
  Groove(c, 40, 2, 130, 22, 4, kGroove);
  // A rule at y 30 that fades in and out over its last 12 pixels.
  c.Paint(
      [](float x, float y) {
        if (y < 30 || y >= 31 || x < 4 || x > 136) return 0.0f;
        return std::min(1.0f, std::min(x - 4, 136 - x) / 12);
      },
      SkinColour{40, 120, 150, 140 / 255.0f});
  return c;
}

SkinCanvas BtmRight02() {
  SkinCanvas c(64, 39);
  Groove(c, 6, 11, 58, 27, 5, kLedWell);
  return c;
}

// An LED: a lit capsule with a hot centre line and a glow that dies out at the picture's edge.
SkinCanvas Led(SkinColour colour) {
  SkinCanvas c(20, 10);
  const SkinShape capsule = Stroke(4, 5, 16, 5, 4);  // (2, 3)-(18, 7)
  c.Glow(capsule, 2, WithAlpha(colour, 0.55f));
  c.Fill(capsule, colour);
  c.Fill(Stroke(5, 4.6f, 15, 4.6f, 1.2f), WithAlpha(kWhite, 0.45f));
  return c;
}

// The window's sides: a rounded edge in five columns, every row the same.
SkinCanvas SidePanel(bool mirrored) {
  static const SkinColour kColumns[5] = {
      {62, 67, 78, 1}, {46, 50, 59, 1}, {36, 39, 47, 1}, {29, 31, 38, 1}, {24, 26, 31, 1}};
  SkinCanvas c(5, 8);
  c.Shade([&](float x, float) { return kColumns[mirrored ? 4 - int(x) : int(x)]; });
  return c;
}

// The window's icon: the drop sign's teal play glyph on a dark rounded plate with a light rim,
// drawn at each size from the same shapes scaled.
SkinCanvas Icon(int side) {
  SkinCanvas c(side, side);
  const float k = side / 32.0f;
  const SkinShape plate = RoundRect(1 * k, 1 * k, 31 * k, 31 * k, 6 * k);
  c.Fill(plate, SkinColour{30, 33, 40, 1});
  c.Fill(Outline(plate, 1.5f * k), kDropFrame);
  const SkinShape play = Polygon({11 * k, 8 * k, 25 * k, 16 * k, 11 * k, 24 * k});
  c.Glow(play, 2 * k, WithAlpha(kAccent, 0.35f));
  c.Fill(play, kAccent);
  return c;
}

// The icon file: each size a 32-bit DIB whose AND mask hides what is fully transparent.
std::string IconFile() {
  std::vector<iconfile::Image> images;
  for (int side : {16, 32, 48}) {
    const SkinCanvas c = Icon(side);
    const std::vector<unsigned char> bgra = c.Pixels(true);
    std::vector<uint32_t> argb(size_t(side) * side);
    std::vector<bool> masked(argb.size());
    for (size_t i = 0; i < argb.size(); ++i) {
      const unsigned char* p = &bgra[i * 4];
      argb[i] = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      masked[i] = p[3] == 0;
    }
    images.push_back({side, side, 0, 0, iconfile::Dib(side, side, 32, argb, masked)});
  }
  return iconfile::Directory(1, images);
}

struct Image {
  std::string name;
  std::function<SkinCanvas()> draw;
  bool rgb = false;
};

std::vector<Image> Images() {
  std::vector<Image> images;
  images.push_back({"Back", Back, true});
  images.push_back({"TitleRight", TitleRight});
  struct Titled {
    const char* name;
    int w;
    SkinShape (*glyph)();
  };
  for (const Titled& t : {Titled{"Min", 16, MinGlyph}, Titled{"Max", 16, MaxGlyph},
                          Titled{"Exit", 15, ExitGlyph}}) {
    const bool exit = std::strcmp(t.name, "Exit") == 0;
    const std::string n = t.name;
    images.push_back({n, [=] { return TitleButton(t.w, 15, t.glyph(), kNormal, exit); }});
    images.push_back({n + "Up", [=] { return TitleButton(t.w, 15, t.glyph(), kHover, exit); }});
    images.push_back({n + "Down", [=] { return TitleButton(t.w, 15, t.glyph(), kDown, exit); }});
  }
  images.push_back({"BtmLeft", [] { return BottomGroove(106); }});
  images.push_back({"BtmRight", [] { return BottomGroove(30); }});
  struct Transport {
    const char* name;
    SkinShape (*glyph)();
  };
  for (const Transport& t : {Transport{"PgUp", RewindGlyph}, Transport{"Pause", PauseGlyph},
                             Transport{"Play", PlayGlyph}, Transport{"Stop", StopGlyph},
                             Transport{"PgDn", ForwardGlyph}}) {
    const std::string n = t.name;
    images.push_back({n, [=] { return TransportButton(t.glyph(), kNormal); }});
    images.push_back({n + "Up", [=] { return TransportButton(t.glyph(), kHover); }});
    images.push_back({n + "Down", [=] { return TransportButton(t.glyph(), kDown); }});
  }
  images.push_back({"Snd", [] { return Sound(kNormal); }});
  images.push_back({"SndUp", [] { return Sound(kHover); }});
  images.push_back({"SndDown", [] { return Sound(kDown); }});
  images.push_back({"BtmLeft02", BtmLeft02});
  images.push_back({"BtmRight02", BtmRight02});
  images.push_back({"Visual01", [] { return Led(kAccent); }});
  images.push_back({"Visual02", [] { return Led(kInfoPink); }});
  images.push_back({"LeftPanel", [] { return SidePanel(false); }});
  images.push_back({"RightPanel", [] { return SidePanel(true); }});
  return images;
}

int Usage() {
  fprintf(stderr, "usage: skinmaker --out DIR\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--out") != 0) return Usage();
  const std::string dir = argv[2];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir, ec)) {
    fprintf(stderr, "skinmaker: cannot make the folder %s\n", dir.c_str());
    return 1;
  }
  for (const Image& image : Images()) {
    const SkinCanvas c = image.draw();
    const std::vector<unsigned char> pixels = c.Pixels(!image.rgb);
    const std::string path = dir + "/default." + image.name + ".png";
    if (!WritePNG(path.c_str(), c.Width(), c.Height(), image.rgb ? 3 : 4, pixels.data())) {
      fprintf(stderr, "skinmaker: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  const std::string icon = IconFile(), path = dir + "/player.ico";
  FILE* f = fopen(path.c_str(), "wb");
  const bool written = f && fwrite(icon.data(), 1, icon.size(), f) == icon.size();
  if (f && fclose(f) != 0) f = nullptr;
  if (!written || !f) {
    fprintf(stderr, "skinmaker: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
