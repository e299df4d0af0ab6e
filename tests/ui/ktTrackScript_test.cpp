// Tracks stepped on an injected clock: every update is given dt = 0.05 s, and the values a
// track leaves for the UI manager are read after each one.
#include "ui/ktTrackScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ktReader.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryFiles.h"
#include "ui/ktTrackScriptGroup.h"
#include "ui/ktTrackScriptMgr.h"

namespace {

// Reads short track scripts from text and steps them by hand: first single tracks, then groups,
// then groups under the script manager. A test loads its text, calls Start or Play with a restart
// count, and then calls Update and compares what the track holds. The first update shows time 0,
// so update n shows (n - 1) * 0.05 s. Script times are frames of 1/30 s, so a fade of 15 frames
// lasts 0.5 s. Where a test calls ClearChanged between updates, it stands in for the UI manager
// taking the values.
const float kDt = 0.05f;
const float kAny = NAN;  // a step whose value the row does not pin

// A track read from the body text (the lines after "Track W {").
std::unique_ptr<ktTrackScript> ReadTrack(std::string body) {
  auto t = std::make_unique<ktTrackScript>();
  // The reader works on the buffer of body, which is gone once this function returns. A track that
  // kept pointers into the text would be left with dangling ones, so names such as an image must
  // be held by the track itself.
  ktReader r(body.data());
  t->Load(&r);
  return t;
}

class Tracks : public ::testing::Test {
 protected:
  // g_ParseError is a global that outlives a test, so each test starts it from 0 whatever the one
  // before left in it.
  void SetUp() override { g_ParseError = 0; }
  LogCapture log;
};

// Each row loads one track, starts it and compares one number after each update. For "Alpha 0 4 1"
// from 0 the fade lasts 4/30 = 0.1333 s, so the update at 0.05 s gives 0.05 / 0.1333 = 0.375, the
// next 0.75, and the one at 0.15 s is past the end and gives 1.
TEST_F(Tracks, ValuesFrameByFrame) {
  struct Row {
    const char* why;
    const char* body;
    // Counts restarts, not runs: 0 plays once, 1 plays twice, and a negative number keeps playing.
    int loops;  // given to Start
    std::function<void(ktTrackScript&)> before;
    // Folds several components into one float, with weights that keep them apart. For Color the
    // first update gives 1 + 10 * 1 = 11 and the second 0.625 + 10 * 1 = 10.625, which shows red
    // moving while alpha stays.
    std::function<float(const ktTrackScript&)> value;
    std::vector<float> afterEachUpdate;
    // What the last listed update returned. A row that is to see its track stop therefore needs
    // one update beyond the last one that still plays.
    bool playingAtEnd;
  };
  auto alpha = [](const ktTrackScript& t) { return t.alpha; };
  const Row rows[] = {
      {"a set command runs before a fade due at the same time, so the fade starts from 1",
       "SetAlpha 0 1\nAlpha 0 15 0\n}", 0, [](ktTrackScript& t) { t.alpha = 0.25f; }, alpha,
       {1, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, kAny, 0, 0}, false},
      {"a timed command with equal frames sets its target at once, when its time comes",
       "Alpha 5 5 0.5\n}", 0, nullptr, alpha, {1, 1, 1, 1, 0.5f, kAny}, false},
      {"loops 0 gives one run: after it the track stops",
       "SetAlpha 0 0\nAlpha 0 4 1\n}", 0, nullptr, alpha, {0, 0.375f, 0.75f, 1, 1}, false},
      {"a restart count of 1 runs the commands again from their start",
       "SetAlpha 0 0\nAlpha 0 4 1\n}", 1, nullptr, alpha,
       {0, 0.375f, 0.75f, 1, 0, 0.375f, 0.75f, 1, 1}, false},
      {"a negative count never ends", "SetAlpha 0 0\nAlpha 0 4 1\n}", -1, nullptr, alpha,
       {0, 0.375f, 0.75f, 1, 0, 0.375f, 0.75f, 1, 0, 0.375f}, true},
      {"Color moves red, green and blue but holds the alpha byte until its end",
       "Color 0 4 RGBA(0,0,0,128)\n}", 0, nullptr,
       [](const ktTrackScript& t) { return t.colour[0] + 10 * t.colour[3]; },
       {11, 10.625f, 10.25f, 128 * 10 / 255.0f}, true},
      {"RotateLerp pulls every component at rate k per second, the first towards the angle",
       "RotateLerp 0 30 90 2\n}", 0, [](ktTrackScript& t) { t.rotation[2] = 20; },
       [](const ktTrackScript& t) { return t.rotation[0] + 1000 * t.rotation[2]; },
       {9 + 1000 * 18, 17.1f + 1000 * 16.2f}, true},
      {"MoveLerp approaches (x, y, 0)", "MoveLerp 0 10 100 50 1\n}", 0,
       [](ktTrackScript& t) { t.position[2] = 10; },
       [](const ktTrackScript& t) { return t.position[0] + t.position[1] + t.position[2]; },
       {5 + 2.5f + 9.5f}, true},
      {"Move interpolates all three components from where the track stood",
       "Move 0 3 30 60 90\n}", 0, [](ktTrackScript& t) { t.position[0] = 10; },
       [](const ktTrackScript& t) { return t.position[0] + t.position[1] + t.position[2]; },
       {10, 95, kAny, 180}, true},
  };
  for (const Row& row : rows) {
    auto t = ReadTrack(row.body);
    // Runs ahead of Start, so the commands meet these values in their first update. In the Move
    // row x starts at 10, and halfway the sum is 20 + 30 + 45 = 95.
    if (row.before) row.before(*t);
    t->Start(row.loops);
    bool playing = true;
    for (size_t i = 0; i < row.afterEachUpdate.size(); ++i) {
      playing = t->Update(kDt);
      t->ClearChanged();
      // NaN compares unequal even to itself, so the test has to be isnan and not ==. Rows skip the
      // update that falls right on the end of a command, since summed float steps may land on
      // either side of it.
      if (!std::isnan(row.afterEachUpdate[i])) {
        EXPECT_NEAR(row.value(*t), row.afterEachUpdate[i], 1e-4)
            << row.why << ": after update " << i + 1;
      }
    }
    EXPECT_EQ(playing, row.playingAtEnd) << row.why;
  }
}

// The fade is over after 2 frames, but the run lasts until its latest command has been carried
// out, even when that one has no duration.
TEST_F(Tracks, ALateSetCommandHoldsTheTrackUntilItRuns) {
  auto t = ReadTrack("Alpha 0 2 0.5\nHide 20\n}");
  t->Start(0);
  int updates = 0;
  uint32_t seen = 0;
  // Counts just the updates that returned true. The limit of 100 makes a track that never ends
  // fail the comparison below instead of hanging the test.
  while (t->Update(kDt) && updates < 100) {
    ++updates;
    // Collected over the whole run, because ClearChanged wipes the flags after each update.
    seen |= t->changed;
    t->ClearChanged();
  }
  // Hide is due at 0.667 s, met by the update at 0.70 s (the 15th); the 16th ends the track.
  EXPECT_EQ(updates, 15);
  EXPECT_TRUE(seen & KTTRACK_HIDE);
}

TEST_F(Tracks, AFlipAtItsFrameCountsOncePerRun) {
  // FlipW 0 is due in two updates (time 0 and 0.05); a second flip would undo the first.
  auto t = ReadTrack("FlipW 0\nAlpha 0 3 0\n}");
  t->Start(1);
  int flips = 0;
  for (int i = 0; i < 12 && t->Update(kDt); ++i) {
    // Adds 1 for an update that reports the flip. Since the flags are cleared each time, a flip
    // reported in two updates of one run would count twice.
    flips += (t->changed & KTTRACK_FLIPW) != 0;
    t->ClearChanged();
  }
  EXPECT_EQ(flips, 2) << "one flip in each of the two runs";
}

TEST_F(Tracks, ATrackWhoseChangesAreNeverAppliedStillEnds) {
  // No window takes the changes, so they are never cleared; the track ends all the same.
  ktTrackScriptGroup g;
  // Starts inside the group, without the "TrackGroup {" lines, as Load is called directly. The
  // last brace closes the group, the one before it the track.
  std::string text = "Track Missing\n{\nSetAlpha 0 1\n}\n}";
  ktReader r(text.data());
  g.Load(&r);
  g.Play(1);
  int updates = 0;
  while (g.Update(kDt) && updates < 100) ++updates;
  EXPECT_LT(updates, 5);
  EXPECT_FALSE(g.IsPlaying());
  // A group that has ended must be playable again with nothing but a new Play, although its tracks
  // still carry the flags nobody cleared.
  g.Play(1);
  EXPECT_TRUE(g.Update(kDt)) << "the group plays again";
}

TEST_F(Tracks, EveryCommandReadsItsArguments) {
  struct Row {
    const char* line;
    int type;
    float start, end;  // frames
    std::function<bool(const ktTrackScript::defCommand&)> check;
  };
  using C = ktTrackScript::defCommand;
  // Set commands take one frame and end where they start; timed ones take a start and an end
  // frame. The rows also pin that command names ignore case (setrect, FLIPW), that a number may be
  // a quotient (294/300 is 0.98), that MoveLerp leaves z at 0, and that colour bytes become
  // fractions (51 / 255 = 0.2).
  const Row rows[] = {
      {"SetPos 3 1 2 3", 1, 3, 3, [](const C& c) { return c.position[2] == 3; }},
      {"setrect 3 1 2 30 40", 2, 3, 3,
       [](const C& c) { return c.position[1] == 2 && c.width == 30 && c.height == 40; }},
      {"SetWidth 1 7", 3, 1, 1, [](const C& c) { return c.width == 7; }},
      {"SetHeight 1 8", 4, 1, 1, [](const C& c) { return c.height == 8; }},
      {"Move 1 2 4 5 6", 5, 1, 2, [](const C& c) { return c.position[0] == 4; }},
      {"MoveLerp 1 2 4 5 0.5", 6, 1, 2,
       [](const C& c) { return c.position[1] == 5 && c.position[2] == 0 && c.lerp == 0.5f; }},
      {"SetScale 0 2 3 4", 8, 0, 0, [](const C& c) { return c.scale[2] == 4; }},
      {"Scale 0 9 2 3 4", 9, 0, 9, [](const C& c) { return c.scale[0] == 2; }},
      {"ScaleLerp 0 9 2 3 1", 10, 0, 9, [](const C& c) { return c.scale[1] == 3 && c.lerp == 1; }},
      {"Image 2 default.Back.png", 11, 2, 2,
       [](const C& c) { return std::string(c.image) == "default.Back.png"; }},
      {"SetAlpha 0 294/300", 12, 0, 0, [](const C& c) { return c.alpha == 0.98f; }},
      {"Alpha 0 15 0.5", 13, 0, 15, [](const C& c) { return c.alpha == 0.5f; }},
      {"AlphaLerp 0 15 0.5 3", 14, 0, 15, [](const C& c) { return c.lerp == 3; }},
      {"Hide 4", 15, 4, 4, nullptr},
      {"Show 4", 16, 4, 4, nullptr},
      {"FLIPW 4", 17, 4, 4, nullptr},
      {"FlipH 4", 18, 4, 4, nullptr},
      {"SetRotate 0 90 1 2", 19, 0, 0, [](const C& c) { return c.rotation[0] == 90; }},
      {"Rotate 0 30 90 1 2", 20, 0, 30, [](const C& c) { return c.rotation[2] == 2; }},
      {"RotateLerp 0 30 90 2", 21, 0, 30,
       [](const C& c) { return c.rotation[0] == 90 && c.lerp == 2; }},
      {"SetColor 0 RGBA(255,0,0,51)", 22, 0, 0,
       [](const C& c) { return c.colour[3] == 0.2f && c.colour[0] + c.colour[2] == 1; }},
      {"Color 0 5 RGB(0,255,0)", 23, 0, 5, [](const C& c) { return c.colour[1] == 1; }},
      {"ColorLerp 0 5 RGB(0,0,0) 4", 24, 0, 5, [](const C& c) { return c.lerp == 4; }},
  };
  for (const Row& row : rows) {
    auto t = ReadTrack(std::string(row.line) + "\n}");
    // An assert, because the line below indexes the first command and must not run on an empty
    // list.
    ASSERT_EQ(t->commands.count, 1) << row.line;
    const C& c = t->commands[0];
    EXPECT_EQ(c.type, row.type) << row.line;
    // Commands keep seconds, while the rows give frames: end frame 15 is stored as 0.5.
    EXPECT_FLOAT_EQ(c.start, row.start * kTrackFrameTime) << row.line;
    EXPECT_FLOAT_EQ(c.end, row.end * kTrackFrameTime) << row.line;
    if (row.check) {
      EXPECT_TRUE(row.check(c)) << row.line;
    }
  }
  // The capture belongs to the fixture, so this one check covers the lines of the whole table.
  EXPECT_EQ(log.Texts(), "") << "complete lines log nothing";
}

TEST_F(Tracks, MissingArgumentsAppendTheCommandAndLogTheLine) {
  std::string text =
      "TrackGroup\n{\nName G\nTrack W\n{\n"
      "SetRect 3 1\n"      // line 6: width and height missing
      "Image 4\n"          // line 7: no name
      "SetColor\n"         // line 8
      "Image 1 " + std::string(300, 'x') + "\n"  // line 9: cut to 259 bytes, no error
      "Bogus 1 2\n"        // line 10: not a command, ignored
      "}\nTrack\n}\n";     // line 12: a track without a window name
  ktReader r(text.data());
  // The name is the prefix of the logged errors, so it has to be set before reading.
  r.name = "t.trk";
  kt::List<ktTrackScriptGroup*> groups;
  ReadTrackGroups(&r, &groups);
  ASSERT_EQ(groups.count, 1);
  ktTrackScript* t = groups[0]->tracks[0];
  // SetRect, both Image lines and SetColor are kept, Bogus is not. The commands stay in the order
  // of the file: the Image for frame 1 comes last, at index 3, after the one for frame 4.
  ASSERT_EQ(t->commands.count, 4);
  EXPECT_EQ(t->commands[0].width, 0);
  EXPECT_STREQ(t->commands[1].image, "");
  EXPECT_EQ(std::string(t->commands[3].image), std::string(259, 'x'));
  // The track without a window name is logged but still added to the group.
  EXPECT_EQ(groups[0]->tracks.count, 2);
  EXPECT_EQ(log.Texts(),
            "t.trk Line 6 Error!\nt.trk Line 7 Error!\nt.trk Line 8 Error!\n"
            "t.trk Line 12 Error!\n");
  groups.DeleteAll();
}

// The texts stop inside a command, before a track's brace, after the bare keyword, and in a
// comment that swallows the closing braces. Reading must come to an end each time and still yield
// one group.
TEST_F(Tracks, CutShortBlocksEndAtTheEndOfTheFile) {
  const char* texts[] = {
      "TrackGroup\n{\nName G\nTrack W\n{\nSetAlpha 0 1\nAlpha 0 3",
      "TrackGroup\n{\nName G\nTrack W",
      "TrackGroup",
      "TrackGroup\n{\nTrack W\n{\n/* never closed\n}\n}\n",
  };
  for (const char* text : texts) {
    std::string s = text;
    ktReader r(s.data());
    kt::List<ktTrackScriptGroup*> groups;
    ReadTrackGroups(&r, &groups);
    ASSERT_EQ(groups.count, 1) << text;
    for (int i = 0; i < groups[0]->tracks.count; ++i) {
      ktTrackScript* t = groups[0]->tracks[i];
      EXPECT_GE(t->pending.capacity, t->commands.count) << "Finish ran: " << text;
    }
    // Nothing is compared here. Stepping the group checks that tracks cut short can be played
    // without a crash.
    groups[0]->Play(1);
    for (int i = 0; i < 10; ++i) groups[0]->Update(kDt);
    groups.DeleteAll();
  }
}

}  // namespace

