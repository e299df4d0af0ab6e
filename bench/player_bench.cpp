// player_bench: the player's own frame over a movie, pipeline by pipeline: gUI with its skin from
// the player's pack, on the engine's device in a window (SDL's offscreen driver unless a video
// driver is chosen), the movie decoded on its own thread and paced by its clock, exactly as the
// program plays it, after a second of frames showing the skin alone, as the player shows it before
// a file is dropped. Timing is only ever printed.
//
//   player_bench [FILE [--seconds N]] [--idle SECONDS [--hidden]]
//
// One line per pipeline:
//   pipeline=P decoded=N processed=N skipped=N frame_ms=M frame_p95_ms=M cpu_per_movie_s=C
// decoded: pictures the decode thread made; processed: pictures the frames took through the
// pipeline; skipped: pictures the decode thread replaced before a frame took them (their movie
// times follow the split, the first 16); frame_ms and frame_p95_ms: the
// mean and the 95th percentile of the frames that took a picture; cpu_per_movie_s: the process's
// CPU seconds (every thread, the GL rasteriser's included) per second of movie. Then the split,
// in ms per processed picture on the main thread (upload, passes issued, UI drawing, present,
// where a software rasteriser does the passes' work) and the decode thread's CPU seconds per
// movie second. The d3d9 layer records a frame's draws and executes them at Present, so their GL
// work counts under present (KT_D3D9_SKIP=0 draws them where they are issued).
//
// --idle SECONDS then shows the skin alone (no movie) for that long and prints
//   idle cpu_per_s=C frame_ms=M ui_ms=U present_ms=P
// the process's CPU seconds per second, the mean frame and the main thread's ms a frame drawing
// the skin and presenting. --hidden hides the window for it, as a minimised one is.
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ktIFace.h"
#include "core/ktMsgMgr.h"
#include "media/DirectSoundMgr.h"
#include "media/ktMovie.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"
#include "player/gUI.h"
#include "render/DXRDev.h"
#include "render/ktRDevice.h"

