/*
 * Fills a fog record with its start values and passes it to the current device, or just turns the
 * device's fog off.
 */
#include "render/ktFog.h"

#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"

void ktFog::SetDefaults() {
  enable = 1;
  range = 0;
  start = 30.0f;
  end = 500.0f;
  density = 1.0f;
  colour = 0;
  pixelMode = 0;
  vertexMode = 3;
  colourF[0] = colourF[1] = colourF[2] = colourF[3] = 1.0f;
}

void ktFog::Apply() {
  ktRDevBase* dev = g_RDevice.device;
  if (!dev) return;
  if (enable)
    dev->SetFog(this);
  else
    dev->EnableFog(false);
}
