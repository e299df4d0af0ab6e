// The filter graph over a real GStreamer playbin, with synchronised fakesinks and a window that
// has no display: files really play, in real time, with no sound card and no X server.
#include <gtest/gtest.h>
#include <gst/gst.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/dshow/dshow.h"
#include "platform/dshow/layer.h"
#include "platform/win32/layer.h"
#include "platform/win32/messages.h"
#include "platform/win32/threads.h"
#include "tests/support/PlaybackFiles.h"

KT_GSTREAMER_LEAK_SUPPRESSIONS

namespace {

// Above WM_USER (0x400), so it cannot be mistaken for one of the system's own window messages.
const UINT kGraphNotify = 0x40D;

// The tests take messages straight from the queue with PeekMessageA and do not dispatch them, so
// this procedure has nothing to do for the notifications.
LRESULT Proc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// Every interface of one graph.
struct Graph {
  // Each non-null pointer here owns one reference, which the destructor gives back. A test that
  // releases them itself has to null them first.
  IGraphBuilder* builder = nullptr;
  IMediaControl* control = nullptr;
  IMediaEventEx* events = nullptr;
  IMediaSeeking* seeking = nullptr;
  IBasicAudio* audio = nullptr;
  IVideoWindow* window = nullptr;

  HRESULT Create() {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(&builder));
    // All pointers are still null at this point, so the destructor of a graph that was not created
    // releases nothing.
    if (FAILED(hr)) return hr;
    // Every successful QueryInterface adds a reference to the same graph: one from creation and
    // five from here make six, a number the reference-count test relies on.
    builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    builder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    builder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    builder->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio));
    builder->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window));
    return hr;
  }
  ~Graph() {
    for (IUnknown* i : {static_cast<IUnknown*>(events), static_cast<IUnknown*>(seeking),
                        static_cast<IUnknown*>(control), static_cast<IUnknown*>(audio),
                        static_cast<IUnknown*>(window), static_cast<IUnknown*>(builder)})
      if (i) i->Release();
  }
  HRESULT Render(const std::string& path) {
    WCHAR wide[1024];
    // A length of -1 converts the terminating zero too. The call returns 0 when the name does not
    // fit in 1024 characters, and the graph is then not asked to render at all.
    if (!MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, 1024)) return E_INVALIDARG;
    return builder->RenderFile(wide, nullptr);
  }
  // The tests use this pointer without unreferencing it, and take a reference of their own where
  // they need to keep one. It needs a builder, so Create must have succeeded.
  GstElement* playbin() { return ktdshow::PlaybinOf(builder); }
};

// The folder and the tone file are made once for the whole suite, while each test gets COM
// initialised on its thread, a new window and an empty message queue.
class DShow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Comes before any graph is created, so that playback needs neither a sound card nor a
    // display.
    playback::UseFakeSinks();
    dir = playback::TempDir("dshow");
    wav = dir + "/tone.wav";
    ASSERT_TRUE(playback::WriteWav(wav, 0.3));
  }
  void SetUp() override {
    // CoCreateInstance fails on a thread that has not done this, so it has to come before any
    // Graph::Create; TearDown balances it.
    CoInitialize(nullptr);
    hwnd = ktwin32::CreateHeadlessWindow(Proc, 0);
    MSG m;
    // The queue belongs to the thread and outlives a test, so a notification left over from the
    // previous test would otherwise be taken for one of this test's.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  void TearDown() override {
    // A Graph local to the test body is already destroyed here, so the graph goes before the
    // window it notifies, and COM is closed last.
    DestroyWindow(hwnd);
    CoUninitialize();
  }
  // The next message, waiting at most 5 s; WM_NULL when none came.
  MSG NextMessage() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    MSG m{};
    while (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      // A zeroed MSG has message 0, which is WM_NULL, so a timeout fails the callers' comparison
      // with kGraphNotify instead of hanging the test.
      if (std::chrono::steady_clock::now() > until) return MSG{};
      Sleep(5);
    }
    return m;
  }
  // Waits at most 5 s for the graph to reach its end (current == stop) without draining events.
  static bool WaitForEnd(Graph& g) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      // Different start values, so that two calls that fail and write nothing do not look like a
      // graph at its end.
      LONGLONG cur = -1, stop = -2;
      g.seeking->GetCurrentPosition(&cur);
      g.seeking->GetStopPosition(&stop);
      if (cur == stop) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      Sleep(5);
    }
  }
  static std::string dir, wav;
  HWND hwnd = nullptr;
};
std::string DShow::dir, DShow::wav;

