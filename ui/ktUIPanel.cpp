/*
 * Reads, saves, copies, lays out and draws a window with a fill, an image, a border and a text.
 * Layout flows from the base window's rects: innerRect places the text and the image, while the
 * fill and border use screenRect, so the base Relayout has to run before PlaceText and PlaceImage.
 * Text setters end in FinishText, which may resize the window to fit before placing the text.
 * panelFlags is shared state: it picks the parts DrawPanel draws and tells the text whether to
 * wrap.
 */
#include "ui/ktUIPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/ktReader.h"
#include "core/ktStrUtil.h"
#include "render/ktFontBase.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"
#include "ui/ktScriptArgs.h"
#include "ui/ktUIMgr.h"

namespace {

// The ids sit one above the bevel codes so that zero is free. The Bevel handler subtracts one and
// stops at 0: Line gives 2 - 1 = 1, and an id of 0 ends as None.
const defKeyword kBevels[] = {{"None", 1}, {"Line", 2}, {"Lower", 3}, {"Raise", 4}};  // code + 1
const char* const kBevelNames[] = {"None", "Line", "Lower", "Raise"};

uint32_t NextColor() { return ParseDeviceColor(NextName()); }

// "Color[4]" and "TextColor[4]": four colours, stored.
void NextColors(uint32_t four[4]) {
  for (int i = 0; i < 4; ++i) four[i] = NextColor();
}

// "ImageAlign" and "ImageAlignWH": the horizontal align name, then the vertical one.
void SetImageAlignFromScript(ktUIPanel& p) {
  // Read in its own statement because C++ does not fix the order in which arguments are evaluated;
  // two NextName calls in one argument list could swap the axes.
  const uint8_t w = AlignFromName(NextName());
  p.SetImageAlign(w, AlignFromName(NextName()));
}

void SetBit(uint8_t* bits, uint8_t bit, bool on) {
  *bits = on ? static_cast<uint8_t>(*bits | bit) : static_cast<uint8_t>(*bits & ~bit);
}

void WriteColors(FILE* file, const char* keyword, const uint32_t c[4]) {
  // The short form loses nothing, since reading Color or TextColor back sets all four corners to
  // the one value.
  if (c[0] == c[1] && c[0] == c[2] && c[0] == c[3]) {
    fprintf(file, "\t%s %s\r\n", keyword, FormatDeviceColor(c[0]));
    return;
  }
  // One colour per call: FormatDeviceColor returns the shared text buffer.
  fprintf(file, "\t%s[4] %s ", keyword, FormatDeviceColor(c[0]));
  fprintf(file, "%s ", FormatDeviceColor(c[1]));
  fprintf(file, "%s ", FormatDeviceColor(c[2]));
  fprintf(file, "%s\r\n", FormatDeviceColor(c[3]));
}

// Where text of size `size` starts along one axis of [lo, hi]: at lo for None and the near edge,
// against hi for the far edge, centred for Client and Center; the codes of the other axis leave
// it where it was.
float AlignSpan(uint8_t align, uint8_t nearCode, uint8_t farCode, float lo, float hi, float size, float current) {
  // With [100, 300] and size 50, the near edge gives 100, the far edge 300 - 50 = 250, and Center
  // (400 - 50) * 0.5 = 175.
  if (align == kAlignNone || align == nearCode) return lo;
  if (align == farCode) return hi - size;
  if (align == kAlignClient || align == kAlignCenter) return (lo + hi - size) * 0.5f;
  return current;
}

// One axis of the image rect: the near and far codes centre the image on the middle of that
// half of [lo, hi] (not flush with the edge), Center on the middle, Client spans it all; the
// other codes leave the span as it was.
void ImageSpan(uint8_t align, uint8_t nearCode, uint8_t farCode, float lo, float hi, int half, float* a, float* b) {
  // With [0, 200] and half 16, the middle is 100. The near code centres on 50 and gives 34 to 66,
  // the far code centres on 150 and gives 134 to 166, and Center gives 84 to 116.
  const float c = (lo + hi) * 0.5f;
  float m;
  if (align == nearCode)
    m = (c + lo) * 0.5f;
  else if (align == farCode)
    m = (c + hi) * 0.5f;
  else if (align == kAlignCenter)
    m = c;
  else if (align == kAlignClient) {
    *a = lo, *b = hi;
    return;
  } else {
    return;
  }
  *a = m - half, *b = m + half;
}

}  // namespace

