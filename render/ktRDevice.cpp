#include "render/ktRDevice.h"

#include "core/ktReader.h"
#include "render/ktRDevBase.h"

ktRDevice g_RDevice;

namespace {

// Script colours (ParseDeviceColor, FormatDeviceColor) take the packing of whatever device is
// current when they are read, and the no-device layout without one. Armed once, at start-up,
// by the library that owns the device holder; it never needs disarming.
uint32_t MakeScriptColor(int r, int g, int b, int a) {
  return g_RDevice.MakeColor(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
}
[[maybe_unused]] const bool g_scriptColorsArmed = (g_MakeDeviceColor = MakeScriptColor, true);

}  // namespace

uint32_t ktRDevice::MakeColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const {
  if (device) return device->MakeColor(r, g, b, a);
  return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(g) << 8 | r;
}

int ktRDevice::FindTexture(const char* name) {
  int handle = 0;
  return textures.Find(name, &handle) ? handle : 0;
}
