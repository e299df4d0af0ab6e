// ktVideo over a scripted graph registered through the layer's factory hook, then over the real
// GStreamer graph with fakesinks and a window without a display.
#include <gtest/gtest.h>
#include <gst/gst.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/ktIFace.h"
#include "core/ktVideo.h"
#include "platform/dshow/layer.h"
#include "platform/win32/layer.h"
#include "platform/win32/threads.h"
#include "tests/support/FakeGraph.h"
#include "tests/support/PlaybackFiles.h"

// Drives ktVideo through opening, playing, looping, volume, window placement and teardown, and
// checks both its results and the calls it makes on the graph below it. The scripted tests set
// fields of the shared g_script to choose what the graph answers, take a Calls mark, act, and
// compare the calls logged since the mark as one joined string, so order and arguments count as
// well as presence. The RealVideo tests play a generated tone through a real pipeline and rely on
// its notifications arriving in the thread's message queue.
KT_GSTREAMER_LEAK_SUPPRESSIONS

namespace {

using namespace fakegraph;

using Video = FakeGraphTest;

// The expected values follow -10000 * (1 - v/100)^3, in hundredths of a decibel: 10 gives 0.9^3 =
// 0.729, so -7290, and 50 gives 0.125, so -1250. Input is clamped before the curve, which is why
// 150 and 5000 both land on 0.
TEST_F(Video, VolumeFollowsTheCubeAndIsClampedToZeroToHundred) {
  ktVideo v;
  ASSERT_TRUE(v.Open("/a.wav"));
  struct Case {
    int in;
    int32_t out;
  } cases[] = {{0, -10000}, {10, -7290}, {50, -1250}, {100, 0}, {150, 0}, {-5, -10000},
               {5000, 0}, {-5000, -10000}};
  for (const Case& c : cases) {
    Calls calls;
    v.SetVolume(c.in);
    EXPECT_EQ(v.volume, c.out) << "SetVolume(" << c.in << ")";
    EXPECT_EQ(Join(calls.Since()), Call("put_Volume", c.out) + "; ") << c.in;
  }
}

TEST_F(Video, DrainingStopsAtTheFirstCompletionOrAbort) {
  struct Case {
    const char* why;
    std::deque<LONG> queued;
    // HandleEvents' result: bit 1 for a completion, bit 2 for an abort, 0 when neither was found.
    int bits;
    // Events still queued after a single HandleEvents call.
    size_t left;
  } cases[] = {
      {"completion first: the abort stays queued", {EC_COMPLETE, EC_USERABORT}, 1, 1},
      {"abort alone", {EC_USERABORT}, 2, 0},
      {"an error abort is taken and passed over", {EC_ERRORABORT, EC_COMPLETE}, 1, 0},
      {"nothing queued", {}, 0, 0},
  };
  for (const Case& c : cases) {
    ktVideo v;
    ASSERT_TRUE(v.Open("/a.wav"));
    v.Play(true);
    g_script.events = c.queued;
    g_script.current = g_script.stop = 100;  // at the end: a completion would rewind
    Calls calls;
    EXPECT_EQ(v.HandleEvents(), c.bits) << c.why;
    EXPECT_EQ(g_script.events.size(), c.left) << c.why;
    // The first drain consumed the events, so they are queued again for OnMessage, which does its
    // own draining.
    g_script.events = c.queued;
    v.OnMessage(kVideoNotifyMsg, 0, 0);
    const bool rewound = Join(calls.Since()).find("SetPositions") != std::string::npos;
    EXPECT_EQ(rewound, (c.bits & 1) != 0) << c.why << ": only a completion rewinds";
  }
}

TEST_F(Video, OnlyALoopingVideoAtItsEndIsRewound) {
  struct Case {
    const char* why;
    bool loop;
    LONGLONG current, stop;
    // Results of SetPositions and of the position getters. In the row where the reads fail,
    // current and stop are both 0, so code that compared them without checking the result would
    // take 0 == 0 for the end and rewind.
    HRESULT seek, reads;
    std::vector<std::string> calls;
  } cases[] = {
      {"looping at the end", true, 500, 500, S_OK, S_OK,
       {Call("SetPositions", 0, 1, 500, 0x20), Call("Run", 1), Call("put_Volume", -1250)}},
      {"looping, not at the end", true, 499, 500, S_OK, S_OK, {}},
      {"not looping", false, 500, 500, S_OK, S_OK, {}},
      {"position reads fail", true, 0, 0, S_OK, E_FAIL, {}},
      {"looping, the seek fails: a second graph", true, 500, 500, E_FAIL, S_OK,
       {Call("SetPositions", 0, 1, 500, 0x20), Call("Stop"), Call("put_Visible"),
        Call("put_Owner"), Call("put_WindowState"), Call("GraphGone", 1),
        "RenderFile /m/a.avi graph 2", Call("Run", 2), Call("put_Volume", -1250)}},
  };
  for (const Case& c : cases) {
    // Graph numbers in the expected calls are counted from here, so the rebuilt graph is number 2
    // in its case whatever ran before.
    g_graphsMade = 0;
    {
      ktVideo v;
      ASSERT_TRUE(v.Open("/m/a.avi"));
      v.SetVolume(50);
      v.Play(c.loop);
      g_script.current = c.current;
      g_script.stop = c.stop;
      g_script.seek = c.seek;
      g_script.readPositions = c.reads;
      g_script.events = {EC_COMPLETE};
      // Marked after Open, SetVolume and Play, so the Run and put_Volume expected below belong to
      // the rewind: the volume of 50 has to be applied again as -1250 after each restart.
      Calls calls;
      v.OnMessage(kVideoNotifyMsg, 0, 0);
      EXPECT_EQ(Join(calls.Since()), Join(c.calls)) << c.why;
      EXPECT_EQ(v.loop, c.loop) << c.why << ": the rebuilt video keeps looping";
    }
    // Reset once the video is gone, so that one case's failing seek or reads cannot affect the
    // next case's Open.
    g_script = Script();
  }
}

TEST_F(Video, AttachWindowPlacesThePictureAndAsksForNotification) {
  HWND w = ktwin32::CreateHeadlessWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, 0);
  // The picture is placed relative to the client area: 420 - 100 by 250 - 50 gives 320x200 at 0,
  // 0, and the window's own 100, 50 offset must not appear. Without a window the size falls back
  // to 640x480 and no notification is requested.
  ktwin32::FindWindowInfo(w)->rect = {100, 50, 420, 250};  // a 320x200 client area
  struct Case {
    HWND window;
    std::vector<std::string> calls;
  } cases[] = {
      {nullptr,
       {Call("put_Owner", 0), Call("put_Visible", 1), Call("put_AutoShow", 1),
        Call("put_WindowStyle", 0x46000000), Call("SetWindowPosition", 0, 0, 640, 480),
        Call("put_WindowState", 5)}},
      {w,
       {Call("SetNotifyWindow", 1, 0x40D, 0), Call("put_Owner", 1), Call("put_Visible", 1),
        Call("put_AutoShow", 1), Call("put_WindowStyle", 0x46000000),
        Call("SetWindowPosition", 0, 0, 320, 200), Call("put_WindowState", 5)}},
  };
  for (const Case& c : cases) {
    ktVideo v;
    ASSERT_TRUE(v.Open("/a.wav"));
    Calls calls;
    v.AttachWindow(c.window);
    EXPECT_EQ(Join(calls.Since()), Join(c.calls)) << (c.window ? "a window" : "no window");
  }
  DestroyWindow(w);
}

