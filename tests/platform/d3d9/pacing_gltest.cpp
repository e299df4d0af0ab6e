// Present keeps the display's pace: a presentation interval of ONE (TWO) holds each present until
// the next refresh (the one after) since the last one returned, IMMEDIATE never waits. The
// offscreen driver's display reports no refresh rate, so the device keeps 60 Hz, the rate its
// display mode reports.
#include <chrono>

#include "tests/platform/d3d9/fixture.h"

using d3dtest::Gl;

TEST_F(Gl, PresentWaitsForTheRefreshesItsIntervalAsksFor) {
  D3DDISPLAYMODE mode = {};
  ASSERT_EQ(dev->GetDisplayMode(0, &mode), D3D_OK);
  ASSERT_GT(mode.RefreshRate, 0u);
  const double period = 1.0 / mode.RefreshRate;
  const struct {
    const char* name;
    UINT interval;
    int refreshes;
  } cases[] = {
      {"IMMEDIATE", D3DPRESENT_INTERVAL_IMMEDIATE, 0},
      {"ONE", D3DPRESENT_INTERVAL_ONE, 1},
      {"DEFAULT (as ONE)", D3DPRESENT_INTERVAL_DEFAULT, 1},
      {"TWO", D3DPRESENT_INTERVAL_TWO, 2},
      {"IMMEDIATE after TWO", D3DPRESENT_INTERVAL_IMMEDIATE, 0},
  };
  for (const auto& c : cases) {
    D3DPRESENT_PARAMETERS p = pp;
    p.PresentationInterval = c.interval;
    ASSERT_EQ(dev->Reset(&p), D3D_OK) << c.name;
    const double waitedBefore = ktd3d9::PresentWaitSeconds(dev);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; ++i) ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK) << c.name;
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double waited = ktd3d9::PresentWaitSeconds(dev) - waitedBefore;
    if (c.refreshes == 0) {
      EXPECT_EQ(waited, 0.0) << c.name << ": presents returned at once";
    } else {
      EXPECT_GE(took, 29 * c.refreshes * period)
          << c.name << ": 30 presents at " << mode.RefreshRate << " Hz took " << took << " s";
      EXPECT_GT(waited, 0.0) << c.name << ": the presents were held by the layer";
    }
  }
}
