// The common ground of the COM-style interfaces the platform layer hands out: result codes,
// interface identifiers, IUnknown, and COM start-up for a thread.
//
// Interfaces are plain abstract C++ classes. Objects count their references; QueryInterface adds
// one, and the object goes at the last Release of any interface it answers. Identifiers are
// constants of our own, compared by value.
#pragma once

#include "platform/win32/types.h"

// Result codes. HRESULT is 32-bit (types.h), so every code below 0 FAILED.
#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
#ifndef S_FALSE
#define S_FALSE ((HRESULT)1)
#endif
#ifndef E_ABORT
#define E_ABORT ((HRESULT)0x80004004u)
#endif
#ifndef E_NOINTERFACE
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005u)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG ((HRESULT)0x80070057u)
#endif
#ifndef CO_E_NOTINITIALIZED
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0u)
#endif

// The same block may come from another area's header first: one definition per program.
#ifndef KT_GUID_DEFINED
#define KT_GUID_DEFINED
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef const GUID& REFIID;
typedef const GUID& REFGUID;
// By value, all sixteen bytes.
inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
#endif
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
