// Cursor files (".cur", ".ani") as LoadCursorFromFileA reads them, at three wanted sizes; an
// animation's step is found at a few times. A file the reader takes is then loaded through
// LoadCursorFromFileA and destroyed (refusals go through the reader alone: the window layer
// logs each one on stderr, which a fuzzer would flood).
#include "platform/win32/cursor.h"
#include "platform/win32/cursorfile.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  bool taken = false;
  for (int side : {16, 32, ktwin32::kMaxCursorSide}) {
    ktwin32::CursorData read;
    std::string why;
    if (!ktwin32::ReadCursorFile(data, size, side, &read, &why)) continue;
    taken = true;
    for (uint64_t ms : {0ull, 17ull, 1000ull, 123456789ull}) ktwin32::CursorStepAt(read, ms);
  }
  if (taken) {
    FuzzFile file(data, size);
    if (HCURSOR cursor = LoadCursorFromFileA(file.Path())) DestroyCursor(cursor);
  }
  return 0;
}
