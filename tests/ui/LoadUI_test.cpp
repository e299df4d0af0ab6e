// LoadUI over the real file access: a script and its images from a mounted pack or from the
// disk search path, into a texture cache on the recording device.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/ktIFace.h"
#include "core/ktReader.h"
#include "render/ktRDevice.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/ImageFiles.h"
#include "render/ktShader.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryFiles.h"
#include "tests/support/PackBuilder.h"
#include "tests/ui/UITestWin.h"
#include "ui/ktUIMgr.h"

namespace {

// Gives a 4 x 2 RGBA picture. Its 4 * 2 * 4 = 32 bytes all hold the shade, alpha included, so
// pictures of different shades differ in every byte.
std::string SmallPng(char shade) {
  testimg::PngSpec p;
  p.w = 4;
  p.h = 2;
  p.colour = PNG_COLOR_TYPE_RGB_ALPHA;
  p.rows = std::string(4 * 2 * 4, shade);
  return testimg::Png(p);
}

// One image comes after the object, so the loader has to carry on with images once it has read an
// object block.
const char kSkin[] =
    "DefaultBorderWidth 0\n"
    "LoadImage a.png\n"
    "LoadImage b.png\n"
    "Object T\n{\n\tName Top\n\tHeight 22\n\tAlign Top\n}\n"
    "LoadImage c.png\n";

class LoadUITest : public UIScriptTest {
 protected:
  void SetUp() override {
    UIScriptTest::SetUp();
    // The device is a global that texture calls go through, so it has to be set before a test
    // loads anything.
    g_RDevice.device = &dev;
  }
  void TearDown() override {
    mgr.Clear();  // its textures go back to the device before the device goes
    // The recording device is a member of this fixture, so the global pointer must not outlive the
    // test.
    g_RDevice.device = nullptr;
    g_IFace.ReleaseFiles();
  }
  // The skin loaded, one atlas made with the first image and uploaded once more at the end.
  void ExpectSkin() {
    // This check is an ASSERT because the next two lines dereference the result. "top" also shows
    // that names are found regardless of case, as the script says "Top".
    ASSERT_NE(mgr.FindByName("top"), nullptr);
    EXPECT_EQ(mgr.FindByName("top")->GetScreenRect().bottom, 22);
    EXPECT_EQ(mgr.FindByName("top")->borderWidth, 0);
    EXPECT_EQ(dev.Calls("CreateTexture").size(), 1u) << "three small images share one atlas";
    EXPECT_EQ(dev.Calls("UpdateTexture").size(), 1u) << "the atlas goes to the card once";
    float uv[4];
    // Loading b.png once more must give a handle without a further upload, so the count below
    // stays at 1.
    EXPECT_NE(mgr.LoadImage("b.png", uv, nullptr), 0);
    EXPECT_EQ(dev.Calls("UpdateTexture").size(), 1u) << "a loaded image is not loaded again";
  }
  RecordingDevice dev;
  ktUIMgr mgr;
};

TEST_F(LoadUITest, FromThePack) {
  // The same number registers the pack and loads it.
  RegisterPack(241, BuildPack({{"skin.ui", kSkin},
                               {"a.png", SmallPng('\x10')},
                               {"b.png", SmallPng('\x20')},
                               {"c.png", SmallPng('\x30')}}));
  ASSERT_TRUE(g_IFace.LoadPack(241, nullptr));
  EXPECT_TRUE(LoadUI("skin.ui", &mgr));
  ExpectSkin();
  auto records = log.Take();
  // A single record means that no image was reported missing along the way.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], std::make_pair(0xC86400u, std::string("LoadUI(skin.ui)")));
}

TEST_F(LoadUITest, FromTheDisk) {
  std::string dir = std::string(KT_TEST_TMP) + "/loadui." + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  const std::pair<const char*, std::string> files[] = {
      {"skin.ui", kSkin}, {"a.png", SmallPng(1)}, {"b.png", SmallPng(2)}, {"c.png", SmallPng(3)}};
  for (const auto& f : files) {
    FILE* out = fopen((dir + "/" + f.first).c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(f.second.data(), 1, f.second.size(), out);
    fclose(out);
  }
  // The folder is added with its trailing slash. The log then matches the text logged for the
  // pack, so it does not reveal where the script came from.
  g_IFace.path.AddTree((dir + "/").c_str());
  EXPECT_TRUE(LoadUI("skin.ui", &mgr));
  ExpectSkin();
  EXPECT_EQ(log.Texts(), "LoadUI(skin.ui)\n");
}

TEST_F(LoadUITest, AMissingScriptLoadsNothing) {
  EXPECT_FALSE(LoadUI("nowhere.ui", &mgr));
  EXPECT_FALSE(LoadUI(nullptr, &mgr));
  auto records = log.Take();
  // Each record pairs a number with its text: 0xC86400 for the opening line and 255 for the
  // failures. A null name is logged as an empty one, and it skips the "File not Found" line that a
  // real name produces.
  const std::vector<std::pair<uint32_t, std::string>> want = {
      {0xC86400, "LoadUI(nowhere.ui)"},
      {255, "File not Found:nowhere.ui"},
      {255, "LoadUI(nowhere.ui) file not found!"},
      {0xC86400, "LoadUI()"},
      {255, "LoadUI() file not found!"},
  };
  EXPECT_EQ(records, want);
  EXPECT_EQ(mgr.GetRoot(), nullptr) << "the manager is unchanged";
}

TEST_F(LoadUITest, AMissingImageIsLoggedAndTheRestLoads) {
  RegisterPack(242, BuildPack({{"skin.ui", "LoadImage gone.png\nObject T\n{\nName After\n}\n"
                                           "PackImageSize 0\nPackImageSize 100000\n"}}));
  ASSERT_TRUE(g_IFace.LoadPack(242, nullptr));
  EXPECT_TRUE(LoadUI("skin.ui", &mgr));
  EXPECT_NE(mgr.FindByName("After"), nullptr);
  EXPECT_EQ(log.Texts(),
            "LoadUI(skin.ui)\nFile not Found:gone.png\nPackImageSize 0 refused (1 to 8192)\n"
            "PackImageSize 100000 refused (1 to 8192)\n");
  // Both refused sizes, one below and one above the range, leave the atlas size at 1024. No
  // texture appears either, because the only image was missing.
  EXPECT_EQ(mgr.shaders.texture.atlasSize, 1024);
  EXPECT_EQ(dev.Calls("CreateTexture").size(), 0u);
}

TEST_F(LoadUITest, MaskImagesAndNamedTextures) {
  // In the first row the 1 must become an opaque white pixel and the 0 a fully clear one.
  const uint8_t mask[4] = {1, 0, 0, 7};
  float uv[4];
  int h = mgr.CreateMaskImage("IMG_UP", uv, mask, 2, 2);
  ASSERT_NE(h, 0);
  const auto& pixels = dev.textures[h].pixels;
  ASSERT_GE(pixels.size(), 4u * 1024 * 2);
  // The atlas is 1024 wide and the image has a gutter of one pixel, so it starts at row 1, column
  // 1: byte (1024 + 1) * 4 = 4100. The eight bytes compared end at 4108, within the two rows, 8192
  // bytes, asserted above.
  const auto first = pixels.begin() + (1024 + 1) * 4;  // the image's first row, inside its gutter
  EXPECT_EQ(std::vector<uint8_t>(first, first + 8),
            (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 0}));
  const uint8_t other[4] = {0, 0, 0, 0};
  EXPECT_EQ(mgr.CreateMaskImage("img_up", uv, other, 2, 2), h) << "a packed name keeps its image";
  // A null mask or a width of zero gives handle 0.
  EXPECT_EQ(mgr.CreateMaskImage("bad", uv, nullptr, 2, 2), 0);
  EXPECT_EQ(mgr.CreateMaskImage("bad", uv, mask, 0, 2), 0);

  mgr.AddTexture("Video", 77);
  EXPECT_EQ(mgr.LoadTexture("video", nullptr), 77);
  mgr.AddTexture("Video", 78);
  EXPECT_EQ(mgr.LoadTexture("VIDEO", nullptr), 78) << "a second call replaces the handle";
}

}  // namespace

