// The cursor holder, message boxes and display modes of the application window, on SDL's
// offscreen driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ktApp.h"
#include "core/ktMsgMgr.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/resources.h"
#include "platform/win32/sdlwindow.h"
#include "tests/support/CursorFiles.h"

namespace {

struct Box {
  std::string text, caption;
  UINT type;
};
// One list serves the whole program, so each test that reads it has to start from an empty one:
// the fixture clears it in SetUp, and the dialog test, which has no fixture, clears it itself.
std::vector<Box> g_boxes;
// Copies the strings, so a record stays valid after the box call returns. A std::string cannot be
// built from a null pointer, so this relies on being handed an empty string where the caller gave
// null, as the dialog test does.
void RecordBox(const char* text, const char* caption, UINT type) {
  g_boxes.push_back({text, caption, type});
}

// Replaces message boxes with a recorder for the length of one test. The hook is taken out again
// in TearDown, which gtest runs even after a failed ASSERT, so nothing is recorded on behalf of
// later tests.
class Cursor : public ::testing::Test {
 protected:
  void SetUp() override {
    g_boxes.clear();
    ktwin32::SetMessageBoxHook(RecordBox);
  }
  void TearDown() override { ktwin32::SetMessageBoxHook(nullptr); }
};

TEST_F(Cursor, SystemCursorsAreSharedAndOnlyOwnOnesClearTheFlag) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow) << "one shared handle per id";
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), arrow) << "an unknown id gives the arrow";
  EXPECT_EQ(LoadCursorA(GetModuleHandleA(nullptr), IDC_HAND), nullptr) << "no cursor resource of that id";

  ktApp app;  // its constructor loads the arrow as class cursor, before SDL runs
  EXPECT_EQ(app.classCursor, arrow);
  // Gives the load below a known cursor to report as previous.
  SetCursor(arrow);
  app.LoadSystem(IDC_HAND);
  EXPECT_EQ(app.current, LoadCursorA(nullptr, IDC_HAND));
  EXPECT_EQ(app.previous, arrow) << "the cursor shown before the load";
  EXPECT_TRUE(app.flags & ktCursor::kShared);
  // SetCursor returns the cursor it replaces, which is how these tests read what is shown. The
  // reading has a side effect: the arrow is the shown cursor afterwards.
  EXPECT_EQ(SetCursor(arrow), app.current) << "the loaded cursor is the one shown";

  app.LoadFile("no-such.cur");  // an own cursor replaces the shared one
  EXPECT_FALSE(app.flags & ktCursor::kShared) << "a later Release must destroy an own cursor";
  EXPECT_EQ(app.current, nullptr) << "a missing file gives no cursor";
  // LoadSystem sets kShared again, so the check after LoadResource sees the flag being cleared and
  // not merely still clear from LoadFile.
  app.LoadSystem(IDC_IBEAM);
  app.LoadResource(MAKEINTRESOURCEA(5));
  EXPECT_FALSE(app.flags & ktCursor::kShared);
  app.Release();
  EXPECT_EQ(app.current, nullptr);
  EXPECT_EQ(app.previous, nullptr);
}

