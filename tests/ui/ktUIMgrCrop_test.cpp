// The crop tool in a scratch folder: frames made here (RGBA PNGs and a TGA served through the file-open
// hook), the PNGs it writes read back with libpng, and the "Object Ani" scripts it writes
// compared byte for byte and loaded again by the UI-script reader.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ImageFiles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryFiles.h"
#include "tests/support/ReadAll.h"
#include "tests/support/ScratchDir.h"
#include "tests/ui/WidgetFixture.h"
#include "ui/ktUIAni.h"

namespace {

// The R, G, B, A of pixel (x, y) of a frame whose opaque box is [x0, x1] x [y0, y1]; R != B so
// a swapped channel order shows.
void Pixel(int x, int y, int box[4], uint8_t out[4]) {
  // Both ends of the box count as inside. A box of -1 everywhere holds no pixel, which makes a
  // wholly transparent frame.
  bool in = x >= box[0] && x <= box[2] && y >= box[1] && y <= box[3];
  // Alpha inside the box runs from 1 to 255 and is never 0, so the opaque box is exactly the given
  // one; (40, 50) gets 1 + 90 = 91. Colour is written outside the box too, so alpha alone marks
  // it.
  out[0] = uint8_t(x * 2), out[1] = uint8_t(y * 2), out[2] = uint8_t(200 - x), out[3] = in ? uint8_t(1 + (x + y) % 255) : 0;
}

std::string Frame(int w, int h, std::vector<int> box, int colour = PNG_COLOR_TYPE_RGB_ALPHA, bool bkgd = false) {
  testimg::PngSpec p;
  p.w = w, p.h = h, p.colour = colour, p.background = bkgd;
  int channels = colour == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t px[4];
      Pixel(x, y, box.data(), px);
      // An RGB frame takes three of the four bytes, leaving out alpha.
      p.rows.append(reinterpret_cast<char*>(px), size_t(channels));
    }
  return testimg::Png(p);
}

// The same frame as a 32-bit TGA, top row first (B, G, R, A a pixel).
std::string TgaFrame(int w, int h, std::vector<int> box) {
  std::string body;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t px[4];
      Pixel(x, y, box.data(), px);
      const char bgra[4] = {char(px[2]), char(px[1]), char(px[0]), char(px[3])};
      body.append(bgra, 4);
    }
  // 2 is uncompressed true colour; 0x28 is 0x20, top row first, plus 8 alpha bits.
  return testimg::Tga(2, w, h, 32, 0x28, body);
}

// Runs CropImage blocks with the source frames held in memory and the output going to a scratch
// folder on disk, so whatever the folder lists was written by the tool. files answers the opening
// of a source by its path, and log keeps the messages that each block causes.
class CropTool : public WidgetTest {
 protected:
  ScratchDir scratch;
  void SetUp() override {
    WidgetTest::SetUp();
    // Without the scratch folder the tool would write into the folder the tests were started from,
    // so the test stops here.
    ASSERT_TRUE(scratch.Ok());
    // The box takes in both its ends, so the cut is 40 x 50: 79 - 40 + 1 by 99 - 50 + 1.
    files.files["walk01.png"] = Frame(128, 128, {40, 50, 79, 99});
    files.files["frames/walk02.png"] = Frame(32, 16, {0, 0, 31, 15});
    files.files["clear.png"] = Frame(8, 8, {-1, -1, -1, -1});
    files.files["rgb.png"] = Frame(8, 8, {0, 0, 7, 7}, PNG_COLOR_TYPE_RGB);
    files.files["bkgd.png"] = Frame(8, 8, {0, 0, 7, 7}, PNG_COLOR_TYPE_RGB_ALPHA, true);
    files.files["walk03.tga"] = TgaFrame(16, 8, {4, 2, 11, 5});
  }
  // The two lines put in front make the block's first line number 3 in the logged errors. The
  // reader works on text itself, so text has to outlive the load.
  void Crop(const std::string& block) {
    std::string text = "CropImage\n{\n" + block + "}\n";
    ktReader r(text.data());
    r.name = "crop.ui";
    mgr->LoadScript(&r);
  }
  MemoryFiles files;
  LogCapture log;
};

// Size, then the hotspot as a fraction of the cut frame: (64 - 40) / 40 = 0.6 and (64 - 50) / 50 =
// 0.28.
const char* const kWalk01 = "\tImageList Walk.walk01.png 40 50 0.600000 0.280000\r\n";
// The folder is dropped from the file name. An anchor outside the frame gives a fraction above 1:
// 64 / 32 = 2 and 64 / 16 = 4.
const char* const kWalk02 = "\tImageList Walk.walk02.png 32 16 2.000000 4.000000\r\n";

