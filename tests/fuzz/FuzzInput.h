// What the fuzz targets share: the input as a file the engine opens by name, and a quiet log.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/ktIFace.h"
#include "platform/win32/logwindow.h"

// The input's bytes as an anonymous in-memory file, opened by the name /proc/self/fd/N: the
// readers that take a path read them as they would a file on disk, and nothing touches the disk.
class FuzzFile {
 public:
  FuzzFile(const uint8_t* data, size_t size) {
    fd_ = memfd_create("fuzz-input", MFD_CLOEXEC);
    size_t done = 0;
    while (fd_ >= 0 && done < size) {
      ssize_t n = write(fd_, data + done, size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    snprintf(path_, sizeof path_, "/proc/self/fd/%d", fd_);
  }
  ~FuzzFile() {
    if (fd_ >= 0) close(fd_);
  }
  FuzzFile(const FuzzFile&) = delete;
  FuzzFile& operator=(const FuzzFile&) = delete;
  const char* Path() const { return path_; }

 private:
  int fd_ = -1;
  char path_[40] = {};
};

// The engine logs every refusal; a fuzzer feeds it millions. The records are formatted (so
// their formatting is fuzzed too) and dropped: never sent to a log window, which may be a test
// listening elsewhere on the machine, whose full queue would hold the fuzzer up.
inline void QuietLog() {
  static const bool once = [] {
    ktwin32::SetLogWindowIgnored(true);
    g_LogHook = [](const void*) {};
    return true;
  }();
  (void)once;
}

// The files in a folder (not its sub-folders) removed.
inline void RemoveFiles(const char* dir) {
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
        unlink((std::string(dir) + "/" + e->d_name).c_str());
    closedir(d);
  }
}

// For code that writes where it stands (the crop tool, which UI scripts reach too): the first call
// makes a folder of this process's own under /tmp and enters it; each call empties it, so an
// input's files go before the next input and nothing reaches the folder the fuzzer started in.
// The tool makes no folders, so files are all there is to remove.
inline void EnterEmptyScratch() {
  static char dir[] = "/tmp/ktfuzzXXXXXX";
  static const bool made = [] {
    if (!mkdtemp(dir) || chdir(dir) != 0) abort();
    atexit([] {
      RemoveFiles(dir);
      rmdir(dir);
    });
    return true;
  }();
  (void)made;
  RemoveFiles(dir);
}