ktUIWin* CreateUIPanel(ktUIMgr* owner) { return new ktUIPanel(owner); }

ktUIPanel::ktUIPanel(ktUIMgr* owner) : ktUIWin(owner) {
  const uint32_t grey = g_RDevice.MakeColor(200, 200, 200, 255), black = g_RDevice.MakeColor(0, 0, 0, 255);
  for (int i = 0; i < 4; ++i) fillColors[i] = grey, textColors[i] = black;
  borderColor = grey;
  // A panel may be made without a manager; the text then keeps its own default spacing.
  if (owner) {
    text.charSpacing = owner->defaultTextSpace[0];
    text.lineSpacing = owner->defaultTextSpace[1];
  }
  text.SetColor4(textColors);
}

ktUIPanel::~ktUIPanel() = default;

// --- Script ---

int ktUIPanel::ParseCommand(char* token) {
  static const defKeywordOf<ktUIPanel> kKeywords[] = {
      {"Color", 1, [](ktUIPanel& p) { p.SetColor(NextColor()); }},
      {"Color[4]", 2, [](ktUIPanel& p) { NextColors(p.fillColors); }},
      {"BorderColor", 3, [](ktUIPanel& p) { p.borderColor = NextColor(); }},
      {"Bevel", 4, [](ktUIPanel& p) { p.bevel = uint8_t(std::max(FindKeyword(NextName(), kBevels) - 1, 0)); }},
      // The rest of the line after the one separator: blanks kept, quotes around it dropped.
      {"Text", 5, [](ktUIPanel& p) {
         const char* rest = NextText();
         while (*rest == '"') ++rest;
         // Cuts at the next quote, so "Say hello" now, with the quotes around the first two words,
         // gives Say hello. An unquoted text is cut at a quote inside it too.
         p.SetText(std::string(rest, strcspn(rest, "\"")).c_str());
       }},
      {"TextAlignW", 6, [](ktUIPanel& p) { p.SetTextAlignW(AlignFromName(NextName())); }},
      {"TextAlignH", 7, [](ktUIPanel& p) { p.SetTextAlignH(AlignFromName(NextName())); }},
      {"TextColor", 8, [](ktUIPanel& p) { p.SetTextColor(NextColor()); }},
      {"TextColor[4]", 9, [](ktUIPanel& p) { NextColors(p.textColors); }},
      {"Image", 10, [](ktUIPanel& p) { p.SetImage(NextName()); }},
      {"ImageWH", 11, [](ktUIPanel& p) {
         // Width first, in its own statement, to match the order in the script; the same goes for
         // the FontSpace and ReplaceIcon handlers.
         const int w = NextInt();
         p.SetImageWH(w, NextInt());
       }},
      {"ImageAlign", 12, SetImageAlignFromScript},
      {"ImageAlignWH", 12, SetImageAlignFromScript},
      {"DrawImage", 13, [](ktUIPanel& p) { SetBit(&p.panelFlags, kDrawImage, NextBool()); }},
      {"DrawClient", 14, [](ktUIPanel& p) { SetBit(&p.panelFlags, kDrawClient, NextBool()); }},
      {"DrawBorder", 15, [](ktUIPanel& p) { SetBit(&p.panelFlags, kDrawBorder, NextBool()); }},
      {"Font", 16, [](ktUIPanel& p) { p.font = static_cast<int>(atol(NextName())); }},
      {"FontSpace", 17, [](ktUIPanel& p) {
         const float x = NextFloat();
         p.text.SetSpacing(x, NextFloat());
       }},
      {"MultiLine", 18, [](ktUIPanel& p) { p.SetMultiLine(NextBool()); }},
      {"ReplaceIcon", 19, [](ktUIPanel& p) {
         std::string key = NextName();
         std::string image = NextName();
         const int w = NextInt();
         p.ReplaceIcon(key.c_str(), image.c_str(), w, NextInt());
       }},
      {"TabWidth", 20, [](ktUIPanel& p) { p.text.tabWidth = NextFloat(); }},
  };
  // Ids start at 1, so zero means that no panel keyword matched and the token goes on to the base
  // window.
  if (const int id = RunKeyword(*this, token, kKeywords)) return id;
  return ktUIWin::ParseCommand(token);
}

