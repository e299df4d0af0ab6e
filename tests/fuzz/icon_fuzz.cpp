// Icon files (".ico") as LoadIconA reads an icon resource: the largest image of the directory.
#include "platform/win32/cursorfile.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  ktwin32::CursorData icon;
  std::string why;
  ktwin32::ReadCursorFile(data, size, ktwin32::kMaxCursorSide, &icon, &why);
  return 0;
}
