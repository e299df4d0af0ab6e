// Effect scripts and the effect manager over a recording device whose CreateEffect answers from
// a queue, with the texture cache of a real material manager.
#include "render/ktEffect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ktReader.h"
#include "render/ktEffectMgr.h"
#include "render/ktRDevice.h"
#include "render/ktShader.h"
#include "render/ktShaderMgr.h"
#include "render/ktShaderPass.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryFiles.h"

namespace {

using Lines = std::vector<std::string>;

class Effects : public ::testing::Test {
 protected:
  void SetUp() override { g_RDevice.device = &dev; }
  void TearDown() override {
    // Clear first, while the device is still set: an effect releases its device slot through
    // g_RDevice when it is deleted.
    mgr.Clear();
    g_RDevice.device = nullptr;
    // The texture names live in the global device and outlast the fixture, so a handle set for
    // waves must not reach the next test.
    g_RDevice.textures.SetTableSize(17);
  }
  // Calls of the effect slots and texture loads, in order.
  Lines EffectCalls() const {
    Lines out;
    // Matches Effect anywhere in the call, but LoadTexture only at its start, since rfind from
    // position 0 can match nowhere else.
    for (const auto& c : dev.calls)
      if (c.find("Effect") != std::string::npos || c.rfind("LoadTexture", 0) == 0) out.push_back(c);
    return out;
  }
  // Reads the table directly and gives null for an unknown script. The manager's Find logs a miss,
  // which would upset the tests that compare the log.
  ktEffect* ByScript(const char* name) {
    ktEffect* e = nullptr;
    return mgr.effects.byScript.Find(name, &e) ? e : nullptr;
  }
  RecordingDevice dev;
  MemoryFiles files;
  LogCapture log;
  ktShaderMgr mgr;
};

TEST_F(Effects, AScriptWithoutFXNamesItselfAndIsAppliedInOrder) {
  files.files["water.fxs"] =
      "Name Water\n"
      "TextureID bump waves\n"
      "Texture base sand.png\n"
      "Alias eye eyePos\n"
      "Set amount 294-210\n"
      "// Set commented 1\n"
      "SetVec4 tint 1 0.5 0 1\n"
      "Alias wobble Wobble\n"
      "SetMat4 warp 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n";
  files.files["sand.png"] = "SAND";
  g_RDevice.textures.Set("waves", 7);
  dev.effectResults = {0};
  EXPECT_EQ(mgr.effects.Load("water.fxs", &mgr), 0);
  // The sends go by kind, not by script line: TextureID stands second in the script yet goes last.
  // The last number of a SetEffectValue is how many floats were read, 1 for amount and 16 for
  // warp. Handle 7 is the one set for waves above.
  EXPECT_EQ(EffectCalls(), (Lines{"CreateEffect water.fxs",
                                  "LoadTexture sand.png 4 B",
                                  "SetEffectValue 0 amount 10 1",
                                  "SetEffectValue 0 tint 35 4",
                                  "SetEffectValue 0 warp 38 16",
                                  "SetEffectAlias 0 eye eyePos 45",
                                  "SetEffectAlias 0 wobble Wobble 0",
                                  "SetEffectTexture 0 base 1",
                                  "SetEffectTexture 0 bump 7"}))
      << "values, aliases, Texture, then TextureID entries; an unknown alias still goes";
  ktEffect* e = ByScript("WATER.FXS");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(e->Name.text), "Water");
  EXPECT_EQ(std::string(e->effectFile.text), "water.fxs");
  EXPECT_EQ(e->values[0]->values[0], 294.0f) << "atof stops at the minus";
  EXPECT_EQ(e->FindParam("TINT"), e->values[1]);
  EXPECT_EQ(e->FindParam("none"), nullptr);
  EXPECT_EQ(mgr.effects.Find("water.fxs"), e);
  EXPECT_EQ(mgr.effects.FindByID(0), nullptr) << "only LoadFX effects are mapped by id";

