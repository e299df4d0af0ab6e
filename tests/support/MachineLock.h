// Serialises tests that use a machine-wide name (the log window's socket, a fixed X display
// resource): tests run in parallel processes, so the lock is an flock on a file in /tmp.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

class MachineLock {
 public:
  explicit MachineLock(const std::string& name) {
    fd_ = open(("/tmp/kt-test-lock-" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~MachineLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

 private:
  int fd_ = -1;
};
