/*
 * Keeps a drop's file names in a heap object whose address is the HDROP: MakeDrop allocates it,
 * DragQueryFileA reads it through the cast pointer and DragFinish deletes it. The live count rises
 * and falls at those two ends, so a handle must be finished once and not queried afterwards.
 */
#include "platform/win32/dragdrop.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/layer.h"
#include "platform/win32/window.h"

namespace {
struct Drop {
  std::vector<std::string> files;
};
std::atomic<int> g_liveDrops{0};
}  // namespace

HDROP ktwin32::MakeDrop(const std::vector<std::string>& files) {
  Drop* d = new Drop;
  d->files = files;
  ++g_liveDrops;
  return reinterpret_cast<HDROP>(d);
}

int ktwin32::LiveDrops() { return g_liveDrops.load(); }

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) {
  const Drop* d = reinterpret_cast<const Drop*>(drop);
  if (!d) return 0;
  if (index == 0xFFFFFFFFu) return UINT(d->files.size());
  if (index >= d->files.size()) return 0;
  const std::string& name = d->files[index];
  if (!buffer) return UINT(name.size());
  if (size == 0) return 0;
  // One byte is kept for the zero: a 10-byte name with size 5 copies 4 bytes and returns 4.
  const size_t n = name.size() < size - 1 ? name.size() : size - 1;
  memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return UINT(n);
}

void DragFinish(HDROP drop) {
  if (!drop) return;
  --g_liveDrops;
  delete reinterpret_cast<Drop*>(drop);
}

void DragAcceptFiles(HWND window, BOOL accept) {
  LONG ex = GetWindowLongA(window, GWL_EXSTYLE);
  SetWindowLongA(window, GWL_EXSTYLE, accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~WS_EX_ACCEPTFILES));
}
