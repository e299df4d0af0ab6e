// A test program: the engine's window and sound driver brought up through the facade as the
// player does it, then one WAV sound placed in space through ktSound::PlaySound (Load3D, then
// Play) 2 units to the listener's right; once it has ended and a pause has passed, the same
// sound 2 units to the listener's left; then the shutdown. The end-to-end tests run it under X
// with SDL's disk audio driver and read what each side of the output heard.
//
//   facade_sound3d WAV
//
// Prints every log record as "log: TEXT" and, at the end, "played N" (the sounds that played
// to their end). Exit status 0 when both did, 2 when not.
#include <cstdio>

#include "core/ktIFace.h"
#include "core/ktMsgMgr.h"
#include "media/DirectSoundMgr.h"
#include "platform/win32/clocks.h"

namespace {

const DWORD kPause = 300;        // ms of silence after each sound
const DWORD kMaxTicks = 20000;  // a sound that never ends stops the program here

const char* g_wav = nullptr;
const float kRight[3] = {2, 0, 0};
const float kLeft[3] = {-2, 0, 0};
int g_played = 0;
int g_id = -1;
bool g_playing = false;
DWORD g_since = 0;
DWORD g_start = 0;

void PrintLog(const void* record) { printf("log: %s\n", static_cast<const char*>(record) + 4); }

// One turn of the main loop: start the next sound after the pause, note when one has ended.
void Step() {
  ktSound& sound = g_IFace.sound;
  const DWORD now = GetTickCount();
  if (g_playing) {
    ktSoundBase* b = g_id >= 0 && g_id < sound.buffers.count ? sound.buffers[g_id] : nullptr;
    if (!b || !b->IsPlaying()) {
      g_playing = false;
      g_since = now;
      if (b) ++g_played;
    }
  } else if (now - g_since >= kPause) {
    if (g_played == 2 || g_id == -2) {
      PostQuitMessage(0);
    } else {
      g_id = sound.PlaySound(g_wav, 0, g_played == 0 ? kRight : kLeft);
      g_playing = g_id >= 0;
      if (!g_playing) g_id = -2;  // nothing to play: stop after the pause
      g_since = now;
    }
  }
  if (now - g_start > kMaxTicks) PostQuitMessage(0);
  Sleep(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: facade_sound3d WAV\n");
    return 1;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  g_LogHook = PrintLog;
  g_wav = argv[1];
  if (g_IFace.Create("FacadeSound3D", 160, 120, 32, false, 24, 8) && g_IFace.InitSound(new DirectSoundMgr)) {
    g_start = g_since = GetTickCount();
    g_MsgMgr.idle.AddUnique(Step);
    g_IFace.app.Run();
  }
  g_IFace.Shutdown();
  printf("played %d\n", g_played);
  return g_played == 2 ? 0 : 2;
}
