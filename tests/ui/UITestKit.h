// What the UI tests share: messages as the window layer packs them, a recorder bound to every
// delegate of windows and managers, and a window that counts its layouts, timer ticks and
// deletions.
#pragma once

#include <string>
#include <vector>

#include "core/ktIFace.h"
#include "core/ktMsgMgr.h"
#include "ui/ktUIMgr.h"
#include "ui/ktUIWin.h"

// lParam of a mouse message: client x in the low word, y in the high word.
inline LPARAM XY(int x, int y) { return LPARAM(x & 0xFFFF) | (LPARAM(y & 0xFFFF) << 16); }

// Through the real message path: typed handlers, input state, then every hook.
inline void Send(UINT msg, int x, int y, WPARAM wParam = 0) {
  g_MsgMgr.Dispatch(nullptr, msg, wParam, XY(x, y));
}

inline std::string NameOf(ktUIWin* w) {
  if (!w) return "(null)";
  return w->name.text ? w->name.text : "(unnamed)";
}

// Logs "A:click" for a window's own delegates and "mgr:click A" for a manager's.
class Recorder {
 public:
  std::vector<std::string> log;

  void Watch(ktUIWin* w) {
    w->ClickCall.Bind<Recorder, &Recorder::Click>(this);
    w->DBClickCall.Bind<Recorder, &Recorder::DBClick>(this);
    w->CloseCall.Bind<Recorder, &Recorder::Close>(this);
    w->HoverCall.Bind<Recorder, &Recorder::Hover>(this);
    w->MouseEnterCall.Bind<Recorder, &Recorder::Enter>(this);
    w->MouseLeaveCall.Bind<Recorder, &Recorder::Leave>(this);
    w->PopupCall.Bind<Recorder, &Recorder::Popup>(this);
    w->MouseDownCall.Bind<Recorder, &Recorder::Down>(this);
    w->KillFocusCall.Bind<Recorder, &Recorder::KillFocus>(this);
  }
  void WatchManager(ktUIMgr* m) {
    m->ClickCall.Bind<Recorder, &Recorder::MgrClick>(this);
    m->DBClickCall.Bind<Recorder, &Recorder::MgrDBClick>(this);
    m->HoverCall.Bind<Recorder, &Recorder::MgrHover>(this);
    m->MouseEnterCall.Bind<Recorder, &Recorder::MgrEnter>(this);
    m->MouseLeaveCall.Bind<Recorder, &Recorder::MgrLeave>(this);
  }
  // The log so far, emptied.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }

  void Click(ktUIWin* w) { Add(w, "click"); }
  void DBClick(ktUIWin* w) { Add(w, "dblclick"); }
  void Close(ktUIWin* w) { Add(w, "close"); }
  void Hover(ktUIWin* w) { Add(w, "hover"); }
  void Enter(ktUIWin* w) { Add(w, "enter"); }
  void Leave(ktUIWin* w) { Add(w, "leave"); }
  void Down(ktUIWin* w) { Add(w, "down"); }
  void KillFocus(ktUIWin* w) { Add(w, "killfocus"); }
  void Popup(ktUIWin* opener) { log.push_back("popup(" + NameOf(opener) + ")"); }
  void MgrClick(ktUIWin* w) { log.push_back("mgr:click " + NameOf(w)); }
  void MgrDBClick(ktUIWin* w) { log.push_back("mgr:dblclick " + NameOf(w)); }
  void MgrHover(ktUIWin* w) { log.push_back("mgr:hover " + NameOf(w)); }
  void MgrEnter(ktUIWin* w) { log.push_back("mgr:enter " + NameOf(w)); }
  void MgrLeave(ktUIWin* w) { log.push_back("mgr:leave " + NameOf(w)); }

 private:
  void Add(ktUIWin* w, const char* what) { log.push_back(NameOf(w) + ":" + what); }
};

// Counts its layouts, UI timer ticks and its own deletion (into `deaths`, by name).
class CountingWin : public ktUIWin {
 public:
  int layouts = 0, relayouts = 0, ticks = 0;
  std::vector<std::string>* deaths = nullptr;

  explicit CountingWin(ktUIMgr* owner, const char* n = nullptr) : ktUIWin(owner) {
    if (n) name = n;
  }
  ~CountingWin() override {
    if (deaths) deaths->push_back(NameOf(this));
  }
  void LayoutChildren() override {
    ++layouts;
    ktUIWin::LayoutChildren();
  }
  void Relayout() override {
    ++relayouts;
    ktUIWin::Relayout();
  }
  void OnMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_TIMER && wp == kUITimerId) ++ticks;
    ktUIWin::OnMessage(h, msg, wp, lp);
  }
};

// A window of class T and owner m named n, added to parent (to m's Root when NULL), then placed at
// (x, y) with size w x h.
template <class T = ktUIWin>
T* Place(ktUIMgr* m, ktUIWin* parent, const char* n, float x, float y, float w, float h) {
  T* win = new T(m);
  win->name = n;
  if (parent)
    parent->AddChild(win);
  else
    m->AddWindow(win);
  win->SetRectWH(x, y, w, h);
  return win;
}

// The screen the UI lays out in, set for the test's lifetime.
class ScreenSize {
 public:
  ScreenSize(int w, int h) : w_(g_IFace.app.width), h_(g_IFace.app.height) {
    g_IFace.app.width = w;
    g_IFace.app.height = h;
  }
  ~ScreenSize() {
    g_IFace.app.width = w_;
    g_IFace.app.height = h_;
  }

 private:
  int w_, h_;
};