namespace {

// The skin's "Visual" group: two lamps fading out and in, and a third track whose window the
// skin lacks.
const char kVisual[] =
    "TrackGroup\n{\n\tName Visual\n"
    "\tTrack Visual01\n\t{\n\t\tSetAlpha 0 1\n\t\tAlpha 0 15 0\n\t\tAlpha 20 35 1\n\t}\n"
    "\tTrack Visual02\n\t{\n\t\tSetAlpha 0 1\n\t\tAlpha 0 15 0\n\t\tAlpha 20 35 1\n\t}\n"
    "\tTrack MiniBottom02\n\t{\n\t\tSetAlpha 0 1\n\t\tAlpha 0 15 0\n\t\tAlpha 20 35 1\n\t}\n"
    "}\n";

TEST_F(Tracks, TheSkinsVisualGroupLoopsEveryOneAndAQuarterSeconds) {
  MemoryFiles files;
  files.files["skin.trk"] = std::string("// the lamps\n") + kVisual + "PlayTrack Visual -1\n";
  ktTrackScriptMgr mgr;
  // Loading fills the list of groups. The comment line and the PlayTrack line in the file must not
  // disturb it or log anything, and the test starts the group itself.
  ASSERT_TRUE(LoadTrackScript("skin.trk", &mgr.groups));
  ktTrackScriptGroup* g = mgr.Find("VISUAL");
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->tracks.count, 3);
  EXPECT_STREQ(g->tracks[2]->object.text, "MiniBottom02");
  mgr.Play(g, -1);
  // A run: the fade out ends at 0.5 s, the fade in runs from 0.667 to 1.167 s, and the update
  // after the one at 1.2 s restarts it: 25 updates of 0.05 s.
  std::vector<std::pair<int, float>> at = {{1, 1},  {6, 0.5f},  {12, 0},   {17, 0.26667f},
                                           {25, 1}, {26, 1},    {31, 0.5f}, {42, 0.26667f},
                                           {51, 1}, {56, 0.5f}};
  size_t next = 0;
  for (int update = 1; update <= 60; ++update) {
    // Must stay true across both restarts, at updates 26 and 51, because the count of -1 has no
    // last run.
    ASSERT_TRUE(mgr.Update(kDt)) << "update " << update;
    ktTrackScript* lamp = g->tracks[0];
    if (next < at.size() && at[next].first == update) {
      // Update 17 shows 0.8 s, which is 0.1333 s into the fade in of 0.5 s, so alpha is 0.26667.
      // Update 42 is 25 later and shows the same value.
      EXPECT_NEAR(lamp->alpha, at[next].second, 1e-4) << "after update " << update;
      ++next;
    }
    for (int i = 0; i < g->tracks.count; ++i) g->tracks[i]->ClearChanged();
  }
  // Shows that the loop reached the last listed update, so no entry was passed over.
  EXPECT_EQ(next, at.size());
  EXPECT_EQ(log.Texts(), "");
}

