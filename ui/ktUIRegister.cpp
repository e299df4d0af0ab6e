#include "ui/ktUIRegister.h"

#include "ui/ktUIAni.h"
#include "ui/ktUIButton.h"
#include "ui/ktUIConsole.h"
#include "ui/ktUIEdit.h"
#include "ui/ktUIForm.h"
#include "ui/ktUIImage.h"
#include "ui/ktUIList.h"
#include "ui/ktUIMemo.h"
#include "ui/ktUIPanel.h"
#include "ui/ktUIScroll.h"

ktUIRegister::ktUIRegister() {
  // Table order; "Win" and the scroll-bar base are deliberately not creatable by name.
  Register("Panel", reinterpret_cast<void*>(&CreateUIPanel));
  Register("Image", reinterpret_cast<void*>(&CreateUIImage));
  Register("Ani", reinterpret_cast<void*>(&CreateUIAni));
  Register("Button", reinterpret_cast<void*>(&CreateUIButton));
  Register("Check", reinterpret_cast<void*>(&CreateUICheck));
  Register("ScrollW", reinterpret_cast<void*>(&CreateUIScrollW));
  Register("ScrollH", reinterpret_cast<void*>(&CreateUIScrollH));
  Register("Edit", reinterpret_cast<void*>(&CreateUIEdit));
  Register("Memo", reinterpret_cast<void*>(&CreateUIMemo));
  Register("Console", reinterpret_cast<void*>(&CreateUIConsole));
  Register("List", reinterpret_cast<void*>(&CreateUIList));
  Register("Form", reinterpret_cast<void*>(&CreateUIForm));
}

ktUIFactory ktUIRegister::Find(const char* type) {
  if (!type) return nullptr;
  return reinterpret_cast<ktUIFactory>(Lookup(type));
}
