// ktUIEventMgr: a UI manager's event scripts ("OnClick", "OnDBClick", "OnMouseEnter",
// "OnMouseLeave" blocks naming a window) and event rectangles.
#pragma once

#include "platform/win32/messages.h"

class ktReader;
class ktUIMgr;
class ktUIWin;

class ktUIEventMgr {
 public:
  ktUIMgr* owner;  // not owned

  explicit ktUIEventMgr(ktUIMgr* owner) : owner(owner) {}
  ktUIEventMgr(const ktUIEventMgr&) = delete;
  ktUIEventMgr& operator=(const ktUIEventMgr&) = delete;
  virtual ~ktUIEventMgr() = default;

  // Runs the events of kind (1 click, 2 double click, 3 enter, 4 leave) that name window.
  void FireFor(ktUIWin* window, int kind);
  // Runs the events of kind that name the window called name.
  void Fire(const char* name, int kind);
  // Event rectangles see every message the manager dispatches.
  void OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  // A script keyword this manager reads; false when it is not one of its own.
  bool ParseCommand(const char* token, ktReader* reader);
  void Clear();
};
