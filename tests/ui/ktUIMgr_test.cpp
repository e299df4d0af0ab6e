// The UI manager: dispatch through g_MsgMgr as the window procedure does it, focus, hover, hints,
// popups, the close queue, windows and managers deleted by their own handlers, the UI timer and
// the world mapping.
#include "ui/ktUIMgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/ktApp.h"
#include "platform/win32/layer.h"
#include "tests/ui/UITestKit.h"
#include "ui/ktUIPanel.h"

namespace {

using Log = std::vector<std::string>;

// Root holds A (hint, popup P), B (focusable) with C inside (Notify off), D (focusable) with E
// inside, and the hidden P. Every window and the manager report to `rec`; every window reports
// its deletion to `deaths`.
class Dispatch : public ::testing::Test {
 public:
  // The deletion test also calls this by hand for every case, so it must build the whole tree anew
  // each time and rely on nothing from an earlier call.
  void SetUp() override {
    mgr = new ktUIMgr;
    mgr->Init();
    mgr->GetRoot()->name = "Root";
    rec.Watch(mgr->GetRoot());
    rec.WatchManager(mgr);
    A = Add(nullptr, "A", 10, 10, 100, 50);  // screen (10, 10, 110, 60)
    A->hint = "tip A";
    B = Add(nullptr, "B", 200, 10, 100, 100);  // inner (201, 11, 299, 109)
    B->SetFocusable(true);
    C = Add(B, "C", 10, 10, 40, 40);  // screen (211, 21, 251, 61)
    // With its notices off, C lets hover and presses at its place go to B, which is what the tests
    // over C rely on.
    C->SetNotify(false);
    D = Add(nullptr, "D", 400, 10, 100, 50);  // inner (401, 11, 499, 59)
    D->SetFocusable(true);
    // E takes no focus itself, so a press on it is a way to reach D through a child.
    E = Add(D, "E", 10, 10, 20, 20);  // screen (411, 21, 431, 41)
    P = Add(nullptr, "P", 0, 0, 80, 60);
    P->SetVisible(false);
    A->popup = P;
  }
  // Deleting the manager deletes the windows too, and they still write to deaths and rec. Both are
  // members of the fixture and live until after this call.
  void TearDown() override { delete mgr; }

  CountingWin* Add(ktUIWin* parent, const char* n, float x, float y, float w, float h) {
    CountingWin* win = Place<CountingWin>(mgr, parent, n, x, y, w, h);
    win->deaths = &deaths;
    rec.Watch(win);
    return win;
  }
  ktUIWin* LastOfRoot() {
    ktUIWin* r = mgr->GetRoot();
    return static_cast<ktUIWin*>(r->children[r->children.count - 1]);
  }
  // A move there, then the press, as the window layer sends them.
  void Press(int x, int y) {
    // The move comes first because it sets the hovered window, and the press is delivered to that
    // window.
    Send(WM_MOUSEMOVE, x, y);
    Send(WM_LBUTTONDOWN, x, y);
  }

  ScreenSize screen{640, 480};
  ktUIMgr* mgr = nullptr;
  Recorder rec;
  Log deaths;
  // The fixture's members are public because the lambdas in the deletion test's table reach them
  // through a Dispatch pointer, which protected access would not allow from a derived test class.
  CountingWin *A, *B, *C, *D, *E, *P;
};

TEST_F(Dispatch, HoverSendsLeaveEnterHoverOnceAndTheHintFollows) {
  Send(WM_MOUSEMOVE, 50, 30);
  EXPECT_EQ(rec.Take(), (Log{"mgr:enter A", "A:enter", "mgr:hover A", "A:hover"}));
  EXPECT_EQ(mgr->GetHover(), A);
  ktUIPanel* hint = mgr->GetHintWindow();
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->IsVisible());
  EXPECT_STREQ(hint->GetText(), "tip A");
  // The hint sits 10 to the right of the pointer and 10 above it: (50, 30) gives (60, 20), and
  // (55, 35) below gives (65, 25).
  EXPECT_EQ(hint->rect.left, 60);
  EXPECT_EQ(hint->rect.top, 20);
  EXPECT_EQ(LastOfRoot(), hint) << "drawn over everything";

