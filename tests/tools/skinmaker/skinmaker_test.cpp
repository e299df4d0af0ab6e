// The skin's image maker, run as the build runs it, and the pictures it draws.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/ktFile.h"
#include "core/ktPack.h"
#include "platform/win32/cursorfile.h"
#include "render/ktImage.h"
#include "tests/support/ReadAll.h"

namespace {

// The name is the middle part of the file name: "Back" stands for default.Back.png. rgb marks a
// picture without an alpha channel, which the PNG test expects as colour type 2 instead of 6.
struct Expected {
  const char* name;
  int width, height;
  bool rgb;
};

// Every image of the skin at the size it is shown.
const Expected kImages[] = {
    {"Back", 630, 395, true},     {"TitleRight", 60, 22, false}, {"Min", 16, 15, false},
    {"MinUp", 16, 15, false},     {"MinDown", 16, 15, false},    {"Max", 16, 15, false},
    {"MaxUp", 16, 15, false},     {"MaxDown", 16, 15, false},    {"Exit", 15, 15, false},
    {"ExitUp", 15, 15, false},    {"ExitDown", 15, 15, false},   {"BtmLeft", 106, 24, false},
    {"BtmRight", 30, 24, false},  {"PgUp", 20, 22, false},       {"PgUpUp", 20, 22, false},
    {"PgUpDown", 20, 22, false},  {"Pause", 20, 22, false},      {"PauseUp", 20, 22, false},
    {"PauseDown", 20, 22, false}, {"Play", 20, 22, false},       {"PlayUp", 20, 22, false},
    {"PlayDown", 20, 22, false},  {"Stop", 20, 22, false},       {"StopUp", 20, 22, false},
    {"StopDown", 20, 22, false},  {"PgDn", 20, 22, false},       {"PgDnUp", 20, 22, false},
    {"PgDnDown", 20, 22, false},  {"Snd", 23, 16, false},        {"SndUp", 23, 16, false},
    {"SndDown", 23, 16, false},   {"BtmLeft02", 140, 39, false}, {"BtmRight02", 64, 39, false},
    {"Visual01", 20, 10, false},  {"Visual02", 20, 10, false},   {"LeftPanel", 5, 8, false},
    {"RightPanel", 5, 8, false},
};

// PNG stores its numbers with the highest byte first. The bytes are read as unsigned so that
// values from 0x80 up do not turn negative before the shift. For example 00 00 02 76 gives 2 * 256
// + 118 = 630, the width of Back. The caller must make sure that four bytes follow the offset.
uint32_t BigU32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The arguments reach the shell as they stand, and the tool's output is thrown away, so the exit
// status is all a test learns from the run itself.
int RunMaker(const std::string& args) {
  const std::string cmd = std::string(KT_BIN_DIR) + "/skinmaker " + args + " >/dev/null 2>&1";
  const int status = system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The fields follow the byte order of a decoded pixel, blue first. An initialiser such as {22, 18,
// 16, 255} therefore means red 16, green 18 and blue 22, whereas ExpectPixel takes red, green and
// blue as its arguments in that order. Mixing the two up swaps red and blue.
struct Rgba {
  int b, g, r, a;
};

// The maker runs twice for the whole suite, into folders a and b, and the tests share the results.
// They must treat the files as read-only, since a change made by one test would show in the next.
// Run b exists for the comparison between runs; File reads from a unless told otherwise.
class Skin : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    // Nothing here creates this folder, so the maker has to create it along with the subfolder it
    // is given.
    dir_ = new std::string(std::string(KT_TEST_TMP) + "/skinmaker." + std::to_string(getpid()));
    ASSERT_EQ(RunMaker("--out " + *dir_ + "/a"), 0);
    ASSERT_EQ(RunMaker("--out " + *dir_ + "/b"), 0);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }
  static std::string File(const std::string& name, const char* run = "a") {
    return ReadAll(*dir_ + "/" + run + "/default." + name + ".png");
  }
  // The decoded picture, B, G, R (, A).
  static void Load(const std::string& name, ktImage* image) {
    const std::string bytes = File(name);
    // The ASSERT macros need a function returning void, which is why the picture comes back
    // through a pointer.
    ASSERT_TRUE(image->Load(reinterpret_cast<const uint8_t*>(bytes.data()),
                            ("default." + name + ".png").c_str(), int(bytes.size())))
        << name;
  }
  // Rows follow each other without padding, so pixel (2, 1) of the 630 wide, 3-byte Back starts at
  // (630 + 2) * 3 = 1896. A picture without alpha reports 255, which lets the same checks serve
  // both kinds. The coordinates are not checked and must lie inside the picture.
  static Rgba At(const ktImage& image, int x, int y) {
    const uint8_t* p = image.pixels + (size_t(y) * image.width + x) * image.bpp;
    return {p[0], p[1], p[2], image.bpp == 4 ? p[3] : 255};
  }
  static std::string* dir_;
};
std::string* Skin::dir_ = nullptr;

// The tolerance applies to each channel, alpha included; 0 asks for an exact match.
void ExpectPixel(const ktImage& image, int x, int y, int r, int g, int b, int a, int tolerance,
                 const char* what = "") {
  const Rgba p = Skin::At(image, x, y);
  const std::string where = "(" + std::to_string(x) + ", " + std::to_string(y) + ") " + what;
  EXPECT_NEAR(p.r, r, tolerance) << where;
  EXPECT_NEAR(p.g, g, tolerance) << where;
  EXPECT_NEAR(p.b, b, tolerance) << where;
  EXPECT_NEAR(p.a, a, tolerance) << where << " alpha";
}

// A pixel of a named image: clear when the colour's alpha is 0, else that colour within 1.
struct PixelCase {
  const char* name;
  int x, y;
  Rgba colour;
};

void ExpectPixels(const std::vector<PixelCase>& cases) {
  for (const PixelCase& c : cases) {
    ktImage image;
    Skin::Load(c.name, &image);
    const Rgba& e = c.colour;
    // Only the alpha of a clear pixel is compared, because its colour cannot be seen.
    if (e.a == 0) {
      EXPECT_EQ(Skin::At(image, c.x, c.y).a, 0) << c.name << " (" << c.x << ", " << c.y << ")";
    } else {
      SCOPED_TRACE(c.name);
      ExpectPixel(image, c.x, c.y, e.r, e.g, e.b, e.a, 1);
    }
  }
}

TEST_F(Skin, DrawsExactlyTheSetTheSameEveryRun) {
  std::set<std::string> made, expected;
  for (const auto& entry : std::filesystem::directory_iterator(*dir_ + "/a"))
    made.insert(entry.path().filename().string());
  for (const Expected& e : kImages) expected.insert(std::string("default.") + e.name + ".png");
  expected.insert("player.ico");
  // Comparing whole sets catches a stray extra file as well as a missing one.
  EXPECT_EQ(made, expected);
  // Wrapping the comparison in EXPECT_TRUE keeps a mismatch from printing two whole PNG files into
  // the log.
  for (const Expected& e : kImages) EXPECT_TRUE(File(e.name, "a") == File(e.name, "b")) << e.name;
  EXPECT_TRUE(ReadAll(*dir_ + "/a/player.ico") == ReadAll(*dir_ + "/b/player.ico"));
}

// The window's icon at each size the file carries, read as the window layer reads it: a dark
// plate, the accent's play glyph in the middle, corners outside the plate transparent.
TEST_F(Skin, TheIconIsAPlateWithThePlayGlyphAtEachSize) {
  const std::string ico = ReadAll(*dir_ + "/a/player.ico");
  for (int side : {16, 32, 48}) {
    ktwin32::CursorData icon;
    std::string why;
    ASSERT_TRUE(ktwin32::ReadCursorFile(ico.data(), ico.size(), side, &icon, &why)) << why;
    const ktwin32::CursorImage& im = icon.frames[0];
    ASSERT_EQ(im.width, side);
    ASSERT_EQ(im.height, side);
    // Four bytes per pixel, blue first, so index 0 is blue, 1 green, 2 red and 3 alpha.
    auto at = [&](int x, int y) { return &im.bgra[(size_t(y) * side + x) * 4]; };
    EXPECT_EQ(at(0, 0)[3], 0) << side << ": the corner is transparent";
    // Sample points are given on a grid of 32 and scaled to the size at hand. The glyph is probed
    // at x = 8, 16 and 24 for the three sizes.
    const uint8_t* glyph = at(side * 16 / 32, side / 2);
    EXPECT_EQ(glyph[3], 255) << side;
    EXPECT_GT(glyph[1], 200) << side << ": the glyph is the accent (green)";
    EXPECT_GT(glyph[0], 200) << side << ": the glyph is the accent (blue)";
    // 5/32 of the side, rounded down, gives x = 2, 5 and 7: inside the plate but left of the
    // glyph.
    const uint8_t* plate = at(side * 5 / 32, side / 2);
    EXPECT_EQ(plate[3], 255) << side;
    EXPECT_NEAR(plate[2], 30, 2) << side << ": the plate";
  }
}

TEST_F(Skin, EveryImageIsAPlainEightBitPngOfItsSize) {
  for (const Expected& e : kImages) {
    SCOPED_TRACE(e.name);
    const std::string png = File(e.name);
    // The signature takes 8 bytes, IHDR 25 (length 4, type 4, data 13, checksum 4) and an empty
    // IEND 12. A file with picture data must be longer than these 45 bytes, which also covers the
    // fixed offsets up to 28 read below.
    ASSERT_GT(png.size(), 8u + 25 + 12);
    ASSERT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    std::vector<std::string> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
      const uint32_t length = BigU32(png, at);
      chunks.push_back(png.substr(at + 4, 4));
      // The stored length counts the data alone; length field, type and checksum add 12. IHDR
      // starts at 8 with length 13, so the next chunk starts at 8 + 12 + 13 = 33.
      at += 12 + length;
    }
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front(), "IHDR");
    EXPECT_EQ(chunks.back(), "IEND");
    // Only picture data may stand between header and end, so a text or gamma chunk fails the test.
    for (size_t i = 1; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i], "IDAT") << "chunk " << i;
    // The header's data starts at 8 + 4 + 4 = 16: width, height at 20, then single bytes for depth
    // at 24, colour type at 25 and interlacing at 28.
    EXPECT_EQ(BigU32(png, 16), uint32_t(e.width));
    EXPECT_EQ(BigU32(png, 20), uint32_t(e.height));
    EXPECT_EQ(png[24], 8) << "bits per channel";
    EXPECT_EQ(png[25], e.rgb ? 2 : 6) << "colour type";
    EXPECT_EQ(png[28], 0) << "not interlaced";
    ktImage image;
    Load(e.name, &image);
    EXPECT_EQ(image.width, e.width);
    EXPECT_EQ(image.height, e.height);
  }
}

