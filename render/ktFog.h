// ktFog: a fixed-function fog description; materials hold one and the device keeps its current
// fog state in one.
#pragma once

#include <cstdint>

class ktFog {
 public:
  uint8_t enable;
  uint8_t range;         // fog by distance rather than depth
  float start;
  float end;
  float density;
  uint32_t colour;       // device colour layout
  uint32_t pixelMode;    // 0 none, 1 exp, 2 exp2, 3 linear
  uint32_t vertexMode;   // same values
  float colourF[4];      // r, g, b, a

  // The constructor sets no field: owners start the record with SetDefaults or their own values.
  ktFog() = default;
  virtual ~ktFog() = default;
  // Enabled, no range fog, 30 to 500, density 1, colour 0, pixel fog off, linear vertex fog,
  // float colour (1, 1, 1, 1): the start values of the device and of every material.
  void SetDefaults();
  // Enabled: the current device's SetFog (this); otherwise its EnableFog (false).
  virtual void Apply();
};
