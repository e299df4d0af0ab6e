// Finding the player's top-level window on an X display from a test: by its title and by the
// pid its owner put on it, so another player left on the same display is never mistaken for it.
#pragma once

#include <sys/types.h>

#include <cstring>

// Xlib's macros clash with gtest's names: include this after gtest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace playerwindow {

const char kTitle[] = "PLOM_MPEG_B27182818";

// Windows come and go while the player starts (its own and other programs'): one that vanished
// between the tree walk and a read of its name or pid is no error of the test's. Xlib's default
// handler would end the test process and leave the player running.
inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The pid a window's owner put on it (SDL sets _NET_WM_PID), or -1.
inline long WindowPid(Display* dpy, Window w) {
  Atom type;
  int format;
  unsigned long n = 0, after;
  unsigned char* prop = nullptr;
  long pid = -1;
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &n, &after, &prop) == Success &&
      prop && n == 1)
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(prop));
  if (prop) XFree(prop);
  return pid;
}

// The top-level window titled kTitle that belongs to process `pid`, or 0.
inline Window FindPlayerWindow(Display* dpy, pid_t pid) {
  Window root = DefaultRootWindow(dpy), parent, *kids = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &kids, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(dpy, kids[i], &name) && name) {
      if (strcmp(name, kTitle) == 0 && WindowPid(dpy, kids[i]) == pid) found = kids[i];
      XFree(name);
    }
  }
  if (kids) XFree(kids);
  return found;
}

// What a window manager sends for the close button: WM_DELETE_WINDOW through WM_PROTOCOLS.
inline void CloseLikeAWindowManager(Display* dpy, Window window) {
  XEvent e = {};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, window, False, NoEventMask, &e);
  XFlush(dpy);
}

}  // namespace playerwindow
