/*
 * A push button and a check box: the mouse drives a pressed state, and that state with the hover
 * test picks the picture, colours and border to draw. OnMessage turns mouse messages into
 * SetPressed calls; SetPressed fires the click events, lays the button out again and plays a
 * sound. ktUICheck replaces SetPressed so that a press toggles the state. Event handlers may
 * delete the widget, so code that touches members after an event first asks a ktUIWatch whether it
 * is still alive.
 */
#include "ui/ktUIButton.h"

#include <algorithm>
#include <cstring>

#include "core/ktIFace.h"
#include "core/ktStrUtil.h"
#include "ui/ktScriptArgs.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"
#include "ui/ktUIWatch.h"

namespace {

const char* const kStyleNames[] = {"None", "Normal", "Flat", "Border"};

void Copy4(uint32_t* to, const uint32_t* from) {
  for (int i = 0; i < 4; ++i) to[i] = from[i];
}
void CopyUV(float* to, const float* from) {
  for (int i = 0; i < 4; ++i) to[i] = from[i];
}

}  // namespace

ktUIWin* CreateUIButton(ktUIMgr* owner) { return new ktUIButton(owner); }
ktUIWin* CreateUICheck(ktUIMgr* owner) { return new ktUICheck(owner); }

ktUIButton::ktUIButton(ktUIMgr* owner) : ktUIPanel(owner) {
  // Until something sets them, the state colours are the fill's default.
  Copy4(pressedColors, fillColors);
  Copy4(hoverColors, fillColors);
  SetFocusable(true);
}

// --- Script ---

int ktUIButton::ParseCommand(char* token) {
  // The ids start at 1 because 0 means not found. Flat gives 3 - 1 = 2, and an unknown word gives
  // -1, which max raises to 0, None.
  static const defKeyword kStyles[] = {{"None", 1}, {"Normal", 2}, {"Flat", 3}, {"Border", 4}};  // style + 1
  // "SoundDown" stands before "SoundUp" and carries the higher id.
  static const defKeywordOf<ktUIButton> kKeywords[] = {
      {"Style", 1, [](ktUIButton& b) { b.style = uint8_t(std::max(FindKeyword(NextName(), kStyles) - 1, 0)); }},
      {"Image", 2, [](ktUIButton& b) { b.SetStateImage(NextName(), kImageNormal); }},
      {"ImageUp", 3, [](ktUIButton& b) { b.SetStateImage(NextName(), kImageHover); }},
      {"ImageDown", 4, [](ktUIButton& b) { b.SetStateImage(NextName(), kImagePressed); }},
      {"ImageAll", 5, [](ktUIButton& b) { b.SetStateImage(NextName(), kImageAll); }},
      {"SoundDown", 7, [](ktUIButton& b) { b.downSound = NextName(); }},
      {"SoundUp", 6, [](ktUIButton& b) { b.upSound = NextName(); }},
  };
  if (const int id = RunKeyword(*this, token, kKeywords)) return id;
  return ktUIPanel::ParseCommand(token);
}

void ktUIButton::SaveProperties(FILE* file) {
  ktUIPanel::SaveProperties(file);
  fprintf(file, "\tStyle %s\r\n", style < 4 ? kStyleNames[style] : "None");
  if (imageName.length) fprintf(file, "\tImage %s\r\n", imageName.text);
  // ImageUp is the hover picture and ImageDown the pressed one, matching ParseCommand.
  if (hoverName.length) fprintf(file, "\tImageUp %s\r\n", hoverName.text);
  if (pressedName.length) fprintf(file, "\tImageDown %s\r\n", pressedName.text);
}

// --- Copies ---

void ktUIButton::CopyFrom(const ktUIWin& src) {
  ktUIPanel::CopyFrom(src);
  const ktUIButton* b = dynamic_cast<const ktUIButton*>(&src);
  if (!b || b == this) return;
  if (b->imageName.length) SetStateImage(b->imageName.text, kImageNormal);
  if (b->hoverName.length) SetStateImage(b->hoverName.text, kImageHover);
  if (b->pressedName.length) SetStateImage(b->pressedName.text, kImagePressed);
  // Copied after the images, because SetStateImage drops the style and a normal image turns all
  // colours white.
  Copy4(fillColors, b->fillColors);
  Copy4(pressedColors, b->pressedColors);
  Copy4(hoverColors, b->hoverColors);
  style = b->style;
  pressed = b->pressed;
  downSound = b->downSound;
  upSound = b->upSound;
}