  Send(WM_MOUSEMOVE, 55, 35);
  EXPECT_TRUE(rec.Take().empty()) << "nothing while the pointer stays over A";
  EXPECT_EQ(hint->rect.left, 65) << "but the hint follows";
  EXPECT_EQ(hint->rect.top, 25);

  Send(WM_MOUSEMOVE, 220, 30);  // over C, which takes no hover: its parent B does
  EXPECT_EQ(rec.Take(), (Log{"mgr:leave A", "A:leave", "mgr:enter B", "B:enter", "mgr:hover B",
                             "B:hover"}));
  EXPECT_FALSE(hint->IsVisible()) << "B has no hint";

  Send(WM_MOUSEMOVE, 600, 400);
  EXPECT_EQ(rec.Take(), (Log{"mgr:leave B", "B:leave", "mgr:enter Root", "Root:enter",
                             "mgr:hover Root", "Root:hover"}))
      << "over empty space the hover is Root, which takes hover";
  EXPECT_EQ(mgr->GetHover(), mgr->GetRoot());
}

TEST_F(Dispatch, FocusMovesOnlyToAnotherFocusableWindow) {
  // This point is inside B but outside C, so B itself is hit.
  Press(280, 90);
  EXPECT_EQ(mgr->GetFocus(), B);
  EXPECT_TRUE(B->HasFocus());
  rec.Take();
  Press(600, 400);
  EXPECT_EQ(mgr->GetFocus(), B) << "nothing there takes the focus";
  EXPECT_TRUE(B->HasFocus()) << "its flag is set again";
  rec.Take();
  Press(480, 50);
  EXPECT_EQ(rec.Take(), (Log{"mgr:leave Root", "Root:leave", "mgr:enter D", "D:enter",
                             "mgr:hover D", "D:hover", "D:down", "B:killfocus"}))
      << "the press reaches the hovered window, then the old focus is told";
  EXPECT_EQ(mgr->GetFocus(), D);
  EXPECT_FALSE(B->HasFocus());

  // Only the double click is under test, so the hover events of this move are taken away before
  // it.
  Send(WM_MOUSEMOVE, 280, 90);
  rec.Take();
  Send(WM_LBUTTONDBLCLK, 280, 90);
  EXPECT_TRUE(rec.Take().empty()) << "a double click moves no focus";
  EXPECT_EQ(mgr->GetFocus(), D);
}

TEST_F(Dispatch, ARightReleaseOpensThePopupAndTheNextReleaseClosesIt) {
  Send(WM_MOUSEMOVE, 50, 30);
  rec.Take();
  Send(WM_RBUTTONUP, 50, 30);
  EXPECT_EQ(rec.Take(), (Log{"popup(A)"}));
  EXPECT_EQ(mgr->GetPopup(), P);
  EXPECT_EQ(P->opener, A);
  EXPECT_TRUE(P->IsVisible()) << "its own release does not close it";
  // The popup opens at the same offset from the pointer as a hint: (50 + 10, 30 - 10).
  EXPECT_EQ(P->rect.left, 60);
  EXPECT_EQ(P->rect.top, 20);
  EXPECT_EQ(LastOfRoot(), P) << "raised";
  // The release is well away from the popup and still closes it.
  Send(WM_LBUTTONUP, 300, 300);
  EXPECT_FALSE(P->IsVisible());
  EXPECT_EQ(mgr->GetPopup(), nullptr);
  Send(WM_RBUTTONUP, 600, 400);
  EXPECT_FALSE(P->IsVisible()) << "a right release away from A opens nothing";
}

