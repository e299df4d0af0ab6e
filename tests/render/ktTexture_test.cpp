// Atlases and the texture cache over a recording device.
#include "render/ktTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "render/ktRDevice.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryFiles.h"

using namespace testimg;

namespace {

// The four numbers read as position, then size, and the tables below compare this text exactly, so
// its spacing matters.
std::string Node(const defPackNode& n) {
  char b[128];
  snprintf(b, sizeof b, "(%d,%d) %dx%d", n.x, n.y, n.width, n.height);
  return b;
}

// The free nodes of an atlas, in list order.
std::string FreeNodes(const ImgPack& a) {
  // Nodes are joined by single spaces in list order, so an expected string also pins the order in
  // which a split adds its pieces. An atlas with no free node gives "none" rather than an empty
  // string.
  std::string s;
  for (int i = 0; i < a.nodes.count; ++i)
    if (a.nodes[i].IsFree()) s += (s.empty() ? "" : " ") + Node(a.nodes[i]);
  return s.empty() ? "none" : s;
}

// A w x h image of bpp-byte pixels all set to value.
struct Solid : ktImage {
  // The fill covers all size bytes, so in a 4-byte image the alpha byte takes value as well.
  Solid(int w, int h, int bytes, uint8_t value = 0x55) {
    Create(w, h, bytes);
    memset(pixels, value, static_cast<size_t>(size));
  }
};

// Rectangles are left, top, right, bottom in texels, with right and bottom exclusive. A 100 x 50
// image takes a 102 x 52 cell, leaving 1024 - 102 = 922 beside it and 1024 - 52 = 972 below. The
// larger leftover gets the full atlas width, so the right piece is only 52 high. The gutter is
// decided for each axis separately: 1023 + 2 exceeds 1024, so that image starts at y = 0.
TEST(ImgPack, SplitTable) {
  struct {
    const char* why;
    int w, h;
    const char* rect;
    const char* free;
  } const cases[] = {
      {"100 x 50 in a 102 x 52 cell: right piece dw 922 < bottom piece dh 972", 100, 50, "1 1 101 51",
       "(102,0) 922x52 (0,52) 1024x972"},
      {"1024 x 1024 fills the atlas exactly", 1024, 1024, "0 0 1024 1024", "none"},
      {"1024 x 1023: too tall for a gutter above and below, none", 1024, 1023, "0 0 1024 1023", "(0,1023) 1024x1"},
      {"100 x 1024: a gutter only sideways, no bottom piece, the right piece keeps the full height", 100, 1024,
       "1 0 101 1024", "(102,0) 922x1024"},
  };
  // Each case gets a fresh atlas, so the free list shows the result of a single split.
  for (const auto& c : cases) {
    ImgPack a;
    ASSERT_TRUE(a.Create(1024, 1024, 3));
    int rect[4];
    ASSERT_TRUE(a.Insert(Solid(c.w, c.h, 3), rect)) << c.why;
    EXPECT_EQ(std::to_string(rect[0]) + " " + std::to_string(rect[1]) + " " + std::to_string(rect[2]) + " " +
                  std::to_string(rect[3]),
              c.rect)
        << c.why;
    EXPECT_EQ(FreeNodes(a), c.free) << c.why;
    EXPECT_TRUE(a.flags & ImgPack::kDirty);
  }

  ImgPack a;
  ASSERT_TRUE(a.Create(1024, 1024, 3));
  // Both refusals must leave the atlas untouched, because the 1024 x 1024 insert after them needs
  // every texel of it. A null rect is accepted when the caller does not want the position.
  EXPECT_FALSE(a.Insert(Solid(1025, 4, 3), nullptr)) << "wider than the atlas";
  EXPECT_FALSE(a.Insert(Solid(4, 4, 4), nullptr)) << "another pixel size";
  ASSERT_TRUE(a.Insert(Solid(1024, 1024, 3), nullptr));
  EXPECT_FALSE(a.Insert(Solid(1, 1, 3), nullptr)) << "a full atlas";
}

TEST(ImgPack, TheGutterRepeatsTheEdgeTexels) {
  for (int bytes : {3, 4}) {
    ImgPack a;
    ASSERT_TRUE(a.Create(16, 16, bytes));
    ktImage first, image;  // a first image, so the second's cell lies inside the atlas
    ASSERT_TRUE(first.Create(2, 2, bytes));
    memset(first.pixels, 0xEE, static_cast<size_t>(first.size));
    ASSERT_TRUE(a.Insert(first, nullptr));
    ASSERT_TRUE(image.Create(3, 2, bytes));
    // Counting up from 1 gives every byte of the image its own value (at most 24), so a shifted
    // row, a swapped channel or an unwritten texel shows up in the comparison.
    for (int i = 0; i < image.size; ++i) image.pixels[i] = static_cast<uint8_t>(i + 1);
    int rect[4];
    ASSERT_TRUE(a.Insert(image, rect));
    // Every texel of the cell is the image's texel nearest to it.
    for (int y = rect[1] - 1; y <= rect[3]; ++y)
      for (int x = rect[0] - 1; x <= rect[2]; ++x) {
        // Clamping maps gutter positions onto the nearest edge texel: x = rect[0] - 1 gives -1,
        // clamped to 0, and x = rect[2] gives 3, clamped to 2. Corners clamp on both axes and so
        // repeat the corner texel.
        const int ix = std::min(std::max(x - rect[0], 0), 2), iy = std::min(std::max(y - rect[1], 0), 1);
        EXPECT_EQ(memcmp(a.pixels + (y * 16 + x) * bytes, image.pixels + (iy * 3 + ix) * bytes, size_t(bytes)), 0)
            << bytes << "-byte atlas, texel (" << x << ", " << y << ") of the image at (" << rect[0] << ", "
            << rect[1] << ")";
      }
    // The 2 x 2 image has a 4 x 4 cell in columns 0 to 3. The second image's cell starts at column
    // 4 and its pixels at 5, so two texels to the left is column 3, the last column of the first
    // gutter.
    EXPECT_EQ(a.pixels[(rect[1] * 16 + rect[0] - 2) * bytes], 0xEE) << "the first image's gutter is left alone";
  }
}

TEST(ImgPack, EqualFitGoesToTheFirstNodeAndPiecesMerge) {
  ImgPack a;
  ASSERT_TRUE(a.Create(64, 64, 3));
  // Two free 20 x 20 pieces far apart; the one made first wins a tie.
  a.nodes[0].child[0] = a.nodes[0].child[1] = -1;
  // The initialiser order is width, height, left, top, right, bottom, then a zero and the child
  // pair. Children of {0, 0} leave a node free, while the -1 pair set on the root above takes it
  // out of the search.
  a.nodes.Add({20, 20, 30, 30, 50, 50, 0, {0, 0}});
  a.nodes.Add({20, 20, 2, 2, 22, 22, 0, {0, 0}});
  int rect[4];
  // With its gutter the image needs 12 x 12, which fits both pieces equally well. The first piece
  // starts at 30, so the image lands at 31; a result of 3 would mean the second piece had won.
  ASSERT_TRUE(a.Insert(Solid(10, 10, 3), rect));
  EXPECT_EQ(rect[0], 31) << "inside its gutter";
  EXPECT_EQ(rect[1], 31);

  // Two free strips side by side, equally good: the first takes the image, and the piece left
  // of it joins the second strip.
  ImgPack b;
  ASSERT_TRUE(b.Create(64, 64, 3));
  b.nodes[0].child[0] = b.nodes[0].child[1] = -1;
  b.nodes.Add({30, 12, 0, 0, 30, 12, 0, {0, 0}});
  b.nodes.Add({34, 12, 30, 0, 64, 12, 0, {0, 0}});
  // The 12 x 12 cell uses the full height of the 30 x 12 strip, so only a right piece remains: 30
  // - 12 = 18 wide at x = 12. It touches the strip at x = 30, and 18 + 34 gives the 52 x 12 node
  // expected below.
  ASSERT_TRUE(b.Insert(Solid(10, 10, 3), rect));
  EXPECT_EQ(rect[0], 1);
  EXPECT_EQ(FreeNodes(b), "(12,0) 52x12") << "the 18 x 12 piece merged into the strip beside it";
  // Index 3 is the piece made by the split, after the root and the two strips. Merging keeps it in
  // the list with a child of -1, so it no longer counts as free.
  EXPECT_EQ(b.nodes[3].child[0], -1) << "the merged piece is marked";
}

// Runs the cache against a recording device reached through the global g_RDevice, with file
// contents served from memory. Tests check the logged calls by name and read uploaded pixels from
// dev.textures, indexed by the handle the cache returned.
class Cache : public ::testing::Test {
 protected:
  void SetUp() override { g_RDevice.device = &dev; }
  void TearDown() override {
    // Clear releases the atlas textures through the device, so it has to run before the global
    // pointer is reset.
    cache.Clear();
    g_RDevice.device = nullptr;
  }
  RecordingDevice dev;
  ktTexture cache;
  MemoryFiles files;
  // The image is a temporary that dies with the calling statement, so its address is good only
  // while AddImage runs.
  int Add(const char* name, Solid&& image, float* uv, uint32_t flags) { return cache.AddImage(name, &image, uv, flags); }
};

TEST_F(Cache, PackingIntoAtlases) {
  float uv[4] = {-1, -1, -1, -1};
  EXPECT_EQ(Add("first", Solid(100, 50, 3), uv, kTex2D), 1);
  // Texture coordinates are the texel rectangle divided by the atlas size and leave out the
  // gutter: columns 1 to 101 and rows 1 to 51.
  EXPECT_EQ(std::vector<float>(uv, uv + 4), (std::vector<float>{1.0f / 1024, 1.0f / 1024, 101.0f / 1024, 51.0f / 1024}));
  EXPECT_EQ(dev.Calls("CreateTexture"), (std::vector<std::string>{"CreateTexture 1024 1024 3 8 14 1"}))
      << "R8G8B8 (20) atlas with its pixels";
  EXPECT_EQ(Add("rgba", Solid(8, 8, 4), uv, 0), 2) << "4-byte images get an atlas of their own";
  EXPECT_EQ(dev.Calls("CreateTexture").back(), "CreateTexture 1024 1024 4 0 15 1");
  EXPECT_EQ(Add("second", Solid(8, 8, 3, 0x77), uv, 0), 1) << "back into the 3-byte atlas";
  // Only "second" causes an update, since the first image of each atlas travels with
  // CreateTexture.
  EXPECT_EQ(dev.Calls("UpdateTexture"), (std::vector<std::string>{"UpdateTexture 1 3 0 0 0"}));
  EXPECT_EQ(uv[0], 103.0f / 1024) << "right of the first, their gutters between";
  // The index is row * 1024 + column, times 3 bytes, so this is row 1, column 103. The first cell
  // fills columns 0 to 101; column 102 is the second image's gutter.
  EXPECT_EQ(dev.textures[1].pixels[(1024 + 103) * 3], 0x77) << "the upload carries the new image";
  EXPECT_EQ(dev.textures[1].pixels[(1024 + 102) * 3], 0x77) << "and its gutter";
  EXPECT_EQ(dev.textures[1].pixels[(1024 + 101) * 3], 0x55) << "beside the first image's gutter";
  // Names match without regard to case, and the stored rectangle comes back: the right edge is
  // still 101, although the image passed here is 1 x 1.
  EXPECT_EQ(Add("FIRST", Solid(1, 1, 3), uv, 0), 1) << "a known name is not packed again";
  EXPECT_EQ(uv[2], 101.0f / 1024);
  EXPECT_EQ(cache.atlases.count, 2);

  LogCapture log;
  EXPECT_EQ(Add("huge", Solid(1025, 3, 3), uv, 0), 0);
  EXPECT_EQ(log.Texts(), "Image Size 1025x3 exceed 1024!\n");
  EXPECT_EQ(Add(nullptr, Solid(1, 1, 3), uv, 0), 0);
  EXPECT_EQ(Add("", Solid(1, 1, 3), uv, 0), 0);
  ktImage empty;
  EXPECT_EQ(cache.PackImage("empty", &empty, uv, 0), 0) << "no pixels, no atlas";
  EXPECT_EQ(cache.atlases.count, 2);

  cache.Clear();
  EXPECT_EQ(dev.Calls("ReleaseTexture").size(), 2u);
  EXPECT_EQ(cache.atlases.count, 0);
  EXPECT_EQ(cache.records.count, 0);
}

TEST_F(Cache, LoadImageReadsEachNameOnce) {
  files.files["skin/Button.png"] = Png([] {
    PngSpec p;
    p.w = 2;
    p.colour = PNG_COLOR_TYPE_RGB_ALPHA;
    p.rows = std::string("\x10\x20\x30\x40\x50\x60\x70\x80", 8);
    return p;
  }());
  float a[4], b[4];
  int first = cache.LoadImage("skin/Button.png", a, 0);
  int second = cache.LoadImage("SKIN/button.PNG", b, 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, first);
  EXPECT_EQ(std::vector<float>(a, a + 4), std::vector<float>(b, b + 4));
  // The second spelling is answered from the cache without touching the file. The next check uses
  // count because operator[] would itself insert an entry.
  EXPECT_EQ(files.opens["skin/Button.png"], 1);
  EXPECT_EQ(files.opens.count("SKIN/button.PNG"), 0u);
  const auto& px = dev.textures[1].pixels;
  ASSERT_GE(px.size(), 8u);
  const auto image = px.begin() + (1024 + 1) * 4;  // inside the gutter
  // Red and blue change places on the way in: the file's 10 20 30 40 is stored as 30 20 10 40,
  // with alpha kept last.
  EXPECT_EQ(std::vector<int>(image, image + 8), (std::vector<int>{0x30, 0x20, 0x10, 0x40, 0x70, 0x60, 0x50, 0x80}))
      << "B, G, R, A in the atlas";

  EXPECT_EQ(cache.LoadImage("missing.png", a, 0), 0);
  files.files["junk.png"] = "not an image at all";
  EXPECT_EQ(cache.LoadImage("junk.png", a, 0), 0) << "undecodable";
  files.files["junk.bmp"] = Bmp(4, 4, 24, {}) .substr(0, 60);
  EXPECT_EQ(cache.LoadImage("junk.bmp", a, 0), 0) << "header only";
  EXPECT_EQ(cache.atlases.count, 1) << "no atlas for what did not decode";
  EXPECT_EQ(dev.Calls("CreateTexture").size(), 1u);
}

TEST_F(Cache, NarrowPixelsAreWidened) {
  // The explicit length is needed because the data starts with a zero byte, which would otherwise
  // end the string. JPEG is lossy, so the checks below allow a range for dark and light but
  // require equal channels.
  files.files["grey.jpg"] = Jpeg(2, 1, 1, std::string("\x00\xFF", 2));
  files.files["word.tga"] = Tga(2, 1, 1, 16, 0x20, std::string("\x1F\x7C", 2));  // 5-5-5: red 31, blue 31
  float uv[4];
  EXPECT_EQ(cache.LoadImage("grey.jpg", uv, 0), 1);
  EXPECT_EQ(dev.Calls("CreateTexture").back(), "CreateTexture 1024 1024 3 0 14 1") << "grey into a 3-byte atlas";
  const uint8_t* grey = dev.textures[1].pixels.data() + (1024 + 1) * 3;
  EXPECT_EQ(grey[0], grey[1]);
  EXPECT_EQ(grey[1], grey[2]);
  EXPECT_LT(grey[0], 0x20);
  EXPECT_GT(grey[3], 0xE0);
  EXPECT_EQ(grey[3], grey[5]);

  EXPECT_EQ(cache.LoadImage("word.tga", uv, 0), 2);
  EXPECT_EQ(dev.Calls("CreateTexture").back(), "CreateTexture 1024 1024 4 0 15 1") << "5-5-5 into a 4-byte atlas";
  const auto& word = dev.textures[2].pixels;
  // The little-endian word is 0x7C1F: red 31, green 0, blue 31. Full 5-bit channels widen to 0xFF,
  // and alpha comes out as 0xFF although the word's top bit is clear.
  EXPECT_EQ(std::vector<int>(word.begin() + (1024 + 1) * 4, word.begin() + (1024 + 2) * 4), (std::vector<int>{0xFF, 0x00, 0xFF, 0xFF}));
}

TEST_F(Cache, DeferredUploadsOnePerDirtyAtlas) {
  cache.flags |= ktTexture::kDeferUploads;
  float uv[4];
  Add("a", Solid(10, 10, 3), uv, 0);  // a new atlas is made with its pixels
  Add("b", Solid(10, 10, 3, 0x66), uv, 0);
  Add("c", Solid(10, 10, 3), uv, 0);
  Add("d", Solid(10, 10, 4), uv, 0);
  Add("e", Solid(10, 10, 4), uv, 0);
  EXPECT_EQ(dev.Calls("UpdateTexture").size(), 0u) << "nothing uploaded while deferred";
  cache.flags &= ~ktTexture::kDeferUploads;
  cache.FlushPacks();
  // Images b and c share one upload of atlas 1, and e causes the one for atlas 2; a and d were
  // already sent when their atlases were created.
  EXPECT_EQ(dev.Calls("UpdateTexture"), (std::vector<std::string>{"UpdateTexture 1 3 0 0 0", "UpdateTexture 2 4 0 0 0"}));
  // The cell of a takes rows 0 to 11, so b's cell starts at row 12 and its pixels at row 13,
  // column 1.
  EXPECT_EQ(dev.textures[1].pixels[(13 * 1024 + 1) * 3], 0x66) << "b, below a, reached the card";
  cache.FlushPacks();
  EXPECT_EQ(dev.Calls("UpdateTexture").size(), 2u) << "clean atlases are not uploaded again";
}

TEST_F(Cache, TexturesAndImageLists) {
  LogCapture log;
  files.files["ui.tex"] = "texture bytes";
  EXPECT_EQ(cache.LoadTexture("ui.tex", kTex2D), 1);
  EXPECT_EQ(cache.LoadTexture("UI.TEX", kTex2D), 1);
  EXPECT_EQ(files.opens["ui.tex"], 1);
  EXPECT_EQ(dev.Calls("LoadTexture"), (std::vector<std::string>{"LoadTexture ui.tex 13 8"}));
  EXPECT_EQ(cache.LoadTexture("gone.tex", 0), 0);
  EXPECT_EQ(log.Texts(), "gone.tex \xB9\xCF\xA4\xF9\xC0\xC9\xB8\xFC\xA4\x4A\xA5\xA2\xB1\xD1\n");

  log.Clear();
  // A SubImage takes the handle of the latest Image line, or 0 if there was none yet. Coordinates
  // may be expressions: 1-0.25 gives 0.75. Comment lines count towards the line numbers in error
  // messages, and an unknown keyword is skipped without a message.
  files.files["skin.lst"] =
      "SubImage early 0 0 1 1\r\n"
      "Image ui.tex\r\n"
      "SubImage knob 0.5 0.25 1-0.25 1\r\n"
      "// a comment\r\n"
      "SubImage bad 0 0 0\r\n"
      "SubImage\r\n"
      "Other line\r\n";
  cache.LoadPackImage("skin.lst");
  EXPECT_EQ(log.Texts(), "skin.lst Line 5 Error!\nskin.lst Line 6 Error!\n");
  // "bad" lacks its fourth coordinate, so it is logged as an error, yet it is still recorded with
  // the current handle and an all-zero rectangle.
  struct {
    const char* name;
    int handle;
    float uv[4];
  } const want[] = {{"early", 0, {0, 0, 1, 1}}, {"KNOB", 1, {0.5f, 0.25f, 0.75f, 1}}, {"bad", 1, {0, 0, 0, 0}}};
  for (const auto& w : want) {
    float uv[4];
    // With a known name AddImage does not need the image, so a null one turns the call into a
    // lookup.
    EXPECT_EQ(cache.AddImage(w.name, nullptr, uv, 0), w.handle) << w.name;
    EXPECT_EQ(std::vector<float>(uv, uv + 4), std::vector<float>(w.uv, w.uv + 4)) << w.name;
  }
  EXPECT_EQ(cache.records.count, 3) << "the nameless SubImage adds nothing";
  cache.LoadPackImage("no-such.lst");
  EXPECT_EQ(cache.records.count, 3);
}

}  // namespace
