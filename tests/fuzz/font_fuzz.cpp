// The bitmap font file (".fon"): the reader, then every glyph made into a texture on the
// recording device.
#include "render/ktFontFile.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/render/RecordingDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  // One font for every input: Create starts it afresh, and making and clearing a 65536-entry
  // glyph table per input would be most of the run.
  static ktFontFile font;
  RecordingDevice device;
  font.device = nullptr;
  if (!font.Create(data, static_cast<int>(size))) return 0;
  font.device = &device;
  // Every glyph the file holds, and one code it does not.
  bool absentMade = false;
  for (int code = 0; code < 0x10000; ++code) {
    bool held = font.glyphs[code] != ktFontFile::kNone;
    if (held || !absentMade) font.MakeGlyph(static_cast<uint16_t>(code));
    absentMade = absentMade || !held;
  }
  font.Release();  // the glyph textures go back to this input's device
  font.device = nullptr;
  return 0;
}
