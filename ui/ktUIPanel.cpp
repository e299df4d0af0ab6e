#include "ui/ktUIPanel.h"

ktUIWin* CreateUIPanel(ktUIMgr* owner) { return new ktUIPanel(owner); }

ktUIWin* ktUIPanel::Clone() {
  ktUIPanel* copy = new ktUIPanel(owner);
  copy->CopyFrom(*this);
  copy->CopyChildren(this);
  return copy;
}

void ktUIPanel::CopyFrom(const ktUIWin& src) {
  ktUIWin::CopyFrom(src);
  // Only a panel source has panel fields; a plain window copies as a plain window.
  if (const ktUIPanel* p = dynamic_cast<const ktUIPanel*>(&src)) {
    bevel = p->bevel;
    SetText(p->text.text);
  }
}

void ktUIPanel::SetText(const char* s) { text = s; }
