// SDL events -> Windows messages. A pure function of the event and the layer's input state, so
// tests can feed it events they build themselves.
#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/codepage.h"
#include "platform/win32/layer.h"
#include "platform/win32/messages.h"

namespace ktwin32 {
namespace {

const Uint32 kDoubleClickMs = 500;
const int kDoubleClickSlop = 2;  // pixels either way; SDL's own click count allows 32

// x goes in the low word and y in the high one. The casts keep 16 bits, so -1 becomes 0xFFFF and
// reads back as -1 when taken as a signed short.
LPARAM Point(int x, int y) { return MAKELPARAM(WORD(x), WORD(y)); }

// SDL's mouse events carry no modifier keys, so Shift and Ctrl come from the last key event.
WPARAM MouseKeys(const InputState& s) {
  WPARAM w = s.buttons;
  if (s.modifiers & KMOD_SHIFT) w |= MK_SHIFT;
  if (s.modifiers & KMOD_CTRL) w |= MK_CONTROL;
  return w;
}

// charCode travels with a key-down until TranslateMessage turns it into a WM_CHAR; 0 means there
// is none to make.
void Push(std::vector<MSG>& out, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, Uint32 time,
          DWORD charCode = 0) {
  out.push_back(MSG{hwnd, msg, wParam, lParam, time, {0, 0}, charCode});
}

struct ButtonMsgs {
  WPARAM bit;
  UINT down, up, dbl;
};

// False for other buttons, such as the side ones, which then change no state and send nothing.
bool Button(Uint8 sdlButton, ButtonMsgs* b) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: *b = {MK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}; return true;
    case SDL_BUTTON_RIGHT: *b = {MK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK}; return true;
    case SDL_BUTTON_MIDDLE: *b = {MK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK}; return true;
  }
  return false;
}

void MouseButton(const SDL_MouseButtonEvent& e, InputState& s, std::vector<MSG>& out) {
  ButtonMsgs b;
  if (!Button(e.button, &b)) return;
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  // Updated before the window checks, so a release outside every window still clears the bit. It
  // also precedes MouseKeys: a press reports its own button as held, a release does not.
  if (down) s.buttons |= b.bit; else s.buttons &= ~b.bit;
  // No capture: a release made outside every window arrives with window 0 and is dropped.
  WindowInfo* w = e.windowID ? s.lookup(e.windowID) : nullptr;
  if (!w) return;
  int x = 0, y = 0;
  // A press on the bars around a scaled client is outside it; a release there still ends the
  // press, at the client's edge.
  if (!ClientPoint(*w, e.x, e.y, &x, &y) && down) return;
  // Wheel messages take their position from here too, not from the wheel event.
  s.mouseX = x;
  s.mouseY = y;
  UINT msg = down ? b.down : b.up;
  if (down) {
    // With a first press at 1000 ms and x 10, a second at 1500 ms and x 12 still pairs; 1501 ms or
    // x 13 does not. The unsigned time difference stays right when SDL's millisecond counter
    // wraps.
    const bool pair = (w->classStyle & CS_DBLCLKS) && s.pairOpen && s.lastButton == e.button &&
                      e.timestamp - s.lastTime <= kDoubleClickMs &&
                      std::abs(x - s.lastX) <= kDoubleClickSlop &&
                      std::abs(y - s.lastY) <= kDoubleClickSlop;
    if (pair) {
      msg = b.dbl;
      // Three quick presses thus give down, double-click, down, and a fourth can pair with the
      // third.
      s.pairOpen = false;  // the next press starts a new pair
    } else {
      s.pairOpen = true;
      s.lastButton = e.button;
      s.lastTime = e.timestamp;
      s.lastX = x;
      s.lastY = y;
    }
  }
  Push(out, w->hwnd, msg, MouseKeys(s), Point(x, y), e.timestamp);
}

// What TranslateMessage adds after a key-down: the codes SDL sends no text for.
DWORD KeyChar(int vk, Uint16 mod) {
  if (mod & KMOD_ALT) return 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  switch (vk) {
    case VK_BACK: return ctrl ? 127 : 8;
    // 0 means no WM_CHAR follows the key-down.
    case VK_TAB: return ctrl ? 0 : 9;
    case VK_RETURN: return ctrl ? 10 : 13;
    case VK_ESCAPE: return 27;
  }
  // Ctrl+C gives 67 - 65 + 1 = 3, the ASCII control code.
  if (ctrl && vk >= 'A' && vk <= 'Z') return DWORD(vk - 'A' + 1);
  return 0;
}

