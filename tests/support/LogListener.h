// A listener on the log window's address, bound as an external log viewer would bind it.
// Hold a MachineLock("KTDebugWin") while one exists: the address is machine-wide.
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
  }
  ~LogListener() { Close(); }
  LogListener(const LogListener&) = delete;
  LogListener& operator=(const LogListener&) = delete;

  bool bound() const { return bound_; }
  // One datagram, or "<nothing>" when none is waiting.
  std::string Receive() {
    char buf[8192];
    ssize_t n = recv(fd_, buf, sizeof(buf), MSG_DONTWAIT);
    return n < 0 ? std::string("<nothing>") : std::string(buf, static_cast<size_t>(n));
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};