// The left panel runs from its lightest column at x = 0 to its darkest at x = 4. The right one
// holds the same columns in reverse, so its lightest is at x = 4.
TEST_F(Skin, SidePanelsAreFiveOpaqueColumnsMirrored) {
  const Rgba columns[5] = {{78, 67, 62, 255}, {59, 50, 46, 255}, {47, 39, 36, 255},
                           {38, 31, 29, 255}, {31, 26, 24, 255}};
  ktImage left, right;
  Load("LeftPanel", &left);
  Load("RightPanel", &right);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 5; ++x) {
      const Rgba& c = columns[x];
      ExpectPixel(left, x, y, c.r, c.g, c.b, 255, 0);
      ExpectPixel(right, 4 - x, y, c.r, c.g, c.b, 255, 0);
    }
}

TEST_F(Skin, BackIsAVignetteWithACrispDropSign) {
  ktImage back;
  Load("Back", &back);
  EXPECT_EQ(back.bpp, 3);
  ExpectPixel(back, 315, 232, 30, 33, 40, 255, 1, "the middle, inside the tray");
  ExpectPixel(back, 2, 2, 14, 15, 18, 255, 1, "a corner inside the rim");
  ExpectPixel(back, 627, 392, 14, 15, 18, 255, 1);
  // The rim is two pixels deep on all four sides. In a 630 x 395 picture the far edges are column
  // 629 and row 394, from which i counts inwards.
  for (int i : {0, 1}) {
    ExpectPixel(back, i, 200, 8, 9, 11, 255, 0, "the dark rim");
    ExpectPixel(back, 629 - i, 200, 8, 9, 11, 255, 0);
    ExpectPixel(back, 300, i, 8, 9, 11, 255, 0);
    ExpectPixel(back, 300, 394 - i, 8, 9, 11, 255, 0);
  }
  // The tray's 2-pixel stroke sits on whole pixels: crisp, no half-lit column beside it.
  ExpectPixel(back, 266, 210, 30, 33, 40, 255, 2);
  // The stroke fills columns 267 and 268 exactly, while its neighbours 266 and 269 must show the
  // background. A stroke lying half a pixel off would spread over three columns and miss these
  // exact values.
  ExpectPixel(back, 267, 210, 70, 78, 92, 255, 0);
  ExpectPixel(back, 268, 210, 70, 78, 92, 255, 0);
  ExpectPixel(back, 269, 210, 30, 33, 40, 255, 2);
  // 267 to 362 inclusive is 96 columns, which puts the tray's middle at 315.
  ExpectPixel(back, 362, 210, 70, 78, 92, 255, 0, "the tray is 96 wide");
  // Row 241 is the tray's last. With a height of 64 its first row is 178, so the probes at row 179
  // below test the top stroke, where the gap must leave it open.
  ExpectPixel(back, 315, 241, 70, 78, 92, 255, 0, "and 64 high");
  ExpectPixel(back, 315, 242, 30, 33, 40, 255, 2);
  ExpectPixel(back, 315, 160, 40, 120, 150, 255, 0, "the arrow's shaft");
  ExpectPixel(back, 315, 179, 40, 120, 150, 255, 0, "entering through the gap");
  ExpectPixel(back, 300, 179, 30, 33, 40, 255, 3, "the gap in the tray's top");
}

