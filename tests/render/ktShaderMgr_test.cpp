// Shader scripts, materials and passes over a recording device, with a real texture cache.
#include "render/ktShaderMgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ktReader.h"
#include "render/ktRDevice.h"
#include "render/ktShader.h"
#include "render/ktShaderPass.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryFiles.h"

namespace {

// Runs scripts through the real manager and its texture cache while a recording device notes the
// calls made on it. SetUp puts that device into the global holder, and TearDown clears the manager
// first, because giving textures back goes through the device. A script only describes materials;
// textures load when LoadResources is first called for a material, which then marks it as loaded.
// The tests follow that path and look at the recorded calls, the name look-up and the log.
class Shaders : public ::testing::Test {
 protected:
  void SetUp() override { g_RDevice.device = &dev; }
  void TearDown() override {
    mgr.Clear();  // through the device, before it goes
    g_RDevice.device = nullptr;
  }
  // Loads text as "t.shd"; the material made last, or NULL.
  ktShader* Load(const std::string& text, const char* name = "t.shd") {
    files.files[name] = text;
    EXPECT_TRUE(ktShaderMgr::LoadScript(name, &mgr, 0, nullptr));
    return mgr.shaders.count ? mgr.shaders[mgr.shaders.count - 1] : nullptr;
  }
  RecordingDevice dev;
  MemoryFiles files;
  LogCapture log;
  ktShaderMgr mgr;
};

TEST_F(Shaders, FirstUseLoadsTexturesOnceAndClearGivesThemBack) {
  files.files["a.png"] = "AAAA";
  files.files["b.png"] = "BBBBBB";
  Load("Shader Water\n{\n {\n  Map a.png\n  LightMap b.png\n }\n {\n  Map a.png\n }\n}\n"
       "Shader Sky\n{\n}\n",
       "folder/water.shd");
  EXPECT_EQ(std::string(mgr.scriptName.text), "water.shd");
  ASSERT_EQ(mgr.shaders.count, 2);
  ktShader* water = mgr.Find("WATER");
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(water->index, 0);
  EXPECT_EQ(mgr.Find("sky"), mgr.shaders[1]);
  EXPECT_EQ(mgr.Find(nullptr), nullptr);
  EXPECT_EQ(mgr.Find("fog"), nullptr);
  ASSERT_EQ(water->passes.count, 2);
  EXPECT_EQ(dev.Calls("LoadTexture").size(), 0u) << "nothing loads before first use";

  mgr.LoadResources(water);
  // Three layers need two loads: a.png appears in both passes and shares one handle.
  EXPECT_EQ(dev.Calls("LoadTexture"),
            (std::vector<std::string>{"LoadTexture a.png 4 B", "LoadTexture b.png 6 B"}))
      << "each name loads once, with the pass's texture flags and kind 2D";
  EXPECT_EQ(water->passes[0]->currentTexture, 1u) << "the base map's handle becomes current";
  EXPECT_EQ(water->passes[1]->currentTexture, 1u);
  EXPECT_EQ(water->passes[0]->lightMap->handle, 2u);
  EXPECT_TRUE(water->flags & kShaderLoaded);
  EXPECT_EQ(dev.Calls("BindShaderEffects").size(), 1u);
  EXPECT_EQ(mgr.texture.handles.count, 2) << "the manager's cache holds them";

  dev.calls.clear();
  // The material is already marked as loaded and NULL is accepted, so neither call may reach the
  // device.
  mgr.LoadResources(water);
  mgr.LoadResources(nullptr);
  EXPECT_TRUE(dev.calls.empty()) << "a second call loads nothing";

  ktShader* sky = mgr.Find("Sky");
  mgr.LoadResources(sky);
  EXPECT_TRUE(sky->flags & kShaderLoaded) << "a material without passes is marked";
  EXPECT_EQ(dev.Calls("BindShaderEffects").size(), 1u) << "and handed over";

  dev.calls.clear();
  mgr.Clear();
  // The handle shared by two layers is released once, since the cache owns it and not the layers.
  EXPECT_EQ(dev.Calls("ReleaseTexture"),
            (std::vector<std::string>{"ReleaseTexture 1", "ReleaseTexture 2"}));
  EXPECT_EQ(mgr.shaders.count, 0);
  EXPECT_EQ(mgr.Find("water"), nullptr);
  EXPECT_EQ(mgr.scriptName.text, nullptr);
  EXPECT_EQ(log.Texts(), "");
}

TEST_F(Shaders, MissingScriptIsFalse) {
  EXPECT_FALSE(ktShaderMgr::LoadScript("none.shd", &mgr, 0, nullptr));
  EXPECT_FALSE(ktShaderMgr::LoadScript(nullptr, &mgr, 0, nullptr));
  EXPECT_EQ(mgr.shaders.count, 0);
}

TEST_F(Shaders, AMaterialDeletedAloneLeavesItsManagerConsistent) {
  Load("Shader a\n{\n}\nShader b\n{\n}\nShader a\n{\n}\n");
  ASSERT_EQ(mgr.shaders.count, 3);
  ktShader* later = mgr.Find("a");
  // Deleting a material takes it out of the manager's list and name look-up. The look-up held the
  // later "a", so the name now finds nothing, although the earlier "a" is still in the list.
  delete later;
  EXPECT_EQ(mgr.shaders.count, 2);
  EXPECT_EQ(mgr.Find("a"), nullptr) << "the name no longer leads to a deleted material";
  ktShader* b = mgr.Find("b");
  ASSERT_NE(b, nullptr);
  delete mgr.shaders[0];  // the earlier "a", no longer the mapped one
  EXPECT_EQ(mgr.Find("b"), b);
  ASSERT_EQ(mgr.shaders.count, 1);
  EXPECT_EQ(mgr.shaders[0], b);
}

TEST_F(Shaders, ACallerMidLineKeepsItsOwnParseError) {
  g_ParseError = 1;  // the caller's line had already gone wrong when it reached "Shader"
  // Alpha lacks its reference value on the fourth line of this script, which gives the script an
  // error of its own.
  Load("Shader m\n{\n{\nAlpha Less\n}\n}\n");
  EXPECT_EQ(g_ParseError, 1) << "the caller still reports its own line";
  EXPECT_EQ(log.Texts(), "t.shd Line 4 Error!\n") << "and the script reports only its own";
  // The flag is global, so it is reset for the tests that follow.
  g_ParseError = 0;
}

}  // namespace
