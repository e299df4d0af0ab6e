// ktUIScroll: a panel holding a float value in a range, changed by two arrow buttons (one step
// a click, repeating while an arrow is held) or by dragging in the track. The base is never
// created by name; ktUIScrollW ("ScrollW") lies horizontally, ktUIScrollH ("ScrollH")
// vertically. Consoles, memos and lists build them in and follow ChangeCall.
//
// Max may equal Min (a list or console whose lines all fit): the thumb then rests at the track
// start, and positions map to Min. Non-finite values are never stored by SetValue.
#pragma once

#include "ui/ktUIButton.h"
#include "ui/ktUIPanel.h"
#include "ui/ktUIParts.h"

class ktUIScroll : public ktUIComposite<ktUIScroll, ktUIPanel> {
 public:
  ktUIButton* Arrow1;  // left or top
  ktUIButton* Arrow2;  // right or bottom
  ktUIPanel* Bar;      // the thumb
  float repeatTime = 0;
  float repeatDelay = 0.3f;
  float Min = 0;
  float Max = 100;
  float Value = 0;
  float ChangeValue = 1;
  ktUICall ChangeCall;  // (this bar) after every SetValue

  explicit ktUIScroll(ktUIMgr* owner);

  // Arrow1, Arrow2 and Bar.
  static defUIPartTable Parts();

  int ParseCommand(char* token) override;
  // Auto-repeat on the UI timer; the subclasses also drag the thumb.
  void OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void SaveProperties(FILE* file) override;
  void Relayout() override;
  // A scroll-bar source also gives its parts and then Min, Max and Value through the setters
  // (so their rules apply against this bar's range); not ChangeValue or ChangeCall.
  void CopyFrom(const ktUIWin& src) override;

  // The extra children of src are cloned in front of this bar's own three parts.
  virtual void CopyExtraChildren(const ktUIScroll& src);
  virtual void SetMin(float v);
  virtual void SetMax(float v);
  // Nothing while disabled or for a non-finite v; else clamped into the range, laid out, and
  // ChangeCall.
  virtual void SetValue(float v);
  // Stored unchecked.
  virtual void SetRange(float min, float max, float value);
  virtual void SetChangeValue(float v) { ChangeValue = v; }
  // The value at a screen point on the track; the base has no track and answers Value.
  virtual float ValueFromPos(int x, int y);
  virtual void StepDown(ktUIWin* sender);
  virtual void StepUp(ktUIWin* sender);
  // Moves the thumb to the value; the base has none to move.
  virtual void PlaceBar();

 protected:
  // 0 horizontal, 1 vertical, -1 the base without a track.
  int axis_ = -1;
  // Track start and end on the screen: the first arrow's far edge and the second's near edge.
  void Track(float* s, float* e);
  // The arrows' alignment and images: {mask name, mask, w, h} of each.
  void DressArrows(uint8_t align1, uint8_t align2, const char* image1, const char* image2, int w, int h);
};

class ktUIScrollW : public ktUIScroll {
 public:
  explicit ktUIScrollW(ktUIMgr* owner);
  const char* GetTypeName() override { return "ScrollW"; }
  ktUIWin* Clone() override;
};

class ktUIScrollH : public ktUIScroll {
 public:
  explicit ktUIScrollH(ktUIMgr* owner);
  const char* GetTypeName() override { return "ScrollH"; }
  ktUIWin* Clone() override;
};

ktUIWin* CreateUIScrollW(ktUIMgr* owner);
ktUIWin* CreateUIScrollH(ktUIMgr* owner);
