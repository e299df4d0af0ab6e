// ktUIButton: a panel that reacts to the left mouse button. It shows a normal, hover or pressed
// image (or a bevel by its style), moves its content one pixel while pressed, plays a sound on
// press and release, and fires the window's click (or double-click) event when the button is
// released over it after being pressed over it. Script type "Button".
//
// The UI manager keeps the hover flag and hands every message to every visible window, so a
// button also sees the messages that happen elsewhere and releases itself on them: one pressed
// and left is released silently by the next message.
#pragma once

#include "ui/ktUIPanel.h"

class ktUIButton : public ktUIPanel {
 public:
  enum : uint8_t { kStyleNone = 0, kStyleNormal = 1, kStyleFlat = 2, kStyleBorder = 3 };
  enum : int { kImageNormal = 2, kImageHover = 3, kImagePressed = 4, kImageAll = 5 };

  uint8_t style = kStyleNormal;
  uint8_t pressed = 0;  // a check box: checked
  uint8_t dbClick = 0;  // set by a double click's press, consumed by its release
  uint32_t pressedColors[4];
  uint32_t hoverColors[4];
  KTSTR hoverName, pressedName;
  uint32_t hoverHandle = 0, pressedHandle = 0;
  ktShader* pressedMaterial = nullptr;  // not owned
  ktShader* hoverMaterial = nullptr;    // not owned
  float hoverUV[4] = {0, 0, 1, 1};
  float pressedUV[4] = {0, 0, 1, 1};
  KTSTR downSound, upSound;

  explicit ktUIButton(ktUIMgr* owner);

  const char* GetTypeName() override { return "Button"; }
  int ParseCommand(char* token) override;
  ktUIWin* Clone() override { return CloneAs(this); }
  void OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void SaveProperties(FILE* file) override;
  void Draw() override;
  bool SetImage(const char* name) override;
  void SetAlpha(float alpha) override;
  void SetColor(uint32_t colour) override;
  // Moves the inner rect by (1, 1) while pressed, when the button has a border.
  void Arrange() override;
  // Fill, pressed and hover colours alike.
  void SetColor4(const uint32_t colours[4]) override;
  void CopyFrom(const ktUIWin& src) override;

  virtual void DrawPressedImage();
  virtual void DrawHoverImage();
  virtual void DrawStyleBorder();
  virtual void SetPressedColor4(const uint32_t colours[4]);
  virtual void SetPressedColor(uint32_t colour);
  virtual void SetHoverColor4(const uint32_t colours[4]);
  virtual void SetHoverColor(uint32_t colour);
  // code: kImageNormal, kImageHover, kImagePressed or kImageAll (flags and style only). Every
  // code shows the image instead of the fill and sets the style to None.
  virtual void SetStateImage(const char* name, int code);
  // Releasing over the button clicks it (before the state changes); a change of state lays the
  // content out again and plays the down or up sound.
  virtual void SetPressed(bool on);

 protected:
  void PlayStateSound(bool down);
};

// A button that toggles on each press and clicks on the press; releases do nothing. Its
// pressed byte is the checked state. Script type "Check".
class ktUICheck : public ktUIButton {
 public:
  explicit ktUICheck(ktUIMgr* owner) : ktUIButton(owner) {}

  const char* GetTypeName() override { return "Check"; }
  ktUIWin* Clone() override { return CloneAs(this); }
  void SetPressed(bool on) override;
};

ktUIWin* CreateUIButton(ktUIMgr* owner);
ktUIWin* CreateUICheck(ktUIMgr* owner);