void ktUIPanel::SaveProperties(FILE* file) {
  ktUIWin::SaveProperties(file);
  WriteColors(file, "Color", fillColors);
  // The same grey as the constructor sets, so an untouched border colour is left out of the file.
  if (borderColor != g_RDevice.MakeColor(200, 200, 200, 255))
    fprintf(file, "\tBorderColor %s\r\n", FormatDeviceColor(borderColor));
  // The range test keeps a bevel of 4 or more from indexing past the four names.
  if (bevel) fprintf(file, "\tBevel %s\r\n", bevel < 4 ? kBevelNames[bevel] : "None");
  if (text.GetLength()) fprintf(file, "\tText %s\r\n", GetText());
  if (textAlignW) fprintf(file, "\tTextAlignW %s\r\n", AlignToName(textAlignW) ? AlignToName(textAlignW) : "None");
  if (textAlignH) fprintf(file, "\tTextAlignH %s\r\n", AlignToName(textAlignH) ? AlignToName(textAlignH) : "None");
  WriteColors(file, "TextColor", textColors);
  if (imageName.length) fprintf(file, "\tImage %s\r\n", imageName.text);
  if (imageSize[0] || imageSize[1]) fprintf(file, "\tImageWH %d %d\r\n", imageSize[0], imageSize[1]);
  if (imageAlignW || imageAlignH) {
    const char* w = AlignToName(imageAlignW);
    const char* h = AlignToName(imageAlignH);
    fprintf(file, "\tImageAlignWH %s %s\r\n", w ? w : "None", h ? h : "None");
  }
  fprintf(file, "\tDrawImage %s\r\n", panelFlags & kDrawImage ? "true" : "false");
  fprintf(file, "\tDrawClient %s\r\n", panelFlags & kDrawClient ? "true" : "false");
  fprintf(file, "\tDrawBorder %s\r\n", panelFlags & kDrawBorder ? "true" : "false");
  if (font) fprintf(file, "\tFont %d\r\n", font);
}

// --- Copies ---

void ktUIPanel::CopyFrom(const ktUIWin& src) {
  ktUIWin::CopyFrom(src);
  const ktUIPanel* p = dynamic_cast<const ktUIPanel*>(&src);
  // A source that is not a panel has nothing more to give. Copying a panel onto itself stops here
  // as well, before the setters below rewrite the fields they are reading from.
  if (!p || p == this) return;
  for (int i = 0; i < 4; ++i) fillColors[i] = p->fillColors[i];
  borderColor = p->borderColor;
  bevel = p->bevel;
  text.tabWidth = p->text.tabWidth;
  // The text is laid out in the source's font and wrap mode from the start.
  font = p->font;
  panelFlags = p->panelFlags;
  if (!p->coloredSource.empty()) {
    SetColoredBytes(p->coloredSource.data(), static_cast<int>(p->coloredSource.size()));
  } else {
    SetText(p->GetText());
    SetTextColor4(p->textColors);
  }
  SetTextAlignW(p->textAlignW);
  SetTextAlignH(p->textAlignH);
  SetImage(p->imageName.text);
  SetImageWH(p->imageSize[0], p->imageSize[1]);
  SetImageAlign(p->imageAlignW, p->imageAlignH);
  // Last, as bytes: the source's flags decide DrawImage whatever SetImage did.
  bevel = p->bevel;
  textAlignW = p->textAlignW;
  textAlignH = p->textAlignH;
  panelFlags = p->panelFlags;
  font = p->font;
}

// --- Text ---

void ktUIPanel::FinishText() {
  // AutoSize changes only width and height. The base Relayout follows it so that PlaceText, which
  // aligns within innerRect, works from the new size. An empty text never shrinks the window.
  if (IsAutosize() && text.GetLength()) {
    AutoSize();
    ktUIWin::Relayout();
  }
  PlaceText();
}

void ktUIPanel::SetText(const char* s) {
  // CopyFrom takes a non-empty coloredSource as the sign of coloured text, so plain text has to
  // clear it or a copy would show the old one.
  coloredSource.clear();
  const float inner[4] = {innerRect.left, innerRect.top, innerRect.right, innerRect.bottom};
  text.SetText(s, font, inner, panelFlags & kMultiLine);
  text.SetColor4(textColors);
  FinishText();
}

