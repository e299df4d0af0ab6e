/*
 * Runs one main window from class registration to teardown, and the loop that drives the engine
 * while it is open. Create stores the settings, and CreateAppWindow turns them into a class, a
 * window and, in full screen, a display mode; the Enter methods and FillDesktop restyle that
 * window later. Run passes queued messages to the window procedure and calls g_MsgMgr's idle
 * handlers when the queue is empty. The two sides meet in appFlags: WM_CLOSE and the size-move
 * messages set bits that Run tests. Run ends with Destroy.
 */
#include "core/ktApp.h"

#include "core/ktMsgMgr.h"
#include "platform/win32/com.h"
#include "platform/win32/dialogs.h"

namespace {
int g_ClassCount = 0;       // registered window classes (0 or 1)
ktApp* g_WindowApp = nullptr;  // the object whose window the procedure serves

const uint32_t kFullStyle = 0x86000000;  // WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN
const uint32_t kWindowedEx = 0x40100;    // WS_EX_APPWINDOW | WS_EX_WINDOWEDGE
const uint32_t kWindowedStyle = 0xCA0000;  // WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX
const uint32_t kResizableStyle = 0xCE0000;  // ... | WS_THICKFRAME
}  // namespace

ktApp::ktApp() {
  CoInitialize(nullptr);
  classCursor = LoadCursorA(nullptr, IDC_ARROW);
}

ktApp::~ktApp() {
  // DestroyWindow still sends messages to WndProc, which reads g_WindowApp, so the pointer is
  // cleared last, after the window is gone.
  Destroy();
  CoUninitialize();
  Release();
  if (g_WindowApp == this) g_WindowApp = nullptr;
}

bool ktApp::Create(const char* title_, int width_, int height_, int bpp_, bool fullscreen,
                   int depthBits_, int stencilBits_) {
  title = title_;
  width = width_;
  height = height_;
  bpp = uint8_t(bpp_);
  depthBits = depthBits_;
  stencilBits = stencilBits_;
  if (fullscreen) appFlags |= kFullscreen; else appFlags &= ~kFullscreen;
  // Both names are kept as pointers, not copied: the caller's title must stay valid until Destroy,
  // which unregisters the class by this name.
  className = title ? title : "KT_2";
  return CreateAppWindow();
}

void ktApp::WindowedStyles(uint32_t* st, uint32_t* ex) const {
  if (appFlags & kCustomStyle) {
    *st = style;
    *ex = exStyle;
  } else {
    *ex = kWindowedEx;
    *st = (appFlags & kResizable) ? kResizableStyle : kWindowedStyle;
  }
}

// The client area of width x height centred on the screen, grown to the window's rectangle.
RECT ktApp::CentredRect() {
  RECT r;
  // A 640 x 480 client on a 1920 x 1080 screen gets left 640, top 300, right 1280, bottom 780;
  // AdjustWindowRectEx then moves the edges outwards for the frame and caption, so the client area
  // keeps its size.
  r.left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  r.top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  r.right = r.left + width;
  r.bottom = r.top + height;
  uint32_t st, ex;
  WindowedStyles(&st, &ex);
  AdjustWindowRectEx(&r, st, FALSE, ex);
  return r;
}

bool ktApp::CreateAppWindow() {
  instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  // A class already registered under this name is used as it is, and g_ClassCount stays unchanged.
  if (!GetClassInfoExA(instance, className, &wc)) {
    wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC | CS_CLASSDC;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(101));
    wc.hCursor = classCursor;
    wc.lpszClassName = className;
    if (!RegisterClassExA(&wc)) {
      Destroy();
      MessageBoxA(nullptr, "Failed To Register The Window Class.", "ERROR", MB_OK);
      return false;
    }
    g_ClassCount++;
  }

  uint32_t st, ex;
  if (appFlags & kFullscreen) {
    ex = WS_EX_APPWINDOW;
    st = uint32_t(WS_POPUP);
  } else {
    WindowedStyles(&st, &ex);
  }
  RECT r = CentredRect();
  // Set before CreateWindowExA, because the system calls WndProc with the first messages before
  // that call returns.
  g_WindowApp = this;
  window = CreateWindowExA(0, className, title, st, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, GetDesktopWindow(), nullptr, instance, nullptr);
  // The first attempt names the desktop as parent and passes no extended style; the second drops
  // the parent and passes ex.
  if (!window)
    window = CreateWindowExA(ex, className, title, st, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, nullptr, nullptr, instance, this);
  if (!window) {
    Destroy();
    MessageBoxA(nullptr, "Window Creation Error.", "ERROR", MB_OK);
    return false;
  }
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  // Centred again on the screen the mode change made, which it then covers; the rectangle
  // centred on the desktop before would leave the window off a smaller screen.
  if ((appFlags & kFullscreen) && ChangeDisplayMode()) r = CentredRect();
  SetWindowPos(window, (appFlags & kTopmost) ? HWND_TOPMOST : HWND_NOTOPMOST, r.left, r.top,
               r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
  SetForegroundWindow(window);
  SetFocus(window);
  return true;
}

