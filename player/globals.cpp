// Globals of the player whose constructors do real work before main.
#include "core/ktCPU.h"

// Measures the clock rate (a 100 ms busy wait), so it lives here and not in the engine library:
// test programs linking the engine do not pay for it.
ktCPU g_CPU;