void ktUIPanel::SetColoredText(const char* s) {
  // Measured code by code: the four bytes after a 3 are a colour, zeros included.
  int n = 0;
  if (s)
    while (s[n]) n += s[n] == 3 ? 5 : 1;
  SetColoredBytes(s, n);
}

void ktUIPanel::SetColoredBytes(const char* bytes, int n) {
  const std::string source(bytes ? bytes : "", bytes ? static_cast<size_t>(n) : 0);  // bytes may be ours
  const float inner[4] = {innerRect.left, innerRect.top, innerRect.right, innerRect.bottom};
  text.SetText("", font, inner, panelFlags & kMultiLine);
  coloredSource = source;
  // Characters ahead of the first code take the first text colour.
  uint32_t colour = textColors[0];
  const char* b = source.data();
  const int size = static_cast<int>(source.size());
  int segment = 0;
  // Appends the run from segment up to end and colours just that part. The length to colour is
  // measured from the text before and after, so it covers what InsertChars really added. An empty
  // run, as between two codes in a row, adds nothing.
  auto insert = [&](int end) {
    if (end <= segment) return;
    const int at = text.GetLength();
    text.InsertChars(at, b + segment, end - segment);
    text.SetRangeColor(colour, at, text.GetLength() - at);
  };
  int i = 0;
  for (; i < size; ++i) {
    if (b[i] != 3) continue;
    insert(i);
    // With the code at index 2 and size 7, 7 - 2 - 1 = 4 bytes follow and the colour is complete;
    // with size 6 only 3 follow.
    if (size - i - 1 < 4) {  // a code cut short ends the text
      // Moving segment to the end makes the final insert do nothing, so the bytes of the broken
      // code are not shown as text.
      segment = size;
      break;
    }
    // Read as unsigned because plain char may be signed: a byte above 127 would then be
    // sign-extended and set the higher bytes of the colour.
    const unsigned char* c = reinterpret_cast<const unsigned char*>(b + i + 1);
    colour = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
    // Steps onto the last colour byte, and the loop's own increment moves past it. For a code at
    // index 2, i becomes 6 and the next run starts at 7. A colour byte equal to 3 is thus never
    // taken for a new code.
    i += 4;
    segment = i + 1;
  }
  insert(size);
  FinishText();
}

void ktUIPanel::SetTextAlignW(uint8_t a) {
  textAlignW = a;
  PlaceText();
}

void ktUIPanel::SetTextAlignH(uint8_t a) {
  textAlignH = a;
  PlaceText();
}

void ktUIPanel::SetTextAlign(uint8_t w, uint8_t h) {
  textAlignW = w, textAlignH = h;
  PlaceText();
}

void ktUIPanel::SetFontSpace(float x, float y) {
  text.SetSpacing(x, y);
  // Spacing changes the extent of the text, so its place has to be worked out again.
  Relayout();
}

void ktUIPanel::SetTextColor4(const uint32_t c[4]) {
  for (int i = 0; i < 4; ++i) textColors[i] = c[i];
  // Recolours the characters already laid out, runs coloured by codes included; the stored copy
  // serves the next SetText.
  text.SetRangeColor4(textColors, 0, text.GetLength());
}

void ktUIPanel::SetTextColor(uint32_t c) {
  const uint32_t four[4] = {c, c, c, c};
  SetTextColor4(four);
}

void ktUIPanel::SetMultiLine(bool on) {
  SetBit(&panelFlags, kMultiLine, on);
  // The flag serves texts set later and SetWrap the one shown now, so both have to change
  // together.
  text.SetWrap(on);
  PlaceText();
}

void ktUIPanel::ReplaceIcon(const char* key, const char* image, int w, int h) {
  float uv[4] = {0, 0, 1, 1};
  const uint32_t handle = UILoadImage(owner, image, uv, nullptr);
  text.AddIconUV(key, handle, static_cast<float>(w), static_cast<float>(h), uv);
  // An icon can change the size of the text it appears in, so the layout is redone.
  Relayout();
}

// Sets the size only; the caller has to lay the window out afterwards, as FinishText does. A text
// of 80 by 20 with a border of 2 gives 84 by 24.
void ktUIPanel::AutoSize() {
  float w, h;
  text.GetTextSize(&w, &h);
  width = w + 2.0f * borderWidth;
  height = h + 2.0f * borderWidth;
}

void ktUIPanel::PlaceText() { PlaceTextOf(&text); }

