// ktUIConsole: a scrolling log of text lines with a command line ("Console"). The newest lines
// of a fixed ring are shown in the text area, a vertical scroll bar looks back, and Enter in the
// command line adds the command as a line and hands it to CommandCall.
#pragma once

#include <memory>
#include <vector>

#include "ui/ktUIEdit.h"
#include "ui/ktUILineView.h"
#include "ui/ktUIPanel.h"
#include "ui/ktUIParts.h"
#include "ui/ktUIScroll.h"

class ktUIConsole : public ktUIComposite<ktUIConsole, ktUIPanel> {
 public:
  typedef ktUILine UILine;

  // Each entry allocated once, so the view's pointers stay put while the ring is used.
  std::vector<std::unique_ptr<UILine>> ring;
  ktUICall CommandCall;  // (this) after a command was entered
  ktUILineView view;
  ktUIScrollH* ScrollH = nullptr;
  ktUIEdit* Command = nullptr;

  explicit ktUIConsole(ktUIMgr* owner);

  // ScrollH and Command.
  static defUIPartTable Parts();

  const char* GetTypeName() override { return "Console"; }
  int ParseCommand(char* token) override;
  void Relayout() override;
  void DrawText() override;
  // A console source gives its scroll bar, command line and ring size; not its lines.
  void CopyFrom(const ktUIWin& src) override;

  virtual void CopyExtraChildren(const ktUIConsole& src);
  // n entries (a negative n counts as 0); no line is shown afterwards.
  virtual void SetMaxLine(int n);
  // The next ring entry (the oldest line once the ring is full) with text, in colours (NULL:
  // the panel's text colours), scrolled into view. NULL with an empty ring.
  virtual UILine* AddLine(const char* text, const uint32_t* colours, int font);
  virtual void Clear();
  virtual void ExecuteCommand(ktUIWin* sender);
  virtual void LayoutVisibleLines(ktUIWin* sender) { view.LayoutVisibleLines(); }
};

ktUIWin* CreateUIConsole(ktUIMgr* owner);