TEST_F(Video, ReleaseGivesBackEveryInterfaceInOrder) {
  ktVideo v;
  ASSERT_TRUE(v.Open("/a.wav"));
  EXPECT_STREQ(v.path.text, "/a.wav");
  Calls calls;
  v.Release();
  // GraphGone comes last and only appears once every reference is returned, so an interface that
  // Release forgot would show up as a missing final call.
  EXPECT_EQ(Join(calls.Since()), Join({Call("Stop"), Call("put_Visible"), Call("put_Owner"),
                                       Call("put_WindowState"), Call("GraphGone", 1)}));
  EXPECT_EQ(v.graph, nullptr);
  EXPECT_EQ(v.control, nullptr);
  EXPECT_EQ(v.events, nullptr);
  EXPECT_EQ(v.seeking, nullptr);
  EXPECT_EQ(v.audio, nullptr);
  EXPECT_EQ(v.basicVideo, nullptr);
  EXPECT_EQ(v.videoWindow, nullptr);
  ASSERT_TRUE(v.Open("/b.wav"));
  EXPECT_EQ(g_graphsMade, 2) << "an Open after Release builds a new graph";
}

TEST_F(Video, WithoutAGraphEveryOperationIsSkipped) {
  ktdshow::SetGraphFactory(NoGraph);
  ktVideo v;
  EXPECT_FALSE(v.Init());
  EXPECT_FALSE(v.Open("/a.wav"));
  EXPECT_FALSE(v.Play(true));
  v.SetVolume(50);
  v.AttachWindow(nullptr);
  v.Stop();
  EXPECT_EQ(v.HandleEvents(), 0);
  v.OnMessage(kVideoNotifyMsg, 0, 0);
  v.OnComplete();
  v.Close();
  v.Release();
  EXPECT_EQ(v.graph, nullptr);
  // Reads the whole log rather than a marked part, so Init and Open are covered too.
  EXPECT_TRUE(g_calls.empty()) << Join(g_calls);
}