TEST_F(DShow, AFilePlaysToItsEndAndTheEndArrivesAsTheNotifyMessage) {
  Graph g;
  ASSERT_EQ(g.Create(), S_OK);
  ASSERT_EQ(g.Render(wav), S_OK);
  LONGLONG cur = -1, stop = -1;
  EXPECT_EQ(g.seeking->GetCurrentPosition(&cur), S_OK);
  EXPECT_EQ(cur, 0) << "rendered and left at the start";
  EXPECT_EQ(g.seeking->GetStopPosition(&stop), S_OK);
  // The tolerance of 30000 units is 3 ms.
  EXPECT_NEAR(double(stop), 3e6, 3e4) << "0.3 s in 100 ns units";

  // 77 is an arbitrary value that has to come back unchanged as the message's lParam.
  ASSERT_EQ(g.events->SetNotifyWindow(reinterpret_cast<OAHWND>(hwnd), kGraphNotify, 77), S_OK);
  ASSERT_EQ(g.control->Run(), S_OK);
  MSG m = NextMessage();
  ASSERT_EQ(m.message, kGraphNotify) << "no notification within 5 s";
  EXPECT_EQ(m.hwnd, hwnd);
  EXPECT_EQ(m.wParam, 0u);
  EXPECT_EQ(m.lParam, 77);
  LONG code = -1;
  LONG_PTR p1, p2;
  // With a timeout of 0 GetEvent does not wait, so the event must already be in the queue when its
  // message arrives.
  ASSERT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), E_ABORT) << "one event, one message";

  // Overwritten so that the comparison cannot pass on a value left from an earlier call.
  cur = -1;
  g.seeking->GetCurrentPosition(&cur);
  EXPECT_EQ(cur, stop) << "at the end the current position is the stop position exactly";

  // Rewinding while still running plays the file again to a second end.
  LONGLONG zero = 0;
  // Run is not called again: the graph is still in its running state after the first end, and the
  // seek alone has to start the sound once more.
  ASSERT_EQ(g.seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, &stop, 0x20), S_OK);
  g.seeking->GetCurrentPosition(&cur);
  // Only compared with the stop position, not with 0, because the graph plays on between the seek
  // and this query.
  EXPECT_LT(cur, stop) << "the seek moved the position back";
  m = NextMessage();
  ASSERT_EQ(m.message, kGraphNotify) << "no second notification within 5 s";
  ASSERT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
}

TEST_F(DShow, EachQueuedEventHasItsMessageAlsoThoseWaitingWhenTheWindowIsSet) {
  Graph g;
  ASSERT_EQ(g.Create(), S_OK);
  ASSERT_EQ(g.Render(wav), S_OK);
  ASSERT_EQ(g.events->SetNotifyWindow(reinterpret_cast<OAHWND>(hwnd), kGraphNotify, 0), S_OK);
  ASSERT_EQ(g.control->Run(), S_OK);
  // Takes the message but leaves its event in the queue. The second end does the same, so two
  // events and no messages are left when the window is set again.
  ASSERT_EQ(NextMessage().message, kGraphNotify) << "the first end";
  LONGLONG zero = 0, stop = 0;
  g.seeking->GetStopPosition(&stop);
  ASSERT_EQ(g.seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, &stop, 0x20), S_OK);
  ASSERT_EQ(NextMessage().message, kGraphNotify) << "the second end";

  // Two events wait, undrained: a new notify window gets a message for each at once.
  ASSERT_EQ(g.events->SetNotifyWindow(reinterpret_cast<OAHWND>(hwnd), kGraphNotify, 5), S_OK);
  for (int i = 0; i < 2; ++i) {
    MSG m;
    // Peeks once without waiting: both messages must have been posted by the time SetNotifyWindow
    // returned. Their lParam of 5 tells them from the earlier ones, which carried 0.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "message " << i;
    EXPECT_EQ(m.message, kGraphNotify);
    EXPECT_EQ(m.lParam, 5);
    LONG code = -1;
    LONG_PTR p1, p2;
    ASSERT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), S_OK) << "message " << i << " drains one";
    EXPECT_EQ(code, EC_COMPLETE);
  }
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "no third message";
  LONG code = -1;
  LONG_PTR p1 = -1, p2 = -1;
  EXPECT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  // An empty queue also sets the code to 0 instead of leaving the caller's -1.
  EXPECT_EQ(code, 0);

  // Window 0 stops the posting.
  ASSERT_EQ(g.events->SetNotifyWindow(0, kGraphNotify, 0), S_OK);
  ASSERT_EQ(g.seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, &stop, 0x20), S_OK);
  // With no message to wait for, the end has to be read from the positions.
  ASSERT_TRUE(WaitForEnd(g));
  // The position may reach the stop before a notification would be posted, so a late message gets
  // 100 ms to show up before its absence counts.
  Sleep(100);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "posted with no window set";
}