// --- Images and colours ---

void ktUIButton::SetStateImage(const char* name, int code) {
  // A picture replaces the client fill and the styled border, so a style wanted with it must be
  // set afterwards.
  panelFlags = static_cast<uint8_t>((panelFlags | kDrawImage) & ~kDrawClient);
  style = kStyleNone;
  switch (code) {
    case kImageNormal:
      SetColor(0xFFFFFFFF);
      imageName = name;
      imageHandle = UILoadImage(owner, name, imageUV, &imageMaterial);
      // A state without a name of its own shares the normal picture; one that was named earlier
      // keeps its own, in whichever order the images are set.
      if (!hoverName.length) hoverHandle = imageHandle, CopyUV(hoverUV, imageUV);
      if (!pressedName.length) pressedHandle = imageHandle, CopyUV(pressedUV, imageUV);
      break;
    case kImageHover:
    case kImagePressed: {
      const bool hover = code == kImageHover;
      (hover ? hoverName : pressedName) = name;
      float* uv = hover ? hoverUV : pressedUV;
      uint32_t& handle = hover ? hoverHandle : pressedHandle;
      handle = UILoadImage(owner, name, uv, hover ? &hoverMaterial : &pressedMaterial);
      // Without a normal image the state's picture is also the normal one: handle and the
      // rectangle of it within its atlas page.
      if (imageHandle == 0) imageHandle = handle, CopyUV(imageUV, uv);
      break;
    }
    default:
      break;
  }
}

bool ktUIButton::SetImage(const char* name) {
  ktUIPanel::SetImage(name);
  SetStateImage(name, kImageNormal);
  return imageHandle != 0;
}

void ktUIButton::SetAlpha(float a) {
  const uint8_t byte = UIAlphaByte(a);
  for (int i = 0; i < 4; ++i) {
    pressedColors[i] = WithAlpha(pressedColors[i], byte);
    hoverColors[i] = WithAlpha(hoverColors[i], byte);
  }
  ktUIPanel::SetAlpha(a);
}

void ktUIButton::SetColor(uint32_t c) {
  const uint32_t four[4] = {c, c, c, c};
  SetColor4(four);
}

// Overwrites the pressed and hover colours too, so set those after the base colour.
void ktUIButton::SetColor4(const uint32_t c[4]) {
  Copy4(fillColors, c);
  Copy4(pressedColors, c);
  Copy4(hoverColors, c);
}

void ktUIButton::SetPressedColor4(const uint32_t c[4]) { Copy4(pressedColors, c); }

void ktUIButton::SetPressedColor(uint32_t c) {
  const uint32_t four[4] = {c, c, c, c};
  SetPressedColor4(four);
}

void ktUIButton::SetHoverColor4(const uint32_t c[4]) { Copy4(hoverColors, c); }

void ktUIButton::SetHoverColor(uint32_t c) {
  const uint32_t four[4] = {c, c, c, c};
  SetHoverColor4(four);
}

// --- Input ---

void ktUIButton::OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  ktUIWatch self(owner, this);
  ktUIWin::OnMessage(window, msg, wParam, lParam);
  if (!self.Alive()) return;
  switch (msg) {
    case WM_LBUTTONDBLCLK:
      // Windows sends WM_LBUTTONDBLCLK in place of the second WM_LBUTTONDOWN, so it must also
      // press the button; dbClick tells the release which event to fire.
      dbClick = 1;
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (IsMouseOver() && HitTest(LowWord(lParam), HighWord(lParam))) SetPressed(true);
      break;
    case WM_LBUTTONUP:
      SetPressed(false);
      // Cleared after SetPressed, which reads it to choose between the two events.
      if (self.Alive()) dbClick = 0;
      break;
    default:
      break;
  }
  if (!self.Alive()) return;
  // Once the mouse is off the button a held press is dropped; with IsMouseOver false, SetPressed
  // fires no click.
  if (!IsMouseOver()) {
    dbClick = 0;
    SetPressed(false);
  }
}

