/*
 * Turns window messages into calls of typed handlers and records mouse and keyboard state in
 * g_Input. Dispatch picks the On method for a message; that method runs its list and, for buttons,
 * movement, wheel and keys, writes g_Input afterwards. The hooks run last and so see the new
 * state. Idle handlers lie outside this path and run through RunIdle.
 */
#include "core/ktMsgMgr.h"

namespace {
// Calls every handler of `list`; the count is read again each step, so a handler may add one.
template <typename Fn, typename... Args>
void RunList(kt::List<Fn>& list, Args... args) {
  // data is also read again each step, so a handler that makes the list grow may move its storage.
  for (int i = 0; i < list.count; ++i) list.data[i](args...);
}
}  // namespace

void ktMsgMgr::OnButtonDown(int button, LPARAM x, LPARAM y) {
  RunList(buttonDown, LPARAM(button), x, y);
  // button indexes a table of three, so direct callers must pass 0, 1 or 2.
  g_Input.button[button] = 1;
  g_Input.wentDown = 1;
}

void ktMsgMgr::OnButtonUp(int button, LPARAM x, LPARAM y) {
  RunList(buttonUp, LPARAM(button), x, y);
  g_Input.button[button] = 0;
  g_Input.wentUp = 1;
}

void ktMsgMgr::OnButtonDblClk(int button, WPARAM wParam, LPARAM x, LPARAM y) {
  RunList(dblClk, LPARAM(button), wParam, x, y);
  g_Input.button[button] = 1;  // a second press: down again, but no went-down
}

void ktMsgMgr::OnMouseMove(LPARAM x, LPARAM y) {
  RunList(mouseMove, x, y);
  g_Input.mouseX = int32_t(x);
  g_Input.mouseY = int32_t(y);
  g_Input.moved = 1;
  g_Input.wentDown = 0;
  g_Input.wentUp = 0;
}

void ktMsgMgr::OnMouseWheel(WPARAM wParam) {
  RunList(wheel, wParam);
  // Kept as an unsigned word: a turn of 120 reads 120, and one of -120 reads 65416.
  g_Input.wheel = HIWORD(wParam);
}

// A forged or unmapped code may exceed the table: such a key runs its handlers but changes no
// key state.
void ktMsgMgr::OnKeyDown(WPARAM virtualKey, LPARAM lParam) {
  RunList(keyDown, virtualKey, lParam);
  if (virtualKey < 256) g_Input.key[virtualKey] = 1;
  // Set for codes of 256 and above too. A held key repeats WM_KEYDOWN, so its handlers run again
  // with each repeat.
  g_Input.keyWentDown = 1;
}

void ktMsgMgr::OnKeyUp(WPARAM virtualKey, LPARAM lParam) {
  RunList(keyUp, virtualKey, lParam);
  if (virtualKey < 256) g_Input.key[virtualKey] = 0;
  g_Input.keyWentUp = 1;
}

void ktMsgMgr::OnWindowPosChanged(WINDOWPOS* pos) { RunList(windowPos, pos); }
void ktMsgMgr::OnSize(LPARAM width, LPARAM height) { RunList(size, width, height); }
void ktMsgMgr::OnCopyData(COPYDATASTRUCT* data, WPARAM sender) { RunList(copyData, data, sender); }
void ktMsgMgr::OnTimer(WPARAM timerId, LPARAM timerProc) { RunList(timer, timerId, timerProc); }

void ktMsgMgr::Dispatch(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  const LPARAM x = LOWORD(lParam), y = HIWORD(lParam);  // unsigned words, as Windows packs them
  switch (msg) {
    case WM_MOUSEMOVE: OnMouseMove(x, y); break;
    case WM_LBUTTONDOWN: OnButtonDown(0, x, y); break;
    case WM_RBUTTONDOWN: OnButtonDown(1, x, y); break;
    case WM_MBUTTONDOWN: OnButtonDown(2, x, y); break;
    case WM_LBUTTONUP: OnButtonUp(0, x, y); break;
    case WM_RBUTTONUP: OnButtonUp(1, x, y); break;
    case WM_MBUTTONUP: OnButtonUp(2, x, y); break;
    case WM_LBUTTONDBLCLK: OnButtonDblClk(0, wParam, x, y); break;
    case WM_RBUTTONDBLCLK: OnButtonDblClk(1, wParam, x, y); break;
    case WM_MBUTTONDBLCLK: OnButtonDblClk(2, wParam, x, y); break;
    case WM_MOUSEWHEEL: OnMouseWheel(wParam); break;
    case WM_KEYDOWN:
    // System keys share this path, so keys pressed with Alt held are recorded like the others.
    case WM_SYSKEYDOWN: OnKeyDown(wParam, lParam); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: OnKeyUp(wParam, lParam); break;
    case WM_SIZE: OnSize(x, y); break;
    case WM_WINDOWPOSCHANGED: OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lParam)); break;
    case WM_COPYDATA: OnCopyData(reinterpret_cast<COPYDATASTRUCT*>(lParam), wParam); break;
    case WM_TIMER: OnTimer(wParam, lParam); break;
  }
  // Outside the switch, so hooks also get messages that no case handles.
  RunList(hooks, window, msg, wParam, lParam);
}

void ktMsgMgr::RunIdle() { RunList(idle); }

// A list added to the class must be emptied here too. g_Input keeps its state.
void ktMsgMgr::Clear() {
  hooks.SetSize(0);
  dblClk.SetSize(0);
  buttonDown.SetSize(0);
  buttonUp.SetSize(0);
  keyDown.SetSize(0);
  keyUp.SetSize(0);
  mouseMove.SetSize(0);
  wheel.SetSize(0);
  windowPos.SetSize(0);
  size.SetSize(0);
  copyData.SetSize(0);
  timer.SetSize(0);
  idle.SetSize(0);
}
