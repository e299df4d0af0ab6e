// Packs: the directory and every entry, through the resource path and the disk path.
#include "core/ktPack.h"
#include "platform/win32/resources.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

void ReadEvery(ktPack& pack) {
  for (int i = 0; i < pack.files.count; ++i) {
    ktFile entry;
    pack.Find(pack.files[i]->name.text, &entry);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  const int id = 4000;  // replaced by each input; the bytes live until the next one
  ktwin32::RegisterResource(RT_RCDATA, MAKEINTRESOURCEA(id), data, static_cast<DWORD>(size));
  ktPack resource;
  if (resource.OpenResource(id)) ReadEvery(resource);
  FuzzFile file(data, size);
  ktPack disk;
  if (disk.OpenFile(file.Path())) ReadEvery(disk);
  return 0;
}