TEST_F(Dispatch, AHintInTheCornerStaysOnScreen) {
  CountingWin* corner = Add(nullptr, "Corner", 560, 430, 80, 50);
  corner->hint = "far";
  // A size to be replaced: if the hint were placed with this width, its left edge would be 640 -
  // 100 = 540. The 632 expected below shows that it is sized to its text before it is placed.
  mgr->GetHintWindow()->SetRectWH(0, 0, 100, 30);
  Send(WM_MOUSEMOVE, 635, 475);
  ktUIPanel* hint = mgr->GetHintWindow();
  ASSERT_TRUE(hint->IsVisible());
  // The hint sizes itself to its text: with no font, two borders of 4, 8 x 8.
  EXPECT_EQ(hint->screenRect.right, 640);
  // The wanted left edge is 635 + 10 = 645, and with a width of 8 the hint would end at 653. It is
  // moved back to 640 - 8 = 632, while 465 + 8 = 473 fits into 480 and stays.
  EXPECT_EQ(hint->screenRect.left, 632) << "pushed back from (645, 465) by its own width";
  EXPECT_EQ(hint->screenRect.bottom, 473) << "fits below (635, 475) - 10";
}

TEST_F(Dispatch, SizingRelaysOutTheTreeSizeDoesNot) {
  ScreenSize bigger(800, 600);
  // WM_SIZE leaves the layout at the old 640 although the screen is already 800 wide; only
  // WM_SIZING below lays the tree out again.
  Send(WM_SIZE, 800, 600);
  EXPECT_EQ(mgr->GetRoot()->screenRect.right, 640);
  Send(WM_SIZING, 0, 0);
  EXPECT_EQ(mgr->GetRoot()->screenRect.right, 800);
  EXPECT_EQ(mgr->GetRoot()->screenRect.bottom, 600);
}

struct Nested {
  // Sends a move over D while the manager is still inside its dispatch of the move over A.
  void Enter(ktUIWin*) { Send(WM_MOUSEMOVE, 480, 50); }
};

TEST_F(Dispatch, AMessageSentFromAHandlerIsDropped) {
  Nested nested;
  // Binding replaces the recorder's own handler, so A:enter is missing from the expected list.
  A->MouseEnterCall.Bind<Nested, &Nested::Enter>(&nested);
  Send(WM_MOUSEMOVE, 50, 30);
  EXPECT_EQ(mgr->GetHover(), A);
  EXPECT_EQ(rec.Take(), (Log{"mgr:enter A", "mgr:hover A", "A:hover"})) << "no trace of D";
}

TEST_F(Dispatch, CaptureConfinesMessagesAndSearchesToItsSubtree) {
  mgr->SetCapture(B);
  Send(WM_MOUSEMOVE, 50, 30);
  // The hover is null and not Root, since Root lies outside the captured subtree as well.
  EXPECT_EQ(mgr->GetHover(), nullptr) << "A is outside B";
  Send(WM_MOUSEMOVE, 280, 90);
  EXPECT_EQ(mgr->GetHover(), B);
  // The move of this press takes the pointer out of B, which gives the two leave entries; the
  // press then finds no window to hit or to focus.
  Press(480, 50);
  EXPECT_EQ(mgr->GetFocus(), nullptr) << "D is outside B";
  EXPECT_FALSE(D->HasFocus());
  EXPECT_EQ(rec.Take(), (Log{"mgr:enter B", "B:enter", "mgr:hover B", "B:hover", "mgr:leave B",
                             "B:leave"}));
  mgr->SetCapture(nullptr);
  Press(480, 50);
  EXPECT_EQ(mgr->GetFocus(), D);
}

TEST_F(Dispatch, SetFocusTellsTheOldWindowAndNullTakesTheFocusAway) {
  mgr->SetFocus(B);
  EXPECT_TRUE(B->HasFocus());
  mgr->SetFocus(D);
  EXPECT_FALSE(B->HasFocus());
  EXPECT_TRUE(D->HasFocus());
  mgr->SetFocus(nullptr);
  EXPECT_FALSE(D->HasFocus());
  EXPECT_EQ(mgr->GetFocus(), nullptr);
  // Only the window that loses the focus is told; gaining it sends no event.
  EXPECT_EQ(rec.Take(), (Log{"B:killfocus", "D:killfocus"}));
}

