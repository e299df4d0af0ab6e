// ktVLight: one fixed-function light in the layout of a Direct3D 9 light; applies itself to the
// current render device.
#pragma once

#include <cstdint>

class ktVLight {
 public:
  uint32_t type = 3;  // 1 point, 2 spot, 3 directional
  float diffuse[4] = {1, 1, 1, 1};
  float specular[4] = {1, 1, 1, 1};
  float ambient[4] = {1, 1, 1, 1};
  float position[4] = {0, 0, 0, 1};
  float direction[4] = {0, 0, 0, 0};
  float range = 100.0f;
  float falloff = 1.0f;
  float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
  float theta = 0.7853982f;  // inner cone, radians
  float phi = 1.5707964f;    // outer cone, radians

  virtual void SetPoint() { type = 1; }
  virtual void SetSpot() { type = 2; }
  virtual void SetDir() { type = 3; }
  // Light number index := this, enabled, lighting on.
  virtual void Apply(int index);
  virtual void Disable(int index);
  virtual void EnableLighting(bool enable);
};
