#include "ui/ktUIMgr.h"

#include <cassert>
#include <cmath>

#include "core/ktIFace.h"
#include "core/ktLock.h"
#include "core/ktMsgMgr.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"
#include "ui/ktUIPanel.h"
#include "ui/ktUIRegister.h"
#include "ui/ktUIWatch.h"

namespace {

uint32_t g_NextSerial = 1;  // under g_UIMgrLock
DWORD g_UIThread = 0;       // the thread the first manager was made on

// The lock is held for a whole broadcast, also while the player's click handler joins a decode
// thread; a manager used from another thread would deadlock against it.
void CheckUIThread() {
  DWORD self = GetCurrentThreadId();
  if (!g_UIThread) g_UIThread = self;
  assert(self == g_UIThread && "UI managers are main-thread only");
  (void)self;
}

bool IsQueuedAncestorOf(const kt::List<ktUIObject*>& queue, ktUIObject* w) {
  for (ktUIObject* p = w->parent; p; p = p->parent)
    if (queue.Find(p) >= 0) return true;
  return false;
}

// Clears every popup and opener in the subtree that points at gone.
void ForgetInTree(ktUIObject* node, ktUIObject* gone) {
  ktUIWin* w = static_cast<ktUIWin*>(node);
  if (w->popup == gone) w->popup = nullptr;
  if (w->opener == gone) w->opener = nullptr;
  for (int i = 0; i < node->children.count; ++i) ForgetInTree(node->children[i], gone);
}

}  // namespace

ktUIMgr::ktUIMgr() : events(this) {
  CheckUIThread();
  halfTan = float(std::tan(0.39269909262657166));
  int w = g_IFace.app.width, h = g_IFace.app.height;
  aspect = h > 0 ? float(w) / float(h) : 1.0f;
  KTVEC3 eye, at, up;
  float angles[3] = {0, 90, 20};
  up.y = SphericalToVector(&eye, angles);
  MatrixLookAt(&view, &eye, &at, &up);
  viewInverse = view.Inverse();
  MatrixPerspective(&projection, fov, aspect, 1, 1000);

  ktLock hold(&g_UIMgrLock);
  serial_ = g_NextSerial++;
  g_MsgMgr.hooks.AddUnique(&ktUIMgr::Broadcast);
  if (g_UIMgrs.count == 0) g_IFace.app.SetTimer(kUITimerId, kUITimerPeriod, nullptr);
  g_UIMgrs.Add(this);
}

ktUIMgr::~ktUIMgr() {
  CheckUIThread();
  Clear();
  ktLock hold(&g_UIMgrLock);
  g_UIMgrs.Remove(this);
  if (g_UIMgrs.count == 0) {
    g_MsgMgr.hooks.Remove(&ktUIMgr::Broadcast);
    g_IFace.app.KillTimer(kUITimerId);
  }
}

void ktUIMgr::Broadcast(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  ktLock hold(&g_UIMgrLock);
  // A handler may delete managers or make new ones: walk a copy, and skip any manager that has
  // left the list (or whose address a new manager has taken) since the copy was made.
  struct Entry {
    ktUIMgr* mgr;
    uint32_t serial;
  };
  const int n = g_UIMgrs.count;
  Entry local[8];
  Entry* list = n <= 8 ? local : new Entry[n];
  for (int i = 0; i < n; ++i) list[i] = {g_UIMgrs[i], g_UIMgrs[i]->serial_};
  for (int i = 0; i < n; ++i) {
    if (g_UIMgrs.Find(list[i].mgr) < 0 || list[i].mgr->serial_ != list[i].serial) continue;
    list[i].mgr->OnMessage(window, msg, wParam, lParam);
  }
  if (list != local) delete[] list;
}

