// Fog and light records reach the current device's slots.
#include "render/ktFog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/ktRDevice.h"
#include "render/ktVLight.h"
#include "tests/render/RecordingDevice.h"

namespace {

using Lines = std::vector<std::string>;

// The device pointer is a global while the recorder is a local, so the pointer has to go back to
// null before the test returns. A fog with enable at 1 shows up as SetFog; with enable at 0 it
// shows up as EnableFog 0 and no fog values are sent.
TEST(FogAndLights, ApplyReachesTheirSlots) {
  RecordingDevice dev;
  g_RDevice.device = &dev;
  ktFog fog;
  fog.SetDefaults();
  fog.Apply();
  fog.enable = 0;
  fog.Apply();
  ktVLight light;
  light.Apply(3);
  light.Disable(3);
  light.EnableLighting(false);
  light.EnableLighting(true);
  EXPECT_EQ(dev.calls, (Lines{"SetFog", "EnableFog 0", "SetLight 3", "DisableLight 3",
                              "EnableLighting 0", "EnableLighting 1"}));
  g_RDevice.device = nullptr;
  fog.Apply();  // no device: nothing to reach, nothing to crash
  light.Apply(0);
}

TEST(FogAndLights, StartValuesAndCopies) {
  ktFog fog;
  fog.SetDefaults();
  EXPECT_EQ(fog.enable, 1);
  EXPECT_EQ(fog.range, 0);
  EXPECT_EQ(fog.start, 30.0f);
  EXPECT_EQ(fog.end, 500.0f);
  EXPECT_EQ(fog.density, 1.0f);
  EXPECT_EQ(fog.colour, 0u) << "packed black beside a white float colour, as the device starts";
  EXPECT_EQ(fog.pixelMode, 0u);
  EXPECT_EQ(fog.vertexMode, 3u);
  for (float f : fog.colourF) EXPECT_EQ(f, 1.0f);

  kt::List<ktVLight> lights;
  ktVLight spot;
  spot.SetSpot();
  spot.diffuse[1] = 0.25f;
  lights.Add(spot);
  lights.Add(ktVLight());
  // References into the list are taken after this call, because growing it can move the lights and
  // leave earlier references dangling.
  lights.SetSize(40);  // regrown: every light copied field by field
  const ktVLight& a = lights[0];
  const ktVLight& b = lights[1];
  EXPECT_EQ(a.type, 2u);
  EXPECT_EQ(a.diffuse[1], 0.25f);
  EXPECT_EQ(b.type, 3u);
  // The fourth component follows the homogeneous convention: 0 for a direction, which translation
  // must not move, and 1 for a position.
  EXPECT_EQ(b.direction[3], 0.0f);
  EXPECT_EQ(b.position[3], 1.0f);
  EXPECT_EQ(b.range, 100.0f);
  EXPECT_EQ(b.falloff, 1.0f);
  EXPECT_EQ(b.theta, 0.7853982f);
  EXPECT_EQ(b.phi, 1.5707964f);
  ktVLight c;
  c.SetPoint();
  EXPECT_EQ(c.type, 1u);
  c.SetDir();
  EXPECT_EQ(c.type, 3u);
}

}  // namespace