void ktUIButton::PlayStateSound(bool down) {
  const KTSTR& sound = down ? downSound : upSound;
  if (sound.length) g_IFace.sound.PlayFile(sound.text, 100, nullptr);
}

void ktUIButton::SetPressed(bool on) {
  if (pressed && !on && IsMouseOver()) {
    // The events fire before the state changes; their handlers may delete the button.
    ktUIWatch self(owner, this);
    if (dbClick) {
      OnDBClick();
      // Without a double-click handler the second click counts as an ordinary one, so fast
      // clicking loses none.
      if (self.Alive() && !DBClickCall.IsSet()) OnClick();
    } else {
      OnClick();
    }
    if (!self.Alive()) return;
  }
  // A handler may have changed the state already; then there is nothing to lay out and no sound.
  if (uint8_t(on) == pressed) return;
  pressed = on;
  Relayout();
  PlayStateSound(on);
}

void ktUICheck::SetPressed(bool on) {
  // Releases are ignored, so the state flips once per press. It changes before OnClick, unlike in
  // ktUIButton, so the handler sees the new value.
  if (!on) return;
  pressed = !pressed;
  Relayout();
  ktUIWatch self(owner, this);
  OnClick();
  if (self.Alive()) PlayStateSound(pressed);
}

// --- Layout and drawing ---

void ktUIButton::Arrange() {
  ktUIWin::Arrange();
  // Moving both edges of each pair by 1 shifts the content right and down without resizing it: 10
  // to 50 becomes 11 to 51. The text is placed after the move.
  if (pressed && borderWidth > 0) {
    innerRect.left += 1, innerRect.right += 1;
    innerRect.top += 1, innerRect.bottom += 1;
  }
  PlaceText();
}

void ktUIButton::Draw() {
  ktRDevBase* dev = g_RDevice.device;
  if (dev) {
    if (panelFlags & kDrawClient) DrawFill();
    if (panelFlags & kDrawImage) {
      // Pressed wins over hover, and on each path the colours are set before the picture is drawn.
      if (pressed) {
        DrawPressedImage();
      } else if (IsMouseOver()) {
        DrawHoverImage();
      } else {
        dev->SetQuadColors(fillColors);
        DrawImage();
      }
    }
    if ((panelFlags & kDrawBorder) && style != kStyleNone) {
      dev->SetTexture(0, 0);
      DrawStyleBorder();
    }
  }
  DrawText();
  // The hook and the children; a button draws no particle systems.
  ktUIObject::Draw();
}

void ktUIButton::DrawPressedImage() {
  if (ktRDevBase* dev = g_RDevice.device) dev->SetQuadColors(pressedColors);
  DrawImageOf(pressedHandle, pressedUV, pressedMaterial);
}

void ktUIButton::DrawHoverImage() {
  if (ktRDevBase* dev = g_RDevice.device) dev->SetQuadColors(hoverColors);
  DrawImageOf(hoverHandle, hoverUV, hoverMaterial);
}

void ktUIButton::DrawStyleBorder() {
  ktRDevBase* dev = g_RDevice.device;
  if (!dev) return;
  dev->SetTexture(0, 0);
  const bool hovered = IsMouseOver();
  // Normal keeps its bevel at all times, Flat shows one only under the mouse, and Border swaps its
  // line for a bevel there. While pressed the bevel is the lowered one.
  switch (style) {
    case kStyleNormal:
      pressed ? DrawLowerBevel() : DrawRaiseBevel();
      break;
    case kStyleFlat:
    case kStyleBorder:
      if (hovered)
        pressed ? DrawLowerBevel() : DrawRaiseBevel();
      else if (style == kStyleBorder)
        DrawLineBorder();
      break;
    default:
      break;
  }
}