TEST_F(Skin, EdgesTheScreenLosesStayPlain) {
  // On the window's right edge the last column is not shown; on its bottom edge the last row.
  for (const char* name : {"TitleRight", "BtmRight", "BtmRight02"}) {
    ktImage image;
    Load(name, &image);
    for (int y = 0; y < image.height; ++y) EXPECT_EQ(At(image, image.width - 1, y).a, 0) << name << " row " << y;
  }
  // BtmRight is in both lists, so its last column and its last row must both be clear.
  for (const char* name : {"BtmLeft", "BtmRight"}) {
    ktImage image;
    Load(name, &image);
    for (int x = 0; x < image.width; ++x) EXPECT_EQ(At(image, x, image.height - 1).a, 0) << name << " column " << x;
  }
  for (const char* name : {"Visual01", "Visual02"}) {
    ktImage led;
    Load(name, &led);
    for (int x = 0; x < 20; ++x) {
      EXPECT_EQ(At(led, x, 0).a, 0) << name << ": the glow dies before the edge";
      EXPECT_EQ(At(led, x, 9).a, 0) << name;
    }
    // Rows 0 and 9 were found clear above, which leaves rows 1 to 8. Column 19 mirrors column 0,
    // and an alpha of 12 out of 255 is under five percent.
    for (int y = 1; y < 9; ++y) {  // the glow thins out towards the sides
      EXPECT_LE(At(led, 0, y).a, 12) << name << " row " << y;
      EXPECT_LE(At(led, 0, y).a, At(led, 1, y).a) << name << " row " << y;
      EXPECT_EQ(At(led, 0, y).a, At(led, 19, y).a) << name << " row " << y;
    }
  }
}

