#include "core/ktCursor.h"

#include "platform/win32/window.h"

void ktCursor::Release() {
  previous = nullptr;
  if (current && !(flags & kShared)) DestroyCursor(current);
  current = nullptr;
}

void ktCursor::Apply() { SetCursor(current); }

void ktCursor::SetVisible(bool visible) { ShowCursor(visible ? TRUE : FALSE); }

// NULL used to mean "clip to the rectangle of no window", which fails and clipped to whatever
// the stack held; NULL releases the clip instead.
void ktCursor::Clip(const RECT* rect) { ClipCursor(rect); }

void ktCursor::LoadSystem(const char* id) {
  Release();
  current = LoadCursorA(nullptr, id);
  previous = SetCursor(current);
  flags |= kShared;
}

// A cursor of our own replaces a shared one: it must be destroyed when released.
void ktCursor::LoadFile(const char* path) {
  Release();
  current = LoadCursorFromFileA(path);
  flags &= ~kShared;
  previous = SetCursor(current);
}

void ktCursor::LoadResource(const char* name) {
  Release();
  current = LoadCursorA(GetModuleHandleA(nullptr), name);
  flags &= ~kShared;
  previous = SetCursor(current);
}