// --- The close queue (each window closed once, deleted once) ---

TEST_F(Dispatch, AWindowClosedTwiceIsClosedAndDeletedOnce) {
  mgr->CloseWindow(A);
  mgr->CloseWindow(A);
  EXPECT_EQ(mgr->FindByName("A"), A) << "it stays until the end of the next dispatch";
  // The queue is worked off at the end of a dispatch, so any message will do. This one is over
  // empty space to keep other windows out of it.
  Send(WM_MOUSEMOVE, 600, 400);
  EXPECT_EQ(deaths, (Log{"A"}));
  EXPECT_EQ(mgr->FindByName("A"), nullptr);
  Log log = rec.Take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "A:close"), 1);
}

TEST_F(Dispatch, AChildClosedBeforeItsParentIsClosedOnceWithIt) {
  mgr->CloseWindow(C);
  mgr->CloseWindow(B);
  Send(WM_MOUSEMOVE, 600, 400);
  Log log = rec.Take();
  Log closes;
  for (const std::string& s : log)
    if (s.find(":close") != std::string::npos) closes.push_back(s);
  EXPECT_EQ(closes, (Log{"C:close", "B:close"}));
  // C was queued first, yet it is not deleted on its own beforehand: it goes with B, and each name
  // appears once.
  EXPECT_EQ(deaths, (Log{"B", "C"})) << "a parent's own part dies before its children";
}

TEST_F(Dispatch, AQueuedWindowDeletedDirectlyIsNotClosedAgain) {
  mgr->CloseWindow(D);
  // The queue still names D here. The deletion has to take it out, or the next dispatch would use
  // a freed window.
  delete D;
  Send(WM_MOUSEMOVE, 600, 400);
  EXPECT_EQ(deaths, (Log{"D", "E"}));
  for (const std::string& s : rec.Take()) EXPECT_EQ(s.find("D:close"), std::string::npos);
}

TEST_F(Dispatch, AQueuedWindowIsClosedOnceByClear) {
  mgr->CloseWindow(D);
  // Clear closes the whole tree, D included, while D also waits in the queue; the two paths
  // together must close it once.
  mgr->Clear();
  Log log = rec.Take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "D:close"), 1);
  EXPECT_EQ(std::count(deaths.begin(), deaths.end(), "D"), 1);
  EXPECT_EQ(mgr->GetRoot(), nullptr);
  Send(WM_MOUSEMOVE, 1, 1);  // no tree: ignored
}

TEST_F(Dispatch, ADeletedPopupIsForgottenByTheManagerItsOpenerAndItsWindow) {
  Send(WM_MOUSEMOVE, 50, 30);
  Send(WM_RBUTTONUP, 50, 30);
  ASSERT_EQ(mgr->GetPopup(), P);
  // P is open, so the manager and A both point to it, and both pointers must be null afterwards
  // for the releases below to be harmless.
  delete P;
  EXPECT_EQ(mgr->GetPopup(), nullptr);
  EXPECT_EQ(A->popup, nullptr);
  Send(WM_RBUTTONUP, 50, 30);  // would write the opener into the freed popup
  Send(WM_LBUTTONUP, 50, 30);  // would hide it
  EXPECT_EQ(mgr->GetPopup(), nullptr);

  CountingWin* form = Add(nullptr, "Form", 300, 300, 50, 50);
  B->popup = form;
  Send(WM_MOUSEMOVE, 280, 90);
  Send(WM_RBUTTONUP, 280, 90);
  ASSERT_EQ(form->opener, B);
  // The opposite direction: here the opener dies and the popup survives, so the popup's pointer
  // back to B has to be cleared.
  delete B;
  EXPECT_EQ(form->opener, nullptr);
}

// --- Windows deleted by their own handlers ---

struct Deleter {
  ktUIWin* victim = nullptr;
  void Go(ktUIWin*) {
    delete victim;
    // The null shows the test that the handler ran, and makes a second call harmless because
    // deleting null does nothing.
    victim = nullptr;
  }
};