// Cursors from files and resources are their holder's: a release destroys them, after which
// the handle is dead, and a destroyed current cursor is no longer reported as shown.
TEST_F(Cursor, FileAndResourceCursorsAreTheHoldersToDestroy) {
  // Static, because the registrations below are given a pointer and a length and are not undone
  // when the test ends.
  static const std::string cur = testcursor::Cur32(4, 4, 1, 1, testcursor::Distinct(4, 4));
  testcursor::Ani ani;
  ani.frames = {cur, cur};
  static const std::string anim = testcursor::AniFile(ani);
  static const std::string junk = "not a cursor";
  ASSERT_TRUE(ktwin32::RegisterResource(RT_GROUP_CURSOR, MAKEINTRESOURCEA(77), cur.data(), DWORD(cur.size())));
  ASSERT_TRUE(ktwin32::RegisterResource(RT_ANICURSOR, MAKEINTRESOURCEA(78), anim.data(), DWORD(anim.size())));
  // Registering does not look at the bytes: junk is accepted here, and the damage shows only when
  // LoadCursorA returns null for 79.
  ASSERT_TRUE(ktwin32::RegisterResource(RT_GROUP_CURSOR, MAKEINTRESOURCEA(79), junk.data(), DWORD(junk.size())));
  const std::string path = std::string(KT_TEST_TMP) + "/own.cur";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(cur.data(), 1, cur.size(), f);
  fclose(f);

  ktApp app;
  ASSERT_TRUE(app.Create("CursorFileTest", 320, 240, 32, false, 0, 0));
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  SetCursor(arrow);
  app.LoadFile(path.c_str());
  // Kept apart from app.current, which the next load overwrites, so that the dead handle can still
  // be tried later.
  HCURSOR own = app.current;
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(app.previous, arrow);
  EXPECT_EQ(SetCursor(own), own) << "the file's cursor is the one shown";
  // The file's cursor is the one shown at this point. Destroying it leaves nothing shown, so the
  // hand's load finds a null previous cursor and not a dangling handle.
  app.LoadSystem(IDC_HAND);  // releases, and so destroys, the file's cursor
  EXPECT_EQ(app.previous, nullptr) << "the destroyed cursor is not reported as the one shown before";
  EXPECT_EQ(DestroyCursor(own), FALSE) << "a destroyed cursor's handle is dead";
  EXPECT_EQ(DestroyCursor(arrow), TRUE) << "shared cursors are never destroyed";
  // A valid address that no load ever returned. A null check alone would not refuse it; the handle
  // has to be recognised as a cursor.
  EXPECT_EQ(DestroyCursor(reinterpret_cast<HCURSOR>(&app)), FALSE) << "not a cursor";

  const HINSTANCE self = GetModuleHandleA(nullptr);
  for (int id : {77, 78}) {
    // Both kinds, the plain cursor 77 and the animated 78, give a new handle per load. Each handle
    // therefore needs its own DestroyCursor, unlike the system cursors, where one handle is
    // shared.
    HCURSOR a = LoadCursorA(self, MAKEINTRESOURCEA(id)), b = LoadCursorA(self, MAKEINTRESOURCEA(id));
    ASSERT_NE(a, nullptr) << "resource " << id;
    EXPECT_NE(a, b) << "each load is a cursor of its own";
    EXPECT_EQ(DestroyCursor(a), TRUE);
    EXPECT_EQ(DestroyCursor(b), TRUE);
  }
  EXPECT_EQ(LoadCursorA(self, MAKEINTRESOURCEA(79)), nullptr) << "a damaged resource";
  EXPECT_EQ(LoadCursorA(self, "named"), nullptr) << "resources are found by number";
  app.LoadResource(MAKEINTRESOURCEA(78));
  EXPECT_NE(app.current, nullptr);
  EXPECT_FALSE(app.flags & ktCursor::kShared);
  app.Release();
}

// Icon resources hold ".ico" files; a class with an icon makes windows as any other.
TEST_F(Cursor, IconResourcesAreSharedAndGoToTheClass) {
  static const std::string ico = iconfile::Directory(
      1, {{8, 8, 0, 0, iconfile::Dib(8, 8, 32, testcursor::Distinct(8, 8))},
          {16, 16, 0, 0, iconfile::Dib(16, 16, 32, testcursor::Distinct(16, 16))}});
  ASSERT_TRUE(ktwin32::RegisterResource(RT_GROUP_ICON, MAKEINTRESOURCEA(102), ico.data(), DWORD(ico.size())));
  const HINSTANCE self = GetModuleHandleA(nullptr);
  HICON icon = LoadIconA(self, MAKEINTRESOURCEA(102));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LoadIconA(self, MAKEINTRESOURCEA(102)), icon) << "one shared handle per icon";
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(102)), nullptr) << "no system icons";
  EXPECT_EQ(LoadIconA(self, MAKEINTRESOURCEA(103)), nullptr) << "no such icon";
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  // Answers 0 to every message. Windows itself takes a 0 from WM_NCCREATE as a refusal to create
  // the window, but here creation is expected to succeed.
  wc.lpfnWndProc = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
  wc.hIcon = icon;
  wc.lpszClassName = "IconTestClass";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HWND w = CreateWindowExA(0, "IconTestClass", "icon", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, self, nullptr);
  ASSERT_NE(w, nullptr);
  DestroyWindow(w);
}