void ktUIMgr::Init() {
  if (!root) {
    root = new ktUIWin(this);
    root->SetAlign(kAlignClient);
    root->name = "Root";
    // Stored without a relayout: the inner rect stays inset by the old border until the next
    // layout (the hint's AddChild below).
    root->borderWidth = 0;
  }
  if (!hintWin) {
    ktUIPanel* hint = static_cast<ktUIPanel*>(CreateObject("Panel"));
    if (!hint) return;
    hintWin = hint;
    root->AddChild(hint);
    hint->name = "<HINT>";
    hint->SetKeepInside(true);
    hint->SetVisible(false);
    hint->SetAutosize(true);
    hint->SetNotify(false);
    hint->bevel = ktUIPanel::kBevelRaise;
    hint->borderWidth = 4;
  }
}

ktUIWin* ktUIMgr::CreateObject(const char* type) {
  ktUIFactory make = g_UIRegister.Find(type);
  if (!make) {
    Log(kLogRed, "UI.Create(%s) failed!", type ? type : "(null)");
    return nullptr;
  }
  return make(this);
}

void ktUIMgr::Update(float dt) {
  if (root) {
    ktRDevBase* device = g_RDevice.device;
    KTMATRIX saved;
    if (device) {
      device->GetView(&saved);
      device->SetView(&view);
    }
    root->Update(dt);
    if (device) device->SetView(&saved);
  }
  shaders.Update(dt);
  if (tracks.playing.count > 0) ApplyTracks(dt);
}

void ktUIMgr::Draw() {
  if (root) root->Draw();
  if (g_RDevice.device) g_RDevice.device->EnableClipPlanes(false);
}

void ktUIMgr::Clear() {
  assert(!(flags & kDispatching) && "a manager is not cleared from inside its own dispatch");
  if (root) {
    root->OnClose();
    delete root;  // its destructor forgets it: root is NULL from here on
  }
  root = nullptr;
  hintWin = nullptr;
  focus = hover = capture = popup = nullptr;
  // The tree took its queued windows out of the queue as they died; what is left was closed
  // outside the tree.
  while (closeQueue.count > 0) delete closeQueue[--closeQueue.count];
  closeQueue.SetSize(0);
  shaderFiles.SetSize(0);
  shaders.Clear();
  tracks.Clear();
}

void ktUIMgr::ForgetWindow(ktUIObject* window) {
  if (capture == window) capture = nullptr;
  if (root == window) root = nullptr;
  if (focus == window) focus = nullptr;
  if (hover == window) hover = nullptr;
  if (popup == window) popup = nullptr;
  if (static_cast<ktUIObject*>(hintWin) == window) hintWin = nullptr;
  closeQueue.Remove(window);
  if (root) ForgetInTree(root, window);
  for (int g = 0; g < tracks.groups.count; ++g) {
    kt::List<ktTrackScript*>& list = tracks.groups[g]->tracks;
    for (int t = 0; t < list.count; ++t)
      if (list[t]->target == window) list[t]->target = nullptr;
  }
}

void ktUIMgr::ForgetWatches(ktUIObject* window) {
  for (ktUIWatch* w = watches; w; w = w->next)
    if (w->window == window) w->window = nullptr;
}

void ktUIMgr::CloseWindow(ktUIWin* window) {
  ForgetWindow(window);
  closeQueue.Add(window);
}

void ktUIMgr::SetFocus(ktUIWin* window) {
  if (root) root->ClearFocus();
  MoveFocus(window);
  if (focus) focus->SetFocus(true);
}

void ktUIMgr::MoveFocus(ktUIWin* window) {
  ktUIWin* old = focus;
  if (old && old != window) {
    // The handler may delete either window.
    ktUIWatch watch(this, window);
    old->KillFocusCall.Invoke(old);
    if (!watch.Alive()) window = nullptr;
  }
  focus = window;
}

ktUIWin* ktUIMgr::FindByName(const char* name) { return root ? root->FindByName(name) : nullptr; }

void ktUIMgr::ShowPopup(ktUIWin* window, float x, float y) {
  flags &= ~kPopupOpened;
  if (popup) popup->SetVisible(false);
  popup = window;
  if (!window) return;
  window->SetPos(x, y);
  window->SetVisible(true);
  window->BringToFront();
  flags |= kPopupOpened;
  window->PopupCall.Invoke(window->opener);
}

