// The crop tool: a "CropImage" block's lines up to the first zero byte; the bytes after it are
// the frame every "Image" line may name, served as "f.png", "f.tga", "f.bmp" and "f.jpg". The
// tool writes its cut frames and script where it stands: a scratch folder of this process,
// emptied after every input, so nothing reaches the folder the fuzzer was started in.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/ktReader.h"
#include "render/ktRDevice.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/MemoryFiles.h"
#include "ui/ktUIMgr.h"

namespace {

// Made once and entered; an input's files are removed after it (the tool makes no folders, and
// everything it writes stays below where it stands).
char g_Scratch[] = "/tmp/ktcropfuzzXXXXXX";

const char* Scratch() {
  static const bool made = [] {
    if (!mkdtemp(g_Scratch) || chdir(g_Scratch) != 0) abort();
    atexit([] { rmdir(g_Scratch); });
    return true;
  }();
  (void)made;
  return g_Scratch;
}

void Empty(const char* dir) {
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
        unlink((std::string(dir) + "/" + e->d_name).c_str());
    closedir(d);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  const char* dir = Scratch();
  const char* bytes = reinterpret_cast<const char*>(data);
  const char* zero = static_cast<const char*>(memchr(bytes, 0, size));
  std::string text(bytes, zero ? size_t(zero - bytes) : size);  // the reader cuts it in place
  MemoryFiles files;
  if (zero) {
    const std::string frame(zero + 1, bytes + size);
    for (const char* name : {"f.png", "f.tga", "f.bmp", "f.jpg"}) files.files[name] = frame;
  }
  RecordingDevice device;
  g_RDevice.device = &device;
  {
    ktUIMgr manager;
    ktReader reader(&text[0]);
    reader.name = "fuzz.ui";
    manager.CropImage(&reader);
  }
  Empty(dir);
  g_ParseError = 0;
  g_RDevice.device = nullptr;
  return 0;
}