TEST_F(Cursor, AnOwnCursorIsAppliedOnEveryMouseMoveAndReactivationIsARecord) {
  ktApp app;
  ASSERT_TRUE(app.Create("CursorOwnTest", 320, 240, 32, false, 24, 8));
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW), hand = LoadCursorA(nullptr, IDC_HAND);
  app.LoadSystem(IDC_HAND);
  // LoadSystem has just shown the hand. Putting the arrow back makes a mouse move that applies the
  // hand visible in the next SetCursor result.
  SetCursor(arrow);
  SendMessageA(app.window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(SetCursor(arrow), arrow) << "the class cursor stays until UseOwnCursor";
  // Drops the class cursor, and from here on WM_MOUSEMOVE sets app.current. The same kind of
  // message as above now has the other outcome: the hand replaces the arrow.
  app.UseOwnCursor();
  EXPECT_EQ(app.classCursor, nullptr);
  SendMessageA(app.window, WM_MOUSEMOVE, 0, MAKELPARAM(6, 5));
  EXPECT_EQ(SetCursor(arrow), hand) << "a mouse move applies the holder's cursor";

  // Without this precondition the check below would prove nothing, as the window might have been
  // active all along. The window answers its own deactivation by becoming the active one again.
  ASSERT_NE(GetActiveWindow(), app.window);
  SendMessageA(app.window, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_EQ(GetActiveWindow(), app.window) << "activation taken back, as a record only";
}

// Follows one counter that belongs to the process and not to a ktApp: 0, -1, -2, -1, then 0
// through SetVisible(true), then 1. The numbers hold only if the count is 0 when the test starts.
TEST_F(Cursor, ShowCursorCounts) {
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(FALSE), -2);
  EXPECT_EQ(ShowCursor(TRUE), -1);
  ktApp app;
  app.SetVisible(true);
  EXPECT_EQ(ShowCursor(TRUE), 1) << "SetVisible goes through the same count";
}

TEST_F(Cursor, ClipKeepsTheMouseInsideAndNullReleasesIt) {
  ktApp app;
  ASSERT_TRUE(app.Create("CursorClipTest", 320, 240, 32, false, 24, 8));
  SDL_Window* sdl = ktwin32::GetSDLWindow(app.window);
  ASSERT_NE(sdl, nullptr);
  RECT r;
  ASSERT_TRUE(GetWindowRect(app.window, &r));
  // Clip takes screen coordinates and SDL wants them relative to the window. Subtracting the
  // window's corner turns left + 10 and top + 20 into 10 and 20; the size is 110 - 10 = 100 by 70
  // - 20 = 50.
  const RECT inside = {r.left + 10, r.top + 20, r.left + 110, r.top + 70};
  app.Clip(&inside);
  const SDL_Rect* clip = SDL_GetWindowMouseRect(sdl);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->x, 10) << "window pixels";
  EXPECT_EQ(clip->y, 20);
  EXPECT_EQ(clip->w, 100);
  EXPECT_EQ(clip->h, 50);
  app.Clip(nullptr);
  EXPECT_EQ(SDL_GetWindowMouseRect(sdl), nullptr) << "NULL releases the clip";
  // Sets the clip again so that Destroy has one to release.
  app.Clip(&inside);
  // The SDL window is still queried after Destroy, so the handle is saved here and passed to
  // ReleaseSDLWindow only once that query is done.
  HWND window = app.window;
  app.Destroy();
  EXPECT_EQ(SDL_GetWindowMouseRect(sdl), nullptr) << "a destroyed window holds no clip";
  ktwin32::ReleaseSDLWindow(window);
}