void Key(const SDL_KeyboardEvent& e, InputState& s, std::vector<MSG>& out) {
  // Stored before the checks below, so a key that is unmapped or belongs to no live window still
  // updates what mouse messages report.
  s.modifiers = e.keysym.mod;
  const int vk = VirtualKey(e.keysym);
  WindowInfo* w = s.lookup(e.windowID);
  if (!vk || !w) return;
  const bool down = e.type == SDL_KEYDOWN;
  const bool alt = (e.keysym.mod & KMOD_ALT) != 0;
  // F10 and Alt itself count as system keys even when the modifier mask shows no Alt, as when Alt
  // is being released.
  const bool sys = alt || vk == VK_F10 || vk == VK_MENU;
  DWORD lp = 1;  // repeat count
  if (alt) lp |= 1u << 29;
  if (down && e.repeat) lp |= 1u << 30;  // the key was already down
  // Bit 30 says the key was down before and bit 31 that it is going up: a release without Alt
  // gives 0xC0000001.
  if (!down) lp |= (1u << 30) | (1u << 31);
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  Push(out, w->hwnd, msg, WPARAM(vk), LPARAM(lp), e.timestamp,
       down && !sys ? KeyChar(vk, e.keysym.mod) : 0);
}

// Typed text comes this way and not through TranslateMessage. KeyChar covers only codes that SDL
// sends no text for, so no character arrives twice.
void Text(const SDL_TextInputEvent& e, InputState& s, std::vector<MSG>& out) {
  WindowInfo* w = s.lookup(e.windowID);
  if (!w) return;
  // WM_CHAR carries one byte, so a double-byte character becomes two messages in a row that the
  // receiver has to join.
  std::string big5 = Utf8ToCp950(e.text, SDL_strlen(e.text));
  for (unsigned char c : big5)  // lead byte first
    if (c) Push(out, w->hwnd, WM_CHAR, WPARAM(c), 1, e.timestamp);
}

void Wheel(const SDL_MouseWheelEvent& e, InputState& s, std::vector<MSG>& out) {
  WindowInfo* w = s.lookup(e.windowID);
  if (!w || e.y == 0) return;
  long delta = long(e.y) * WHEEL_DELTA;
  // SDL marks reversed scrolling this way; negating gives the direction of an ordinary wheel.
  if (e.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
  // The delta has 16 signed bits in the message. Without the limits, 300 notches (36000) would
  // wrap to a negative value and scroll the other way.
  if (delta > 32767) delta = 32767;
  if (delta < -32768) delta = -32768;
  // Going through WORD stops a negative delta's sign from spreading above bit 31: -120 becomes
  // 0xFF88 in the high word.
  const WPARAM wp = (MouseKeys(s) & 0xFFFF) | (WPARAM(WORD(short(delta))) << 16);
  // As on Windows the wheel's position is in screen pixels.
  Push(out, w->hwnd, WM_MOUSEWHEEL, wp, Point(w->rect.left + s.mouseX, w->rect.top + s.mouseY),
       e.timestamp);
}

// Files are gathered until the gesture completes, and the list is cleared at both ends so that no
// name carries over into the next one.
void Drop(const SDL_DropEvent& e, InputState& s, std::vector<MSG>& out) {
  switch (e.type) {
    case SDL_DROPBEGIN:
      s.dropping = true;
      s.dropWindow = e.windowID;
      s.dropFiles.clear();
      return;
    case SDL_DROPFILE:
      if (!s.dropping) {  // a file with no begin starts the gesture itself
        s.dropping = true;
        s.dropWindow = e.windowID;
        s.dropFiles.clear();
      }
      if (e.file) s.dropFiles.push_back(e.file);  // names go through as they are
      return;
    case SDL_DROPCOMPLETE: {
      // A completion without a window id falls back to the window noted when the gesture began.
      WindowInfo* w = s.lookup(e.windowID ? e.windowID : s.dropWindow);
      // The handle is made only when a message will carry it. From then on the message owns it,
      // and whoever handles the message must call DragFinish.
      if (w && (w->exStyle & WS_EX_ACCEPTFILES) && !s.dropFiles.empty())
        Push(out, w->hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(s.dropFiles)), 0,
             e.timestamp);
      s.dropping = false;
      s.dropWindow = 0;
      s.dropFiles.clear();
      return;
    }
  }
}

