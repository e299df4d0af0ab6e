// The player's entry point: the engine is brought up in a fixed order (window, render device,
// sound, the pack carried in the executable, the search path, the font, the player and its
// hooks), the message loop runs until the window is closed, and everything is shut down in
// order. No start-up failure stops the program; each step logs its own.
#include "core/ktIFace.h"
#include "core/ktMsgMgr.h"
#include "media/DirectSoundMgr.h"
#include "player/gUI.h"
#include "render/DXRDev.h"
#include "render/ktRDevice.h"

extern gUI g_UI;

int main() {
  ktApp& app = g_IFace.app;
  app.SetStyle(0x80040000);  // WS_POPUP | WS_THICKFRAME: the skin draws its own frame
  // Without a window nothing could end the loop: straight to the shutdown.
  if (g_IFace.Create("PLOM_MPEG_B27182818", 640, 480, 32, false, 24, 8)) {
    app.AcceptFiles(true);
    g_RDevice.flags |= kRDevPresentVSync;
    g_IFace.InitRender(CreateRenderDevice(&g_RDevice));
    g_IFace.InitSound(new DirectSoundMgr);
    g_IFace.LoadPack(129, nullptr);
    g_IFace.InitPath();
    g_RDevice.device->ClearFonts();  // the pack's font replaces the start-up font
    g_IFace.InitFont("font01.fon", nullptr);
    // The manager made here adds its broadcast hook first, so the hover is current when the
    // player reads it.
    g_UI.Init();
    g_MsgMgr.hooks.AddUnique(gUI::MessageHook);
    g_MsgMgr.idle.AddUnique(gUI::IdleHook);
    app.Run();
  }
  // The decode thread is joined before anything it uses goes.
  g_UI.Shutdown();
  g_IFace.Shutdown();
  return 0;
}
