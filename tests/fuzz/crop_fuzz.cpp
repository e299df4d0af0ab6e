// The crop tool: a "CropImage" block's lines up to the first zero byte; the bytes after it are
// the frame every "Image" line may name, served as "f.png", "f.tga", "f.bmp" and "f.jpg". The
// tool writes its cut frames and script where it stands: a scratch folder of this process.
#include <cstring>
#include <string>

#include "core/ktReader.h"
#include "render/ktRDevice.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/MemoryFiles.h"
#include "ui/ktUIMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  EnterEmptyScratch();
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
  g_ParseError = 0;
  g_RDevice.device = nullptr;
  return 0;
}