void ktUIPanel::PlaceTextOf(ktText* shown) {
  float w, h;
  shown->GetTextSize(&w, &h);
  // An empty text has no height, so one line of the panel's font stands in, or 16 without a device
  // or font. Centred in 0 to 100, that puts the text at (100 - 16) * 0.5 = 42, where a line would
  // start rather than at the middle.
  if (h == 0) {
    ktFontBase* f = g_RDevice.device ? g_RDevice.device->GetFont(font) : nullptr;
    h = f ? f->GetLineHeight() : 16;
  }
  const ktRectF& in = innerRect;
  // The old position goes in as the fallback: an align code that belongs to the other axis leaves
  // this coordinate unchanged.
  const float x = AlignSpan(textAlignW, kAlignLeft, kAlignRight, in.left, in.right, w, textPos[0]);
  const float y = AlignSpan(textAlignH, kAlignTop, kAlignBottom, in.top, in.bottom, h, textPos[1]);
  textPos[0] = x, textPos[1] = y;
  shown->SetPos(x, y);
  const float clip[4] = {in.left, in.top, in.right, in.bottom};
  shown->SetClipRect(clip);
}

// --- Image ---

bool ktUIPanel::SetImage(const char* name) {
  imageName = name;
  if (imageName.length) {
    imageHandle = UILoadImage(owner, name, imageUV, &imageMaterial);
    // Set whether or not the load gave a handle; only the return value tells the caller that the
    // handle is zero.
    panelFlags |= kDrawImage;
  } else {
    panelFlags &= static_cast<uint8_t>(~kDrawImage);
    imageHandle = 0;
  }
  return imageHandle != 0;
}

void ktUIPanel::SetImageHandle(uint32_t handle) {
  // imageName stays as it was, so SaveProperties and CopyFrom go on using the name and not this
  // handle.
  imageHandle = handle;
  panelFlags |= kDrawImage;
}

void ktUIPanel::SetImageWH(int w, int h) {
  imageSize[0] = w, imageSize[1] = h;
  PlaceImage();
}

void ktUIPanel::SetImageAlign(uint8_t w, uint8_t h) {
  imageAlignW = w, imageAlignH = h;
  PlaceImage();
}

void ktUIPanel::PlaceImage() {
  const ktRectF& in = innerRect;
  // Halving drops the odd pixel: a width of 33 gives 16 on each side, so 32 in all. With Client
  // the image size is not used.
  ImageSpan(imageAlignW, kAlignLeft, kAlignRight, in.left, in.right, imageSize[0] >> 1, &imageRect.left, &imageRect.right);
  ImageSpan(imageAlignH, kAlignTop, kAlignBottom, in.top, in.bottom, imageSize[1] >> 1, &imageRect.top, &imageRect.bottom);
}

// Turns {0, 0, 1, 1} into {1, 0, 0, 1}, which mirrors the image left to right; a second call
// restores it.
void ktUIPanel::FlipW() { std::swap(imageUV[0], imageUV[2]); }

void ktUIPanel::FlipH() { std::swap(imageUV[1], imageUV[3]); }

// --- Colours ---

void ktUIPanel::SetAlpha(float a) {
  const uint8_t byte = UIAlphaByte(a);
  for (int i = 0; i < 4; ++i) {
    // Only the alpha byte is replaced, so the four corners keep their different colours.
    // borderColor is not changed here.
    fillColors[i] = WithAlpha(fillColors[i], byte);
    textColors[i] = WithAlpha(textColors[i], byte);
  }
  // The text holds its own colours per character, so the new ones have to be pushed into it.
  text.SetRangeColor4(textColors, 0, text.GetLength());
  ktUIWin::SetAlpha(a);
}

void ktUIPanel::SetColor(uint32_t c) {
  // GetColor reports corner 0 alone, so a colour track starts from that corner and, once it
  // changes the colour, makes all four the same.
  for (uint32_t& f : fillColors) f = c;
}

void ktUIPanel::SetColor4(const uint32_t c[4]) {
  for (int i = 0; i < 4; ++i) fillColors[i] = c[i];
}

// --- Layout and drawing ---

void ktUIPanel::Relayout() {
  // Comes first because both calls below read the innerRect that the window's layout provides.
  ktUIWin::Relayout();
  PlaceText();
  PlaceImage();
}

