/*
 * Forwards light settings and switches to whichever render device is current, and does nothing
 * while no device is set.
 */
#include "render/ktVLight.h"

#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"

void ktVLight::Apply(int index) {
  if (g_RDevice.device) g_RDevice.device->SetLight(index, this);
}

void ktVLight::Disable(int index) {
  if (g_RDevice.device) g_RDevice.device->DisableLight(index);
}

void ktVLight::EnableLighting(bool enable) {
  if (g_RDevice.device) g_RDevice.device->EnableLighting(enable);
}
