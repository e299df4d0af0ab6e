// Window classes, windows and their placement, over SDL2 video.
//
// Every window is an SDL window made for OpenGL (3.3 core, RGBA8, no depth buffer: the render
// device draws into its own framebuffer and copies it to the window). Rectangles are the layer's
// own record in screen pixels; a window's outer rectangle IS its client area (the frame, if
// any, is the window manager's), so AdjustWindowRectEx changes nothing.
//
// All calls here are main thread only (asserted once SDL video runs). SDL video starts on the
// first class, window or metrics call. Every call stays harmless before that, after the window
// is gone and during exit: it fails or returns 0 as said beside it.
#pragma once

#include "platform/win32/logwindow.h"  // SendMessageA
#include "platform/win32/types.h"

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef WORD ATOM;

// Class styles. CS_DBLCLKS turns a quick second press into a double-click message.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040

// Window styles. What the layer acts on: WS_VISIBLE (shown at creation), WS_CAPTION (bordered,
// else borderless), WS_THICKFRAME (resizable), WS_POPUP (with no caption, placed exactly on the
// desktop, the window becomes full-screen on the desktop). The others are kept and returned.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW 0x00CF0000L

// Extended styles. WS_EX_ACCEPTFILES lets drops through; the others are kept and returned.
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_APPWINDOW 0x00040000L

#define CW_USEDEFAULT ((INT)0x80000000)

// SetWindowLongA/GetWindowLongA indices.
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_MAXIMIZE 3
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9

// SetWindowPos flags and insert-after handles.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(intptr_t)-1)
#define HWND_NOTOPMOST ((HWND)(intptr_t)-2)

// GetSystemMetrics, GetDeviceCaps.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define BITSPIXEL 12

// ChangeDisplaySettingsA, EnumDisplaySettingsA.
#define CDS_FULLSCREEN 0x00000004
#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L
#define DM_DISPLAYFREQUENCY 0x00400000L
#define ENUM_CURRENT_SETTINGS ((DWORD)-1)
#define ENUM_REGISTRY_SETTINGS ((DWORD)-2)

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  INT cbClsExtra;
  INT cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};

// WM_CREATE's lParam points at this.
struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  INT cy, cx, y, x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

// WM_WINDOWPOSCHANGED's lParam points at this: where the window now is.
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  INT x, y, cx, cy;
  UINT flags;
};

// Only the fields the engine fills; the size field is whatever the caller says.
struct DEVMODEA {
  BYTE dmDeviceName[32];
  WORD dmSpecVersion, dmDriverVersion, dmSize, dmDriverExtra;
  DWORD dmFields;
  BYTE dmUnused[84];
  DWORD dmBitsPerPel, dmPelsWidth, dmPelsHeight;
  DWORD dmDisplayFlags, dmDisplayFrequency;
};

// The executable's instance: a fixed non-NULL handle. Safe from any thread.
HMODULE GetModuleHandleA(LPCSTR moduleName);

// Class table by name (case-insensitive, as on Windows). Register: a non-zero atom, or 0 when the
// name is taken, missing, or SDL video cannot start. GetClassInfoExA: TRUE and the class filled
// in when registered. UnregisterClassA: FALSE while a live window of the class exists or when
// the name is unknown.
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, WNDCLASSEXA* wc);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);

// Makes an SDL OpenGL window, hidden unless WS_VISIBLE, titled in UTF-8 from the CP950 title.
// WM_CREATE is sent before it returns (-1 from it destroys the window and gives NULL). NULL for
// an unknown class or without a display. A parent is ignored (every window is top-level).
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, INT x,
                     INT y, INT width, INT height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);

// Sends WM_DESTROY, then the handle dies and its timers stop. The SDL window is only hidden,
// so a GL context made on it stays current (see sdlwindow.h). FALSE for a dead handle.
BOOL DestroyWindow(HWND window);

// TRUE while the handle is a live window of ours.
BOOL IsWindow(HWND window);

// The desktop: a fixed handle whose rectangle is the screen (display 0 at the mode in force).
// GetDC on it (or any window) gives a token for GetDeviceCaps; ReleaseDC always succeeds.
HWND GetDesktopWindow();
HDC GetDC(HWND window);
INT ReleaseDC(HWND window, HDC dc);
INT GetDeviceCaps(HDC dc, INT index);  // BITSPIXEL: the display mode's (32 on the desktop); else 0

