// The event scripts come with the script loader; until then a manager has none, and every
// window event finds nothing to run here.
#include "ui/ktUIEventMgr.h"

void ktUIEventMgr::FireFor(ktUIWin* window, int kind) {}

void ktUIEventMgr::Fire(const char* name, int kind) {}

void ktUIEventMgr::OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {}

bool ktUIEventMgr::ParseCommand(const char* token, ktReader* reader) { return false; }

void ktUIEventMgr::Clear() {}
