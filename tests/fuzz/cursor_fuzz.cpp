// Cursor files (".cur", ".ani") as LoadCursorFromFileA reads them; an animation is stepped
// through a few cycles' times before the cursor is destroyed.
#include "platform/win32/cursor.h"
#include "platform/win32/cursorfile.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  FuzzFile file(data, size);
  HCURSOR cursor = LoadCursorFromFileA(file.Path());
  if (cursor) {
    ktwin32::CursorData read;
    if (ktwin32::ReadCursorFile(data, size, 32, &read, nullptr))
      for (uint64_t ms : {0ull, 17ull, 1000ull, 123456789ull}) ktwin32::CursorStepAt(read, ms);
    DestroyCursor(cursor);
  }
  return 0;
}