TEST_F(DShow, UnplayableFilesFailRenderFileAndLeaveNothingToRun) {
  const std::string text = dir + "/notes.mp3", empty = dir + "/empty.avi", junk = dir + "/junk.mpg";
  ASSERT_TRUE(playback::WriteText(text, "this is a text file, not an MPEG audio stream\n"));
  ASSERT_TRUE(playback::WriteText(empty, ""));
  std::string bytes(4096, '\0');
  // Fixed arithmetic gives the same nonsense on every run: the cast keeps the low eight bits, so i
  // = 0 gives 1 and i = 1 gives 991, stored as 0xDF.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919 + 13) >> 3);
  // The literal is split after \x7f because the A of AVI is a hex digit and would be read as part
  // of the escape. The size field claims 0x7FFFFFFF bytes, far more than follow.
  ASSERT_TRUE(playback::WriteText(junk, ("RIFF\xff\xff\xff\x7f" "AVI LIST" + bytes).c_str()));
  struct Case {
    std::string path;
    const char* why;
  } cases[] = {
      {dir + "/no such file.wav", "missing"},
      {text, "a text file named .mp3"},
      {empty, "an empty file"},
      {junk, "an AVI header with nonsense behind it"},
      {dir, "a folder"},
  };
  for (const Case& c : cases) {
    // A new graph for each file, so one failure cannot influence the next case.
    Graph g;
    ASSERT_EQ(g.Create(), S_OK);
    EXPECT_TRUE(FAILED(g.Render(c.path))) << c.why;
    EXPECT_TRUE(FAILED(g.control->Run())) << c.why << ": Run after a failed RenderFile";
    GstState state = GST_STATE_VOID_PENDING;
    // A timeout of 0 reports the present state without waiting, so the pipeline must already be
    // back at NULL by now.
    gst_element_get_state(g.playbin(), &state, nullptr, 0);
    EXPECT_EQ(state, GST_STATE_NULL) << c.why << ": the pipeline went back to NULL";
    LONG code = -1;
    LONG_PTR p1, p2;
    EXPECT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), E_ABORT) << c.why << ": no stray event";
  }
  Graph g;
  ASSERT_EQ(g.Create(), S_OK);
  EXPECT_EQ(g.Render(wav), S_OK) << "a graph that failed once still renders a good file";
}

TEST_F(DShow, AStreamNothingDecodesIsSkippedAndTheRestPlays) {
  const std::string avi = dir + "/unknown-video.avi";
  ASSERT_TRUE(playback::MakeAviWithUndecodableVideo(avi)) << "ffmpeg made no clip";
  Graph g;
  ASSERT_EQ(g.Create(), S_OK);
  ASSERT_EQ(g.Render(avi), S_OK);
  gint videoStreams = -1, audioStreams = -1;
  // Both counts start at -1, so a property that was not written cannot pass for a count of zero
  // streams.
  g_object_get(g.playbin(), "n-video", &videoStreams, "n-audio", &audioStreams, nullptr);
  EXPECT_EQ(videoStreams, 0) << "the undecodable video stream was left out";
  EXPECT_EQ(audioStreams, 1);
  ASSERT_EQ(g.events->SetNotifyWindow(reinterpret_cast<OAHWND>(hwnd), kGraphNotify, 0), S_OK);
  ASSERT_EQ(g.control->Run(), S_OK);
  // The end of the audio stream alone has to complete the graph; waiting for the video that was
  // left out would time out here.
  ASSERT_EQ(NextMessage().message, kGraphNotify);
  LONG code = -1;
  LONG_PTR p1, p2;
  ASSERT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_COMPLETE) << "the sound played to its end";
}

