// ktMsgMgr: hands every window message to typed handler lists and hooks, and keeps the shared
// input state g_Input. The main window procedure calls Dispatch first for every message.
//
// Main thread only, no lock. Handlers may add or remove handlers (and dispatch again) while
// being called: lists are walked by index with the count read anew each step.
#pragma once

#include <cstdint>

#include "core/ktList.h"
#include "platform/win32/logwindow.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

// The mouse and keyboard as the messages so far describe them. Flags are sticky: nothing but a
// mouse move clears wentDown and wentUp, and nothing clears moved, keyWentDown and keyWentUp.
struct defInputState {
  int32_t mouseX, mouseY;  // client position of the last WM_MOUSEMOVE
  uint8_t button[3];       // 1 while down: 0 left, 1 right, 2 middle
  uint8_t wentDown, wentUp;
  uint8_t moved;
  uint8_t keyWentDown, keyWentUp;
  uint8_t key[256];  // 1 while down, by virtual-key code
  uint16_t wheel;    // high word of the last WM_MOUSEWHEEL wParam
};

typedef void (*ktMsgHook)(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
typedef void (*ktDblClkHandler)(LPARAM button, WPARAM wParam, LPARAM x, LPARAM y);
typedef void (*ktButtonHandler)(LPARAM button, LPARAM x, LPARAM y);
typedef void (*ktKeyHandler)(WPARAM virtualKey, LPARAM lParam);
typedef void (*ktMouseMoveHandler)(LPARAM x, LPARAM y);
typedef void (*ktWheelHandler)(WPARAM wParam);
typedef void (*ktWindowPosHandler)(WINDOWPOS* pos);
typedef void (*ktSizeHandler)(LPARAM width, LPARAM height);
typedef void (*ktCopyDataHandler)(COPYDATASTRUCT* data, WPARAM senderWindow);
typedef void (*ktTimerHandler)(WPARAM timerId, LPARAM timerProc);  // timer ids stay unsigned
typedef void (*ktIdleHandler)();

class ktMsgMgr {
 public:
  // Filled with AddUnique, emptied with Remove; handlers run in the order they were added.
  kt::List<ktMsgHook> hooks;
  kt::List<ktDblClkHandler> dblClk;
  kt::List<ktButtonHandler> buttonDown;
  kt::List<ktButtonHandler> buttonUp;
  kt::List<ktKeyHandler> keyDown;
  kt::List<ktKeyHandler> keyUp;
  kt::List<ktMouseMoveHandler> mouseMove;
  kt::List<ktWheelHandler> wheel;
  kt::List<ktWindowPosHandler> windowPos;
  kt::List<ktSizeHandler> size;
  kt::List<ktCopyDataHandler> copyData;
  kt::List<ktTimerHandler> timer;
  kt::List<ktIdleHandler> idle;  // run by ktApp::Run when the queue is empty, not by Dispatch

  virtual ~ktMsgMgr() = default;

  // The message's typed list first (its handlers see g_Input as it was), then the g_Input
  // update, then every hook with the message unchanged.
  void Dispatch(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  // Empties and frees all thirteen lists.
  void Clear();
  // Every idle handler once, in order.
  void RunIdle();

  // One typed list each, then the g_Input update of its message.
  void OnButtonDown(int button, LPARAM x, LPARAM y);
  void OnButtonUp(int button, LPARAM x, LPARAM y);
  void OnButtonDblClk(int button, WPARAM wParam, LPARAM x, LPARAM y);
  void OnMouseMove(LPARAM x, LPARAM y);
  void OnMouseWheel(WPARAM wParam);
  void OnKeyDown(WPARAM virtualKey, LPARAM lParam);  // key[] only for codes below 256
  void OnKeyUp(WPARAM virtualKey, LPARAM lParam);
  void OnWindowPosChanged(WINDOWPOS* pos);
  void OnSize(LPARAM width, LPARAM height);
  void OnCopyData(COPYDATASTRUCT* data, WPARAM sender);
  void OnTimer(WPARAM timerId, LPARAM timerProc);
};

// Defined in core/globals.cpp, before the facade: it outlives it.
extern ktMsgMgr g_MsgMgr;
extern defInputState g_Input;