TEST_F(Cursor, AnyModeSizeIsTakenAndOnlyABadModeShowsTheBox) {
  // Read before any mode change, since the metrics follow the current mode. With a desktop 1024
  // wide the later checks expect 512, 512 again after the bad mode, then 1024.
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  ASSERT_GT(w, 0);
  ktApp app;
  app.SetMode("ModeTest", w, h, 32, true);
  EXPECT_TRUE(app.ChangeDisplayMode()) << "the desktop's own size";
  app.SetMode("ModeTest", w / 2, h / 2, 32, true);
  EXPECT_TRUE(app.ChangeDisplayMode()) << "a size the display does not offer is shown scaled";
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), w / 2);
  EXPECT_TRUE(g_boxes.empty());
  app.SetMode("ModeTest", 0, 0, 32, true);
  EXPECT_FALSE(app.ChangeDisplayMode());
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Fullscreen Mode Failed!");
  EXPECT_EQ(g_boxes[0].caption, "Error");
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), w / 2) << "a bad mode changes nothing";
  // A null mode restores the desktop. The mode outlives the ktApp calls above, so without this
  // step later tests would start at half size.
  EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL) << "back to the desktop";
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), w);
}

TEST_F(Cursor, ANullTitleGivesTheClassKT2AndNoCaption) {
  ktApp app;
  ASSERT_TRUE(app.Create(nullptr, 200, 100, 32, false, 24, 8));
  EXPECT_STREQ(app.className, "KT_2");
  WNDCLASSEXA wc;
  EXPECT_TRUE(GetClassInfoExA(nullptr, "KT_2", &wc));
  EXPECT_STREQ(SDL_GetWindowTitle(ktwin32::GetSDLWindow(app.window)), "");
  app.Destroy();
  // The lookup that succeeded before Destroy must now fail, which shows that the class goes
  // together with its window.
  EXPECT_FALSE(GetClassInfoExA(nullptr, "KT_2", &wc)) << "unregistered with the window";
  EXPECT_TRUE(g_boxes.empty());
}

TEST(Dialogs, BoxesAndTheBrowserGoThroughTheirHooks) {
  g_boxes.clear();
  ktwin32::SetMessageBoxHook(RecordBox);
  EXPECT_EQ(MessageBoxA(nullptr, "Window Creation Error.", "ERROR", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_ICONINFORMATION), IDOK);
  // Removed before the first ASSERT, which returns from the function on failure and would leave
  // the recorder installed.
  ktwin32::SetMessageBoxHook(nullptr);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0].text, "Window Creation Error.");
  EXPECT_EQ(g_boxes[0].caption, "ERROR");
  EXPECT_EQ(g_boxes[1].text, "");
  EXPECT_EQ(g_boxes[1].type, (UINT)MB_ICONINFORMATION);

  // The hook below is a lambda without captures, so the state it shares with the test has to be
  // static.
  static std::vector<std::string> opened;
  static bool succeed = true;
  ktwin32::SetOpenUrlHook([](const char* url) {
    opened.push_back(url);
    return succeed;
  });
  struct {
    const char* why;
    const char* verb;
    const char* file;
    // Whether the hook is reached, kept apart from the result: the refused case calls the opener
    // and still fails. ShellExecute reports success as a value above 32, so 42 is a success and 31
    // a failure.
    bool opens;
    intptr_t result;
  } const cases[] = {
      {"open", "open", "http://example.org/", true, 42},
      {"the verb ignores case", "OPEN", "http://example.org/a", true, 42},
      {"no verb opens", nullptr, "http://example.org/b", true, 42},
      {"other verbs fail", "print", "http://example.org/c", false, 31},
      {"nothing to open", "open", "", false, 31},
      {"the opener refused", "open", "http://example.org/d", true, 31},
  };
  for (const auto& c : cases) {
    // The opener's answer comes from the expected result. It matters only in rows that reach the
    // hook; in the "print" and empty rows the hook must not run at all.
    succeed = c.result == 42;
    const size_t before = opened.size();
    HINSTANCE got = ShellExecuteA(nullptr, c.verb, c.file, nullptr, nullptr, 1);
    EXPECT_EQ(reinterpret_cast<intptr_t>(got), c.result) << c.why;
    EXPECT_EQ(opened.size() - before, c.opens ? 1u : 0u) << c.why;
  }
  ktwin32::SetOpenUrlHook(nullptr);
}

}  // namespace
