// The engine's global objects, in the order the program relies on. One translation unit, so the
// order is the language's: constructed top to bottom before main, destroyed bottom to top after
// it. g_MsgMgr comes first so that it outlives the facade, whose window may still send
// WM_DESTROY through it while it is destroyed; g_Timer seeds the random generator after the
// facade has, as the player expects. The processor record (a 100 ms measurement) belongs to the
// player's own globals.
#include "core/ktIFace.h"
#include "core/ktMsgMgr.h"
#include "core/ktTimer.h"

ktMsgMgr g_MsgMgr;
defInputState g_Input;  // zero-initialised, and zeroed again by the facade
ktIFace g_IFace;
ktTimer g_Timer;
