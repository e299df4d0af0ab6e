// ktUIImage: a window showing one image of the manager's texture cache, tinted by one colour and
// blended with its own blend pair, drawn rotated and scaled when the window is. Script type
// "Image". The blend pair stays set on the device after drawing (nothing is restored).
#pragma once

#include <cstdint>

#include "ui/ktUIWidgets.h"
#include "ui/ktUIWin.h"

class ktShader;

// A blend name as the shader scripts read it ("Zero" 1 ... "InvBlendFactor" 15, ignoring case);
// any other text as an integer expression; NULL gives 0.
uint32_t BlendFromName(const char* name);

class ktUIImage : public ktUIWin {
 public:
  uint32_t color = 0xFFFFFFFF;
  KTSTR imageName;
  uint32_t imageHandle = 0;
  ktShader* material = nullptr;  // not owned
  float uv[4] = {0, 0, 1, 1};
  uint32_t blendSrc = 5;   // source alpha
  uint32_t blendDest = 6;  // inverse source alpha

  explicit ktUIImage(ktUIMgr* owner) : ktUIWin(owner) {}

  const char* GetTypeName() override { return "Image"; }
  int ParseCommand(char* token) override;
  ktUIWin* Clone() override { return CloneAs(this); }
  void SaveProperties(FILE* file) override;
  void Draw() override;
  uint32_t GetColor() override { return color; }
  bool SetImage(const char* name) override;
  void SetAlpha(float alpha) override;
  void SetColor(uint32_t colour) override { color = colour; }
  void FlipW() override;
  void FlipH() override;
  // Colour, UV rect and image of an image source (not the blend pair).
  void CopyFrom(const ktUIWin& src) override;
};

ktUIWin* CreateUIImage(ktUIMgr* owner);
