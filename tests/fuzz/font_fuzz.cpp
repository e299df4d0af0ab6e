// The bitmap font file (".fon"): the reader, then every glyph made into a texture on the
// recording device.
#include "render/ktFontFile.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/render/RecordingDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  RecordingDevice device;
  ktFontFile font;
  if (!font.Create(data, static_cast<int>(size))) return 0;
  font.device = &device;
  // Every glyph the file holds, and a code it does not (a walk over all 65536 codes would
  // spend the run on empty table entries).
  for (int code = 0; code < 0x10000; ++code)
    if (font.glyphs[code] != ktFontFile::kNone) font.MakeGlyph(static_cast<uint16_t>(code));
  for (int code = 0; code < 0x10000; ++code)
    if (font.glyphs[code] == ktFontFile::kNone) {
      font.MakeGlyph(static_cast<uint16_t>(code));
      break;
    }
  font.Release();
  return 0;
}
