/*
 * Loads, tints, blends and draws one image per window. Script keywords and program calls set a
 * name, a colour and a blend pair; SetImage turns the name into a texture handle and material
 * through the owning manager, and Draw picks one of three paths: the material's shader, a plain
 * rectangle, or a rotated and scaled quad. Copying and saving work from the stored name, so a copy
 * loads the image again by name.
 */
#include "ui/ktUIImage.h"

#include <cstring>
#include <utility>

#include "core/ktReader.h"
#include "core/ktStrUtil.h"
#include "ui/ktScriptArgs.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"
#include "ui/ktUIPanel.h"

namespace {

struct BlendName {
  const char* name;
  uint32_t value;
};
// Aliases share a value, as InvSrcAlpha and OneMinusSrcAlpha both give 6, so a value does not lead
// back to one spelling.
const BlendName kBlends[] = {
    {"Zero", 1},          {"One", 2},           {"SrcColor", 3},          {"InvSrcColor", 4},
    {"OneMinusSrcColor", 4}, {"SrcAlpha", 5},   {"InvSrcAlpha", 6},       {"OneMinusSrcAlpha", 6},
    {"DstAlpha", 7},      {"InvDstAlpha", 8},   {"OneMinusDstAlpha", 8},  {"DstColor", 9},
    {"InvDstColor", 10},  {"OneMinusDstColor", 10}, {"SrcAlphaSaturate", 11}, {"BothSrcAlpha", 12},
    {"BothInvSrcAlpha", 13}, {"BlendFactor", 14}, {"InvBlendFactor", 15},
};

}  // namespace

uint32_t BlendFromName(const char* name) {
  if (!name) return 0;
  for (const BlendName& b : kBlends)
    if (!ktStrICmp(b.name, name)) return b.value;
  return static_cast<uint32_t>(EvalInt(name));
}

ktUIWin* CreateUIImage(ktUIMgr* owner) { return new ktUIImage(owner); }

int ktUIImage::ParseCommand(char* token) {
  static const defKeywordOf<ktUIImage> kKeywords[] = {
      {"Image", 1, [](ktUIImage& i) { i.SetImage(NextName()); }},
      {"Color", 2, [](ktUIImage& i) { i.color = ParseDeviceColor(NextName()); }},
      // A missing name gives 0, which the device refuses: the pair it had stays.
      {"Blend", 3, [](ktUIImage& i) {
         const char* s = NextName();
         i.blendSrc = *s ? BlendFromName(s) : 0;
         const char* d = NextName();
         i.blendDest = *d ? BlendFromName(d) : 0;
       }},
  };
  if (const int id = RunKeyword(*this, token, kKeywords)) return id;
  return ktUIWin::ParseCommand(token);
}

void ktUIImage::CopyFrom(const ktUIWin& src) {
  ktUIWin::CopyFrom(src);
  // A source of another type stops here with the plain window properties copied.
  const ktUIImage* i = dynamic_cast<const ktUIImage*>(&src);
  if (!i || i == this) return;
  color = i->color;
  for (int k = 0; k < 4; ++k) uv[k] = i->uv[k];
  SetImage(i->imageName.text);
}

void ktUIImage::SaveProperties(FILE* file) {
  ktUIWin::SaveProperties(file);
  if (imageName.length) fprintf(file, "\tImage %s\r\n", imageName.text);
  if (color != 0xFFFFFFFF) fprintf(file, "\tColor %s\r\n", FormatDeviceColor(color));
}

bool ktUIImage::SetImage(const char* name) {
  imageName = name;
  if (!imageName.length) {
    imageHandle = 0;
    return false;
  }
  imageHandle = UILoadImage(owner, name, uv, &material);
  // On a failed load the name stays stored, so SaveProperties still writes it.
  return imageHandle != 0;
}

void ktUIImage::SetAlpha(float a) {
  color = WithAlpha(color, UIAlphaByte(a));
  ktUIWin::SetAlpha(a);
}

// Mirrors by swapping the u ends: 0, 0, 1, 1 becomes 1, 0, 0, 1, and a second call restores it.
void ktUIImage::FlipW() { std::swap(uv[0], uv[2]); }

void ktUIImage::FlipH() { std::swap(uv[1], uv[3]); }

void ktUIImage::Draw() {
  if (ktRDevBase* dev = g_RDevice.device) {
    const float r[4] = {screenRect.left, screenRect.top, screenRect.right, screenRect.bottom};
    // The exact compare sends an unscaled, unrotated window down the axis-aligned path; a scale of
    // 1.01 already takes the quad path.
    if (scale[0] == 1 && scale[1] == 1 && rotation == 0) {
      if (material) {
        dev->SetQuadColor(color);
        dev->DrawRectShader(r, material);
        // Shader drawing ends with standard alpha blending and no filtering, not with this image's
        // own pair.
        dev->SetBlend(kBlendSrcAlpha, kBlendInvSrcAlpha);
        dev->SetTexFilter(kFilterNone, 0);
      } else {
        dev->SetBlend(blendSrc, blendDest);
        dev->SetQuadColor(color);
        dev->SetQuadUVRect(uv, 0);
        dev->SetTexture(static_cast<int>(imageHandle), 0);
        dev->DrawRect(r);
        dev->ResetQuadUV(0);
      }
    } else {
      // Rotated or scaled: the quad about the anchor, filtered, the material unused.
      dev->SetTexFilter(kFilterLinear, 0);
      float c[12];
      GetQuad(c);
      const KTVEC3 corners[4] = {KTVEC3(c[0], c[1], c[2]), KTVEC3(c[3], c[4], c[5]), KTVEC3(c[6], c[7], c[8]),
                                 KTVEC3(c[9], c[10], c[11])};
      dev->SetQuadUVRect(uv, 0);
      dev->SetBlend(blendSrc, blendDest);
      dev->SetTexture(static_cast<int>(imageHandle), 0);
      dev->DrawQuad(corners, color);
      dev->ResetQuadUV(0);
      dev->SetTexFilter(kFilterNone, 0);
    }
  }
  // Runs without a device too, and after the image, so what the base draws lands on top.
  ktUIWin::Draw();
}