TEST_F(DShow, VolumeIsHundredthsOfADecibelOnThePlaybin) {
  Graph g;
  ASSERT_EQ(g.Create(), S_OK);
  struct Case {
    LONG volume;
    HRESULT hr;
    // The gain is 10 to the power volume / 2000: -2000 gives 0.1 and -1250 gives 0.2371. For
    // -10000 the formula gives 0.00001, which the tolerance does not tell from the 0 listed.
    double gain;  // read back from playbin
  } cases[] = {
      {-10000, S_OK, 0.0}, {-2000, S_OK, 0.1}, {-1250, S_OK, 0.2371}, {0, S_OK, 1.0},
      {1, E_INVALIDARG, 1.0}, {-10001, E_INVALIDARG, 1.0},
  };
  for (const Case& c : cases) {
    // The order of the cases matters: volume 0 sets the gain to 1, and the two refused values
    // after it must leave it there.
    EXPECT_EQ(g.audio->put_Volume(c.volume), c.hr) << c.volume;
    double gain = -1;
    g_object_get(g.playbin(), "volume", &gain, nullptr);
    EXPECT_NEAR(gain, c.gain, 1e-4) << "after put_Volume(" << c.volume << ")";
  }
  // Set before a file is rendered, to show that RenderFile does not put the gain back to 1.
  ASSERT_EQ(g.audio->put_Volume(-2000), S_OK);
  ASSERT_EQ(g.Render(wav), S_OK);
  double gain = -1;
  g_object_get(g.playbin(), "volume", &gain, nullptr);
  EXPECT_NEAR(gain, 0.1, 1e-4) << "the volume holds across RenderFile";
}

TEST_F(DShow, ChineseAndRelativeNamesPlay) {
  const std::string chinese = dir + "/\xe9\x9f\xb3\xe6\xa8\x82 \xe6\xb8\xac\xe8\xa9\xa6.wav";  // UTF-8
  ASSERT_TRUE(playback::WriteWav(chinese, 0.1));
  Graph g;
  ASSERT_EQ(g.Create(), S_OK);
  // Render widens the name through the ANSI code page, and the graph has to get the same bytes
  // back to find the file on disk.
  EXPECT_EQ(g.Render(chinese), S_OK) << "file-system bytes survive the code-page trip";

  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(dir.c_str()), 0);
  HRESULT relative = g.Render("tone.wav");
  // The working folder belongs to the whole process, so it is restored before the result is
  // checked; a failing assertion would otherwise leave later tests in the wrong folder.
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(relative, S_OK) << "a relative name is taken from the working folder";
  LONGLONG stop = 0;
  EXPECT_EQ(g.seeking->GetStopPosition(&stop), S_OK);
  // The graph rendered a 0.1 s file first, so a length of 0.3 s shows that the second file took
  // its place.
  EXPECT_NEAR(double(stop), 3e6, 3e4);
}

TEST_F(DShow, AnErrorWhilePlayingIsAnAbortAndTheGraphStops) {
  // A sink that fails its change to playing: the error comes from GStreamer's side mid-run.
  setenv("KT_DSHOW_AUDIO_SINK", "fakesink sync=true state-error=paused-to-playing", 1);
  Graph g;
  HRESULT created = g.Create();
  // The normal sinks are put back straight after creation and before the assertion, so that the
  // failing sink cannot reach later tests.
  playback::UseFakeSinks();
  ASSERT_EQ(created, S_OK);
  ASSERT_EQ(g.Render(wav), S_OK);
  ASSERT_EQ(g.events->SetNotifyWindow(reinterpret_cast<OAHWND>(hwnd), kGraphNotify, 0), S_OK);
  // The result is not checked, since the failure may already show here; what the test requires is
  // the event that follows.
  g.control->Run();
  MSG m = NextMessage();
  ASSERT_EQ(m.message, kGraphNotify);
  LONG code = -1;
  LONG_PTR p1, p2;
  ASSERT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_ERRORABORT);
  GstState state = GST_STATE_VOID_PENDING;
  // The event can arrive before the pipeline has finished stopping, so the state is polled for up
  // to 500 * 10 ms = 5 s.
  for (int i = 0; i < 500 && state != GST_STATE_READY; ++i) {
    Sleep(10);
    gst_element_get_state(g.playbin(), &state, nullptr, 0);
  }
  EXPECT_EQ(state, GST_STATE_READY) << "the graph stopped after the error";
}

