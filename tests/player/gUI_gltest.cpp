// The player window on the real device in an offscreen SDL window: frames while the device is
// lost, and maximising and restoring through the messages a double click on the picture sends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <vector>
#include <string>

#include "core/ktIFace.h"
#include "core/ktMsgMgr.h"
#include "platform/d3d9/testhooks.h"
#include "platform/win32/window.h"
#include "player/gUI.h"
#include "render/DXRDev.h"
#include "render/ktRDevice.h"
#include "media/ktMovie.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PlaybackFiles.h"
#include "tests/support/PlayerPack.h"
#include "ui/ktUIMgr.h"

namespace {

class PlayerGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_IFace.app.SetStyle(0x80040000);
    ASSERT_NO_FATAL_FAILURE(kttest::OpenPlayerDevice("PlayerGL", 640, 480, &dev_));
  }
  static void TearDownTestSuite() { kttest::ClosePlayerDevice(&dev_); }
  void SetUp() override {
    ui.Init();
    g_MsgMgr.hooks.AddUnique(gUI::MessageHook);
  }
  void TearDown() override {
    g_MsgMgr.hooks.Remove(gUI::MessageHook);
    ui.Shutdown();
  }
  // The title's red in the back buffer: a frame was drawn.
  int TitleRedPixels() {
    const auto screen = ktd3d9::ReadSurface(dev_->defaultTarget);
    int n = 0;
    for (int y = 0; y < 22; ++y)
      for (int x = 10; x < 130; ++x) {
        const uint32_t p = screen[size_t(y) * 640 + x];
        n += (p >> 16 & 0xFF) > 150 && (p >> 8 & 0xFF) < 110;
      }
    return n;
  }

  static DXRDev* dev_;
  gUI ui;
};
DXRDev* PlayerGl::dev_ = nullptr;

TEST_F(PlayerGl, FramesOfALostDeviceDoNothingUntilItComesBack) {
  ui.OnIdle();
  ASSERT_GT(TitleRedPixels(), 20);
  const int live = ktd3d9::LiveDefaultPoolObjects(dev_->device);
  ktd3d9::FailPresents(dev_->device, 1);
  ui.OnIdle();  // its Present loses the device
  ktd3d9::SetCooperativeLevelResult(dev_->device, D3DERR_DEVICELOST);
  ui.OnKey('G');
  const float countdown = ui.countdown;
  LogCapture log;
  for (int i = 0; i < 3; ++i) ui.OnIdle();
  EXPECT_EQ(ui.countdown, countdown) << "no update while the device is lost";
  EXPECT_EQ(log.Texts(), "") << "nothing drawn, nothing logged";
  ktd3d9::SetCooperativeLevelResult(dev_->device, D3D_OK);
  dev_->Clear(1);
  ui.OnIdle();
  EXPECT_LT(ui.countdown, countdown) << "the first frame after the loss updates";
  EXPECT_GT(TitleRedPixels(), 20) << "and draws";
  EXPECT_EQ(ktd3d9::LiveDefaultPoolObjects(dev_->device), live);
}

