// A listener on the log window's address, bound as an external log viewer would bind it.
// Hold a MachineLock("KTDebugWin") while one exists: the address is machine-wide. Other test
// processes running beside this one may log while it listens, so it keeps only the records
// this process sent (the kernel tells the sender's pid with each datagram).
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

class LogListener {
 public:
  LogListener() {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path + 1, "KTDebugWin", 10);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&addr), offsetof(sockaddr_un, sun_path) + 11) == 0;
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on));
  }
  ~LogListener() { Close(); }
  LogListener(const LogListener&) = delete;
  LogListener& operator=(const LogListener&) = delete;

  bool bound() const { return bound_; }
  // One datagram of this process, or "<nothing>" when none is waiting.
  std::string Receive() { return ReceiveFrom(getpid()); }
  // One datagram sent by process `sender` (a program this test started), or "<nothing>".
  std::string ReceiveFrom(pid_t sender) {
    for (;;) {
      char buf[8192];
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
      iovec iov{buf, sizeof(buf)};
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof(control);
      ssize_t n = recvmsg(fd_, &msg, MSG_DONTWAIT);
      if (n < 0) return "<nothing>";
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      if (c && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
        ucred who;
        memcpy(&who, CMSG_DATA(c), sizeof(who));
        if (who.pid != sender) continue;  // another test process logging meanwhile
      }
      return std::string(buf, static_cast<size_t>(n));
    }
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};
