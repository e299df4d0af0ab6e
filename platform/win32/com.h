// The common ground of the COM-style interfaces the platform layer hands out: IUnknown and COM
// start-up for a thread. Result codes and interface identifiers are in types.h.
//
// Interfaces are plain abstract C++ classes. Objects count their references; QueryInterface adds
// one, and the object goes at the last Release of any interface it answers. Identifiers are
// constants of our own, compared by value.
#pragma once

#include "platform/win32/types.h"

typedef GUID CLSID;
typedef const GUID& REFCLSID;

class IUnknown {
 public:
  // The interface asked for with one more reference, or E_NOINTERFACE and *out = NULL.
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  // Returns the new count. Safe from any thread.
  virtual ULONG AddRef() = 0;
  // Returns the new count; at 0 the object is gone. Safe from any thread.
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

// Counted per thread: S_OK for the first call on a thread, S_FALSE after. Starts nothing and
// touches no other static, so it is safe from static initialisers and exit-time destructors.
HRESULT CoInitialize(LPVOID reserved);
// Undoes one CoInitialize of this thread; nothing when there is none.
void CoUninitialize();

namespace ktwin32 {
// CoInitialize calls not yet undone on this thread.
int ComInitCount();
}  // namespace ktwin32