// The order matters: the DC is released while its window exists, and the window goes before its
// class, which cannot be unregistered while a window uses it. Each handle is cleared once
// released, so the destructor can call this again after Run has.
void ktApp::Destroy() {
  if (appFlags & kFullscreen) ChangeDisplaySettingsA(nullptr, 0);
  if (dc) {
    if (!ReleaseDC(window, dc))
      MessageBoxA(nullptr, "Release Device Context Failed.", "SHUTDOWN ERROR", MB_ICONINFORMATION);
    dc = nullptr;
  }
  if (window) {
    if (!DestroyWindow(window))
      MessageBoxA(nullptr, "Could Not Release hWnd.", "SHUTDOWN ERROR", MB_ICONINFORMATION);
    window = nullptr;
  }
  if (g_ClassCount && instance) {
    if (!UnregisterClassA(className, instance))
      MessageBoxA(nullptr, "Could Not Unregister Class.", "SHUTDOWN ERROR", MB_ICONINFORMATION);
    g_ClassCount = 0;
    instance = nullptr;
  }
}

int ktApp::GetDesktopBpp() {
  HWND desktop = GetDesktopWindow();
  HDC hdc = GetDC(desktop);
  int bits = GetDeviceCaps(hdc, BITSPIXEL);
  ReleaseDC(desktop, hdc);
  return bits;
}

// Records the settings without touching the window; a later EnterFullscreen or EnterWindowed
// applies the size.
void ktApp::SetMode(const char* title_, int width_, int height_, int bpp_, bool fullscreen) {
  title = title_;
  width = width_;
  height = height_;
  bpp = uint8_t(bpp_);
  if (fullscreen) appFlags |= kFullscreen; else appFlags &= ~kFullscreen;
}

// Placed at 0 x 0 first, then at the real size; the layer ignores the empty size, so the
// window announces only the real one.
void ktApp::PlaceTwice(int w, int h) {
  HWND after = (appFlags & kTopmost) ? HWND_TOPMOST : HWND_NOTOPMOST;
  SetWindowPos(window, after, 0, 0, 0, 0, SWP_SHOWWINDOW);
  SetWindowPos(window, after, 0, 0, w, h, SWP_SHOWWINDOW);
}

void ktApp::EnterFullscreen() {
  SetWindowLongA(window, GWL_EXSTYLE, WS_EX_APPWINDOW);
  SetWindowLongA(window, GWL_STYLE, LONG(kFullStyle));
  PlaceTwice(width, height);
  ChangeDisplayMode();
  // This bit is what makes EnterWindowed and Destroy give the desktop its own mode back.
  appFlags |= kFullscreen;
}

