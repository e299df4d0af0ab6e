// The player's own pack, as the build embeds it in the program, for the player's suites: opened
// as the facade's pack, and for the GL suites on a window with the real device and the pack's
// font, as the player starts.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/ktIFace.h"
#include "render/DXRDev.h"
#include "render/ktRDevice.h"
#include "tests/support/PackBuilder.h"
#include "tests/support/ReadAll.h"
#include "tests/support/TestPaths.h"

namespace kttest {

// The resource id the player's pack has in a test program (the program's own is 129).
constexpr int kPlayerPackId = 240;

// Adds the player's pack to the facade's packs, registering it as a resource on first use;
// g_IFace.ReleaseFiles() lets it go again.
inline bool LoadPlayerPack() {
  static const bool registered = [] {
    RegisterPack(kPlayerPackId, ReadAll(std::string(KT_PLAYER_PACK)));
    return true;
  }();
  (void)registered;
  return g_IFace.LoadPack(kPlayerPackId, nullptr);
}

// From SetUpTestSuite, under ASSERT_NO_FATAL_FAILURE: the application's window at the given
// size, a DXRDev on it as the current device, the player's pack and its font.
inline void OpenPlayerDevice(const char* title, int width, int height, DXRDev** dev) {
  ASSERT_TRUE(g_IFace.app.Create(title, width, height, 32, false, 24, 8));
  *dev = new DXRDev(&g_RDevice);
  ASSERT_TRUE((*dev)->Init(g_IFace.app.window));
  g_RDevice.device = *dev;
  ASSERT_TRUE(LoadPlayerPack());
  ASSERT_GE(g_IFace.InitFont("font01.fon", nullptr), 0);
}

// From TearDownTestSuite: undoes OpenPlayerDevice, whatever part of it was done.
inline void ClosePlayerDevice(DXRDev** dev) {
  g_IFace.ReleaseFiles();
  g_RDevice.device = nullptr;
  if (*dev) (*dev)->Release();
  delete *dev;
  *dev = nullptr;
  g_IFace.app.Destroy();
}

}  // namespace kttest
