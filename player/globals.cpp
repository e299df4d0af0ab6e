// Globals of the player whose constructors do real work before main, and the player itself.
#include "core/ktCPU.h"
#include "player/gUI.h"

// Measures the clock rate (a 100 ms busy wait), so it lives here and not in the engine library:
// test programs linking the engine do not pay for it.
ktCPU g_CPU;
// Last: constructed after the engine's globals of this file, destroyed before them.
gUI g_UI;