// Applied at once; returns the previous value. WS_CAPTION: bordered; WS_THICKFRAME: resizable,
// never below the minimum tracking size (borderless: the outer 4 pixels are a resize band whose
// presses go to the window manager and never reach the window); WS_EX_ACCEPTFILES: drops on.
// A dead or NULL window: 0 and nothing changes.
LONG SetWindowLongA(HWND window, INT index, LONG value);
LONG GetWindowLongA(HWND window, INT index);

// Identity: the client area is the whole window. Always TRUE.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);

// Moves and sizes (unless SWP_NOMOVE/SWP_NOSIZE), shows with SWP_SHOWWINDOW. A zero width or
// height is not applied; a resizable window grows to the minimum tracking size. HWND_TOPMOST/NOTOPMOST set "always on top"; HWND_TOP makes no z-order
// call. Before it returns it sends WM_WINDOWPOSCHANGED, then WM_MOVE if the position changed and
// WM_SIZE if the client size changed. A WS_POPUP without caption placed exactly on the desktop
// becomes full-screen on the desktop; placed anywhere else it leaves it.
BOOL SetWindowPos(HWND window, HWND insertAfter, INT x, INT y, INT cx, INT cy, UINT flags);

// The layer's record, in screen pixels: updated at once by SetWindowPos and by the window
// system's events when they arrive. GetClientRect gives (0, 0, width, height). FALSE for a dead
// or NULL window (the rectangle is left alone).
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL GetClientRect(HWND window, LPRECT rect);

// SW_HIDE hides, SW_SHOW* shows, SW_MINIMIZE/MAXIMIZE/RESTORE do so. Returns whether the window
// was visible before.
BOOL ShowWindow(HWND window, INT command);
BOOL UpdateWindow(HWND window);                                 // no-op, TRUE
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);  // no-op, TRUE
BOOL SetForegroundWindow(HWND window);                          // raises it
HWND SetFocus(HWND window);                                     // raises it; previous focus
HWND SetActiveWindow(HWND window);  // recorded only (steals nothing); previous record
HWND GetActiveWindow();

// The screen's size in pixels (SM_CXSCREEN, SM_CYSCREEN): display 0 at the mode in force (see
// ChangeDisplaySettingsA), 0 without a display; the smallest
// size a resizable (WS_THICKFRAME) window takes (SM_CXMINTRACK, SM_CYMINTRACK): 136 x 39,
// Windows' own at 96 dpi. 0 for anything else.
INT GetSystemMetrics(INT index);

// Display modes of display 0. The mode lasts until ChangeDisplaySettingsA(NULL, 0) gives the
// desktop its own back (flags CDS_FULLSCREEN and 0 alike; NULL with other flags fails). While a
// mode is in force the screen the program sees is that mode: SM_CXSCREEN, SM_CYSCREEN and the
// desktop window's rectangle are its size, and a captionless popup placed exactly on it is full
// screen. For a size the display offers (EnumDisplaySettingsA) the display really switches, when
// such a window is shown; for any other size the window fills the desktop at the desktop's mode
// and its client keeps the mode's size, drawn scaled to fit with its shape kept between black
// bars, the mouse mapped back into client pixels. The depth is never switched: the bits asked for
// (8, 16, 24 or 32) are recorded and reported. A field left out of dmFields keeps the current
// value. DISP_CHANGE_BADMODE, nothing changed and a log line, for a width or height of 0 or above
// 16384 or other bits; DISP_CHANGE_FAILED without a display.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);

// Mode `modeNum` of the list SDL reports for display 0 (sizes, bits, refresh rate; dmFields says
// which), FALSE past its end; entries without a size are left out, and a driver that reports
// none with one lists the desktop's mode alone. ENUM_CURRENT_SETTINGS: the mode in force;
// ENUM_REGISTRY_SETTINGS: the desktop's own. Only display 0: a device name other than NULL gives
// FALSE, and so does a NULL mode or no display. dmSize is left as the caller set it.
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNum, DEVMODEA* mode);

// With the program's instance: the icon resource of that integer id (RT_GROUP_ICON holding an
// ".ico" file; see resources.h), its largest image; the same shared handle every time. A
// window of a class with an icon shows it to the window manager. NULL for NULL (there are no
// system icons), and NULL with a log line for a missing or damaged icon.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);

// Text of the title bar, CP950 -> UTF-8. FALSE for a dead window.
BOOL SetWindowTextA(HWND window, LPCSTR text);
