// ktUIForm: a movable, resizable frame inside the UI tree ("Form"): a raised panel with a
// caption bar across its top holding an optional icon on the left, the caption text and a
// close button on the right. The caption bar does not take the hover, so a press on it drags
// the form; the close button asks the manager to close the form after the current message.
#pragma once

#include "ui/ktUIButton.h"
#include "ui/ktUIImage.h"
#include "ui/ktUIPanel.h"
#include "ui/ktUIParts.h"

class ktUIForm : public ktUIComposite<ktUIForm, ktUIPanel> {
 public:
  ktUIPanel* Caption;
  ktUIImage* Icon = nullptr;  // made by the first SetIcon; a child of the caption bar
  ktUIButton* CloseButton;    // a child of the caption bar

  explicit ktUIForm(ktUIMgr* owner);

  // Caption, Icon and Close.
  static defUIPartTable Parts();

  const char* GetTypeName() override { return "Form"; }
  int ParseCommand(char* token) override;
  // A form source gives its caption bar's properties and text, its icon (making one here when
  // only the source has one) and its close button.
  void CopyFrom(const ktUIWin& src) override;

  virtual void CopyExtraChildren(const ktUIForm& src);
  // Only the first call makes the icon; later ones change nothing.
  virtual void SetIcon(const char* image);
  virtual void SetCaption(const char* text);
  virtual void Close(ktUIWin* sender);
};

ktUIWin* CreateUIForm(ktUIMgr* owner);
