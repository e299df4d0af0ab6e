// The player's skin as the toolkit loads it from the player's own pack: no error line, every
// control of the right type with its images, and the layout of a 640 x 480 window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ktIFace.h"
#include "core/ktReader.h"
#include "render/ktRDevice.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PlayerPack.h"
#include "ui/ktTrackScriptGroup.h"
#include "ui/ktUIButton.h"
#include "ui/ktUIImage.h"
#include "ui/ktUIMgr.h"
#include "ui/ktUIPanel.h"

namespace {

// Loads the default skin anew for each test into a window manager backed by a recording device,
// with the window fixed at 640 x 480. Set-up fills the shared globals first, then opens the pack
// and loads, so the tests only inspect the result: one reads the captured log and the track that
// is playing, the other looks up controls by name and checks type, images and screen rectangle.
// Tear-down runs in the opposite direction, with the manager going first.
class SkinLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // The error count is global, so a value left by an earlier test is cleared before loading.
    g_ParseError = 0;
    // The expected rectangles below hold for this size only, so it is set before the skin is
    // loaded.
    g_IFace.app.width = 640;
    g_IFace.app.height = 480;
    g_RDevice.device = &dev;
    // If this fails, mgr stays null and the test body is skipped. TearDown still runs, and
    // deleting a null pointer does nothing.
    ASSERT_TRUE(kttest::LoadPlayerPack());
    mgr = new ktUIMgr;
    // The result is kept instead of asserted, which leaves the first test to report it together
    // with the log.
    loaded = LoadUI("default.ui", mgr);
  }
  void TearDown() override {
    delete mgr;  // its textures go back to the device before the device goes
    // The device is a member of the fixture and dies with it, so the global mustn't keep its
    // address.
    g_RDevice.device = nullptr;
    g_IFace.ReleaseFiles();
  }
  RecordingDevice dev;
  // As a member it exists before SetUp runs, so it is already capturing when the skin loads.
  LogCapture log;
  ktUIMgr* mgr = nullptr;
  bool loaded = false;
};

TEST_F(SkinLoad, LoadsWithoutAnErrorLine) {
  EXPECT_TRUE(loaded);
  const auto records = log.Take();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].second, "LoadUI(default.ui)");
  for (const auto& r : records) EXPECT_NE(r.first, 255u) << r.second;
  // Fatal, because the next line reads element 0.
  ASSERT_EQ(mgr->tracks.playing.count, 1);
  EXPECT_STREQ(mgr->tracks.playing[0]->name.text, "Visual") << "the last line starts it";
}

TEST_F(SkinLoad, EveryControlHasItsTypeImagesAndPlaceAt640x480) {
  // kButton and kImageButton share the type name "Button". They differ only in that the second
  // must also have its three images.
  enum Kind { kPanel, kButton, kImageButton, kCheck, kImage };
  // Rectangles are in window pixels, not relative to the parent: Min starts at 586 although its
  // parent TitleRight starts at 580. The bands meet without gaps, with Back ending at 417 where
  // BottomPnl02 begins, and that one ending at 456 where BottomPnl begins.
  const struct {
    const char* name;
    Kind kind;
    float left, top, right, bottom;
  } controls[] = {
      {"TopPnl", kPanel, 0, 0, 640, 22},         {"B27182818", kButton, 10, 1, 130, 23},
      {"TitleRight", kImage, 580, 0, 640, 22},   {"Min", kImageButton, 586, 4, 602, 19},
      {"Max", kImageButton, 604, 4, 620, 19},    {"Exit", kImageButton, 622, 4, 637, 19},
      {"BottomPnl", kPanel, 0, 456, 640, 480},   {"BtmLeft", kImage, 0, 456, 106, 480},
      {"PgUp", kImageButton, 3, 457, 23, 479},   {"Pause", kImageButton, 23, 457, 43, 479},
      {"Play", kImageButton, 43, 457, 63, 479},  {"Stop", kImageButton, 63, 457, 83, 479},
      {"PgDn", kImageButton, 83, 457, 103, 479}, {"BtmRight", kImage, 610, 456, 640, 480},
      {"Snd", kCheck, 614, 460, 637, 476},       {"Info", kPanel, 106, 456, 610, 480},
      {"BottomPnl02", kPanel, 0, 417, 640, 456}, {"BtmLeft02", kImage, 0, 417, 140, 456},
      {"Wait", kButton, 45, 421, 75, 437},       {"Filter", kButton, 80, 421, 100, 437},
      {"Accel", kButton, 105, 421, 125, 437},    {"BtmRight02", kImage, 576, 417, 640, 456},
      {"Visual01", kImage, 586, 431, 606, 441},  {"Visual02", kImage, 610, 431, 630, 441},
      {"LeftPanel", kImage, 0, 22, 5, 417},      {"RightPanel", kImage, 635, 22, 640, 417},
      {"Back", kImage, 5, 22, 635, 417},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    ktUIWin* w = mgr->FindByName(c.name);
    ASSERT_NE(w, nullptr);
    // The lookup ignores case, so this also pins the exact spelling.
    EXPECT_STREQ(w->name.text, c.name) << "found under its own name";
    switch (c.kind) {
      case kPanel:
        EXPECT_STREQ(w->GetTypeName(), "Panel");
        break;
      case kButton:
      case kImageButton:
        EXPECT_STREQ(w->GetTypeName(), "Button");
        break;
      case kCheck:
        EXPECT_STREQ(w->GetTypeName(), "Check");
        break;
      case kImage:
        EXPECT_STREQ(w->GetTypeName(), "Image");
        ASSERT_NE(dynamic_cast<ktUIImage*>(w), nullptr);
        EXPECT_NE(dynamic_cast<ktUIImage*>(w)->imageHandle, 0u) << "its image loaded";
        break;
    }
    if (c.kind == kImageButton || c.kind == kCheck) {
      // The cast has to succeed for the Check too, so that control must derive from the button
      // class.
      auto* b = dynamic_cast<ktUIButton*>(w);
      ASSERT_NE(b, nullptr);
      EXPECT_NE(b->imageHandle, 0u);
      EXPECT_NE(b->hoverHandle, 0u);
      EXPECT_NE(b->pressedHandle, 0u);
      // The states share an atlas page; each has a place of its own in it.
      EXPECT_FALSE(std::equal(b->hoverUV, b->hoverUV + 4, b->imageUV)) << "a hover image of its own";
      EXPECT_FALSE(std::equal(b->pressedUV, b->pressedUV + 4, b->imageUV)) << "a pressed image of its own";
      EXPECT_FALSE(std::equal(b->pressedUV, b->pressedUV + 4, b->hoverUV));
    }
    const ktRectF r = w->GetScreenRect();
    // Exact float comparison is intended: the edges must land on whole pixels.
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.right, c.right);
    EXPECT_EQ(r.bottom, c.bottom);
  }
  auto* info = dynamic_cast<ktUIPanel*>(mgr->FindByName("Info"));
  ASSERT_NE(info, nullptr);
  // The script opens with a default border width of 0, so this panel's 4 must differ from that
  // default.
  EXPECT_EQ(info->borderWidth, 4);
}

}  // namespace