TEST_F(Tracks, ManagerFindsStopsAndDeletesByName) {
  std::string text = std::string(kVisual) +
                     "TrackGroup\n{\nName Other\nTrack A\n{\nAlpha 0 3 0\n}\n}\n"
                     "TrackGroup\n{\nName Third\nTrack A\n{\nAlpha 0 3 0\n}\n}\n";
  ktReader r(text.data());
  ktTrackScriptMgr mgr;
  ReadTrackGroups(&r, &mgr.groups);
  ASSERT_EQ(mgr.groups.count, 3);

  EXPECT_EQ(mgr.Find("nothing"), nullptr);
  EXPECT_EQ(mgr.Find(""), nullptr);
  // A null name is looked up like an empty one: nothing is found and the same line is logged.
  EXPECT_EQ(mgr.Find(nullptr), nullptr);
  EXPECT_EQ(log.Texts(),
            "TrackScriptGroup:nothing not found!\nTrackScriptGroup: not found!\n"
            "TrackScriptGroup: not found!\n");

  struct Finished {
    std::vector<std::string> names;
    void On(ktTrackScriptGroup* g) { names.push_back(g->name.text); }
  } finished;
  // The delegate keeps the address of finished, so the object has to stay alive while the manager
  // is updated.
  mgr.FinishedCall.Bind<Finished, &Finished::On>(&finished);
  ktTrackScriptGroup* visual = mgr.groups[0];
  ktTrackScriptGroup* other = mgr.groups[1];
  ktTrackScriptGroup* third = mgr.groups[2];
  mgr.Play(visual, -1);
  mgr.Play(other, 1);
  mgr.Play(third, -1);
  mgr.Stop("visual");  // keeps the order of the others
  ASSERT_EQ(mgr.playing.count, 2);
  EXPECT_EQ(mgr.playing[0], other);
  EXPECT_EQ(mgr.playing[1], third);
  EXPECT_FALSE(visual->IsPlaying());

  for (int i = 0; i < 10; ++i) mgr.Update(kDt);
  // Other ends within these ten updates, as two runs of 0.1 s are over by then. Visual is not in
  // the list, so stopping a group by name does not report it as finished.
  EXPECT_EQ(finished.names, std::vector<std::string>{"Other"});
  ASSERT_EQ(mgr.playing.count, 1);

  mgr.Delete("Third");  // out of both lists
  EXPECT_EQ(mgr.playing.count, 0);
  EXPECT_EQ(mgr.groups.count, 2);
  // With no group left playing, Update returns false.
  EXPECT_FALSE(mgr.Update(kDt));
}

TEST_F(Tracks, AMissingTrackFileLoadsNothing) {
  MemoryFiles files;
  kt::List<ktTrackScriptGroup*> groups;
  EXPECT_FALSE(LoadTrackScript("none.trk", &groups));
  // A null file name fails in the same way as a missing file and leaves the list empty.
  EXPECT_FALSE(LoadTrackScript(nullptr, &groups));
  EXPECT_EQ(groups.count, 0);
}

}  // namespace
