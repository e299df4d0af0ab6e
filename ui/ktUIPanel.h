// ktUIPanel: the toolkit's workhorse widget, a window with fill colours, an optional border and
// image, and a laid-out text. Script type "Panel"; the base of most widgets.
//
// So far it keeps its text and bevel only: it draws nothing of its own and does not size itself
// to its text yet.
#pragma once

#include <cstdint>

#include "ui/ktUIWin.h"

class ktUIPanel : public ktUIWin {
 public:
  enum : uint8_t { kBevelNone = 0, kBevelLine = 1, kBevelLower = 2, kBevelRaise = 3 };

  uint8_t bevel = kBevelNone;
  KTSTR text;

  explicit ktUIPanel(ktUIMgr* owner) : ktUIWin(owner) {}

  const char* GetTypeName() override { return "Panel"; }
  ktUIWin* Clone() override;
  void CopyFrom(const ktUIWin& src) override;
  virtual void SetText(const char* text);
  const char* GetText() const { return text.text; }
};

ktUIWin* CreateUIPanel(ktUIMgr* owner);
