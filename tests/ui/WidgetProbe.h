// The device probes' fixture for widgets: a real device current over a 64 x 48 window, the UI
// laid out on that screen, a UI manager whose texture cache the test fills, exact 2D projection
// and point sampling, cleared to black.
#pragma once

#include <string>
#include <vector>

#include "tests/render/DeviceFixture.h"
#include "tests/ui/UITestKit.h"
#include "tests/ui/WidgetFixture.h"

// w x h texels, each distinct and opaque.
inline std::vector<uint32_t> Pattern(int w, int h, uint32_t seed) {
  std::vector<uint32_t> t;
  for (int i = 0; i < w * h; ++i) t.push_back(0xFF000000u | ((seed * 0x1F3D5B + uint32_t(i) * 0x2A4E60u) & 0xFFFFFF));
  return t;
}

class WidgetProbe : public DeviceTest {
 protected:
  ScreenSize screen{kW, kH};
  ktUIMgr* mgr = nullptr;
  void SetUp() override {
    DeviceTest::SetUp();
    mgr = new ktUIMgr;
    mgr->Init();
    Start2D(kW, kH);
    dev->SetTexFilter(0, 0);
    ClearTo(0xFF000000);
  }
  void TearDown() override {
    delete mgr;  // its atlas pages go back to the device first
    DeviceTest::TearDown();
  }
  // Every pixel of the w x h block at (x, y) equals its texel.
  void ExpectBlock(const Picture& pic, int x, int y, int w, int h, const std::vector<uint32_t>& texels) {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        EXPECT_EQ(Hex(pic.At(x + i, y + j)), Hex(texels[size_t(j * w + i)])) << "texel " << i << "," << j << pic.Map();
  }
};

