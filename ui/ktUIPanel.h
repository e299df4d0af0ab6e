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
#include "ui/ktUIWin.h"

class ktShader;

// The alpha byte of a float alpha: the low 8 bits of trunc(alpha x 255), so 0.5 gives 127 and
// 1.01 wraps to 1. Out-of-range values are clamped to the int range first and NaN gives 0.
uint8_t UIAlphaByte(float alpha);
// colour with its alpha byte (bits 24-31) replaced.
inline uint32_t WithAlpha(uint32_t colour, uint8_t a) { return (colour & 0x00FFFFFF) | uint32_t(a) << 24; }
// The owner manager's image: texture handle, its UV rect in the atlas page (uv may be NULL) and
// the material of the same name (material may be NULL). 0 without an owner or image.
uint32_t UILoadImage(ktUIMgr* owner, const char* name, float uv[4], ktShader** material);
// The next blank- or tab-separated token of the script line being parsed; a missing one reads
// as "" and sets g_ParseError.
char* UINextToken();
// Light (+50) and dark (-50) shades of a colour, channel by channel modulo 256, alpha kept.
uint32_t ShadeColor(uint32_t colour, int delta);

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
  ktUIWin* Clone() override;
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
  // The image drawn in the image rect from a handle, UV rect and material: the shared path of
  // the panel's image and a button's state images.
  void DrawImageOf(uint32_t handle, const float uv[4], ktShader* material);
  // Replays n bytes of coloured text (codes bounded by n).
  void SetColoredBytes(const char* bytes, int n);
  // Autosize (when set and the text is not empty), then PlaceText: how every text setter ends.
  void FinishText();
};

ktUIWin* CreateUIPanel(ktUIMgr* owner);
