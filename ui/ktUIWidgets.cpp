/*
 * Computes alpha bytes and shaded colours for widgets and fetches their images through the
 * manager. Missing owners and failed loads both come back as handle 0.
 */
#include "ui/ktUIWidgets.h"

#include <climits>

#include "ui/ktUIMgr.h"

uint8_t UIAlphaByte(float alpha) {
  const float v = alpha * 255;
  if (!(v == v)) return 0;  // NaN
  const long long t = v >= static_cast<float>(INT_MAX) ? INT_MAX : v <= static_cast<float>(INT_MIN) ? INT_MIN
                                                                                                   : static_cast<long long>(v);
  return static_cast<uint8_t>(t & 0xFF);
}

uint32_t ShadeColor(uint32_t c, int delta) {
  uint32_t out = c & 0xFF000000;
  // Each channel wraps without carrying into the next: 240 plus 50 is 290, kept as 34.
  for (int shift = 0; shift < 24; shift += 8)
    out |= static_cast<uint32_t>((static_cast<int>(c >> shift & 0xFF) + delta) & 0xFF) << shift;
  return out;
}

uint32_t UILoadImage(ktUIMgr* owner, const char* name, float uv[4], ktShader** material) {
  if (material) *material = nullptr;
  if (!owner) return 0;
  const int handle = owner->LoadImage(name, uv, material);
  return handle > 0 ? static_cast<uint32_t>(handle) : 0;
}
