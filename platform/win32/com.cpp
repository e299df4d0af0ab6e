#include "platform/win32/com.h"

namespace {
// Trivially constructed and never destroyed: CoUninitialize runs from exit-time destructors.
thread_local int t_comCount = 0;
}  // namespace

HRESULT CoInitialize(LPVOID reserved) { return t_comCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (t_comCount > 0) --t_comCount;
}

int ktwin32::ComInitCount() { return t_comCount; }
