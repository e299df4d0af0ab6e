/*
 * Maps widget type names to the functions that create them. The constructor hands the whole table
 * to the base registry, and Find passes its argument straight to the base's lookup, so a new
 * widget type becomes creatable by name through a row in the table.
 */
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

namespace {
// Table order; "Win" and the scroll-bar base are deliberately not creatable by name.
const ktUIRegister::Row kWidgets[] = {
    {"Panel", &CreateUIPanel},     {"Image", &CreateUIImage},     {"Ani", &CreateUIAni},
    {"Button", &CreateUIButton},   {"Check", &CreateUICheck},     {"ScrollW", &CreateUIScrollW},
    {"ScrollH", &CreateUIScrollH}, {"Edit", &CreateUIEdit},       {"Memo", &CreateUIMemo},
    {"Console", &CreateUIConsole}, {"List", &CreateUIList},       {"Form", &CreateUIForm},
};
}  // namespace

ktUIRegister::ktUIRegister() { Register(kWidgets); }

ktUIFactory ktUIRegister::Find(const char* type) { return Lookup(type); }
