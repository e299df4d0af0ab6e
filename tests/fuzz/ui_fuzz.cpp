// UI scripts: the top level, window blocks of every registered widget type, track groups and
// event blocks, then the tree animated, clicked and cleared, on the recording device. Files the
// script names are found nowhere.
#include <string>

#include "core/ktIFace.h"
#include "core/ktReader.h"
#include "render/ktRDevice.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/MemoryFiles.h"
#include "ui/ktUIMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  EnterEmptyScratch();  // a "CropImage" block writes files
  MemoryFiles files;
  RecordingDevice device;
  g_RDevice.device = &device;
  g_IFace.app.width = 640;
  g_IFace.app.height = 480;
  std::string text(reinterpret_cast<const char*>(data), size);  // the reader cuts it in place
  {
    ktUIMgr manager;
    ktReader reader(&text[0]);
    reader.name = "fuzz.ui";
    manager.LoadScript(&reader);
    for (int i = 0; i < 4; ++i) manager.Update(0.1f);
    manager.OnMessage(nullptr, WM_MOUSEMOVE, 0, 10 | (10 << 16));
    manager.OnMessage(nullptr, WM_LBUTTONDOWN, 0, 10 | (10 << 16));
    manager.Clear();
  }
  g_ParseError = 0;
  g_RDevice.device = nullptr;
  return 0;
}