  dev.calls.clear();
  EXPECT_EQ(mgr.effects.Load("Water.FXS", &mgr), 0) << "another case hits the cache";
  // The cache is asked before the file is opened, so this spelling was never opened.
  EXPECT_EQ(files.opens["Water.FXS"], 0);
  EXPECT_TRUE(dev.calls.empty());
  EXPECT_EQ(log.Texts(), "");
}

TEST_F(Effects, EffectLinesFollowTheDriver) {
  files.files["a.fxs"] = "GLSL a.glsl\nFX a.fx\nFX\n";
  files.files["b.fxs"] = "FX b.fx\nglsl b.glsl\n";
  dev.driverName = "DX9";
  mgr.effects.Load("a.fxs", nullptr);
  dev.driverName = "GL3";
  // The driver name is read at each load, so changing it between two loads is enough. The
  // lower-case glsl shows that the keyword ignores case.
  mgr.effects.Load("b.fxs", nullptr);
  EXPECT_EQ(dev.Calls("CreateEffect"), (Lines{"CreateEffect a.fx", "CreateEffect b.glsl"}))
      << "a DX device takes FX lines, a GL device GLSL lines; a line without a file changes nothing";
}

TEST_F(Effects, TextureOptionsAndVertexComponents) {
  files.files["t.fxs"] =
      "Texture a a.png Cube NoMip\nTexture b b.png 3d nocompress\nTexture c c.png 1D 2D\n"
      "Texture d d.png 1d junk\nTexture e\nVertex Pos normal UV2 Tangent Bogus\nVertex Color Weight\n";
  mgr.effects.Load("t.fxs", nullptr);
  ktEffect* e = ByScript("t.fxs");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->textures.count, 5);
  // The expected flags split into a kind (1D 0x4, 2D 0x8, Cube 0x10, 3D 0x20) plus 0x1 and 0x2,
  // which are set unless NoMip drops the 0x1 or nocompress the 0x2. Cube NoMip is 0x10 + 0x2 =
  // 0x12; 1D followed by 2D is 0x8 + 0x3 = 0xB.
  EXPECT_EQ(e->textures[0]->flags, 0x12u);
  EXPECT_EQ(e->textures[1]->flags, 0x21u);
  EXPECT_EQ(e->textures[2]->flags, 0xBu) << "the last kind wins";
  EXPECT_EQ(e->textures[3]->flags, 0x7u);
  EXPECT_EQ(e->textures[4]->file.text, nullptr);
  // Both Vertex lines add to one mask, and the unknown Bogus adds no bit.
  EXPECT_EQ(e->vertex, 0x1u | 0x2 | 0x40 | 0x80 | 0x8 | 0x400);
  EXPECT_EQ(dev.Calls("LoadTexture").size(), 0u) << "no manager: no textures loaded";
}

TEST_F(Effects, AliasIdsAndBareLines) {
  files.files["a.fxs"] =
      "Alias a eyePos\nAlias b time\nAlias c SpecularPower\nAlias d Shininess\nAlias e World\n"
      "Alias f WorldView\nAlias g TextureMatrix\nAlias h fogStart\nAlias i EnvCube\nAlias j ScrH\n"
      "Alias k lightDiffuse\nAlias l Sparkle\nAlias p\nAlias\nTextureID p\nName\n";
  // A real id is needed here, because nothing is sent to an effect whose id is -1.
  dev.effectResults = {3};
  mgr.effects.Load("a.fxs", nullptr);
  ktEffect* e = ByScript("a.fxs");
  ASSERT_NE(e, nullptr);
  std::vector<uint32_t> ids;
  for (int i = 0; i < e->aliases.count; ++i) ids.push_back(e->aliases[i]->engineId);
  // Fourteen Alias lines give fourteen entries. SpecularPower and Shininess share 24, while the
  // unknown Sparkle and the two lines without an engine name get 0.
  EXPECT_EQ(ids, (std::vector<uint32_t>{45, 46, 24, 24, 1, 3, 19, 41, 40, 48, 27, 0, 0, 0}));
  EXPECT_EQ(e->aliases[12]->engineName.text, nullptr) << "bare Alias p reads \"\"";
  EXPECT_EQ(e->namedTextures[0]->handle, 0u);
  // The empty engine name leaves two spaces between p and 0.
  EXPECT_EQ(dev.Calls("SetEffectAlias")[12], "SetEffectAlias 3 p  0");
  EXPECT_EQ(dev.Calls("SetEffectTexture"), (Lines{"SetEffectTexture 3 p 0"}));
  EXPECT_EQ(log.Texts(), "") << "effect scripts log no parse errors";
}

