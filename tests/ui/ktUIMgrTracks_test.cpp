// The manager's tracks on real windows: binding, applying, playing again, stopping by name,
// and windows that are missing or deleted. Every update is dt = 0.05 s.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ktIFace.h"
#include "core/ktReader.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/UITestWin.h"
#include "ui/ktUIMgr.h"

namespace {

const float kDt = 0.05f;

// gtest builds a fresh fixture for each test, so every test starts with its own manager and no
// tracks left playing.
class UITracks : public UIScriptTest {
 protected:
  // Loading and placing the windows may already record calls, so the list is emptied afterwards
  // and a test sees only what its tracks cause.
  void Load(std::string text) {
    UIScriptTest::Load(mgr, text);
    UITestWin::Calls().clear();
  }
  ktUIWin* W(const char* name) { return mgr.FindByName(name); }
  ktUIMgr mgr;
};

TEST_F(UITracks, ChangesReachTheWindowInOneCallEach) {
  Load("Object T\n{\nName A\nRectWH 10 20 30 40\n}\n"
       "TrackGroup\n{\nName Both\nTrack A\n{\nSetRect 0 1 2 3 4\n}\n}\n"
       "TrackGroup\n{\nName Size\nTrack A\n{\nSetWidth 0 50\n}\n}\n"
       "TrackGroup\n{\nName ShowHide\nTrack A\n{\nShow 0\nHide 0\n}\n}\n"
       "TrackGroup\n{\nName Look\nTrack A\n{\nImage 0 x.png\nFlipW 0\nFlipH 0\n"
       "SetColor 0 RGBA(1,2,3,4)\n}\n}\n");
  // One group to play, the window calls expected from a single update, and the rect afterwards as
  // left, top, right, bottom.
  struct Row {
    const char* group;
    std::vector<std::string> calls;
    const char* rect;
  };
  // The order of the rows matters because the rect carries over. SetRect 1 2 3 4 is x, y, width,
  // height and gives 1,2,4,6; SetWidth 50 then moves only the right edge to 1 + 50 = 51, and the
  // last two rows must leave that alone. A width change is reported together with the height.
  const Row rows[] = {
      {"Both", {"A:rectWH"}, "1,2,4,6"},
      {"Size", {"A:width", "A:height"}, "1,2,51,6"},
      {"ShowHide", {}, "1,2,51,6"},
      {"Look", {"A:image x.png", "A:flipW", "A:flipH", "A:colour 04030201"}, "1,2,51,6"},
  };
  for (const Row& row : rows) {
    mgr.PlayTrack(row.group, 1);
    // Drops whatever starting the group recorded, so the comparison covers exactly the one update
    // that follows.
    UITestWin::Calls().clear();
    mgr.Update(kDt);  // applies what the first update set
    EXPECT_EQ(UITestWin::Calls(), row.calls) << row.group;
    ktRectF r = W("A")->rect;
    char text[64];
    // %g prints whole floats without decimals, so the rect can be compared with the short text in
    // the row.
    snprintf(text, sizeof text, "%g,%g,%g,%g", r.left, r.top, r.right, r.bottom);
    EXPECT_EQ(std::string(text), row.rect) << row.group;
    // Without the stop this group would go on playing and mix its calls into the next row.
    mgr.StopTrack(row.group);
  }
  EXPECT_FALSE(W("A")->IsVisible()) << "show and hide together hide";
  EXPECT_EQ(log.Texts(), "");
}

TEST_F(UITracks, BindingTakesTheWindowsValuesAndForgetsDeletedWindows) {
  Load("Object T\n{\nName A\nRectWH 5 6 7 8\nAlpha 0.5\nRotate 30\nScale 2 3\n}\n"
       "TrackGroup\n{\nName G\nTrack A\n{\nHide 100\n}\nTrack Gone\n{\nHide 100\n}\n}\n");
  // The script says G and the search says g: names are found without regard to case.
  ktTrackScriptGroup* g = mgr.FindTrack("g");
  ASSERT_NE(g, nullptr);
  // Tracks keep the order of the script, so index 0 is the one for A and index 1 the one for Gone.
  ktTrackScript* t = g->tracks[0];
  EXPECT_EQ(t->target, W("A")) << "AddTrackGroup finds the windows that exist";
  mgr.PlayTrack("G", 1);
  // From here the values are those of the Object block, copied into the track when the group was
  // played; they are what a later change would start from.
  EXPECT_EQ(t->position[0], 5);
  EXPECT_EQ(t->position[1], 6);
  EXPECT_EQ(t->width, 7);
  EXPECT_EQ(t->height, 8);
  EXPECT_EQ(t->alpha, 0.5f);
  EXPECT_EQ(t->rotation[0], 30);
  EXPECT_EQ(t->scale[1], 3);
  // 0x80402010, bytes from the lowest: 0x10, 0x20, 0x40, 0x80.
  EXPECT_FLOAT_EQ(t->colour[0], 16 / 255.0f);
  EXPECT_FLOAT_EQ(t->colour[3], 128 / 255.0f);
  EXPECT_EQ(g->tracks[1]->target, nullptr);
  delete W("A");
  EXPECT_EQ(t->target, nullptr) << "a deleted window is forgotten by its tracks";
  // The first update is at frame 0 and the fifth at 6, far short of Hide at 100, so the group is
  // still running and has to step over two tracks without a window.
  for (int i = 0; i < 5; ++i) mgr.Update(kDt);
}

TEST_F(UITracks, PlayingAgainOnlyChangesTheLoopsAndStopTakesTheLaterGroup) {
  // The two names differ only in case, so a search by name matches both. The test therefore starts
  // them through their pointers.
  Load("Object T\n{\nName A\n}\n"
       "TrackGroup\n{\nName G\nTrack A\n{\nAlpha 0 10 0\n}\n}\n"
       "TrackGroup\n{\nName g\nTrack A\n{\nAlpha 0 10 0\n}\n}\n");
  ktTrackScriptGroup* first = mgr.tracks.groups[0];
  ktTrackScriptGroup* second = mgr.tracks.groups[1];
  mgr.PlayTrackGroup(first, 1);
  // Moves the track off its first frame; at time 0 a restart could not be told from going on.
  for (int i = 0; i < 3; ++i) mgr.Update(kDt);
  const float time = first->tracks[0]->time;
  // A marker value: if the second play read the window again, the track's alpha would become 0.75.
  W("A")->alpha = 0.75f;
  mgr.PlayTrackGroup(first, 5);
  EXPECT_EQ(first->tracks[0]->loops, 5) << "SetLoops takes the count as it is";
  EXPECT_EQ(first->tracks[0]->time, time) << "the track does not restart";
  EXPECT_NE(first->tracks[0]->alpha, 0.75f) << "and takes no new start values";
  EXPECT_EQ(mgr.tracks.playing.count, 1);

  mgr.PlayTrackGroup(second, -1);
  mgr.StopTrack("G");  // both are called so; the later one stops
  ASSERT_EQ(mgr.tracks.playing.count, 1);
  EXPECT_EQ(mgr.tracks.playing[0], first);
  EXPECT_FALSE(second->IsPlaying());
  // An empty or null name stops nothing, not even the group still playing.
  mgr.StopTrack("");
  mgr.StopTrack(nullptr);
  EXPECT_EQ(mgr.tracks.playing.count, 1);
}

TEST_F(UITracks, TheSkinsVisualGroupFadesItsLampsAndIgnoresTheMissingOne) {
  // The script itself starts the group with its last line, and no Object is called MiniBottom02,
  // so the third track has no window.
  Load("Object T\n{\nName Visual01\n}\nObject T\n{\nName Visual02\n}\n"
       "TrackGroup\n{\nName Visual\n"
       "Track Visual01\n{\nSetAlpha 0 1\nAlpha 0 15 0\nAlpha 20 35 1\n}\n"
       "Track Visual02\n{\nSetAlpha 0 1\nAlpha 0 15 0\nAlpha 20 35 1\n}\n"
       "Track MiniBottom02\n{\nSetAlpha 0 1\nAlpha 0 15 0\nAlpha 20 35 1\n}\n}\n"
       "PlayTrack Visual -1\n");
  EXPECT_EQ(log.Texts(), "");
  // A run is 25 updates (see the track tests); the window shows the value of the update.
  const std::vector<std::pair<int, float>> at = {
      {1, 1}, {6, 0.5f}, {12, 0}, {17, 0.26667f}, {26, 1}, {31, 0.5f}, {56, 0.5f}};
  // Index of the next sample to check. It moves on only when its update comes, so the comparison
  // with the size after the loop proves that no sample was skipped.
  size_t next = 0;
  // Update n of a run is at frame 1.5 * (n - 1). Update 6 is at 7.5, half of the fade from 0 to
  // 15, so alpha is 0.5; update 17 is at 24, so (24 - 20) / 15 = 0.26667. Update 25 passes 35 and
  // ends the run, so 26 starts again at 1, and 56 = 50 + 6 repeats 0.5.
  for (int update = 1; update <= 60; ++update) {
    mgr.Update(kDt);
    if (next < at.size() && at[next].first == update) {
      EXPECT_NEAR(W("Visual01")->alpha, at[next].second, 1e-4) << "update " << update;
      EXPECT_EQ(W("Visual02")->alpha, W("Visual01")->alpha);
      ++next;
    }
  }
  EXPECT_EQ(next, at.size());
  // Two whole runs are over by now, and the group goes on because it was played with -1.
  EXPECT_EQ(mgr.tracks.playing.count, 1);
  EXPECT_EQ(UITestWin::Calls(), std::vector<std::string>{}) << "alpha only; nothing else";
}

TEST_F(UITracks, AGroupWhoseWindowIsMissingEndsAndPlaysAgain) {
  Load("TrackGroup\n{\nName G\nTrack Nobody\n{\nSetAlpha 0 1\n}\n}\n");
  mgr.PlayTrack("G", 1);
  int updates = 0;
  // The limit of 100 turns a group that never ends into a failed check below instead of a test
  // that hangs.
  while (mgr.tracks.playing.count && updates < 100) {
    mgr.Update(kDt);
    ++updates;
  }
  EXPECT_LT(updates, 5);
  mgr.PlayTrack("G", 1);
  EXPECT_EQ(mgr.tracks.playing.count, 1) << "it can be played again";
  mgr.PlayTrack("Nothing", 1);
  // The log holds this line alone, so the track without a window was passed over silently; only an
  // unknown group name is reported.
  EXPECT_EQ(log.Texts(), "TrackScriptGroup:Nothing not found!\n");
}

}  // namespace
