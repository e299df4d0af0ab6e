#include "ui/ktUIRegister.h"

#include "ui/ktUIPanel.h"

ktUIRegister::ktUIRegister() {
  // Table order; "Win" and the scroll-bar base are deliberately not creatable by name.
  Register("Panel", reinterpret_cast<void*>(&CreateUIPanel));
}

ktUIFactory ktUIRegister::Find(const char* type) {
  if (!type) return nullptr;
  return reinterpret_cast<ktUIFactory>(Lookup(type));
}
