// Small helpers every widget class shares: alpha bytes, image loading through the owner
// manager and shades.
#pragma once

#include <cstdint>

#include "ui/ktUIWin.h"

class ktShader;
class ktUIMgr;

// The alpha byte of a float alpha: the low 8 bits of trunc(alpha x 255), so 0.5 gives 127 and
// 1.01 wraps to 1. Out-of-range values are clamped to the int range first and NaN gives 0.
uint8_t UIAlphaByte(float alpha);
// colour with its alpha byte (bits 24-31) replaced.
inline uint32_t WithAlpha(uint32_t colour, uint8_t a) { return (colour & 0x00FFFFFF) | uint32_t(a) << 24; }
// The owner manager's image: texture handle, its UV rect in the atlas page (uv may be NULL) and
// the material of the same name (material may be NULL). 0 without an owner or image.
uint32_t UILoadImage(ktUIMgr* owner, const char* name, float uv[4], ktShader** material);
// Light (+50) and dark (-50) shades of a colour, channel by channel modulo 256, alpha kept.
uint32_t ShadeColor(uint32_t colour, int delta);
