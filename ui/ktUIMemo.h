// ktUIMemo: a read-only, multi-line text view ("Memo") of coloured lines, filled from a script,
// the program or a text file, shown in wrapped rows and scrolled by a vertical bar on its right.
// It shares the console's line view; it owns its lines, colours them one by one, applies the
// panel's icons to lines added later, and scrolls to the end only with AutoScroll.
#pragma once

#include "core/KTSTR.h"
#include "ui/ktUILineView.h"
#include "ui/ktUIPanel.h"
#include "ui/ktUIParts.h"
#include "ui/ktUIScroll.h"

class ktUIMemo : public ktUIComposite<ktUIMemo, ktUIPanel> {
 public:
  typedef ktUILine UILine;
  enum : uint32_t { kAutoScroll = 0x01 };

  uint32_t memoFlags = 0;
  ktUILineView view;  // its lines are the memo's, first to last
  ktUIScrollH* ScrollH = nullptr;
  KTSTR fileName;

  explicit ktUIMemo(ktUIMgr* owner);
  ~ktUIMemo() override;

  // ScrollH.
  static defUIPartTable Parts();

  const char* GetTypeName() override { return "Memo"; }
  int ParseCommand(char* token) override;
  void Relayout() override;
  void DrawText() override;
  void ReplaceIcon(const char* key, const char* image, int w, int h) override;
  // A memo source gives its scroll bar and copies of its lines.
  void CopyFrom(const ktUIWin& src) override;

  virtual void CopyExtraChildren(const ktUIMemo& src);
  // Appends the file's lines (empty ones too) in the text colours, without icons or scrolling.
  virtual void LoadFile(const char* name);
  virtual int AddLineColor4(const uint32_t colours[4], const char* text);
  virtual int AddLineColor(uint32_t colour, const char* text);
  virtual int AddLine(const char* text);
  virtual void DeleteLine(int index);
  virtual void Clear();
  virtual void SetLineColor4(int index, const uint32_t colours[4]);
  virtual void SetLineColor(int index, uint32_t colour);
  virtual void RelayoutLines() { view.MeasureAll(); }
  virtual void AddIconUV(const char* key, uint32_t handle, int w, int h, const float uv[4]);
  virtual void AddIcon(const char* key, uint32_t handle, int w, int h);
  virtual void LayoutVisibleLines(ktUIWin* sender) { view.LayoutVisibleLines(); }
  int GetCount() const { return view.lines.count; }

 protected:
  // A new line holding text in the panel's font and wrap mode, appended.
  UILine* Append(const char* text);
};

ktUIWin* CreateUIMemo(ktUIMgr* owner);