TEST_F(Dispatch, AWindowDeletedByItsOwnHandlerEndsTheDispatchCleanly) {
  struct Case {
    const char* why;
    // The table holds functions and not pointers because every case builds new windows; an address
    // taken now would be stale by the time the case runs.
    ktUICall* (*call)(Dispatch*);
    ktUIWin* (*victim)(Dispatch*);
    int x, y;
    UINT msg;
    Log deaths;
  } cases[] = {
      {"its own enter delegate", [](Dispatch* t) { return &t->A->MouseEnterCall; },
       [](Dispatch* t) -> ktUIWin* { return t->A; }, 50, 30, WM_MOUSEMOVE, {"A"}},
      {"the manager's enter hook, before the window's own",
       [](Dispatch* t) { return &t->mgr->MouseEnterCall; },
       [](Dispatch* t) -> ktUIWin* { return t->A; }, 50, 30, WM_MOUSEMOVE, {"A"}},
      {"its own hover delegate", [](Dispatch* t) { return &t->B->HoverCall; },
       [](Dispatch* t) -> ktUIWin* { return t->B; }, 280, 90, WM_MOUSEMOVE, {"B", "C"}},
      {"its mouse-down delegate", [](Dispatch* t) { return &t->D->MouseDownCall; },
       [](Dispatch* t) -> ktUIWin* { return t->D; }, 480, 50, WM_LBUTTONDOWN, {"D", "E"}},
      {"a child's mouse-down deleting its parent",
       [](Dispatch* t) { return &t->E->MouseDownCall; },
       [](Dispatch* t) -> ktUIWin* { return t->D; }, 420, 30, WM_LBUTTONDOWN, {"D", "E"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The tree made for the previous case, or by gtest before the first one, is thrown away so
    // that each case starts complete.
    TearDown();
    // Cleared after TearDown and not before it, since taking down the old tree logs the death of
    // every window in it.
    deaths.clear();
    SetUp();
    Deleter del;
    del.victim = c.victim(this);
    ktUICall* call = c.call(this);
    call->Bind<Deleter, &Deleter::Go>(&del);
    Send(WM_MOUSEMOVE, c.x, c.y);
    // The mouse-down cases need the move above as well, because it makes the window hovered; in
    // the others that move has already triggered the deletion.
    if (c.msg != WM_MOUSEMOVE) Send(c.msg, c.x, c.y);
    EXPECT_EQ(del.victim, nullptr) << "the handler ran";
    // Children die with their parent, hence B with C and D with E. In the last case D is deleted
    // while its child E is still running the handler.
    EXPECT_EQ(deaths, c.deaths);
    // The manager holds nothing of it: more input goes on as usual.
    mgr->MouseEnterCall.Clear();
    Press(600, 400);
    Send(WM_LBUTTONUP, 600, 400);
    // A last round of input that would touch the deleted window if the manager still kept it as
    // hover, focus or popup.
    EXPECT_EQ(mgr->GetHover(), mgr->GetRoot());
  }
}

// --- Managers ---

class Managers : public ::testing::Test {
 protected:
  static int Broadcasts() {
    int n = 0;
    // The hook list is shared by the whole program, so only entries equal to Broadcast are
    // counted.
    for (int i = 0; i < g_MsgMgr.hooks.count; ++i) n += g_MsgMgr.hooks[i] == &ktUIMgr::Broadcast;
    return n;
  }
  ktUIMgr* Make(const char* rootName) {
    ktUIMgr* m = new ktUIMgr;
    m->Init();
    m->GetRoot()->name = rootName;
    rec.Watch(m->GetRoot());
    return m;
  }
  ScreenSize screen{640, 480};
  Recorder rec;
};

TEST_F(Managers, EveryManagerGetsEveryMessageInCreationOrderThroughOneHook) {
  ktUIMgr* m1 = Make("R1");
  ktUIMgr* m2 = Make("R2");
  EXPECT_EQ(Broadcasts(), 1);
  Send(WM_MOUSEMOVE, 100, 100);
  // R1 is served completely, hover included, before R2 begins.
  EXPECT_EQ(rec.Take(), (Log{"R1:enter", "R1:hover", "R2:enter", "R2:hover"}));
  delete m1;
  EXPECT_EQ(Broadcasts(), 1);
  delete m2;
  EXPECT_EQ(Broadcasts(), 0) << "the last manager takes the hook away";
}

ktUIMgr* g_first = nullptr;
ktUIMgr* g_made = nullptr;
Recorder* g_rec = nullptr;
struct Replacer {
  // Runs in the middle of a broadcast: it removes a manager that has already had its turn, which
  // shifts the later ones, and adds a new one at the end.
  void Go(ktUIWin*) {
    delete g_first;
    g_first = nullptr;
    g_made = new ktUIMgr;
    g_made->Init();
    g_made->GetRoot()->name = "R4";
    g_rec->Watch(g_made->GetRoot());
  }
};

TEST_F(Managers, AHandlerThatDeletesAnEarlierManagerMakesNoOtherMissTheMessage) {
  g_rec = &rec;
  g_first = Make("R1");
  ktUIMgr* m2 = Make("R2");
  ktUIMgr* m3 = Make("R3");
  Replacer replace;
  // Takes the place of the recorder's handler, so R2:enter does not show up in the list below.
  m2->GetRoot()->MouseEnterCall.Bind<Replacer, &Replacer::Go>(&replace);
  Send(WM_MOUSEMOVE, 100, 100);
  EXPECT_EQ(rec.Take(),
            (Log{"R1:enter", "R1:hover", "R1:close", "R2:hover", "R3:enter", "R3:hover"}))
      << "R3 still gets the message; the new manager waits for the next one";
  ASSERT_NE(g_made, nullptr);
  Send(WM_MOUSEMOVE, 101, 100);
  EXPECT_EQ(rec.Take(), (Log{"R4:enter", "R4:hover"}));
  delete m2;
  delete m3;
  delete g_made;
  EXPECT_EQ(Broadcasts(), 0);
}

ktUIMgr* g_last = nullptr;
// Deletes the manager from outside any UI handler, once Broadcast has returned but while the list
// of hooks is still being run through.
void DeleteLastManagerHook(HWND, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_MOUSEMOVE && g_last) {
    delete g_last;
    g_last = nullptr;
  }
}

TEST_F(Managers, TheLastManagerDeletedByALaterHookEndsCleanly) {
  g_last = Make("R1");
  // Added after the manager, and so after Broadcast, which lets R1 receive the whole move before
  // it is deleted.
  g_MsgMgr.hooks.AddUnique(DeleteLastManagerHook);
  Send(WM_MOUSEMOVE, 100, 100);
  EXPECT_EQ(g_last, nullptr);
  EXPECT_EQ(Broadcasts(), 0);
  // No manager is left, so this move must add nothing to the record.
  Send(WM_MOUSEMOVE, 110, 100);
  g_MsgMgr.hooks.Remove(DeleteLastManagerHook);
  EXPECT_EQ(rec.Take(), (Log{"R1:enter", "R1:hover", "R1:close"}));
}

TEST_F(Managers, ScreenToWorldMapsTheScreenOntoThePlaneZ0) {
  // Init is not called: the mapping needs no window tree.
  ktUIMgr m;
  const double t = std::tan(0.39269909262657166), a = 640.0 / 480.0;
  float p[3];
  m.ScreenToWorld(320, 240, p);
  EXPECT_NEAR(p[0], 0, 1e-4);
  EXPECT_NEAR(p[1], 0, 1e-4);
  EXPECT_NEAR(p[2], 0, 1e-4);
  m.ScreenToWorld(0, 0, p);
  // With these numbers t is about 0.4142 and a is 1.3333, so the top left corner lands at about
  // (-11.05, 8.28) and the centre, checked above, at the origin.
  EXPECT_NEAR(p[0], -20 * t * a, 1e-4);
  EXPECT_NEAR(p[1], 20 * t, 1e-4);
  EXPECT_NEAR(p[2], 0, 1e-4);
  ScreenSize wider(800, 480);
  m.ScreenToWorld(320, 240, p);
  // Pixel 320 of 800 is 2 * 320 / 800 - 1 = -0.2 of the half width, the same as 640 / 800 - 1, so
  // x is about -2.21. An aspect taken from the new width would give a different result.
  EXPECT_NEAR(p[0], 20 * t * a * (640.0 / 800 - 1), 1e-4)
      << "the width is the current one, the aspect the one at construction";
  EXPECT_NEAR(m.aspect, a, 1e-6);
  // A width and height of 0 would be divisors in both the mapping and the aspect.
  ScreenSize minimised(0, 0);
  m.ScreenToWorld(0, 0, p);
  EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1])) << "a 0 x 0 client gives finite points";
  ktUIMgr flat;
  EXPECT_EQ(flat.aspect, 1) << "and a manager made then a finite aspect";
}

