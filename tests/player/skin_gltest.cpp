// The player's skin drawn by the real device at 640 x 480: every point-sampled image, where it is
// opaque and nothing is drawn over it, shows its own texels on screen through the 2D set-up's
// pixel model (a rect [x0, x1) covers pixel i when x0 <= i (W - 1) / W < x1), and the texts show
// their colours. A failure keeps the screenshot and a picture of the differing pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ktIFace.h"
#include "core/ktPack.h"
#include "core/ktReader.h"
#include "platform/d3d9/testhooks.h"
#include "render/DXRDev.h"
#include "render/ktImage.h"
#include "render/ktRDevice.h"
#include "tests/support/PlayerPack.h"
#include "tests/support/SkinModel.h"
#include "ui/ktUIMgr.h"

namespace {

using skinmodel::kH;
using skinmodel::kPlacements;
using skinmodel::kW;
using skinmodel::Rgb;

class SkinGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(kttest::OpenPlayerDevice("SkinGL", kW, kH, &dev_));
    ASSERT_TRUE(pack_.OpenFile(KT_PLAYER_PACK));
  }
  static void TearDownTestSuite() { kttest::ClosePlayerDevice(&dev_); }

  // One frame as the player draws its skin: 2D set-up, point sampling, clear, the tree.
  std::vector<uint32_t> Draw(ktUIMgr* mgr) {
    EXPECT_TRUE(dev_->BeginScene());
    g_IFace.Begin2D();
    dev_->SetTexFilter(0, 0);
    dev_->Clear(1);
    mgr->Draw();
    dev_->EndScene();
    return ktd3d9::ReadSurface(dev_->defaultTarget);
  }

  static bool LoadImage(const char* name, ktImage* image) {
    ktFile file;
    const std::string entry = std::string("default.") + name + ".png";
    return pack_.Find(entry.c_str(), &file) && image->Load(file.base, entry.c_str(), file.size);
  }

  static void Save(const std::string& path, const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> bgr(size_t(kW) * kH * 3);
    for (size_t k = 0; k < argb.size() && k < size_t(kW) * kH; ++k) {
      bgr[3 * k] = uint8_t(argb[k]);
      bgr[3 * k + 1] = uint8_t(argb[k] >> 8);
      bgr[3 * k + 2] = uint8_t(argb[k] >> 16);
    }
    WritePNG(path.c_str(), kW, kH, 3, bgr.data());
  }

  static DXRDev* dev_;
  static ktPack pack_;
};
DXRDev* SkinGl::dev_ = nullptr;
ktPack SkinGl::pack_;

Rgb At(const std::vector<uint32_t>& screen, int x, int y) {
  const uint32_t p = screen[size_t(y) * kW + x];
  return {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
}

// Pixels of the rect (window pixels) within `tolerance` of the colour on every channel.
int Count(const std::vector<uint32_t>& screen, int x0, int y0, int x1, int y1, Rgb c, int tolerance) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgb p = At(screen, x, y);
      n += std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
           std::abs(p.b - c.b) <= tolerance;
    }
  return n;
}

TEST_F(SkinGl, EveryImageShowsItsTexelsAndTheTextsTheirColours) {
  ktUIMgr mgr;
  ASSERT_TRUE(LoadUI("default.ui", &mgr));
  const std::vector<uint32_t> screen = Draw(&mgr);
  ASSERT_EQ(screen.size(), size_t(kW) * kH);
  const std::string dir = KT_TEST_TMP;
  Save(dir + "/skin_gl.png", screen);

  std::vector<ktImage> images(sizeof kPlacements / sizeof kPlacements[0]);
  for (size_t k = 0; k < images.size(); ++k) {
    if (kPlacements[k].image) {
      ASSERT_TRUE(LoadImage(kPlacements[k].image, &images[k])) << kPlacements[k].image;
    }
  }

  const skinmodel::Result r = skinmodel::Compare(
      [&](int x, int y) { return At(screen, x, y); }, images,
      [](const skinmodel::Placement&) { return false; }, false);
  const int compared = r.compared, wrong = r.wrong;
  const std::string first = r.first;
  std::vector<uint32_t> diff(screen.size(), 0xFF000000);
  for (size_t k = 0; k < diff.size(); ++k)
    if (r.differing[k]) diff[k] = 0xFFFF0000;
  EXPECT_GT(compared, 200000) << "most of the window is opaque skin";
  EXPECT_EQ(wrong, 0) << first;
  if (wrong) {
    Save(dir + "/skin_gl_diff.png", diff);
  } else {
    if (!getenv("KT_KEEP_SCREENSHOT")) remove((dir + "/skin_gl.png").c_str());
  }


  // Texts: the red title, the toggles in their "off" colour, the information panel in pink.
  EXPECT_GT(Count(screen, 10, 1, 131, 24, {240, 60, 60}, 12), 20) << "title";
  EXPECT_GT(Count(screen, 45, 421, 76, 438, {40, 120, 150}, 12), 10) << "Wait";
  EXPECT_GT(Count(screen, 80, 421, 101, 438, {40, 120, 150}, 12), 4) << "F";
  EXPECT_GT(Count(screen, 105, 421, 126, 438, {40, 120, 150}, 12), 4) << "A";
  EXPECT_GT(Count(screen, 106, 456, 611, 480, {255, 150, 200}, 40), 4) << "Info";
}

}  // namespace