void ktApp::EnterWindowed() {
  if (appFlags & kFullscreen) ChangeDisplaySettingsA(nullptr, 0);
  uint32_t st, ex;
  WindowedStyles(&st, &ex);
  // The pair in use is stored even when it is the default one, because AcceptFiles builds on
  // exStyle. The kFullscreen test has to come before the bit is cleared at the end.
  style = st;
  exStyle = ex;
  SetWindowLongA(window, GWL_STYLE, LONG(st));
  SetWindowLongA(window, GWL_EXSTYLE, LONG(ex));
  const RECT r = CentredRect();
  SetWindowPos(window, (appFlags & kTopmost) ? HWND_TOPMOST : HWND_NOTOPMOST, r.left, r.top,
               r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
  appFlags &= ~kFullscreen;
}

// Covers the desktop without changing the display mode, so the stored client size is overwritten
// with the desktop's and kFullscreen is left alone.
void ktApp::FillDesktop() {
  SetWindowLongA(window, GWL_EXSTYLE, WS_EX_APPWINDOW);
  SetWindowLongA(window, GWL_STYLE, LONG(kFullStyle));
  RECT d = {0, 0, 0, 0};
  GetWindowRect(GetDesktopWindow(), &d);
  width = d.right - d.left;
  height = d.bottom - d.top;
  PlaceTwice(width, height);
}

bool ktApp::ChangeDisplayMode() {
  DEVMODEA dm = {};
  dm.dmSize = 156;
  dm.dmBitsPerPel = bpp;
  dm.dmPelsWidth = DWORD(width);
  dm.dmPelsHeight = DWORD(height);
  // The system looks only at the members named here, so the zeroed rest of dm, such as the refresh
  // rate, is not taken as a request.
  dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  if (ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
    MessageBoxA(nullptr, "Fullscreen Mode Failed!", "Error", MB_OK);
    return false;
  }
  return true;
}

void ktApp::UseDesktopSize() {
  RECT d = {0, 0, 0, 0};
  GetWindowRect(GetDesktopWindow(), &d);
  width = d.right - d.left;
  height = d.bottom - d.top;
}

void ktApp::SetStyle(uint32_t style_) {
  if (style_) {
    appFlags |= kCustomStyle;
    // Only the style is replaced; with a custom style, EnterWindowed takes the extended style from
    // exStyle, which is 0 on a new object.
    style = style_;
  } else {
    appFlags &= ~kCustomStyle;
    style = 0;
  }
  EnterWindowed();
}

void ktApp::AcceptFiles(bool accept) {
  // The bit goes to the window but not into exStyle, so a later EnterWindowed writes the extended
  // style without it and this must be called again.
  SetWindowLongA(window, GWL_EXSTYLE, LONG(exStyle | (accept ? WS_EX_ACCEPTFILES : 0)));
}

void ktApp::Run() {
  // Without a window nothing could ever end the loop.
  if (!window) return;
  appFlags &= ~kQuit;
  MSG msg;
  while (!(appFlags & kQuit)) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        appFlags |= kQuit;
      } else {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    } else if (!(appFlags & (kQuit | kInSizeMove))) {
      g_MsgMgr.RunIdle();
    }
  }
  Destroy();
}

void ktApp::Hide() { ShowWindow(window, SW_HIDE); }
void ktApp::Show() { ShowWindow(window, SW_SHOW); }

void ktApp::UseOwnCursor() {
  appFlags |= kOwnCursor;
  // The class cursor is read when the class is registered, so this has to come before Create.
  // Without a class cursor the system does not put the arrow back on mouse moves, and WM_MOUSEMOVE
  // applies the current one.
  classCursor = nullptr;
}

void ktApp::SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC procedure) {
  ::SetTimer(window, id, milliseconds, procedure);
}

void ktApp::KillTimer(UINT_PTR id) { ::KillTimer(window, id); }

LRESULT ktApp::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_MsgMgr.Dispatch(hwnd, msg, wParam, lParam);
  ktApp* app = g_WindowApp;
  switch (msg) {
    case WM_MOUSEMOVE:
      if (app && (app->appFlags & kOwnCursor)) app->Apply();
      return 0;
    case WM_ENTERSIZEMOVE:
      if (app) app->appFlags |= kInSizeMove;
      return 0;
    case WM_EXITSIZEMOVE:
      if (app) app->appFlags &= ~kInSizeMove;
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wParam itself, so they are masked off: 0xF142 still
      // matches SC_SCREENSAVE, 0xF140. Returning 0 stops the screen saver or monitor power-down
      // from starting.
      if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) return 0;
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_CREATE:
    case WM_MOVE:
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) SetActiveWindow(hwnd);
      return 0;
    // DefWindowProcA would destroy the window right here and leave a dead handle in `window`, so
    // the message must not reach it.
    case WM_CLOSE:
      if (app) app->appFlags |= kQuit;  // the loop ends and destroys the window
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}
