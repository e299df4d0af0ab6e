/*
 * Collects event scripts and event rectangles while a script loads, then matches names to run
 * them. Window events enter through FireFor and rectangle events through OnMessage; both end in
 * Fire, which executes the matching scripts with this manager's owner.
 */
#include "ui/ktUIEventMgr.h"

#include "core/ktReader.h"
#include "core/ktStrUtil.h"
#include "ui/ktScriptArgs.h"
#include "ui/ktUIWin.h"

void ktUIEventMgr::Clear() {
  events.DeleteAll();
  rects.DeleteAll();
}

bool ktUIEventMgr::ParseCommand(const char* token, ktReader* reader) {
  static const defKeyword kBlocks[] = {
      {"OnClick", ktUIEvent::OnClick},           {"OnDBClick", ktUIEvent::OnDBClick},
      {"OnMouseEnter", ktUIEvent::OnMouseEnter}, {"OnMouseLeave", ktUIEvent::OnMouseLeave},
      {"EventRect", -1},
  };
  // Zero means an unknown keyword, so EventRect gets -1 to stay apart from the event kinds, which
  // are positive.
  const int kind = FindKeyword(token, kBlocks);
  if (kind > 0) {
    ktUIEvent* e = new ktUIEvent;
    e->kind = kind;
    e->target = NextName();
    e->Load(reader);
    events.Add(e);
  } else if (kind < 0) {
    ktUIEventRect* r = new ktUIEventRect;
    r->name = NextName();
    rects.Add(r);
    r->Load(reader);
  }
  return kind != 0;
}

void ktUIEventMgr::Fire(const char* name, int kind) {
  if (!name || !*name) return;
  KTSTR copy = name;  // name may belong to a window or rectangle an action deletes
  // By index, re-reading the count: an action's handler may load more script.
  for (int i = 0; i < events.count; ++i) {
    ktUIEvent* e = events[i];
    if (e->kind == kind && e->target.text && !ktStrICmp(e->target.text, copy.text))
      e->Execute(owner);
  }
}

void ktUIEventMgr::FireFor(ktUIWin* window, int kind) {
  if (window && window->name.text) Fire(window->name.text, kind);
}

void ktUIEventMgr::OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_MOUSEMOVE && msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK) return;
  const float x = float(uint32_t(lParam) & 0xFFFF), y = float((uint32_t(lParam) >> 16) & 0xFFFF);
  for (int i = 0; i < rects.count; ++i) {
    ktUIEventRect* r = rects[i];
    if (!r->name.text) continue;
    const bool in = r->Contains(x, y);
    if (msg == WM_MOUSEMOVE) {
      // Only a change fires: moves at outside, inside, inside, outside give one enter and one
      // leave.
      if (in == bool(r->inside & 1)) continue;
      r->inside = in ? 1 : 0;  // before firing: a handler may move the pointer again
      Fire(r->name.text, in ? ktUIEvent::OnMouseEnter : ktUIEvent::OnMouseLeave);
    } else if (in) {
      // Clicks test the position itself, not the stored flag, so they work before any move was
      // seen. Windows sends a plain press before the double-click message, so a double click runs
      // OnClick first and then OnDBClick.
      Fire(r->name.text, msg == WM_LBUTTONDOWN ? ktUIEvent::OnClick : ktUIEvent::OnDBClick);
    }
  }
}
