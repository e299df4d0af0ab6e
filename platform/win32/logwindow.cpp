/*
 * Plays the part of a log window with a Unix datagram socket: FindWindowA probes for a listener
 * and gives a reserved handle, and SendMessageA turns copy-data for that handle into a datagram.
 * Other handles go to an installed function, or give 0 while none is set. Each probe and send
 * opens its own socket, so threads share only atomics.
 */
#include "platform/win32/logwindow.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

// Constant-initialised: logging works from static constructors and from any thread.
std::atomic<ktwin32::SendToWindowFn> g_sendToWindow{nullptr};
// Only its address is used, as a handle that is not NULL and that no other object can have.
char g_logHandleTag;
std::atomic<bool> g_logWindowIgnored{false};

const char kLogName[] = "KTDebugWin";

socklen_t LogAddress(sockaddr_un* addr) {
  memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  // The length bounds an abstract name, so a counted trailing zero would make it a different
  // address.
  memcpy(addr->sun_path + 1, kLogName, sizeof(kLogName) - 1);  // abstract: leading zero
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + sizeof(kLogName) - 1);
}

bool ListenerBound() {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr;
  socklen_t len = LogAddress(&addr);
  // Connecting a datagram socket sends nothing; it fails when no socket is bound to the name.
  bool bound = connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
  close(fd);
  return bound;
}

void SendDatagram(const void* data, size_t size) {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un addr;
  socklen_t len = LogAddress(&addr);
  // A blocking socket waits while the listener's queue is full, as SendMessage waits for the
  // receiver; a listener that has gone away (ECONNREFUSED) is no error.
  while (sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), len) < 0 &&
         errno == EINTR) {
  }
  close(fd);
}

}  // namespace

namespace ktwin32 {
void SetSendToWindow(SendToWindowFn fn) { g_sendToWindow.store(fn); }

void SetLogWindowIgnored(bool ignored) { g_logWindowIgnored.store(ignored); }
HWND LogWindowHandle() { return reinterpret_cast<HWND>(&g_logHandleTag); }
}  // namespace ktwin32

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  const bool asked = (className && strcmp(className, kLogName) == 0) ||
                     (windowName && strcmp(windowName, kLogName) == 0);
  // The probe comes last, so other names and the ignored state open no socket.
  return asked && !g_logWindowIgnored.load() && ListenerBound() ? ktwin32::LogWindowHandle()
                                                                 : nullptr;
}

LRESULT SendMessageA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (window && window == ktwin32::LogWindowHandle()) {
    if (msg == WM_COPYDATA && lParam) {
      const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      // An empty record still goes out, as a datagram of zero bytes.
      if (cds->lpData || cds->cbData == 0) SendDatagram(cds->lpData, cds->cbData);
      return 1;
    }
    return 0;
  }
  ktwin32::SendToWindowFn fn = g_sendToWindow.load();
  return fn && window ? fn(window, msg, wParam, lParam) : 0;
}