TEST_F(DShow, OnlyTheVideoSinkLosingItsWindowIsAUserAbort) {
  struct Case {
    const char* why;
    bool fromVideoSink;
    GstResourceError error;
    LONG code;
  } cases[] = {
      {"the sink's own window was closed", true, GST_RESOURCE_ERROR_NOT_FOUND, EC_USERABORT},
      {"another failure of the video sink", true, GST_RESOURCE_ERROR_WRITE, EC_ERRORABORT},
      {"not found elsewhere", false, GST_RESOURCE_ERROR_NOT_FOUND, EC_ERRORABORT},
  };
  const std::string avi = dir + "/clip.avi";
  ASSERT_TRUE(playback::MakeMjpegAvi(avi)) << "ffmpeg made no clip";
  for (const Case& c : cases) {
    Graph g;
    ASSERT_EQ(g.Create(), S_OK);
    ASSERT_EQ(g.Render(avi), S_OK);
    // The extra reference makes both branches alike: g_object_get also returns the sink with a
    // reference, so one unref after posting is right either way.
    GstElement* from = GST_ELEMENT(gst_object_ref(g.playbin()));  // the clip has no sound
    if (c.fromVideoSink) {
      gst_object_unref(from);
      g_object_get(g.playbin(), "video-sink", &from, nullptr);
    }
    ASSERT_NE(from, nullptr);
    // The error an X sink posts when its own window is closed, and others like it.
    GError* error = g_error_new(GST_RESOURCE_ERROR, c.error, "Output window was closed");
    // The message keeps its own copy of the error, and posting takes over the message, so only the
    // error and the sender are released here.
    gst_element_post_message(from, gst_message_new_error(GST_OBJECT(from), error, nullptr));
    g_error_free(error);
    gst_object_unref(from);
    LONG code = -1;
    LONG_PTR p1, p2;
    // The graph is not running and the timeout is 0, so the posted error must have become an event
    // without further waiting.
    ASSERT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), S_OK) << c.why;
    EXPECT_EQ(code, c.code) << c.why;
  }
}

TEST_F(DShow, ReferencesAndCreationFollowTheComRules) {
  Graph g;
  ASSERT_EQ(g.Create(), S_OK);
  GstElement* playbin = g.playbin();
  // A weak pointer holds no reference; GLib sets the variable to null when the playbin is
  // finalised, which is how the end of the test sees it go.
  g_object_add_weak_pointer(G_OBJECT(playbin), reinterpret_cast<gpointer*>(&playbin));
  IBasicVideo* video = nullptr;
  ASSERT_EQ(g.builder->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&video)), S_OK);
  // Starts non-null to show that a failed QueryInterface clears the caller's pointer. The class id
  // serves as an interface id the graph does not have.
  void* none = &g;
  EXPECT_EQ(g.builder->QueryInterface(CLSID_FilterGraph, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // AddRef returns the new count, and all interfaces share one: 1 + 5 + 1 + 1 = 8.
  EXPECT_EQ(g.builder->AddRef(), 8u) << "one creation, five QIs above, BasicVideo, this";
  g.builder->Release();

  // Playing when the last reference goes: the pipeline is gone when Release returns.
  ASSERT_EQ(g.Render(wav), S_OK);
  ASSERT_EQ(g.control->Run(), S_OK);
  Sleep(50);
  video->Release();
  IUnknown* all[] = {g.events, g.seeking, g.control, g.audio, g.window, g.builder};
  // The array now owns the references; without this the destructor of Graph would release each of
  // them a second time.
  g.events = nullptr, g.seeking = nullptr, g.control = nullptr, g.audio = nullptr;
  g.window = nullptr, g.builder = nullptr;
  for (IUnknown* i : all) {
    // Checked before every Release, the last included, so the playbin has to live until the final
    // reference goes.
    EXPECT_NE(playbin, nullptr) << "alive while any interface is held";
    i->Release();
  }
  EXPECT_EQ(playbin, nullptr) << "the last Release finalised the playbin";
}

TEST(DShowCom, CoInitializeIsCountedPerThreadAndCreationNeedsIt) {
  // Each start value differs from the result expected below, so a call that did not happen cannot
  // pass: S_OK is 0 and S_FALSE is 1.
  HRESULT first = 1, again = 0, create = 0;
  void* out = &out;
  // A new thread has no CoInitialize behind it, whatever earlier tests did on the main one, so the
  // first creation has to fail there.
  std::thread t([&] {
    create = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IGraphBuilder, &out);
    first = CoInitialize(nullptr);
    again = CoInitialize(nullptr);
    CoUninitialize();
    CoUninitialize();
    CoUninitialize();  // one too many: harmless
  });
  t.join();
  EXPECT_EQ(create, CO_E_NOTINITIALIZED);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(first, S_OK);
  EXPECT_EQ(again, S_FALSE);

  // This test does not use the fixture, so it initialises COM on the main thread itself.
  CoInitialize(nullptr);
  out = &out;
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IBasicAudio,
                             &out), S_OK) << "any interface of the graph";
  ASSERT_NE(out, nullptr);
  // Creation returned the only reference, so releasing it through this interface frees the graph.
  static_cast<IBasicAudio*>(out)->Release();
  out = &out;
  EXPECT_EQ(CoCreateInstance(IID_IGraphBuilder, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             &out), E_NOINTERFACE) << "an unknown class";
  EXPECT_EQ(out, nullptr);
  CoUninitialize();
}

