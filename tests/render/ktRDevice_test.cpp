// The device holder: script colours follow the packing of the current device.
#include "render/ktRDevice.h"

#include <gtest/gtest.h>

#include <string>

#include "core/ktReader.h"
#include "render/DXRDev.h"
#include "tests/render/RecordingDevice.h"

namespace {

// Swaps each row's device into the global g_RDevice and checks that colour text and packed colours
// convert both ways in that device's channel order. The old pointer goes back at the end because
// the holder is shared.
TEST(ScriptColours, FollowTheCurrentDevice) {
  ktRDevice config;
  DXRDev dx(&config);
  RecordingDevice rec;
  ktRDevBase* saved = g_RDevice.device;
  const struct {
    const char* why;
    ktRDevBase* device;
    uint32_t red;
  } cases[] = {
      {"the Direct3D 9 device: 0xAARRGGBB", &dx, dx.MakeColor(255, 0, 0, 255)},
      {"a recording device put in place without InitRender", &rec, rec.MakeColor(255, 0, 0, 255)},
      {"no device: red in the low byte", nullptr, 0xFF0000FFu},
  };
  for (const auto& c : cases) {
    g_RDevice.device = c.device;
    EXPECT_EQ(ParseDeviceColor("RGBA(255,0,0,255)"), c.red) << c.why;
    EXPECT_EQ(ParseDeviceColor("RGB(255,0,0)"), c.red) << c.why;
    EXPECT_EQ(std::string(FormatDeviceColor(c.red)), "RGBA(255,0,0,255)") << c.why;
    // Four different values expose swapped channels that pure red would miss, such as green and
    // blue changing places.
    EXPECT_EQ(std::string(FormatDeviceColor(ParseDeviceColor("RGBA(10,20,30,40)"))), "RGBA(10,20,30,40)") << c.why;
  }
  EXPECT_EQ(cases[0].red, 0xFFFF0000u);
  g_RDevice.device = saved;
}

}  // namespace
