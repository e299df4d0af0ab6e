// Windows that carry particle systems loaded from files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "particle/ktParticle.h"
#include "particle/ktParticleTypes.h"
#include "render/ktRDevice.h"
#include "tests/particle/ParticleFileWriter.h"
#include "tests/render/RecordingDevice.h"
#include "ui/ktUIMgr.h"
#include "ui/ktUIWin.h"

namespace {

class UIParticles : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParticleTypes();
    // The device is swapped before the manager is created and put back after it is deleted, so the
    // device calls the windows and their systems make in between land in dev.
    saved_ = g_RDevice.device;
    g_RDevice.device = &dev;
    mgr = new ktUIMgr;
    mgr->Init();
    win = new ktUIWin(mgr);
    win->name = "A";
    win->SetRectWH(10, 20, 100, 50);
    mgr->AddWindow(win);
    ktParticle s;
    s.SetProperty(6, "4");
    s.SetProperty(11, "1");
    s.SetProperty(8, "10");
    s.SetProperty(9, "1");
    s.SetProperty(22, "5");
    s.SetProperty(23, "6");
    path = particlefile::Write("ui_spark.kps", particlefile::File(s));
  }
  void TearDown() override {
    delete mgr;
    g_RDevice.device = saved_;
  }
  RecordingDevice dev;
  ktUIMgr* mgr = nullptr;
  ktUIWin* win = nullptr;
  std::string path;
  ktRDevBase* saved_ = nullptr;
};

TEST_F(UIParticles, AddedSystemsAreAnchoredResetUpdatedAndDrawn) {
  EXPECT_EQ(win->AddParticle(1, 2, "no/such.kps"), nullptr);
  EXPECT_EQ(win->particles.count, 0);
  ktParticle* p = win->AddParticle(5, 6, path.c_str());
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(win->particles.count, 1);
  ASSERT_EQ(win->connections.count, 1);
  EXPECT_TRUE(p->systemFlags & kParticleStagger);
  EXPECT_EQ(p->particles.count, 4);  // reset
  // target points into the window's connections array rather than at a copy, so a change to the
  // anchor's position reaches the system by itself.
  EXPECT_EQ(p->target, win->connections[0].pos);
  float expected[3];
  ktRectF c = win->GetClientRect();
  // The anchor is given in client coordinates, so it is moved by the client rect's corner before
  // being turned into world space; the system's own world position must match.
  mgr->ScreenToWorld(c.left + 5, c.top + 6, expected);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(win->connections[0].pos[i], expected[i]);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(p->world[i], expected[i]);

  win->Update(0.5f);
  EXPECT_FLOAT_EQ(p->time, 0.5f);

  dev.calls.clear();
  win->Draw();
  // Yields the index of the first call with this prefix, or the number of calls if there is none.
  // That is why the last check compares the blend call with n: it proves the other three were
  // found too.
  auto at = [&](const std::string& prefix) {
    auto it = std::find_if(dev.calls.begin(), dev.calls.end(),
                           [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    return it - dev.calls.begin();
  };
  const long n = long(dev.calls.size());
  EXPECT_LT(at("SetProjection"), at("SetBlend 5 6"));
  EXPECT_LT(at("SetView"), at("SetBlend 5 6"));
  EXPECT_LT(at("EnableClipPlanes 0"), at("SetBlend 5 6"));
  EXPECT_LT(at("SetBlend 5 6"), n);

  // A second system: both are placed again and keep their own anchors.
  ktParticle* q = win->AddParticle(0, 0, path.c_str());
  ASSERT_NE(q, nullptr);
  // Adding an entry can move the connections array, which would leave p's pointer to its old place
  // stale; each system must point at its own entry again.
  EXPECT_EQ(p->target, win->connections[0].pos);
  EXPECT_EQ(q->target, win->connections[1].pos);
}

TEST_F(UIParticles, ACloneLoadsSystemsOfItsOwn) {
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(KT_TEST_TMP), 0);  // the copy loads by the base name the system carries
  ASSERT_NE(win->AddParticle(3, 4, path.c_str()), nullptr);
  std::unique_ptr<ktUIWin> copy(win->Clone());
  // Done before the checks below, so a failing ASSERT there does not leave the process in the
  // other directory.
  EXPECT_EQ(chdir(here), 0);
  ASSERT_EQ(copy->particles.count, 1);
  EXPECT_NE(copy->particles[0], win->particles[0]);
  EXPECT_EQ(copy->connections[0].x, 3);
  EXPECT_EQ(copy->connections[0].y, 4);
}

}  // namespace