TEST_F(Skin, GroovesAndWellsInThePalette) {
  // Clear neighbours pin down where a shape begins: in BtmLeft02 at column 70, row 29 is empty and
  // row 30 already has alpha 140.
  ExpectPixels({
      {"TitleRight", 30, 12, {22, 18, 16, 255}},  {"TitleRight", 0, 0, {0, 0, 0, 0}},
      {"BtmLeft", 50, 12, {22, 18, 16, 255}},     {"BtmLeft", 0, 12, {0, 0, 0, 0}},
      {"BtmRight", 15, 12, {22, 18, 16, 255}},    {"BtmLeft02", 85, 12, {22, 18, 16, 255}},
      {"BtmLeft02", 20, 12, {0, 0, 0, 0}},        {"BtmLeft02", 70, 30, {150, 120, 40, 140}},
      {"BtmLeft02", 70, 29, {0, 0, 0, 0}},        {"BtmRight02", 32, 19, {16, 13, 12, 255}},
      {"BtmRight02", 2, 19, {0, 0, 0, 0}},        {"Visual01", 10, 6, {255, 255, 50, 255}},
      {"Visual02", 10, 6, {200, 150, 255, 255}},
  });
  ktImage title;
  Load("TitleRight", &title);
  const Rgba below = At(title, 30, 19);
  // The colour is not multiplied by its alpha: red stays at 255 although alpha is only about 24.
  EXPECT_EQ(below.r, 255) << "a faint white highlight under the groove";
  EXPECT_NEAR(below.a, 24, 1);
}