// --- The UI timer on a window without a display ---

uint64_t g_now = 5000;
uint64_t FakeClock() { return g_now; }
int g_timerMessages = 0;
// Other timers may use the same list, so only messages with the UI timer's id are counted.
void CountTimers(WPARAM id, LPARAM) { g_timerMessages += id == kUITimerId; }

class UITimer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake clock is set before a window or manager exists, so that a timer started later is
    // measured by it from the beginning.
    ktwin32::SetTimerClock(FakeClock);
    g_IFace.app.window = ktwin32::CreateHeadlessWindow(ktApp::WndProc, CS_DBLCLKS);
    ASSERT_NE(g_IFace.app.window, nullptr);
    g_MsgMgr.timer.AddUnique(CountTimers);
    g_timerMessages = 0;
  }
  void TearDown() override {
    g_MsgMgr.timer.Remove(CountTimers);
    // One test destroys the window itself and leaves null here, so the window is not destroyed
    // twice.
    if (g_IFace.app.window) DestroyWindow(g_IFace.app.window);
    g_IFace.app.window = nullptr;
    ktwin32::SetTimerClock(nullptr);
  }
  // 100 ms later, every message waiting then, through the window procedure.
  void Tick() {
    // Time moves only here, which makes the number of ticks exact and independent of how fast the
    // test runs.
    g_now += 100;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  CountingWin* Counter(ktUIMgr* m) {
    // Init comes first, since it makes the root under which the window is added.
    m->Init();
    CountingWin* w = new CountingWin(m, "T");
    m->AddWindow(w);
    return w;
  }
  ScreenSize screen{640, 480};
};