namespace {

TEST_F(LoadUITest, AnImageNamedLikeAMaterialGivesTheMaterial) {
  MemoryFiles files;
  files.files["ui.shd"] = "Shader Glow.png\n{\n}\nShader Other\n{\n}\n";
  files.files["Glow.png"] = SmallPng('\x40');
  // The script reads the material file first, then loads an image whose name matches a material
  // except for case.
  files.files["skin.ui"] = "Shader ui.shd\nLoadImage glow.png\n";
  ASSERT_TRUE(LoadUI("skin.ui", &mgr));
  ktShader* material = nullptr;
  float uv[4] = {9, 9, 9, 9};
  EXPECT_NE(mgr.LoadImage("Glow.png", uv, &material), 0);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material, mgr.shaders.Find("glow.png"));
  // The material's block in ui.shd is empty, so neither this flag nor the zero mask comes from the
  // script.
  EXPECT_TRUE(material->flags & kShaderNoCull);
  EXPECT_EQ(material->matrixMask, 0u);
  // The pointer still holds the earlier material here, so the null checked next shows that a miss
  // overwrites it.
  EXPECT_EQ(mgr.LoadTexture("nothing.png", &material), 0);
  EXPECT_EQ(material, nullptr) << "no material of that name";
  EXPECT_EQ(mgr.shaderFiles.count, 1);
}

}  // namespace
