// ktUIPanel: the toolkit's workhorse widget, a window that fills its rect with four corner
// colours, draws an optional image and border (line, lowered or raised bevel) and shows a text
// laid out by its ktText. Script type "Panel"; buttons, scroll bars, edit boxes and the other
// composite widgets derive from it.
//
// Drawing follows a fixed call sequence on the current render device and leaves the device's
// quad colours, texture coordinates and texture as the last call set them: later drawing (the
// player's overlay text) relies on that, so nothing is saved or restored. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ktText.h"
#include "ui/ktUIWidgets.h"
#include "ui/ktUIWin.h"

class ktUIPanel : public ktUIWin {
 public:
  enum : uint8_t { kBevelNone = 0, kBevelLine = 1, kBevelLower = 2, kBevelRaise = 3 };
  enum : uint8_t { kDrawImage = 0x1, kDrawClient = 0x2, kDrawBorder = 0x4, kMultiLine = 0x8 };

  float textPos[2] = {0, 0};
  // What SetColoredText was given, codes included. Colour codes hold zero bytes, so it is kept
  // as bytes with their length, not as a zero-terminated string.
  std::string coloredSource;
  ktText text;
  uint32_t fillColors[4];
  uint32_t borderColor;
  uint32_t textColors[4];
  uint8_t bevel = kBevelNone;
  uint8_t textAlignW = kAlignCenter;
  uint8_t textAlignH = kAlignCenter;
  uint8_t panelFlags = kDrawClient | kDrawBorder;
  uint8_t imageAlignW = kAlignClient;
  uint8_t imageAlignH = kAlignClient;
  KTSTR imageName;
  uint32_t imageHandle = 0;
  float imageUV[4] = {0, 0, 1, 1};
  ktShader* imageMaterial = nullptr;  // not owned
  int font = 0;
  int imageSize[2] = {0, 0};
  ktRectF imageRect;

  explicit ktUIPanel(ktUIMgr* owner);
  ~ktUIPanel() override;

  const char* GetTypeName() override { return "Panel"; }
  int ParseCommand(char* token) override;
  ktUIWin* Clone() override { return CloneAs(this); }
  void SaveProperties(FILE* file) override;
  // DrawPanel, DrawText, then the window's own drawing (hook, children).
  void Draw() override;
  void Relayout() override;
  uint32_t GetColor() override { return fillColors[0]; }
  bool SetImage(const char* name) override;
  void SetAlpha(float alpha) override;
  void SetColor(uint32_t colour) override;
  void FlipW() override;
  void FlipH() override;
  // A panel source copies its panel fields too; any other window copies as a window.
  void CopyFrom(const ktUIWin& src) override;

  virtual void DrawPanel();
  // Width and height := the text's extent plus the border on both sides.
  virtual void AutoSize();
  virtual void PlaceText();
  virtual void PlaceImage();
  virtual void DrawImage();
  virtual void DrawLineBorder();
  virtual void DrawLowerBevel();
  virtual void DrawRaiseBevel();
  virtual void DrawText();
  // Lays the text out in the inner rect in the panel's font and text colours; forgets any
  // coloured text.
  virtual void SetText(const char* text);
  virtual void SetTextAlignW(uint8_t a);
  virtual void SetTextAlignH(uint8_t a);
  virtual void SetTextAlign(uint8_t w, uint8_t h);
  virtual void SetFontSpace(float x, float y);
  // Text with inline colour codes: byte 3 followed by a colour's four bytes, least significant
  // first. The text ends at the first zero byte that is not part of a code.
  virtual void SetColoredText(const char* text);
  virtual void SetColor4(const uint32_t colours[4]);
  virtual void SetTextColor4(const uint32_t colours[4]);
  virtual void SetTextColor(uint32_t colour);
  virtual void SetMultiLine(bool on);
  virtual void SetImageHandle(uint32_t handle);
  virtual void SetImageWH(int w, int h);
  virtual void SetImageAlign(uint8_t w, uint8_t h);
  virtual void ReplaceIcon(const char* key, const char* image, int w, int h);

  const char* GetText() const { return text.text.text; }

 protected:
  // The screen rect in the fill colours, untextured.
  void DrawFill();
  // The image drawn in the image rect from a handle, UV rect and material: the shared path of
  // the panel's image and a button's state images.
  void DrawImageOf(uint32_t handle, const float uv[4], ktShader* material);
  // Replays n bytes of coloured text (codes bounded by n).
  void SetColoredBytes(const char* bytes, int n);
  // Aligns a text of this panel's (the panel's own, or what an edit box shows instead of it)
  // in the inner rect by its own extent, and clips it there.
  void PlaceTextOf(ktText* shown);
  // Autosize (when set and the text is not empty), then PlaceText: how every text setter ends.
  void FinishText();
};

ktUIWin* CreateUIPanel(ktUIMgr* owner);
