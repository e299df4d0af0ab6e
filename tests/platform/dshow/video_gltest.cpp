// The graph with the layer's own sink choice beside a real window on SDL's offscreen driver: no X
// server and no sound card, yet the file plays to its end and the video window is only recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/dshow/dshow.h"
#include "platform/dshow/layer.h"
#include "platform/win32/messages.h"
#include "platform/win32/threads.h"
#include "platform/win32/window.h"
#include "tests/support/PlaybackFiles.h"

namespace {

// The single test below plays a generated Motion JPEG clip through a DirectShow filter graph and
// waits for its end to be reported. It asks one graph object for separate control, event and
// window interfaces, renders the file and gives the video a real owner window. It also has
// completion posted to that window, and only then starts playback. A polling loop turns the posted
// message into a flag, and the event queue then has to confirm the reason.
LRESULT Proc(HWND, UINT, WPARAM, LPARAM) { return 0; }

TEST(DShowOffscreen, DefaultSinksPlayWithoutDisplayOrSoundCard) {
  // Clearing both variables keeps a sink set in the caller's environment from replacing the
  // default choice under test.
  unsetenv("KT_DSHOW_AUDIO_SINK");
  unsetenv("KT_DSHOW_VIDEO_SINK");
  const std::string avi = playback::TempDir("dshow-gl") + "/clip.avi";
  ASSERT_TRUE(playback::MakeMjpegAvi(avi)) << "ffmpeg made no clip";

  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "DSHOW_GL";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HWND hwnd = CreateWindowExA(0, "DSHOW_GL", "video", WS_VISIBLE, 0, 0, 320, 200, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr) << "no offscreen window";

  CoInitialize(nullptr);
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph)), S_OK);
  IMediaControl* control = nullptr;
  IMediaEventEx* events = nullptr;
  IVideoWindow* window = nullptr;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
  graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window));

  WCHAR wide[1024];
  // The length of -1 makes the conversion include the terminator, so RenderFile gets a complete
  // string. A result of 0 means the conversion failed, for instance because the path does not fit
  // in 1024 characters.
  ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, avi.c_str(), -1, wide, 1024), 0);
  ASSERT_EQ(graph->RenderFile(wide, nullptr), S_OK);
  EXPECT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(hwnd)), S_OK);
  EXPECT_EQ(window->put_Visible(1), S_OK);
  EXPECT_EQ(ktdshow::VideoWindowOf(graph)->childWindow, 0u) << "no X window on the offscreen driver";
  events->SetNotifyWindow(reinterpret_cast<OAHWND>(hwnd), 0x40D, 0);
  ASSERT_EQ(control->Run(), S_OK);

  bool notified = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  MSG m;
  while (!notified && std::chrono::steady_clock::now() < until) {
    // Other messages are removed and dropped. The loop sleeps only when the queue is empty, so a
    // backlog cannot delay the notification by 5 ms a message.
    if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) notified = m.message == 0x40D;
    else Sleep(5);
  }
  EXPECT_TRUE(notified) << "the clip did not end within 5 s";
  LONG code = -1;
  LONG_PTR p1, p2;
  // The timeout of 0 means the event must already be queued when its message arrives. Since code
  // starts at -1, a call that writes nothing cannot pass for EC_COMPLETE.
  EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);

  // All interfaces go before CoUninitialize, and the owner window is destroyed last because the
  // graph was told to use it.
  window->Release();
  events->Release();
  control->Release();
  graph->Release();
  CoUninitialize();
  DestroyWindow(hwnd);
}

}  // namespace
