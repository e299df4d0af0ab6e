// A drag source written over Xlib, for real XDND drops (version 5, "text/uri-list") on a window
// of ours or of a program under test: enter, position, wait for the target's accepting
// XdndStatus, drop, serve the selection until XdndFinished.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Xlib's macros (None, Status, Bool) clash with gtest's names: include this after gtest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

class XdndSource {
 public:
  explicit XdndSource(Display* dpy) : dpy_(dpy) {
    src_ = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  }
  ~XdndSource() { XDestroyWindow(dpy_, src_); }
  XdndSource(const XdndSource&) = delete;
  XdndSource& operator=(const XdndSource&) = delete;

  // "file://" URIs, one a line ended by CR LF, every byte but the unreserved ones and "/"
  // percent-encoded (blanks included).
  static std::string UriList(const std::vector<std::string>& files) {
    std::string uris;
    for (const std::string& f : files) {
      uris += "file://";
      for (unsigned char c : f) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                           c == '~' || c == '/';
        char hex[4];
        snprintf(hex, sizeof hex, "%%%02X", c);
        uris += plain ? std::string(1, char(c)) : std::string(hex);
      }
      uris += "\r\n";
    }
    return uris;
  }

  // Drops the files on `target` at (x, y) on the root window. `wait(ms)` lets the target run
  // between looks at our queue (a test pumps its own messages; for another process it sleeps).
  // "" when the target took the drop and finished it; otherwise what went wrong.
  std::string Drop(Window target, int x, int y, const std::vector<std::string>& files,
                   const std::function<void(int ms)>& wait) {
    const Atom aware = Intern("XdndAware"), enter = Intern("XdndEnter");
    const Atom position = Intern("XdndPosition"), status = Intern("XdndStatus");
    const Atom drop = Intern("XdndDrop"), finished = Intern("XdndFinished");
    const Atom selection = Intern("XdndSelection"), copy = Intern("XdndActionCopy");
    uriList_ = Intern("text/uri-list");
    uris_ = UriList(files);

    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* prop = nullptr;
    XGetWindowProperty(dpy_, target, aware, 0, 1, False, AnyPropertyType, &type, &format, &n,
                       &after, &prop);
    if (prop) XFree(prop);
    if (n != 1) return "the window is not XdndAware";

    XSetSelectionOwner(dpy_, selection, src_, CurrentTime);
    Send(target, enter, 5L << 24, long(uriList_), 0, 0);
    Send(target, position, 0, long(x) << 16 | y, CurrentTime, long(copy));
    XEvent reply;
    if (!ServeUntil(status, &reply, wait)) return "no XdndStatus";
    if (!(reply.xclient.data.l[1] & 1)) return "the drop was refused";
    Send(target, drop, 0, CurrentTime, 0, 0);
    if (!ServeUntil(finished, &reply, wait)) return "no XdndFinished";
    return "";
  }

 private:
  Atom Intern(const char* name) { return XInternAtom(dpy_, name, False); }

  void Send(Window target, Atom kind, long l1, long l2, long l3, long l4) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = kind;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(src_);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(dpy_, target, False, NoEventMask, &e);
    XFlush(dpy_);
  }

  // Serves selection requests while waiting for a client message of kind `want` (10 s at most).
  bool ServeUntil(Atom want, XEvent* got, const std::function<void(int)>& wait) {
    for (int turn = 0; turn < 1000; ++turn) {
      wait(10);
      while (XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (e.type == ClientMessage && e.xclient.message_type == want) {
          *got = e;
          return true;
        }
        if (e.type == SelectionRequest) {
          const XSelectionRequestEvent& r = e.xselectionrequest;
          XEvent answer = {};
          answer.xselection.type = SelectionNotify;
          answer.xselection.requestor = r.requestor;
          answer.xselection.selection = r.selection;
          answer.xselection.target = r.target;
          answer.xselection.time = r.time;
          answer.xselection.property = None;
          if (r.target == uriList_) {
            XChangeProperty(dpy_, r.requestor, r.property, uriList_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uris_.data()), int(uris_.size()));
            answer.xselection.property = r.property;
          }
          XSendEvent(dpy_, r.requestor, False, NoEventMask, &answer);
          XFlush(dpy_);
        }
      }
    }
    return false;
  }

  Display* dpy_;
  Window src_ = 0;
  Atom uriList_ = 0;
  std::string uris_;
};