TEST_F(Skin, ButtonStatesShowNormalHoverAndPressed) {
  // Pressed window glyphs are probed one pixel further right and down, Min at (8, 9) and MinDown
  // at (9, 10). Points such as (1, 2) lie off the glyph and show the plate alone, which the normal
  // state must leave clear.
  ExpectPixels({
      // Glyphs in icon grey; hover in white on a light plate (Exit: red); pressed on a dark one.
      {"Min", 8, 9, {214, 205, 200, 255}},       {"MinUp", 8, 9, {255, 255, 255, 255}},
      {"MinUp", 1, 2, {255, 255, 255, 40}},      {"MinDown", 9, 10, {164, 150, 140, 255}},
      {"MinDown", 1, 2, {0, 0, 0, 70}},          {"Min", 1, 2, {0, 0, 0, 0}},
      {"ExitUp", 1, 7, {60, 60, 200, 255}},      {"Exit", 7, 7, {214, 205, 200, 255}},
      {"Max", 4, 7, {214, 205, 200, 255}},       {"Max", 8, 7, {0, 0, 0, 0}},
      // Transport: grey, accent on hover, pressed grey-blue moved by (1, 1) on a dark plate.
      {"Stop", 10, 11, {214, 205, 200, 255}},    {"StopUp", 10, 11, {255, 255, 50, 255}},
      {"StopDown", 11, 12, {164, 150, 140, 255}}, {"StopDown", 2, 19, {0, 0, 0, 60}},
      {"Stop", 2, 19, {0, 0, 0, 0}},             {"Pause", 7, 11, {214, 205, 200, 255}},
      {"Pause", 10, 11, {0, 0, 0, 0}},           {"Play", 8, 11, {214, 205, 200, 255}},
      {"PlayUp", 8, 11, {255, 255, 50, 255}},    {"PgUp", 8, 11, {214, 205, 200, 255}},
      {"PgDn", 12, 11, {214, 205, 200, 255}},    {"Snd", 6, 8, {214, 205, 200, 255}},
      {"SndUp", 6, 8, {255, 255, 50, 255}},      {"SndDown", 17, 8, {90, 90, 220, 255}},
  });
  // The glow of a hovered transport glyph, where the plain one leaves the button clear, stays
  // faint and close.
  ktImage up, plain;
  Load("PlayUp", &up);
  Load("Play", &plain);
  int glowing = 0;
  for (int y = 0; y < up.height; ++y)
    for (int x = 0; x < up.width; ++x) {
      const Rgba p = At(up, x, y);
      // Both pictures are 20 x 22, so equal coordinates can be compared. A pixel that is clear in
      // the plain glyph but not in the hovered one belongs to the glow.
      if (At(plain, x, y).a == 0 && p.a > 0) {
        EXPECT_EQ(p.r, 50);
        ++glowing;
        EXPECT_LE(p.a, 70) << "(" << x << ", " << y << ")";
      }
    }
  // Without a minimum count, a picture with no glow at all would pass the checks inside the loop.
  EXPECT_GT(glowing, 10);
}

// Compares the player's built pack with the images drawn for this run, byte for byte. A change to
// the drawing therefore fails here until the pack is rebuilt.
TEST_F(Skin, ThePlayersPackCarriesTheImages) {
  ktPack pack;
  ASSERT_TRUE(pack.OpenFile(KT_PLAYER_PACK)) << KT_PLAYER_PACK;
  for (const Expected& e : kImages) {
    const std::string name = std::string("default.") + e.name + ".png";
    ktFile file;
    ASSERT_TRUE(pack.Find(name.c_str(), &file)) << name;
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(file.base), file.size) == File(e.name))
        << name << " is what skinmaker draws";
  }
}

// Covers no arguments, an option without its value, an unknown option and a folder that cannot be
// made, since /proc takes no new folders even from root. It stands outside the fixture because it
// needs none of the drawn images.
TEST(skinmaker, RefusesBadArgumentsAndUnwritableFolders) {
  EXPECT_EQ(RunMaker(""), 1);
  EXPECT_EQ(RunMaker("--out"), 1);
  EXPECT_EQ(RunMaker("--in /tmp"), 1);
  EXPECT_EQ(RunMaker("--out /proc/no-such-folder"), 1);
}

}  // namespace