TEST_F(DShow, WithoutADisplayTheVideoWindowIsRecordedOnly) {
  const std::string avi = dir + "/clip.avi";
  ASSERT_TRUE(playback::MakeMjpegAvi(avi)) << "ffmpeg made no clip";
  Graph g;
  ASSERT_EQ(g.Create(), S_OK);
  ASSERT_EQ(g.Render(avi), S_OK);
  EXPECT_EQ(g.window->put_Owner(reinterpret_cast<OAHWND>(hwnd)), S_OK);
  EXPECT_EQ(g.window->put_Visible(1), S_OK);
  EXPECT_EQ(g.window->put_WindowStyle(0x46000000), S_OK);
  EXPECT_EQ(g.window->SetWindowPosition(0, 0, 320, 200), S_OK);
  // The refused call must change nothing: the recorded size is still 320 x 200 when it is read
  // below.
  EXPECT_EQ(g.window->SetWindowPosition(0, 0, -1, 200), E_INVALIDARG);
  const ktdshow::VideoWindowState* v = ktdshow::VideoWindowOf(g.builder);
  EXPECT_EQ(v->owner, reinterpret_cast<OAHWND>(hwnd));
  EXPECT_TRUE(v->visible) << "1 shows, as OATRUE would";
  EXPECT_EQ(v->width, 320);
  EXPECT_EQ(v->height, 200);
  EXPECT_EQ(v->childWindow, 0u) << "no X window without X";
  LONGLONG stop = 0;
  g.seeking->GetStopPosition(&stop);
  EXPECT_NEAR(double(stop), 1e7, 1e5) << "10 frames at 10 a second";
  ASSERT_EQ(g.events->SetNotifyWindow(reinterpret_cast<OAHWND>(hwnd), kGraphNotify, 0), S_OK);
  // 2000000 units are 0.2 s, so with a stop near 10000000 playback starts near 8000000.
  LONGLONG near = stop - 2000000;
  ASSERT_EQ(g.seeking->SetPositions(&near, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
  LONGLONG cur = 0;
  g.seeking->GetCurrentPosition(&cur);
  // The tolerance of 1000000 units is 0.1 s, the length of one frame in this clip, so landing on a
  // neighbouring frame is accepted.
  EXPECT_NEAR(double(cur), double(near), 1e6) << "seeking a stopped graph";
  ASSERT_EQ(g.control->Run(), S_OK);
  MSG m = NextMessage();
  ASSERT_EQ(m.message, kGraphNotify) << "the video plays its last 0.2 s to the end";
  LONG code = -1;
  LONG_PTR p1, p2;
  ASSERT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
}

}  // namespace