void ktUIMgr::ScreenToWorld(float x, float y, float out[3]) {
  // A minimised window reports a client of 0 x 0: map over one pixel rather than divide by 0.
  float w = float(g_IFace.app.width > 0 ? g_IFace.app.width : 1);
  float h = float(g_IFace.app.height > 0 ? g_IFace.app.height : 1);
  KTVEC3 v(20 * halfTan * aspect * (2 * x / w - 1), 20 * halfTan * (1 - 2 * y / h), -20), p;
  Vec3TransformCoord(&p, &v, &viewInverse);
  out[0] = p.x, out[1] = p.y, out[2] = p.z;
}

void ktUIMgr::AddWindow(ktUIWin* window) {
  if (root) root->AddChild(window);
}

void ktUIMgr::ScalePos(float sx, float sy) {
  if (root) root->ScalePos(sx, sy);
}

void ktUIMgr::ScaleSize(float sx, float sy) {
  if (root) root->ScaleSize(sx, sy);
}

void ktUIMgr::Scale(float sx, float sy) {
  if (root) root->Scale(sx, sy);
}

// --- Dispatch ---

void ktUIMgr::OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!root || (flags & kDispatching)) return;
  CheckUIThread();
  flags |= kDispatching;
  ktUIWin* target = capture ? capture : root;
  target->OnMessage(window, msg, wParam, lParam);
  // A handler may have deleted the target: its pointer is gone from capture and root.
  target = capture ? capture : root;
  float x = LowWord(lParam), y = HighWord(lParam);
  if (target) {
    switch (msg) {
      case WM_MOUSEMOVE:
        MouseMove(target, x, y);
        break;
      case WM_LBUTTONDOWN:
        ButtonDown(target, x, y);
        break;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
        if (flags & kPopupOpened)
          flags &= ~kPopupOpened;
        else
          ShowPopup(nullptr, 0, 0);
        break;
      case WM_SIZING:
        if (root) root->Relayout();
        break;
      default:
        break;
    }
  }
  events.OnMessage(window, msg, wParam, lParam);
  CloseQueued();
  flags &= ~kDispatching;
}

void ktUIMgr::MouseMove(ktUIWin* target, float x, float y) {
  if (root) root->ClearHover();
  ktUIWin* h = target->FindHoverAt(x, y);
  if (h != hover) {
    // Every handler below may delete windows: the watch tells whether h survived them.
    ktUIWatch watch(this, h);
    if (hover) hover->OnMouseLeave();
    if (h && watch.Alive()) h->OnMouseEnter();
    hover = watch.Alive() ? h : nullptr;
    if (hover) hover->OnHover();
  }
  ShowHint(x, y);
}

void ktUIMgr::ShowHint(float x, float y) {
  if (!hintWin) return;
  const char* text = hover ? hover->GetHint() : nullptr;
  if (text) {
    // Text first: the hint sizes itself to it, and keeping it on screen needs the new size.
    hintWin->SetText(text);
    hintWin->SetPos(x + 10, y - 10);
    hintWin->SetVisible(true);
    hintWin->BringToFront();
  } else if (hintWin->IsVisible()) {
    hintWin->SetVisible(false);
  }
}

void ktUIMgr::ButtonDown(ktUIWin* target, float x, float y) {
  if (root) root->ClearFocus();
  ktUIWin* f = target->FindFocusAt(x, y);
  if (f) {
    MoveFocus(f);
  } else if (focus) {
    // A press where nothing takes the focus leaves it where it was.
    focus->SetFocus(true);
  }
  if (hintWin && hintWin->IsVisible()) hintWin->BringToFront();
}

void ktUIMgr::CloseQueued() {
  // OnClose once for each window whose ancestors are not queued (their OnClose reaches it),
  // then deletion from the end; a window's destructor takes its queued descendants out of the
  // queue, so nothing is deleted twice.
  for (int i = 0; i < closeQueue.count; ++i) {
    ktUIObject* w = closeQueue[i];
    if (!IsQueuedAncestorOf(closeQueue, w)) w->OnClose();
  }
  while (closeQueue.count > 0) {
    ktUIObject* w = closeQueue[closeQueue.count - 1];
    closeQueue.count--;
    delete w;
  }
}
