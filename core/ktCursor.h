// ktCursor: the engine's mouse-cursor holder (the application window derives from it).
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/win32/cursor.h"
#include "platform/win32/types.h"

class ktCursor {
 public:
  enum : uint32_t { kShared = 0x01 };  // the current cursor is a system one: never destroyed

  uint32_t flags = 0;
  HCURSOR previous = nullptr;  // what was shown before the last load
  HCURSOR current = nullptr;

  virtual ~ktCursor() = default;
  // Forgets the previous cursor, destroys the current one unless shared.
  virtual void Release();
  // Shows the current cursor.
  virtual void Apply();
  virtual void SetVisible(bool visible);
  // Keeps the mouse inside `rect` (screen pixels); NULL releases it.
  virtual void Clip(const RECT* rect);
  // Loads and shows a system cursor (IDC_*); it is shared.
  virtual void LoadSystem(const char* id);
  // Loads and shows a cursor file or a resource of the executable; either is the holder's own.
  virtual void LoadFile(const char* path);
  virtual void LoadResource(const char* name);
};
