// The player's entry point. For now: the facade's main window, empty, with its message loop,
// until it is closed. The render device, sound, pack and skin join as they are built.
#include <chrono>
#include <thread>

#include "core/ktIFace.h"
#include "core/ktMsgMgr.h"

namespace {
// Stands in for the frame until the render device paces it by the display's refresh.
void IdleFrame() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }
}  // namespace

int main() {
  ktApp& app = g_IFace.app;
  app.SetStyle(0x80040000);  // WS_POPUP | WS_THICKFRAME: the skin draws its own frame
  app.Create("PLOM_MPEG_B27182818", 640, 480, 32, false, 24, 8);
  app.AcceptFiles(true);
  g_MsgMgr.idle.AddUnique(IdleFrame);
  app.Run();
  g_MsgMgr.Clear();
  return 0;
}