TEST_F(CropTool, ScriptsAndFilesFollowTheBlock) {
  struct Row {
    const char* what;
    std::string block;
    std::map<std::string, std::string> scripts;  // file -> exact bytes
    std::set<std::string> pngs;
    std::vector<std::string> errors;
  };
  // Each block starts afresh: the 12 of the first row does not last and speed is 30 again, with
  // the anchor at (0, 0), which gives (0 - 40) / 40 = -1. The extreme anchor shows that the
  // subtraction must not be done in int: -2147483648 - 40 does not fit, and the quotient is
  // -53687092.2. A frame that can't be cropped leaves neither a PNG nor an ImageList line, and the
  // object around it is still written.
  const Row rows[] = {
      {"the object block",
       "Output out.ui\nAnchor 64 64\nSpeed 12\nName Walk\nImage walk01.png\nImage frames/walk02.png\n",
       {{"out.ui", std::string("Object Ani\r\n{\r\n\tName Walk\r\n\tSpeed 12.000000\r\n") + kWalk01 + kWalk02 + "}\r\n"}},
       {"Walk.walk01.png", "Walk.walk02.png"},
       {}},
      {"two names; speed is taken at the name",
       "Output o.ui\nAnchor 64 64\nName A\nImage walk01.png\nSpeed 5\nName B\n",
       {{"o.ui", "Object Ani\r\n{\r\n\tName A\r\n\tSpeed 30.000000\r\n"
                 "\tImageList A.walk01.png 40 50 0.600000 0.280000\r\n}\r\n"
                 "Object Ani\r\n{\r\n\tName B\r\n\tSpeed 5.000000\r\n}\r\n"}},
       {"A.walk01.png"},
       {}},
      {"frames that cannot be cropped",
       "Output o.ui\nName N\nImage clear.png\nImage rgb.png\nImage bkgd.png\nImage none.png\n",
       {{"o.ui", "Object Ani\r\n{\r\n\tName N\r\n\tSpeed 30.000000\r\n}\r\n"}},
       {},
       {}},
      {"image before any name",
       "Output o.ui\nAnchor 40 50\nImage walk01.png\n",
       {{"o.ui", "\tImageList .walk01.png 40 50 0.000000 0.000000\r\n"}},
       {".walk01.png"},
       {}},
      {"a second output closes the first",
       "Output a.ui\nName A\nOutput b.ui\nName B\n",
       {{"a.ui", "Object Ani\r\n{\r\n\tName A\r\n\tSpeed 30.000000\r\n}\r\n"},
        {"b.ui", "Object Ani\r\n{\r\n\tName B\r\n\tSpeed 30.000000\r\n}\r\n"}},
       {},
       {}},
      {"a name before the output writes nothing stray",
       "Name A\nOutput a.ui\nImage walk01.png\n",
       {{"a.ui", "\tImageList A.walk01.png 40 50 -1.000000 -1.000000\r\n"}},
       {"A.walk01.png"},
       {}},
      {"a name in a missing folder",
       "Output o.ui\nName nodir/x\nImage walk01.png\n",
       {{"o.ui", "Object Ani\r\n{\r\n\tName nodir/x\r\n\tSpeed 30.000000\r\n}\r\n"}},
       {},
       {"CropImage: can't write nodir/x.walk01.png"}},
      {"an anchor at the ends of the int range",
       "Output o.ui\nAnchor -2147483648 2147483647\nName W\nImage walk01.png\n",
       {{"o.ui", "Object Ani\r\n{\r\n\tName W\r\n\tSpeed 30.000000\r\n"
                 "\tImageList W.walk01.png 40 50 -53687092.200000 42949671.940000\r\n}\r\n"}},
       {"W.walk01.png"},
       {}},
      {"a TGA frame is written as PNG and named so",
       "Output o.ui\nAnchor 4 2\nName T\nImage walk03.tga\n",
       {{"o.ui", "Object Ani\r\n{\r\n\tName T\r\n\tSpeed 30.000000\r\n"
                 "\tImageList T.walk03.png 8 4 0.000000 0.000000\r\n}\r\n"}},
       {"T.walk03.png"},
       {}},
      {"missing tokens and unknown words",
       "Output\nName\nAnchor 1\nWhat 3\n",
       {},
       {},
       {"CropImage: can't write ", "crop.ui Line 3 Error!", "crop.ui Line 4 Error!", "crop.ui Line 5 Error!",
        "UICrop Command unknown:What"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    log.Clear();
    Crop(row.block);
    std::set<std::string> expected = row.pngs;
    for (auto& s : row.scripts) {
      expected.insert(s.first);
      EXPECT_EQ(ReadAll(s.first), s.second) << s.first;
    }
    // The whole folder is compared, so a stray or empty file fails the row too.
    EXPECT_EQ(scratch.Names(), expected);
    std::vector<std::string> errors;
    // Other messages are let through: only records marked 255 or holding "Error!" are compared.
    for (auto& record : log.Take())
      if (record.first == 255 || record.second.find("Error!") != std::string::npos) errors.push_back(record.second);
    EXPECT_EQ(errors, row.errors);
    // Rows use the same names, o.ui among them, so a file left over could pass for the next row's
    // output.
    scratch.Empty();
  }
}

// A script can come from anyone (a skin's pack included): the tool writes nowhere but below
// the working folder. The folder the tool runs in here is a sub-folder of the scratch folder,
// so a file that escaped would show beside it.
TEST_F(CropTool, WritesOnlyBelowTheWorkingFolder) {
  ASSERT_EQ(mkdir("inner", 0755), 0);
  ASSERT_EQ(chdir("inner"), 0);
  // Inside the scratch folder but beside inner, so a file written there would turn up in the
  // listing below.
  const std::string absolute = scratch.path + "/abs";
  struct Row {
    std::string block;
    std::vector<std::string> refused;
  } rows[] = {
      {"Output ../o.ui\n", {"../o.ui"}},
      {"Output " + absolute + ".ui\n", {absolute + ".ui"}},
      {"Output a/../../o.ui\n", {"a/../../o.ui"}},
      {"Output ..\\o.ui\n", {"..\\o.ui"}},
      {"Name ../up\nImage walk01.png\n", {"../up.walk01.png"}},
      {"Name " + absolute + "\nImage walk01.png\n", {absolute + ".walk01.png"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.block);
    log.Clear();
    Crop(row.block);
    std::vector<std::string> errors;
    for (auto& record : log.Take())
      if (record.first == 255) errors.push_back(record.second);
    std::vector<std::string> expected;
    for (const std::string& path : row.refused)
      expected.push_back("CropImage: " + path +
                         " refused: the crop tool writes only below the working folder");
    EXPECT_EQ(errors, expected);
    EXPECT_EQ(scratch.Names(), std::set<std::string>{"inner"});
  }
  // Names that only look like a way up are files like any other.
  Crop("Output ..o.ui\nName a..b\nImage walk01.png\n");
  EXPECT_EQ(ReadAll("..o.ui").substr(0, 12), "Object Ani\r\n");
  // ReadAll gives "(missing)" for a file that isn't there.
  EXPECT_NE(ReadAll("a..b.walk01.png"), "(missing)");
  // rmdir removes only an empty folder, so the two files go first.
  for (const char* f : {"..o.ui", "a..b.walk01.png"}) unlink(f);
  ASSERT_EQ(chdir(".."), 0);
  rmdir("inner");
}

TEST_F(CropTool, CutFramesReadBackPixelForPixelAndTheScriptLoadsAgain) {
  Crop("Output out.ui\nAnchor 64 64\nSpeed 12\nName Walk\nImage walk01.png\nImage frames/walk02.png\n"
       "Image walk03.tga\n");
  struct Cut {
    const char* file;
    int box[4];
  } cuts[] = {{"Walk.walk01.png", {40, 50, 79, 99}},
              {"Walk.walk02.png", {0, 0, 31, 15}},
              {"Walk.walk03.png", {4, 2, 11, 5}}};
  for (Cut& c : cuts) {
    SCOPED_TRACE(c.file);
    png_image image;
    // libpng wants the struct zeroed with its version set before the read begins.
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, c.file)) << image.message;
    // Asked before the next line replaces the stored format with the one wanted for the pixels.
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_COLORMAP, 0u);
    image.format = PNG_FORMAT_RGBA;
    int w = c.box[2] - c.box[0] + 1, h = c.box[3] - c.box[1] + 1;
    ASSERT_EQ(int(image.width), w);
    ASSERT_EQ(int(image.height), h);
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    int mismatches = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t want[4];
        // The expected pixel is worked out at its place in the source frame, so a cut that is off
        // by one pixel doesn't match.
        Pixel(x + c.box[0], y + c.box[1], c.box, want);
        mismatches += memcmp(want, &pixels[size_t(4 * (y * w + x))], 4) != 0;
      }
    EXPECT_EQ(mismatches, 0);
  }

  std::string script = ReadAll("out.ui");
  ktReader r(script.data());
  r.name = "out.ui";
  // Cleared so that the texts checked below come from this load alone.
  log.Clear();
  mgr->LoadScript(&r);
  auto* ani = dynamic_cast<ktUIAni*>(mgr->FindByName("Walk"));
  ASSERT_NE(ani, nullptr) << log.Texts();
  EXPECT_EQ(log.Texts().find("can't read image"), std::string::npos) << log.Texts();
  EXPECT_EQ(ani->speed, 12.0f);
  ASSERT_EQ(ani->frames.count, 3);
  EXPECT_EQ(ani->frames.data[0].file, "Walk.walk01.png");
  EXPECT_EQ(ani->frames.data[0].width, 40);
  EXPECT_EQ(ani->frames.data[0].height, 50);
  EXPECT_FLOAT_EQ(ani->frames.data[0].hotX, 0.6f);
  EXPECT_FLOAT_EQ(ani->frames.data[0].hotY, 0.28f);
  EXPECT_EQ(ani->frames.data[1].width, 32);
  EXPECT_FLOAT_EQ(ani->frames.data[1].hotY, 4.0f);
  EXPECT_EQ(ani->frames.data[2].file, "Walk.walk03.png");
  EXPECT_EQ(ani->frames.data[2].width, 8);
}

}  // namespace
