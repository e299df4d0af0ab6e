// Event scripts firing on window events and on synthesised mouse messages through the manager's
// dispatch. Actions on groups that do not exist log "TrackScriptGroup:<name> not found!", which
// makes the order in which actions run visible.
#include "ui/ktUIEventMgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ktIFace.h"
#include "core/ktReader.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryFiles.h"
#include "tests/support/RecordingSound.h"
#include "tests/ui/UITestWin.h"
#include "ui/ktUIMgr.h"

namespace {

// Scripts are loaded into a manager, and their event blocks are raised by calling a window's
// handlers, by mouse messages or by firing a name directly. Most results are read from the
// captured log, where each track action leaves its group's name, so one string shows both what ran
// and in which order. Music requests and sounds are recorded separately by a bound callback and a
// recording driver.
LPARAM At(int x, int y) { return LPARAM(x | (y << 16)); }

class UIEvents : public UIScriptTest {
 protected:
  void Load(std::string text) {
    UIScriptTest::Load(mgr, text);
    // Drops whatever loading logged, so that Fired reports only what happens afterwards.
    log.Clear();
  }
  // The groups the actions asked for, in order.
  std::string Fired() {
    // Messages of any other form are kept in brackets, so an unexpected one makes the comparison
    // fail instead of vanishing. Reading also empties the log, so each call covers only new
    // actions.
    std::string out;
    for (auto& r : log.Take()) {
      const std::string head = "TrackScriptGroup:", tail = " not found!";
      if (r.second.compare(0, head.size(), head) == 0)
        out += r.second.substr(head.size(), r.second.size() - head.size() - tail.size()) + " ";
      else
        out += "[" + r.second + "] ";
    }
    return out;
  }
  void Send(UINT msg, int x, int y) { mgr.OnMessage(nullptr, msg, 0, At(x, y)); }
  ktUIMgr mgr;
};

TEST_F(UIEvents, WindowEventsRunEveryMatchingBlockInScriptOrder) {
  // "onclick a" has to match window A as well: keywords and names ignore case. Its two stop
  // actions log nothing.
  Load("Object T\n{\nName A\nRectWH 100 100 50 50\n}\nObject T\n{\nRectWH 300 300 9 9\n}\n"
       "OnClick A\n{\nPlayTrack first 1\n}\n"
       "OnDBClick A\n{\nPlayTrack double 1\n}\n"
       "onclick a\n{\nStopTrack first\nStopMusic song.mp3\nPlayTrack second 1\n}\n"
       "OnMouseEnter A\n{\nPlayTrack in 1\n}\nOnMouseLeave A\n{\nPlayTrack out 1\n}\n");
  ktUIWin* a = mgr.FindByName("A");
  a->OnClick();
  EXPECT_EQ(Fired(), "first second ");
  a->OnDBClick();
  EXPECT_EQ(Fired(), "double ");
  // Enter and leave come from the dispatch's hover changes.
  Send(WM_MOUSEMOVE, 120, 120);
  // Still inside A, so no second "in" may follow.
  Send(WM_MOUSEMOVE, 130, 125);
  Send(WM_MOUSEMOVE, 10, 10);
  EXPECT_EQ(Fired(), "in out ");
  // A window without a name cannot be looked up, so it is taken by its place under the root.
  ktUIWin* unnamed = static_cast<ktUIWin*>(mgr.GetRoot()->children[2]);
  unnamed->OnClick();
  Send(WM_MOUSEMOVE, 305, 305);
  EXPECT_EQ(Fired(), "") << "a window without a name raises no event script";
  mgr.events.Fire("", 1);
  mgr.events.Fire(nullptr, 1);
  EXPECT_EQ(Fired(), "");
}

TEST_F(UIEvents, RectanglesFireOnSynthesisedMouseMessages) {
  Load("EventRect R\n{\nName R\nRectWH 10 10 20 20\n}\nEventRect\n{\nRectWH 0 0 100 100\n}\n"
       "OnClick R\n{\nPlayTrack click 1\n}\nOnDBClick R\n{\nPlayTrack double 1\n}\n"
       "OnMouseEnter r\n{\nPlayTrack enter 1\n}\nOnMouseLeave R\n{\nPlayTrack leave 1\n}\n");
  struct Press {
    int x, y;
    bool inside;
  } const presses[] = {{10, 10, true}, {30, 30, true}, {20, 31, false}, {9, 20, false}};
  // The rectangle runs from 10 to 30 on both axes with its edges included, so (30, 30) hits and y
  // = 31 misses.
  for (const Press& p : presses) {
    Send(WM_LBUTTONDOWN, p.x, p.y);
    EXPECT_EQ(Fired(), p.inside ? "click " : "") << p.x << "," << p.y << " (all edges inside)";
  }
  Send(WM_MOUSEMOVE, 15, 15);
  Send(WM_MOUSEMOVE, 20, 20);
  Send(WM_MOUSEMOVE, 30, 30);
  Send(WM_MOUSEMOVE, 31, 30);
  Send(WM_MOUSEMOVE, 50, 50);
  EXPECT_EQ(Fired(), "enter leave ") << "one enter and one leave for one crossing";
  Send(WM_MOUSEMOVE, 12, 12);
  Send(WM_LBUTTONDOWN, 12, 12);
  Send(WM_LBUTTONDBLCLK, 12, 12);
  Send(WM_LBUTTONUP, 12, 12);
  EXPECT_EQ(Fired(), "enter click double ") << "a double click: OnClick, then OnDBClick";
  ASSERT_EQ(mgr.events.rects.count, 2);
  // The pointer is at (12, 12), well within this rectangle's area, yet its state never changes.
  EXPECT_EQ(mgr.events.rects[1]->inside, 0) << "a rectangle without a name is skipped";
}

TEST_F(UIEvents, TheNoMusicFlagSkipsOnlyMusic) {
  struct Music {
    std::vector<std::string> requests;
    ktUIMgr* mgr = nullptr;
    void On(ktUIWin* root) {
      // The name is copied during the call, because the manager's pointer is null again once the
      // call returns.
      requests.push_back(std::string(mgr->musicName) + (mgr->musicLoop ? " loop" : " once") +
                         (root == mgr->GetRoot() ? "" : " wrong window"));
    }
  } music;
  music.mgr = &mgr;
  // Bound before loading, since the PlayMusic outside any block runs while the script is being
  // read.
  mgr.MusicCall.Bind<Music, &Music::On>(&music);
  Load("OnClick B\n{\nPlayMusic song.mp3 40\nPlayTrack after 1\n}\nPlayMusic intro.mp3 0\n");
  EXPECT_EQ(music.requests, std::vector<std::string>{"intro.mp3 once"});
  mgr.events.Fire("b", 1);
  // The second parameter decides looping: 40 loops and 0 plays once.
  EXPECT_EQ(music.requests, (std::vector<std::string>{"intro.mp3 once", "song.mp3 loop"}));
  EXPECT_EQ(mgr.musicName, nullptr) << "the request lives for the call only";
  EXPECT_EQ(Fired(), "after ");
  mgr.SetNoMusic(true);
  mgr.events.Fire("B", 1);
  EXPECT_EQ(music.requests.size(), 2u);
  EXPECT_EQ(Fired(), "after ") << "the other actions still run";
  ASSERT_EQ(mgr.events.events.count, 1);
  EXPECT_EQ(mgr.events.events[0]->actions[0].param, 40);
}

TEST_F(UIEvents, ASoundLoadsOnceAndPlaysOnEveryEvent) {
  MemoryFiles files;
  // The length is given because the literal contains zero bytes. Without it the string would end
  // after "RIFF".
  files.files["click.wav"] = std::string("RIFF\0\0\0\0WAVE", 12);
  ASSERT_TRUE(g_IFace.sound.SetDriver(new RecordingSoundDriver));
  SoundCalls().clear();
  Load("OnClick B\n{\nPlaySound click.wav\n}\n");
  mgr.events.Fire("B", 1);
  mgr.events.Fire("B", 1);
  // Two events but one file access: the second play reuses the loaded sound.
  EXPECT_EQ(files.opens["click.wav"], 1);
  int plays = 0;
  for (const auto& c : SoundCalls()) plays += c == "Play(once)";
  EXPECT_EQ(plays, 2);
  // The sound object is global, so it is cleared before the test ends.
  g_IFace.sound.Clear();
}

TEST_F(UIEvents, AnActionMayLoadMoreScriptWhileEventsRun) {
  struct Loader {
    ktUIMgr* mgr;
    // Runs in the middle of Fire and adds an event to the list being walked, so the walk must cope
    // with the list growing. The added block plays only a track, so this handler is not entered
    // again.
    void On(ktUIWin*) {
      std::string more = "OnClick B\n{\nPlayTrack added 1\n}\n";
      ktReader r(more.data());
      mgr->LoadScript(&r);
    }
  } loader{&mgr};
  mgr.MusicCall.Bind<Loader, &Loader::On>(&loader);
  Load("OnClick B\n{\nPlayMusic x.mp3\n}\n");
  mgr.events.Fire("B", 1);
  EXPECT_EQ(Fired(), "added ") << "the event added meanwhile runs in the same round";
  EXPECT_EQ(mgr.events.events.count, 2);
}

}  // namespace
