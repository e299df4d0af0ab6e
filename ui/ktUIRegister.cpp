#include "ui/ktUIRegister.h"

#include "ui/ktUIAni.h"
#include "ui/ktUIButton.h"
#include "ui/ktUIImage.h"
#include "ui/ktUIPanel.h"

ktUIRegister::ktUIRegister() {
  // Table order; "Win" and the scroll-bar base are deliberately not creatable by name.
  Register("Panel", reinterpret_cast<void*>(&CreateUIPanel));
  Register("Image", reinterpret_cast<void*>(&CreateUIImage));
  Register("Ani", reinterpret_cast<void*>(&CreateUIAni));
  Register("Button", reinterpret_cast<void*>(&CreateUIButton));
  Register("Check", reinterpret_cast<void*>(&CreateUICheck));
}

ktUIFactory ktUIRegister::Find(const char* type) {
  if (!type) return nullptr;
  return reinterpret_cast<ktUIFactory>(Lookup(type));
}