void Window(const SDL_WindowEvent& e, InputState& s, std::vector<MSG>& out) {
  WindowInfo* w = s.lookup(e.windowID);
  if (!w) return;
  RECT& rc = w->rect;
  if (w->scaled && (e.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.event == SDL_WINDOWEVENT_MOVED)) {
    // The SDL window fills the display; the client keeps its own size and place.
    if (e.event == SDL_WINDOWEVENT_SIZE_CHANGED && e.data1 > 0 && e.data2 > 0) {
      // ClientPoint maps the mouse through this size, so it has to follow the SDL window. Sizes of
      // zero or less are passed over because the fitting needs positive ones.
      w->surfaceW = e.data1;
      w->surfaceH = e.data2;
    }
    return;
  }
  switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // The top left corner stays; the rectangle follows the new size even while minimized, when
      // no WM_SIZE is queued.
      rc.right = rc.left + e.data1;
      rc.bottom = rc.top + e.data2;
      // A size SetWindowPos already announced is not announced again.
      if (!w->minimized && (e.data1 != w->sentWidth || e.data2 != w->sentHeight)) {
        // Remembered so that a repeated event with the same size stays silent.
        w->sentWidth = e.data1;
        w->sentHeight = e.data2;
        Push(out, w->hwnd, WM_SIZE, SIZE_RESTORED, Point(e.data1, e.data2), e.timestamp);
      }
      return;
    case SDL_WINDOWEVENT_MOVED:
      if (e.data1 == rc.left && e.data2 == rc.top) return;
      // Right and bottom must shift before left and top are overwritten, as the offset needs the
      // old values: left 100 to 130 takes right from 740 to 770.
      rc.right += e.data1 - rc.left;
      rc.bottom += e.data2 - rc.top;
      rc.left = e.data1;
      rc.top = e.data2;
      Push(out, w->hwnd, WM_MOVE, 0, Point(e.data1, e.data2), e.timestamp);
      return;
    // Only the flag changes here; no message is queued.
    case SDL_WINDOWEVENT_MINIMIZED: w->minimized = true; return;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: w->minimized = false; return;
    case SDL_WINDOWEVENT_FOCUS_GAINED: Push(out, w->hwnd, WM_ACTIVATE, WA_ACTIVE, 0, e.timestamp); return;
    case SDL_WINDOWEVENT_FOCUS_LOST: Push(out, w->hwnd, WM_ACTIVATE, WA_INACTIVE, 0, e.timestamp); return;
    case SDL_WINDOWEVENT_CLOSE: Push(out, w->hwnd, WM_CLOSE, 0, 0, e.timestamp); return;
  }
}

}  // namespace

// Never freed, so the reference stays usable while static objects are destroyed at exit.
InputState& Input() {
  static InputState* s = new InputState;
  return *s;
}

int VirtualKey(const SDL_Keysym& key) {
  // On a French AZERTY keyboard the key right of Tab gives 'A', while the first digit key gives
  // '1' although it types '&' unshifted.
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) return 'A' + (key.sym - SDLK_a);  // by layout
  const SDL_Scancode sc = key.scancode;                                      // by position
  // SDL's digit scancodes run from 1 to 9 and then 0, so the zeros have cases of their own below.
  // The fifth key gives '1' + 4 = '5'.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 0x61 + (sc - SDL_SCANCODE_KP_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
  switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_RETURN: return VK_RETURN;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    // Left and right modifiers share one code, so the receiver cannot tell them apart.
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return VK_CONTROL;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return VK_MENU;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    default: return 0;
  }
}

// One event may append no message, one, or several (text). Events of other types, or for a window
// the lookup does not find, append nothing.
void TranslateEvent(const SDL_Event& e, InputState& s, std::vector<MSG>& out) {
  switch (e.type) {
    case SDL_QUIT: {  // a signal: ask the main window to close
      WindowInfo* w = s.lookup(0);
      if (w) Push(out, w->hwnd, WM_CLOSE, 0, 0, e.quit.timestamp);
      return;
    }
    case SDL_WINDOWEVENT: Window(e.window, s, out); return;
    case SDL_MOUSEMOTION: {
      WindowInfo* w = s.lookup(e.motion.windowID);
      if (!w) return;
      // The result is ignored on purpose: unlike a press, a motion over the bars is still
      // reported.
      ClientPoint(*w, e.motion.x, e.motion.y, &s.mouseX, &s.mouseY);  // kept to the client's edge
      Push(out, w->hwnd, WM_MOUSEMOVE, MouseKeys(s), Point(s.mouseX, s.mouseY), e.motion.timestamp);
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: MouseButton(e.button, s, out); return;
    case SDL_MOUSEWHEEL: Wheel(e.wheel, s, out); return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: Key(e.key, s, out); return;
    case SDL_TEXTINPUT: Text(e.text, s, out); return;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE: Drop(e.drop, s, out); return;
  }
}

}  // namespace ktwin32