namespace {

double CpuSeconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The decode thread's CPU clock, read each time it has made a picture; the pictures it made, and
// those it made while the one before still waited for a frame to take it (at which movie times).
std::atomic<double> g_decodeCpu{0};
std::atomic<long> g_decoded{0}, g_skipped{0};
std::vector<double> g_skipTimes;  // written by the decode thread only while a movie plays
// Runs on the decode thread inside DecodeFrame, before the new picture is flagged.
void OnFrame(void*, ktMovie* movie) {
  g_decodeCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  ++g_decoded;
  if (movie && (movie->Flags & KTMOVIE_FRAME)) {
    ++g_skipped;
    if (g_skipTimes.size() < 16) g_skipTimes.push_back(movie->Time);
  }
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* file = nullptr;
  double seconds = 1e9, idleSeconds = 0;
  bool hidden = false;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
      seconds = atof(argv[++i]);
    else if (strcmp(argv[i], "--idle") == 0 && i + 1 < argc)
      idleSeconds = atof(argv[++i]);
    else if (strcmp(argv[i], "--hidden") == 0)
      hidden = true;
    else if (argv[i][0] != '-' && !file)
      file = argv[i];
    else
      usage = true;
  }
  if (usage || (!file && idleSeconds <= 0)) {
    fprintf(stderr, "usage: player_bench [FILE [--seconds N]] [--idle SECONDS [--hidden]]\n");
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  g_IFace.app.SetStyle(0x80040000);
  if (!g_IFace.Create("player_bench", 640, 480, 32, false, 24, 8)) {
    fprintf(stderr, "no window\n");
    return 1;
  }
  g_RDevice.flags |= kRDevPresentVSync;  // as the player starts its device
  g_IFace.InitRender(CreateRenderDevice(&g_RDevice));
  g_IFace.InitSound(new DirectSoundMgr);
  if (!g_IFace.LoadPack(129, nullptr)) fprintf(stderr, "the player's pack is missing\n");
  if (g_RDevice.device) g_RDevice.device->ClearFonts();
  g_IFace.InitFont("font01.fon", nullptr);
  gUI ui;
  ui.Init();
  g_MsgMgr.hooks.AddUnique(gUI::MessageHook);

  printf("file=%s client=640x480 driver=%s\n", file ? file : "none",
         g_RDevice.device ? g_RDevice.device->GetDriverName() : "none");
  // The player shows its skin before a file is dropped on it: so does the benchmark, for a second.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
       std::chrono::steady_clock::now() < until;) {
    Pump();
    ui.OnIdle();
  }
  for (int p = 0; file && p < 3; ++p) {
    ui.pipeline.pipeline = p;
    gFrameSplit split;
    ui.split = &split;
    g_decodeCpu = 0;
    g_decoded = 1;  // Open decodes the first picture before the frame call below is set
    g_skipped = 0;
    g_skipTimes.clear();
    ui.OpenFile(file);
    if (!ui.movie || !ui.movie->IsOpen()) {
      fprintf(stderr, "cannot play %s\n", file);
      ui.Shutdown();
      g_IFace.Shutdown();
      return 1;
    }
    ui.movie->FrameCall.function = OnFrame;
    ui.movie->FrameCall.object = &ui;
    const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    std::vector<double> frames;
    double movieTime = 0;
    while (ui.movie && ui.movie->Time < seconds) {
      movieTime = ui.movie->Time;
      Pump();
      const uint32_t before = ui.processed;
      const auto t0 = std::chrono::steady_clock::now();
      ui.OnIdle();
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (ui.processed != before) frames.push_back(ms);
    }
    const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    const uint32_t processed = ui.processed;
    ui.CloseMovie();  // joins the decode thread
    const double decodeCpu = g_decodeCpu;
    ui.split = nullptr;
    const long decoded = g_decoded;
    double mean = 0, p95 = 0;
    if (!frames.empty()) {
      for (double f : frames) mean += f;
      mean /= double(frames.size());
      std::sort(frames.begin(), frames.end());
      p95 = frames[std::min(frames.size() - 1, size_t(double(frames.size()) * 0.95))];
    }
    const double perPicture = processed ? 1000.0 / processed : 0;
    const double movieSeconds = movieTime > 0 ? movieTime : 1;
    printf("pipeline=%d decoded=%ld processed=%u skipped=%ld frame_ms=%.2f frame_p95_ms=%.2f "
           "cpu_per_movie_s=%.2f\n",
           p, decoded, processed, long(g_skipped), mean, p95,
           cpu / movieSeconds);
    printf("  split: decode_cpu_per_movie_s=%.3f upload_ms=%.2f passes_ms=%.2f ui_ms=%.2f "
           "present_ms=%.2f (main thread, per processed picture)\n",
           decodeCpu / movieSeconds, split.upload * perPicture, split.passes * perPicture,
           split.ui * perPicture, split.present * perPicture);
    if (!g_skipTimes.empty()) {
      printf("  skipped at movie s:");
      for (double t : g_skipTimes) printf(" %.2f", t);
      printf("\n");
    }
    fflush(stdout);
  }
  if (idleSeconds > 0) {
    // The skin alone, as the player rests with no movie; the frame's own pace decides how often.
    if (hidden) ShowWindow(g_IFace.app.window, SW_HIDE);
    gFrameSplit split;
    ui.split = &split;
    long frames = 0;
    const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto t0 = std::chrono::steady_clock::now();
    double wall = 0;
    while (wall < idleSeconds) {
      Pump();
      ui.OnIdle();
      ++frames;
      wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    ui.split = nullptr;
    const double perFrame = 1000.0 / double(frames);
    printf("idle cpu_per_s=%.3f frame_ms=%.2f ui_ms=%.2f present_ms=%.2f\n", cpu / wall,
           wall * perFrame, split.ui * perFrame, split.present * perFrame);
    fflush(stdout);
  }
  ui.Shutdown();
  g_IFace.Shutdown();
  return 0;
}