void ktUIPanel::Draw() {
  DrawPanel();
  DrawText();
  // Runs last, so the hook's drawing and the children appear over the panel's own fill, image and
  // text.
  ktUIWin::Draw();
}

void ktUIPanel::DrawFill() {
  ktRDevBase* dev = g_RDevice.device;
  if (!dev) return;
  // Texture 0 makes the fill plain colour; without it the rect would be drawn with whatever
  // texture was used before.
  dev->SetTexture(0, 0);
  dev->SetQuadColors(fillColors);
  const float r[4] = {screenRect.left, screenRect.top, screenRect.right, screenRect.bottom};
  dev->DrawRect(r);
}

void ktUIPanel::DrawPanel() {
  ktRDevBase* dev = g_RDevice.device;
  if (!dev) return;
  if (panelFlags & kDrawClient) DrawFill();
  if (panelFlags & kDrawImage) {
    // Set again because DrawFill is skipped when kDrawClient is off; the image is tinted by the
    // fill colours either way.
    dev->SetQuadColors(fillColors);
    DrawImage();
  }
  if (panelFlags & kDrawBorder) {
    // Done before the switch, so the texture is cleared even when the bevel is None and no line is
    // drawn.
    dev->SetTexture(0, 0);
    switch (bevel) {
      case kBevelLine:
        DrawLineBorder();
        break;
      case kBevelLower:
        DrawLowerBevel();
        break;
      case kBevelRaise:
        DrawRaiseBevel();
        break;
      default:
        break;
    }
  }
}

void ktUIPanel::DrawImage() { DrawImageOf(imageHandle, imageUV, imageMaterial); }

void ktUIPanel::DrawImageOf(uint32_t handle, const float uv[4], ktShader* material) {
  ktRDevBase* dev = g_RDevice.device;
  if (!dev) return;
  const float r[4] = {imageRect.left, imageRect.top, imageRect.right, imageRect.bottom};
  if (material) {
    dev->DrawRectShader(r, material);
    // Set outright after the material has drawn, so the next drawing starts from alpha blending
    // whatever the material used.
    dev->SetBlend(kBlendSrcAlpha, kBlendInvSrcAlpha);
    dev->SetTexFilter(kFilterNone, 0);
    return;
  }
  dev->SetQuadUVRect(uv, 0);
  dev->SetTexture(static_cast<int>(handle), 0);
  dev->DrawRect(r);
  // Without this the next quad would be drawn with this image's part of the texture.
  dev->ResetQuadUV(0);
}

void ktUIPanel::DrawLineBorder() {
  ktRDevBase* dev = g_RDevice.device;
  if (!dev) return;
  const ktRectF& s = screenRect;
  // Five points of three floats each; the fifth repeats the first to close the outline.
  const float p[15] = {s.left, s.top, 0, s.right, s.top, 0, s.right, s.bottom, 0, s.left, s.bottom, 0, s.left, s.top, 0};
  dev->SetQuadColor(borderColor);
  dev->DrawLine(p, 5, 12, 1);
}

namespace {

// Two three-point strips: (left, bottom) up to (left, top) and across to (right, top) in the
// first shade; (left, bottom) across to (right, bottom) and up to (right, top) in the second.
void DrawBevel(const ktRectF& s, uint32_t first, uint32_t second) {
  ktRDevBase* dev = g_RDevice.device;
  if (!dev) return;
  const float a[9] = {s.left, s.bottom, 0, s.left, s.top, 0, s.right, s.top, 0};
  const float b[9] = {s.left, s.bottom, 0, s.right, s.bottom, 0, s.right, s.top, 0};
  dev->SetQuadColor(first);
  dev->DrawLine(a, 3, 12, 1);
  dev->SetQuadColor(second);
  dev->DrawLine(b, 3, 12, 1);
}

}  // namespace

// The left and top edges take the -50 shade and the bottom and right edges the +50 one;
// DrawRaiseBevel swaps the two.
void ktUIPanel::DrawLowerBevel() { DrawBevel(screenRect, ShadeColor(borderColor, -50), ShadeColor(borderColor, 50)); }

void ktUIPanel::DrawRaiseBevel() { DrawBevel(screenRect, ShadeColor(borderColor, 50), ShadeColor(borderColor, -50)); }

void ktUIPanel::DrawText() {
  if (text.GetLength()) text.Draw();
}