TEST_F(Effects, AFailedDeviceEffectIsKeptAndNotAskedForAgain) {
  files.files["gone.fxs"] = "Set x 1\nTexture t t.png\n";
  files.files["t.png"] = "T";
  EXPECT_EQ(mgr.effects.Load("gone.fxs", &mgr), -1);
  EXPECT_EQ(mgr.effects.Load("gone.fxs", &mgr), -1);
  // The texture is loaded even though the device gave no effect; the second Load is answered from
  // the kept entry with the same -1.
  EXPECT_EQ(EffectCalls(), (Lines{"CreateEffect gone.fxs", "LoadTexture t.png 1 B"}))
      << "nothing is sent to an effect that does not exist, and it is not made again";
  EXPECT_EQ(mgr.effects.effects.count, 1);
  EXPECT_EQ(mgr.effects.Load("missing.fxs", &mgr), -1);
  EXPECT_EQ(mgr.effects.Load(nullptr, &mgr), -1);
  // Neither the missing script nor the null name leaves an entry behind.
  EXPECT_EQ(mgr.effects.effects.count, 1);
  dev.calls.clear();
  mgr.effects.Clear();
  EXPECT_TRUE(dev.Calls("ReleaseEffect").empty()) << "-1 is no effect";
  EXPECT_EQ(mgr.effects.Find("gone.fxs"), nullptr);
}

TEST_F(Effects, EffectZeroIsRealAndReleased) {
  ktEffect* e = new ktEffect;  // id 0, the device's first effect
  delete e;
  ktEffect* none = new ktEffect;
  none->id = -1;
  delete none;
  // Release is decided by id -1, not by zero: the default id 0 is released and none is not.
  EXPECT_EQ(dev.Calls("ReleaseEffect"), (Lines{"ReleaseEffect 0"}));
}

TEST_F(Effects, LoadFXMakesOneEffectPerFile) {
  dev.effectResults = {4};
  EXPECT_EQ(mgr.effects.LoadFX("glow.fx"), 4);
  EXPECT_EQ(mgr.effects.LoadFX("GLOW.fx"), 4);
  // The second call differs only in case and finds the entry kept by the first, so the device is
  // asked once.
  EXPECT_EQ(dev.Calls("CreateEffect"), (Lines{"CreateEffect glow.fx"}));
  EXPECT_EQ(log.Count("glow.fx not found"), 1) << "the first load asks Find, which logs the miss";
  ASSERT_NE(mgr.effects.FindByID(4), nullptr);
  EXPECT_EQ(mgr.effects.FindByID(4), mgr.effects.Find("glow.fx"));
  EXPECT_EQ(mgr.effects.FindByID(5), nullptr);
  EXPECT_EQ(mgr.effects.FindByID(-1), nullptr);

  // The queue held a single answer, 4, so this create fails.
  EXPECT_EQ(mgr.effects.LoadFX("bad.fx"), -1) << "the device's failure, as it is";
  EXPECT_EQ(mgr.effects.LoadFX("bad.fx"), -1);
  EXPECT_EQ(log.Count("bad.fx not found"), 2) << "nothing is kept, so every call looks again";
  EXPECT_EQ(mgr.effects.LoadFX(""), -1);
  EXPECT_EQ(mgr.effects.LoadFX(nullptr), -1);
  EXPECT_EQ(mgr.effects.effects.count, 1);
  dev.calls.clear();
  mgr.effects.Clear();
  EXPECT_EQ(dev.Calls("ReleaseEffect"), (Lines{"ReleaseEffect 4"}));
  EXPECT_EQ(mgr.effects.FindByID(4), nullptr);
}

