// Track script files: their groups read, played and run for a few steps.
#include <string>

#include "core/ktReader.h"
#include "tests/fuzz/FuzzInput.h"
#include "ui/ktTrackScriptGroup.h"
#include "ui/ktTrackScriptMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  std::string text(reinterpret_cast<const char*>(data), size);
  ktReader reader(&text[0]);
  reader.name = "fuzz.trk";
  kt::List<ktTrackScriptGroup*> groups;
  ReadTrackGroups(&reader, &groups);
  for (int i = 0; i < groups.count; ++i) {
    groups[i]->Play(1);
    for (int step = 0; step < 4; ++step) groups[i]->Update(0.1f);
  }
  groups.DeleteAll();
  g_ParseError = 0;
  return 0;
}
