// The toolkit's globals, in the order the program relies on: the lock first (constant-
// initialised, so it holds whatever order the ui/ and player/ globals get), the widget registry,
// then the list of managers, which a manager built before main (or destroyed after it) reaches.
#include "ui/ktUIMgr.h"
#include "ui/ktUIRegister.h"

CRITICAL_SECTION g_UIMgrLock = KT_CRITICAL_SECTION_INIT;
ktUIRegister g_UIRegister;
kt::List<ktUIMgr*> g_UIMgrs;