TEST_F(PlayerGl, ADoubleClickOnThePictureFillsTheDesktopAndASecondRestores) {
  RECT before, desktop;
  GetWindowRect(g_IFace.app.window, &before);
  GetWindowRect(GetDesktopWindow(), &desktop);
  // On the title bar: nothing.
  g_MsgMgr.Dispatch(g_IFace.app.window, WM_MOUSEMOVE, 0, MAKELPARAM(300, 10));
  g_MsgMgr.Dispatch(g_IFace.app.window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(300, 10));
  EXPECT_FALSE(ui.state & gUI::kMaximised);
  // On the picture: the desktop, through the resize, with drops still accepted.
  g_MsgMgr.Dispatch(g_IFace.app.window, WM_MOUSEMOVE, 0, MAKELPARAM(400, 200));
  ASSERT_EQ(ui.manager->GetHover(), ui.back);
  g_MsgMgr.Dispatch(g_IFace.app.window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(400, 200));
  EXPECT_TRUE(ui.state & gUI::kMaximised);
  EXPECT_EQ(g_IFace.app.width, desktop.right - desktop.left);
  EXPECT_EQ(g_IFace.app.height, desktop.bottom - desktop.top);
  EXPECT_EQ(ui.back->GetScreenRect().right, float(g_IFace.app.width - 5)) << "laid out anew";
  EXPECT_TRUE(GetWindowLongA(g_IFace.app.window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  // A press on the picture never drags.
  g_MsgMgr.Dispatch(g_IFace.app.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 200));
  EXPECT_FALSE(ui.state & gUI::kDragging);
  g_MsgMgr.Dispatch(g_IFace.app.window, WM_LBUTTONUP, 0, MAKELPARAM(400, 200));
  // The second gives back the saved rectangle.
  g_MsgMgr.Dispatch(g_IFace.app.window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(400, 200));
  EXPECT_FALSE(ui.state & gUI::kMaximised);
  RECT after;
  GetWindowRect(g_IFace.app.window, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
  EXPECT_EQ(g_IFace.app.width, 640);
  EXPECT_TRUE(GetWindowLongA(g_IFace.app.window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  // A press on the title bar drags.
  g_MsgMgr.Dispatch(g_IFace.app.window, WM_MOUSEMOVE, 0, MAKELPARAM(300, 10));
  g_MsgMgr.Dispatch(g_IFace.app.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 10));
  EXPECT_TRUE(ui.state & gUI::kDragging);
  g_MsgMgr.Dispatch(g_IFace.app.window, WM_LBUTTONUP, 0, MAKELPARAM(300, 10));
  EXPECT_FALSE(ui.state & gUI::kDragging);
}

// With a movie open and paused: the device's default pool holds as many objects after a maximise
// and a restore as before, and the picture on screen after the resizes is the one before them
// (the resize brings the targets back black; the player runs its pipeline again).
TEST_F(PlayerGl, APausedMovieKeepsItsPictureAndThePoolAcrossMaximiseAndRestore) {
  playback::UseFakeSinks();
  const std::string path = playback::TempDir("player_gl") + "/clip.avi";
  // The player's kind of clip: MPEG-4 in an AVI with sound, long enough never to end here.
  const std::string make =
      "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi "
      "-i sine=frequency=440 -t 60 -c:v mpeg4 -vtag XVID -q:v 2 -c:a pcm_s16le '" + path +
      "' </dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0) << "ffmpeg made no clip";
  ui.OpenFile(path.c_str());
  ASSERT_TRUE(ui.state & gUI::kLoaded);
  auto idleUntil = [&](const std::function<bool()>& cond) {
    for (int i = 0; i < 1500 && !cond(); ++i) {  // a deadline that only catches hangs
      ui.OnIdle();
      usleep(20000);
    }
    return cond();
  };
  ASSERT_TRUE(idleUntil([&] { return ui.movie && ui.movie->Texture && ui.processed >= 3; }));
  // Pause with the button, then let any picture already under way arrive.
  g_MsgMgr.Dispatch(g_IFace.app.window, WM_MOUSEMOVE, 0, MAKELPARAM(33, 468));
  g_MsgMgr.Dispatch(g_IFace.app.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(33, 468));
  g_MsgMgr.Dispatch(g_IFace.app.window, WM_LBUTTONUP, 0, MAKELPARAM(33, 468));
  ASSERT_TRUE(ui.state & gUI::kPaused);
  g_MsgMgr.Dispatch(g_IFace.app.window, WM_MOUSEMOVE, 0, MAKELPARAM(400, 200));
  // Back's middle, where the sliders and the overlay never reach.
  auto middle = [](const std::vector<uint32_t>& s) {
    std::vector<uint32_t> m;
    for (int y = 100; y < 400; ++y)
      for (int x = 260; x < 630; ++x) m.push_back(s[size_t(y) * 640 + x] & 0xFFFFFF);
    return m;
  };
  std::vector<uint32_t> before, again;
  ASSERT_TRUE(idleUntil([&] {
    ui.OnIdle();
    before = ktd3d9::ReadSurface(dev_->defaultTarget);
    usleep(100000);
    ui.OnIdle();
    again = ktd3d9::ReadSurface(dev_->defaultTarget);
    return middle(before) == middle(again);
  })) << "the paused picture stays";
  const std::vector<uint32_t> picture = middle(before);
  const int live = ktd3d9::LiveDefaultPoolObjects(dev_->device);
  for (bool maximised : {true, false}) {
    g_MsgMgr.Dispatch(g_IFace.app.window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(400, 200));
    ASSERT_EQ(bool(ui.state & gUI::kMaximised), maximised);
    for (int i = 0; i < 3; ++i) ui.OnIdle();
    EXPECT_EQ(ktd3d9::LiveDefaultPoolObjects(dev_->device), live) << "maximised " << maximised;
  }
  ASSERT_EQ(g_IFace.app.width, 640);
  ui.OnIdle();
  const std::vector<uint32_t> after = ktd3d9::ReadSurface(dev_->defaultTarget);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(middle(after) == picture) << "the paused picture survives the resizes";
  EXPECT_TRUE(ui.state & gUI::kPaused);
  ui.CloseMovie();
}

}  // namespace
