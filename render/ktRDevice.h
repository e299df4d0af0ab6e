// ktRDevice: the holder of the current render device and its configuration. One static object,
// g_RDevice, lives for the whole program; every drawing call goes through its `device`.
#pragma once

#include <cstdint>

#include "core/ktMap.h"

class ktRDevBase;

// Configuration flags (ktRDevice::flags).
enum : uint8_t {
  kRDevFullScreen = 0x04,
  kRDevShaderKeepsCull = 0x08,   // shader passes leave the cull mode alone
  kRDevPresentVSync = 0x10,      // present synchronised with the display refresh
  kRDevPassKeepsBlend = 0x20,    // the end of a shader pass leaves blending on
};

class ktRDevice {
 public:
  ktRDevBase* device = nullptr;  // the current device; NULL until the facade installs one
  uint32_t multiSampleType = 0;  // Direct3D 9 multisample type, 0 = none
  uint32_t adapter = 0;
  int depthBits = 24;            // 16 asks for a 16-bit depth buffer first
  int stencilBits = 8;           // recorded only
  uint8_t flags = 0;             // kRDev* bits
  kt::ktIMap<int> textures{17};  // texture name -> handle, read by effect scripts

  ktRDevice() = default;
  ktRDevice(const ktRDevice&) = delete;
  ktRDevice& operator=(const ktRDevice&) = delete;
  virtual ~ktRDevice() = default;

  // The colour maker of the whole program: the current device's MakeColor (0xAARRGGBB on the
  // Direct3D 9 device); with no device a<<24 | b<<16 | g<<8 | r (red in the low byte).
  uint32_t MakeColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const;
  // The handle stored under name; 0 when absent.
  int FindTexture(const char* name);
};

extern ktRDevice g_RDevice;
