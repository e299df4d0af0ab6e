#include "render/ktRDevice.h"

#include "render/ktRDevBase.h"

ktRDevice g_RDevice;

uint32_t ktRDevice::MakeColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const {
  if (device) return device->MakeColor(r, g, b, a);
  return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(g) << 8 | r;
}

int ktRDevice::FindTexture(const char* name) {
  int handle = 0;
  return textures.Find(name, &handle) ? handle : 0;
}
