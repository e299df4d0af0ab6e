// The facade's videos over the scripted graph: slots, the hook, the volume and the release order.
#include <gtest/gtest.h>

#include <string>

#include "core/ktIFace.h"
#include "core/ktMsgMgr.h"
#include "tests/support/FakeGraph.h"
#include "tests/support/PlaybackFiles.h"

namespace {

using namespace fakegraph;

// Counts the entries instead of stopping at the first, so a hook registered twice shows up as 2.
int HookCount() {
  int n = 0;
  for (int i = 0; i < g_MsgMgr.hooks.count; ++i) n += g_MsgMgr.hooks[i] == VideoMsgHook;
  return n;
}

class FacadeVideo : public FakeGraphTest {
 protected:
  void SetUp() override {
    FakeGraphTest::SetUp();
    dir = playback::TempDir("facade-video");
    song = dir + "/song.mp3";
    // The graph is scripted and decodes nothing; the file only has to exist for the name lookup to
    // find it.
    ASSERT_TRUE(playback::WriteText(song, "ID3"));
  }
  void TearDown() override {
    // g_IFace is global and outlives the test. Its videos go first, while the fake graph that
    // records their release is still set up, and the volume returns to the 100 that other tests
    // expect.
    g_IFace.ReleaseVideos();
    g_IFace.videoVolume = 100;
    FakeGraphTest::TearDown();
  }
  std::string dir, song;
};

TEST_F(FacadeVideo, ANameFoundNowhereAddsNoVideoAndNoHook) {
  EXPECT_FALSE(g_IFace.PlayVideo((dir + "/absent.mp3").c_str(), true, 0));
  EXPECT_FALSE(g_IFace.PlayVideo(nullptr, true, 0));
  EXPECT_FALSE(g_IFace.PlayVideo(std::string(300, 'a').c_str(), true, 0));
  EXPECT_EQ(g_IFace.videos.count, 0);
  EXPECT_EQ(HookCount(), 0);
  // The lookup fails before a graph is asked to render anything, so the call log stays empty.
  EXPECT_TRUE(g_calls.empty()) << Join(g_calls);
}

TEST_F(FacadeVideo, ASlotIsReusedAndASlotOutsideTheListAppends) {
  EXPECT_TRUE(g_IFace.PlayVideo(song.c_str(), true, 0));
  EXPECT_EQ(Join(g_calls), "RenderFile " + song + " graph 1; " + Call("put_Volume", 0) + "; " +
                               Call("Run", 1) + "; ")
      << "opened at the facade's volume 100, then run";
  // Marks the current end of the call log; Since returns what was recorded after this point.
  Calls again;
  EXPECT_TRUE(g_IFace.PlayVideo(song.c_str(), false, 0));
  EXPECT_EQ(g_IFace.videos.count, 1) << "slot 0 again: the same video";
  EXPECT_EQ(HookCount(), 1);
  const std::string second = Join(again.Since());
  // The old video's graph must be gone before the new file is rendered into the reused slot.
  EXPECT_LT(second.find(Call("GraphGone", 1)), second.find("RenderFile")) << second;
  EXPECT_FALSE(g_IFace.videos[0]->loop);
  EXPECT_TRUE(g_IFace.PlayVideo(song.c_str(), true, 7));
  EXPECT_EQ(g_IFace.videos.count, 2) << "slot 7 of a list of one: appended";
  EXPECT_EQ(HookCount(), 1);
}

TEST_F(FacadeVideo, BackslashesInScriptNamesFindTheDiskFile) {
  std::string windowsName = song;
  // Changes just the last separator, and the recorded call must show it as a slash again.
  windowsName.replace(windowsName.rfind('/'), 1, "\\");
  EXPECT_TRUE(g_IFace.PlayVideo(windowsName.c_str(), false, 0));
  EXPECT_EQ(g_calls.at(0), "RenderFile " + song + " graph 1");
}

TEST_F(FacadeVideo, TheVolumeReachesEveryVideoAndLaterOnes) {
  g_IFace.PlayVideo(song.c_str(), false, 0);
  g_IFace.PlayVideo(song.c_str(), false, 1);
  Calls calls;
  g_IFace.SetVideoVolume(50);
  // DirectShow volumes are hundredths of a decibel with 0 as full, so 50 is expected as -12.5 dB,
  // once per video.
  EXPECT_EQ(Join(calls.Since()), Join({Call("put_Volume", -1250), Call("put_Volume", -1250)}));
  Calls later;
  g_IFace.PlayVideo(song.c_str(), false, 2);
  EXPECT_NE(Join(later.Since()).find(Call("put_Volume", -1250)), std::string::npos);
}

TEST_F(FacadeVideo, TheHookFeedsEveryVideoAndGoesBeforeTheVideos) {
  g_IFace.PlayVideo(song.c_str(), true, 0);
  g_IFace.PlayVideo(song.c_str(), true, 1);
  // Two completions for two videos on one dispatch: a first video that took both would leave the
  // second without its rewind.
  g_script.events = {EC_COMPLETE, EC_COMPLETE};
  g_script.current = g_script.stop = 10;
  Calls calls;
  g_MsgMgr.Dispatch(nullptr, kVideoNotifyMsg, 0, 0);
  EXPECT_EQ(Join(calls.Since()),
            Join({Call("SetPositions", 0, 1, 10, 0x20), Call("Run", 1), Call("put_Volume", 0),
                  Call("SetPositions", 0, 1, 10, 0x20), Call("Run", 2), Call("put_Volume", 0)}))
      << "each video drained one completion and rewound";

  Calls released;
  // Runs as each graph goes and adds the hook's state to that record. A hook still registered then
  // could pass a message to a video already released.
  g_goneNote = [] { return std::string(HookCount() ? " hooked" : " unhooked"); };
  g_IFace.ReleaseVideos();
  g_goneNote = nullptr;
  EXPECT_EQ(HookCount(), 0);
  EXPECT_EQ(g_IFace.videos.count, 0);
  const std::string order = Join(released.Since());
  const size_t second = order.find(Call("GraphGone", 2) + " unhooked");
  const size_t first = order.find(Call("GraphGone", 1) + " unhooked");
  ASSERT_NE(first, std::string::npos) << order;
  // Both searches include " unhooked", so they match only if the hook was gone by then; the order
  // shows graph 2 released before graph 1.
  EXPECT_LT(second, first)
      << "last to first, each after the hook went: " << order;
}

}  // namespace
