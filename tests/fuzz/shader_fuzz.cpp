// Shader scripts: every material of the file parsed into a shader manager.
#include "core/ktReader.h"
#include "render/ktShaderMgr.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/support/MemoryFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  MemoryFiles files;
  files.files["fuzz.shd"].assign(reinterpret_cast<const char*>(data), size);
  ktShaderMgr manager;
  ktShaderMgr::LoadScript("fuzz.shd", &manager, 0, nullptr);
  g_ParseError = 0;
  return 0;
}