TEST_F(UITimer, TicksReachEveryWindowUntilTheLastManagerGoes) {
  ktUIMgr* m1 = new ktUIMgr;
  ktUIMgr* m2 = new ktUIMgr;
  CountingWin* w1 = Counter(m1);
  CountingWin* w2 = Counter(m2);
  Tick();
  EXPECT_EQ(w1->ticks, 1);
  EXPECT_EQ(w2->ticks, 1);
  delete m1;
  Tick();
  EXPECT_EQ(w2->ticks, 2) << "the first manager's going keeps the timer";
  // Two ticks give two messages although two managers were alive during the first, so they share
  // one timer.
  EXPECT_EQ(g_timerMessages, 2);
  delete m2;
  Tick();
  Tick();
  EXPECT_EQ(g_timerMessages, 2) << "the last one stops it";
}

TEST_F(UITimer, DeletingTheManagerAfterTheWindowIsGoneIsHarmless) {
  ktUIMgr* m = new ktUIMgr;
  // The window goes while the manager still lives, and the pointer is set to null so that the
  // manager's deletion finds no window for its timer.
  DestroyWindow(g_IFace.app.window);
  g_IFace.app.window = nullptr;
  delete m;
  Tick();
  EXPECT_EQ(g_timerMessages, 0);
}

}  // namespace