TEST_F(Video, OpenFailsForUnrenderableAndOverlongNamesAndKeepsNoPath) {
  ktVideo v;
  g_script.render = E_FAIL;
  EXPECT_FALSE(v.Open("/bad.mp3"));
  EXPECT_EQ(v.path.text, nullptr) << "only a rendered file is remembered";
  g_script.render = S_OK;
  Calls calls;
  // 301 characters with the slash, past the 260 limit.
  EXPECT_FALSE(v.Open(("/" + std::string(300, 'x')).c_str()));
  EXPECT_TRUE(calls.Since().empty()) << "a name over 260 characters never reaches the graph";
  EXPECT_FALSE(v.Open(nullptr));
  // Play after a failed Open still runs the graph, and logs with an empty name.
  static std::vector<std::string> logged;
  // The hook is a lambda without captures, so it can reach the list only because the list is
  // static; being static, it also outlives a run and must be emptied first.
  logged.clear();
  // The text of a log record starts 4 bytes in.
  g_LogHook = [](const void* record) { logged.push_back(static_cast<const char*>(record) + 4); };
  g_script.run = E_FAIL;
  EXPECT_FALSE(v.Play(false)) << "Run failed";
  g_script.run = S_OK;
  EXPECT_TRUE(v.Play(false));
  g_script.events = {EC_COMPLETE, EC_USERABORT};
  // Two calls are needed because draining stops at the completion and leaves the abort for the
  // next one. The double space in the expected "Play  Complete" is where the empty name stands.
  v.HandleEvents();
  v.HandleEvents();
  g_LogHook = nullptr;
  EXPECT_EQ(logged, (std::vector<std::string>{"Play ", "Play ", "Play  Complete", "Play  Abort"}));
}

// Answers 1 to WM_USER, which differs from the 2 expected of WaitFor below, so a wait that ended
// on a window procedure's result would be noticed.
LRESULT CountingProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_USER ? 1 : 0; }

TEST_F(Video, WaitForEndsAtItsMessageAtTheGraphsBitsOrAtAQuit) {
  HWND w = ktwin32::CreateHeadlessWindow(CountingProc, 0);
  ktVideo v;
  ASSERT_TRUE(v.Open("/a.wav"));
  MSG m;
  // Empties the thread's queue, so a message left from earlier cannot end or disturb the waits.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  PostMessageA(w, WM_USER + 5, 0, 0);
  EXPECT_EQ(v.WaitFor(WM_USER + 5), UINT(WM_USER + 5));

  g_script.events = {EC_USERABORT};
  PostMessageA(w, WM_USER, 0, 0);
  // This window's procedure never calls the video, so the abort's bits can only come from WaitFor
  // draining the graph itself.
  PostMessageA(w, kVideoNotifyMsg, 0, 0);
  EXPECT_EQ(v.WaitFor(WM_USER + 9), 2u) << "the abort's bits end the wait";

  PostQuitMessage(3);
  EXPECT_EQ(v.WaitFor(WM_USER + 9), UINT(WM_QUIT));
  // WaitFor takes the quit off the queue to see it, yet an outer message loop must still find it,
  // with its exit code of 3 intact.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_QUIT)) << "the quit is not lost";
  EXPECT_EQ(m.wParam, 3u);
  DestroyWindow(w);
}

