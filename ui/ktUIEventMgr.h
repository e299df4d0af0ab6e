// ktUIEventMgr: a UI manager's event scripts ("OnClick", "OnDBClick", "OnMouseEnter",
// "OnMouseLeave" blocks naming a window) and event rectangles ("EventRect" blocks). Windows
// report their events here; the manager passes every message on for the rectangles.
#pragma once

#include "core/ktList.h"
#include "platform/win32/messages.h"
#include "ui/ktUIEvent.h"
#include "ui/ktUIEventRect.h"

class ktReader;
class ktUIMgr;
class ktUIWin;

class ktUIEventMgr {
 public:
  ktUIMgr* owner;  // not owned
  kt::List<ktUIEvent*> events;     // owned, in script order
  kt::List<ktUIEventRect*> rects;  // owned, in script order

  explicit ktUIEventMgr(ktUIMgr* owner) : owner(owner) {}
  ktUIEventMgr(const ktUIEventMgr&) = delete;
  ktUIEventMgr& operator=(const ktUIEventMgr&) = delete;
  virtual ~ktUIEventMgr() { Clear(); }

  // Deletes every event and rectangle.
  void Clear();
  // Reads an event or "EventRect" block when token is one of those keywords (any letter case);
  // false otherwise, for the script loader to report.
  bool ParseCommand(const char* token, ktReader* reader);
  // Runs, in script order, every event of that kind (1 click, 2 double click, 3 enter,
  // 4 leave) naming the window called name. An empty name runs nothing. A handler may load
  // more script meanwhile: events added then run too when they match.
  void Fire(const char* name, int kind);
  // Fire with the window's name.
  void FireFor(ktUIWin* window, int kind);
  // Event rectangles: enter and leave on WM_MOUSEMOVE (once per crossing), click on
  // WM_LBUTTONDOWN and double click on WM_LBUTTONDBLCLK inside a rectangle.
  void OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
};
