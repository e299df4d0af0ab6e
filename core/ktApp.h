// ktApp: the engine's one main window. Registers the class, creates and places the window,
// switches between windowed, full-screen and desktop-filling placement, owns the window
// procedure and runs the busy message loop whose idle handlers are the engine's frame.
// Main thread only. Safe to construct and destroy outside main (the facade holds it).
#pragma once

#include <cstdint>

#include "core/ktCursor.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

class ktApp : public ktCursor {
 public:
  enum : uint8_t {
    kFullscreen = 0x01,
    kTopmost = 0x02,
    kResizable = 0x04,  // resizable frame in the default windowed style
    kQuit = 0x08,
    kOwnCursor = 0x10,  // the current cursor is applied on every mouse move
    kCustomStyle = 0x20,
    kInSizeMove = 0x40,  // inside a move or resize loop: no idle handlers
  };

  HWND window = nullptr;
  HDC dc = nullptr;  // never acquired by this program
  HCURSOR classCursor = nullptr;
  HINSTANCE instance = nullptr;
  int width = 800, height = 600;  // client size
  uint8_t bpp = 32;
  int depthBits = 0, stencilBits = 0;  // kept for the render device
  const char* title = nullptr;
  const char* className = nullptr;  // the title, or "KT_2"
  uint32_t style = 0, exStyle = 0;  // the custom pair
  uint8_t appFlags = 0;

  ktApp();
  ~ktApp() override;

  // Stores everything and creates the window; false (after a message box) on failure.
  virtual bool Create(const char* title, int width, int height, int bpp, bool fullscreen,
                      int depthBits, int stencilBits);
  virtual bool CreateAppWindow();
  // Destroys the window and unregisters the class; harmless when there is none.
  virtual void Destroy();
  virtual int GetDesktopBpp();
  virtual void SetMode(const char* title, int width, int height, int bpp, bool fullscreen);
  virtual void EnterFullscreen();
  virtual void EnterWindowed();
  virtual void FillDesktop();
  virtual bool ChangeDisplayMode();
  virtual void UseDesktopSize();
  // Non-zero: the window's custom style from now on; zero: back to the default styles. Then
  // EnterWindowed. Before the window exists only the stored values change.
  virtual void SetStyle(uint32_t style);
  virtual void AcceptFiles(bool accept);
  // The message loop: one message, or one pass over the idle handlers, per turn, until WM_CLOSE
  // or WM_QUIT; then the window is destroyed. Returns at once when there is no window.
  virtual void Run();
  virtual void Hide();
  virtual void Show();
  virtual void UseOwnCursor();
  virtual void SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC procedure);
  virtual void KillTimer(UINT_PTR id);

  // The class's window procedure: ktMsgMgr::Dispatch first, then the window's own handling.
  static LRESULT WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  void WindowedStyles(uint32_t* style, uint32_t* exStyle) const;
  RECT CentredRect();
  void PlaceTwice(int w, int h);
};