// The real graph: a short tone through synchronised fakesinks.
class RealVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    playback::UseFakeSinks();
    dir = playback::TempDir("video");
    wav = dir + "/tone.wav";
    ASSERT_TRUE(playback::WriteWav(wav, 0.3));
    hwnd = ktwin32::CreateHeadlessWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, 0);
    ktwin32::FindWindowInfo(hwnd)->rect = {0, 0, 320, 200};
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  void TearDown() override {
    // The test body's ktVideo is already destroyed when TearDown runs, so neither the window nor
    // COM goes away under a live graph.
    DestroyWindow(hwnd);
    CoUninitialize();
  }
  // The next notification, waiting at most 5 s.
  bool NextNotify() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    MSG m;
    while (std::chrono::steady_clock::now() < until) {
      // Other messages are removed and dropped without being dispatched, so nothing handles the
      // notification before the test does. On an empty queue the && stops before m is read.
      if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) && m.message == kVideoNotifyMsg) return true;
      Sleep(5);
    }
    return false;
  }
  std::string dir, wav;
  HWND hwnd = nullptr;
};

TEST_F(RealVideo, ALoopingFilePlaysToItsEndAndStartsAgain) {
  ktVideo v;
  ASSERT_TRUE(v.Open(wav.c_str()));
  v.AttachWindow(hwnd);
  v.SetVolume(50);
  double gain = -1;
  g_object_get(ktdshow::PlaybinOf(v.graph), "volume", &gain, nullptr);
  // -12.5 dB as a linear factor is 10^(-12.5/20) = 0.2371.
  EXPECT_NEAR(gain, 0.2371, 1e-4) << "-1250 hundredths of a dB on the pipeline";
  ASSERT_TRUE(v.Play(true));

  ASSERT_TRUE(NextNotify()) << "no end notification within 5 s";
  EXPECT_EQ(v.HandleEvents(), 1) << "the end of the stream";
  // Different starting values, so two reads that leave them untouched cannot pass as equal.
  LONGLONG cur = -1, stop = -2;
  v.seeking->GetCurrentPosition(&cur);
  v.seeking->GetStopPosition(&stop);
  EXPECT_EQ(cur, stop);
  // Called directly because HandleEvents above has already consumed the completion; OnMessage
  // would find nothing to act on.
  v.OnComplete();  // what OnMessage does after a completion
  v.seeking->GetCurrentPosition(&cur);
  EXPECT_LT(cur, stop) << "rewound on the real pipeline";
  ASSERT_TRUE(NextNotify()) << "the rewound file reaches its end again";
  v.OnMessage(kVideoNotifyMsg, 0, 0);
  ASSERT_TRUE(NextNotify()) << "and again: the loop goes on through OnMessage";
  v.Close();
  GstState state = GST_STATE_VOID_PENDING;
  // A timeout of 0 does not wait for a pending change. Close, unlike Release, keeps the graph, so
  // the pipeline can still be asked.
  gst_element_get_state(ktdshow::PlaybinOf(v.graph), &state, nullptr, 0);
  EXPECT_LE(state, GST_STATE_READY) << "closed: stopped";
}

TEST_F(RealVideo, MissingAndCorruptFilesFailCleanly) {
  const std::string corrupt = dir + "/corrupt.avi";
  // The literal is split before AVI because A is a hex digit and would otherwise be read as part
  // of the preceding escape.
  ASSERT_TRUE(playback::WriteText(corrupt, "RIFF\x10\x00\x00\x00" "AVI garbage garbage garbage"));
  for (const std::string& name : {dir + "/missing.wav", corrupt}) {
    ktVideo v;
    EXPECT_FALSE(v.Open(name.c_str())) << name;
    // The scripted graph lets Play succeed after a failed Open; the real one refuses to run with
    // nothing rendered.
    EXPECT_FALSE(v.Play(false)) << name << ": nothing to run";
    v.AttachWindow(hwnd);
    EXPECT_EQ(v.HandleEvents(), 0) << name;
  }
}

}  // namespace
