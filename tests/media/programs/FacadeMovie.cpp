// A test program: the engine brought up through the facade as the player does it, one movie
// played through CreateMovie with its texture drawn in the main loop, and everything shut down
// in order. The end-to-end tests run it under X with SDL's disk audio driver (or none).
//
//   facade_movie MOVIE
//
// Prints every log record as "log: TEXT" and, at the end, "pictures N distinct M ends E": N
// pictures uploaded, M different frames read back from the back buffer, E 1 when the movie's
// end call came. Exit status 0 when the movie opened, 2 when not.
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/ktIFace.h"
#include "core/ktMsgMgr.h"
#include "media/DirectSoundMgr.h"
#include "media/ktMovie.h"
#include "platform/d3d9/testhooks.h"
#include "platform/win32/clocks.h"
#include "render/DXRDev.h"
#include "render/ktRDevice.h"

namespace {

const int kW = 320, kH = 240;
const DWORD kMaxTicks = 30000;  // a movie that never ends stops here

ktMovie* g_movie = nullptr;
int g_pictures = 0;
std::vector<uint64_t> g_frames;  // checksums of the back buffer after each new picture
DWORD g_start = 0;
std::atomic<int> g_ends{0};  // EndCall runs on the decode thread

void OnEnd(void*, ktMovie*) { ++g_ends; }

void PrintLog(const void* record) { printf("log: %s\n", static_cast<const char*>(record) + 4); }

uint64_t Checksum(const std::vector<uint32_t>& pixels) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t p : pixels) h = (h ^ p) * 1099511628211ull;
  return h;
}

// One frame of the main loop: the newest picture to the texture and the ring to the sound
// buffer, the texture over the client area, a line of text in the start-up font, present.
void Frame() {
  const bool fresh = g_movie->UpdateDevice();
  DXRDev* d = static_cast<DXRDev*>(g_RDevice.device);
  if (d->BeginScene()) {
    d->SetClearColor(0xFF000000);
    d->Clear(0x1);
    g_IFace.Begin2D();
    d->SetQuadColor(0xFFFFFFFF);
    d->SetTexture(g_movie->Texture, 0);
    d->SetQuadUVRect(g_movie->TexRect, 0);
    const float all[4] = {0, 0, float(kW), float(kH)};
    d->DrawRect(all);
    d->ResetQuadUV(0);
    const float at[2] = {4, 4};
    g_IFace.DrawTextf(at, "%s %d", "movie", 1);  // the same every frame: only the movie changes
    d->EndScene();
    if (fresh) {
      ++g_pictures;
      uint64_t sum = Checksum(ktd3d9::ReadSurface(d->defaultTarget));
      if (g_frames.empty() || g_frames.back() != sum) g_frames.push_back(sum);
    }
    d->Present();
  }
  if (g_ends > 0 || GetTickCount() - g_start > kMaxTicks) PostQuitMessage(0);
  Sleep(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: facade_movie MOVIE\n");
    return 1;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  g_LogHook = PrintLog;
  ktApp& app = g_IFace.app;
  app.SetStyle(0x80040000);
  int status = 2;
  if (g_IFace.Create("FacadeMovie", kW, kH, 32, false, 24, 8)) {
    app.AcceptFiles(true);
    g_RDevice.flags |= kRDevPresentVSync;
    g_IFace.InitRender(CreateRenderDevice(&g_RDevice));
    g_IFace.InitSound(new DirectSoundMgr);
    g_movie = CreateMovie(argv[1], false);
    if (g_movie && g_movie->IsOpen()) {
      status = 0;
      g_start = GetTickCount();
      g_movie->EndCall.object = g_movie;
      g_movie->EndCall.function = OnEnd;
      g_movie->Play(false, true);
      g_MsgMgr.idle.AddUnique(Frame);
      app.Run();
    }
    delete g_movie;  // after the window, before the device: as the player closes its movie
  }
  g_IFace.Shutdown();
  printf("pictures %d distinct %zu ends %d\n", g_pictures, g_frames.size(), g_ends > 0 ? 1 : 0);
  return status;
}