TEST_F(Effects, ReloadParsesAgainAndKeepsTheDeviceEffect) {
  files.files["r.fxs"] = "Vertex Pos\nSet a 1\nTexture t t.png\n";
  files.files["t.png"] = "T";
  dev.effectResults = {2};
  ASSERT_EQ(mgr.effects.Load("r.fxs", &mgr), 2);
  files.files["r.fxs"] = "Vertex Normal\nSet b 2 3\n";
  dev.calls.clear();
  log.Clear();
  mgr.effects.ReloadAll(&mgr);
  ktEffect* e = ByScript("r.fxs");
  ASSERT_NE(e, nullptr);
  // Pos is 0x1 and Normal 0x2. Reload leaves the old mask in place, so 0x1 | 0x2 = 0x3, whereas
  // the old values and textures are gone.
  EXPECT_EQ(e->vertex, 0x3u) << "new bits are ORed in";
  ASSERT_EQ(e->values.count, 1);
  EXPECT_EQ(std::string(e->values[0]->name.text), "b");
  EXPECT_EQ(e->textures.count, 0);
  EXPECT_EQ(EffectCalls(), (Lines{"SetEffectValue 2 b 10 2"})) << "no new device effect";
  auto records = log.Take();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].first, 0xC800u);
  EXPECT_EQ(records[0].second, "ktEffect::Reload r.fxs");
}

TEST_F(Effects, BindTextureIDsLooksNamesUpAgain) {
  files.files["n.fxs"] = "TextureID bump waves\n";
  dev.effectResults = {1};
  mgr.effects.Load("n.fxs", nullptr);
  // waves had no handle at load. One set afterwards reaches the effect through BindTextureIDs, and
  // the name matches in another case.
  g_RDevice.textures.Set("Waves", 9);
  dev.calls.clear();
  ByScript("n.fxs")->BindTextureIDs();
  EXPECT_EQ(dev.calls, (Lines{"SetEffectTexture 1 bump 9"}));
}

// A material's passes reach the effect manager on first use; with the device's stand-in effect
// slots every effect is -1 and the passes draw without one.
TEST_F(Effects, FirstUseOfAMaterialLoadsItsEffects) {
  files.files["m.shd"] =
      "Shader m\n{\n{\nFXFile a.fx\nFXScript ignored.fxs\n}\n{\nFXScript s.fxs\n}\n{\nFX 5\n}\n}\n";
  files.files["s.fxs"] = "FX s.fx\n";
  // Makes the FX line of s.fxs count, since a GL device would take only GLSL lines.
  dev.driverName = "DX9";
  ASSERT_TRUE(ktShaderMgr::LoadScript("m.shd", &mgr, 0, nullptr));
  ktShader* m = mgr.Find("m");
  mgr.LoadResources(m);
  EXPECT_EQ(dev.Calls("CreateEffect"), (Lines{"CreateEffect a.fx", "CreateEffect s.fx"}))
      << "FXFile wins over FXScript";
  EXPECT_EQ(m->passes[0]->effectId, -1);
  EXPECT_EQ(m->passes[0]->effect, nullptr);
  EXPECT_EQ(m->passes[1]->effectId, -1);
  EXPECT_EQ(m->passes[1]->effect, ByScript("s.fxs")) << "the script is kept with id -1";
  EXPECT_EQ(m->passes[2]->effectId, 5) << "a pass without files keeps its FX number";
  // Only the direct FXFile load logs a miss; the failed s.fx inside the script adds no line.
  EXPECT_EQ(log.Texts(), "a.fx not found\n");
  // One bind for the whole material, not one per pass.
  EXPECT_EQ(dev.Calls("BindShaderEffects").size(), 1u);
  dev.calls.clear();
  mgr.LoadResources(m);
  // Failed effects are not tried again on a second use: the material counts as loaded.
  EXPECT_TRUE(dev.calls.empty());
}

}  // namespace
