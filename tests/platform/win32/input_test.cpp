// SDL events -> messages, on hand-built events and fake windows.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/dragdrop.h"
#include "platform/win32/layer.h"
#include "platform/win32/messages.h"

using ktwin32::InputState;
using ktwin32::WindowInfo;

namespace {

// Window 1 takes double clicks and drops; window 2 takes neither.
WindowInfo g_win1, g_win2;
// Id 0 also answers with window 1, which is where SDL_QUIT, an event without a window id, has to
// arrive. Any id other than 0, 1 and 2 has no window.
WindowInfo* Lookup(Uint32 id) { return id == 1 || id == 0 ? &g_win1 : id == 2 ? &g_win2 : nullptr; }

// Feeds hand-built events through TranslateEvent, with `state` carrying held buttons, keys and an
// unfinished drop from one Feed to the next. The windows are globals because Lookup is a free
// function, so SetUp rebuilds them for each test.
class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    g_win1 = WindowInfo();
    g_win1.hwnd = reinterpret_cast<HWND>(0x1000);
    g_win1.classStyle = CS_DBLCLKS;
    g_win1.exStyle = WS_EX_ACCEPTFILES;
    // 740 - 100 and 530 - 50 give 640 x 480, the same as the size recorded as sent below. A size
    // event with these numbers is therefore no news.
    g_win1.rect = {100, 50, 740, 530};
    g_win1.sentWidth = 640;
    g_win1.sentHeight = 480;
    g_win2 = WindowInfo();
    g_win2.hwnd = reinterpret_cast<HWND>(0x2000);
    state.lookup = Lookup;
  }
  // Returns the messages of this one event only, while its effect on `state` stays for the next
  // call.
  std::vector<MSG> Feed(const SDL_Event& e) {
    std::vector<MSG> out;
    ktwin32::TranslateEvent(e, state, out);
    return out;
  }
  InputState state;
};

// A window of 0 stands for a pointer outside every window.
SDL_Event Button(bool down, Uint8 button, int x, int y, Uint32 time, Uint32 window = 1) {
  SDL_Event e = {};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  e.button.timestamp = time;
  e.button.windowID = window;
  return e;
}

SDL_Event Motion(int x, int y, Uint32 window = 1) {
  SDL_Event e = {};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.windowID = window;
  return e;
}

// The keycode and the scancode are passed separately, so a test can put a letter on another
// position, as AZERTY does. `mod` goes into the event alone; it does not press the modifier key.
SDL_Event Key(bool down, SDL_Keycode sym, SDL_Scancode sc, Uint16 mod = 0, bool repeat = false) {
  SDL_Event e = {};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = 1;
  e.key.repeat = repeat;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  return e;
}

// The event holds its text in a fixed array, so a longer string would be cut to fit, with its
// zero.
SDL_Event Text(const char* utf8) {
  SDL_Event e = {};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = 1;
  SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  return e;
}

// Files from real SDL drop events are released with SDL_free. Here the pointer is to a literal, so
// TranslateEvent must leave the freeing to its caller.
SDL_Event DropEvent(Uint32 type, const char* file, Uint32 window) {
  SDL_Event e = {};
  e.type = type;
  e.drop.file = const_cast<char*>(file);
  e.drop.windowID = window;
  return e;
}

// A message without a name here is written as its number, so an unexpected one shows up in the
// comparison instead of vanishing.
std::string Names(const std::vector<UINT>& msgs) {
  std::string s;
  for (UINT m : msgs) {
    switch (m) {
      case WM_LBUTTONDOWN: s += "DOWN "; break;
      case WM_LBUTTONUP: s += "UP "; break;
      case WM_LBUTTONDBLCLK: s += "DBLCLK "; break;
      default: s += std::to_string(m) + " ";
    }
  }
  return s;
}

// A press/release pair at (x, y) after `time` ms.
struct Click {
  // The press and the release share one time, so the gap between two clicks is the difference of
  // their `time` values.
  int x, y;
  Uint32 time;
};

// The distance counts on each axis and includes its limit: (10, 10) to (12, 8) is 2 px both ways
// and pairs, while 3 px on one axis does not. A pair uses up both presses, so a third press within
// the time starts afresh.
TEST_F(Input, DoubleClicksNeedTheClassStyleAndTwoPressesWithin500msAnd2px) {
  struct Case {
    const char* why;
    Uint32 window;
    std::vector<Click> clicks;
    std::string expected;
  } cases[] = {
      {"second press makes the pair, third starts a new one", 1,
       {{10, 10, 0}, {10, 10, 100}, {10, 10, 200}}, "DOWN UP DBLCLK UP DOWN UP "},
      {"2 px away still pairs", 1, {{10, 10, 0}, {12, 8, 100}}, "DOWN UP DBLCLK UP "},
      {"3 px away does not pair", 1, {{10, 10, 0}, {13, 10, 100}}, "DOWN UP DOWN UP "},
      {"501 ms later does not pair", 1, {{10, 10, 0}, {10, 10, 501}}, "DOWN UP DOWN UP "},
      {"no CS_DBLCLKS, no double click", 2, {{10, 10, 0}, {10, 10, 100}}, "DOWN UP DOWN UP "},
  };
  for (const Case& c : cases) {
    InputState fresh;
    fresh.lookup = Lookup;
    // Times start at 0 again in each case, so a press remembered from the case before could
    // otherwise pair with the first one here.
    state = fresh;
    std::vector<UINT> got;
    for (const Click& k : c.clicks) {
      for (bool down : {true, false}) {
        for (const MSG& m : Feed(Button(down, SDL_BUTTON_LEFT, k.x, k.y, k.time, c.window))) {
          got.push_back(m.message);
          if (m.message != WM_LBUTTONUP) {
            EXPECT_EQ(m.wParam, WPARAM(MK_LBUTTON)) << c.why << ": the pressed button is held";
          }
        }
      }
    }
    EXPECT_EQ(Names(got), c.expected) << c.why;
  }
}

TEST_F(Input, MouseMessagesCarryClientWordsAndTheLayersOwnKeyState) {
  // Shift is known only from this event, as no real key is down. It has to be fed before the
  // motion for MK_SHIFT to appear there.
  Feed(Key(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT));
  Feed(Button(true, SDL_BUTTON_LEFT, 5, 5, 0));
  std::vector<MSG> m = Feed(Motion(300, 200));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, (UINT)WM_MOUSEMOVE);
  EXPECT_EQ(m[0].hwnd, g_win1.hwnd);
  EXPECT_EQ(m[0].wParam, WPARAM(MK_LBUTTON | MK_SHIFT)) << "L + Shift";
  EXPECT_EQ(m[0].lParam, MAKELPARAM(300, 200));
  m = Feed(Motion(-3, 70));  // left of the window: an unsigned word near 65535
  // 65536 - 3 = 65533. A receiver has to cast the word to short to get -3 back.
  EXPECT_EQ(LOWORD(m[0].lParam), 65533);
}

TEST_F(Input, AReleaseOutsideEveryWindowIsDroppedButStillReleasesTheButton) {
  Feed(Button(true, SDL_BUTTON_LEFT, 5, 5, 0));
  // Lookup would answer id 0 with window 1, so the message must be dropped by the translation
  // itself. The state still has to see the release, or later moves would go on carrying
  // MK_LBUTTON.
  EXPECT_TRUE(Feed(Button(false, SDL_BUTTON_LEFT, 900, 900, 10, 0)).empty())
      << "windowID 0 gives no WM_LBUTTONUP";
  std::vector<MSG> m = Feed(Motion(6, 6));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].wParam, 0u) << "the button is no longer reported held";
}

TEST_F(Input, WheelNotchesAre120AndFlippedNegates) {
  SDL_Event e = {};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = 1;
  e.wheel.y = 1;
  std::vector<MSG> m = Feed(e);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(HIWORD(m[0].wParam), 120);
  e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  m = Feed(e);
  // The high word is unsigned and reads 65416 here; the cast to short makes it -120.
  EXPECT_EQ(short(HIWORD(m[0].wParam)), -120);
  e.wheel.y = 0;  // horizontal only
  EXPECT_TRUE(Feed(e).empty());
}

// Letters follow the keycode, so they move with the layout, while the top-row digits follow the
// scancode: '&' on the 1 key still gives 0x31. charCode is the character the key makes by itself,
// such as 3 for Ctrl+C ('C' is 0x43, and its low five bits are 3). It is 0 for a plain letter,
// whose character comes from the text event.
TEST_F(Input, KeysBecomeVirtualKeysOfThePlayersTable) {
  struct Case {
    const char* why;
    SDL_Event event;
    UINT msg;  // 0: nothing at all
    WPARAM vk;
    DWORD charCode;
  } cases[] = {
      {"letter by keycode", Key(true, SDLK_a, SDL_SCANCODE_A), WM_KEYDOWN, 'A', 0},
      {"AZERTY: the A key on the Q position", Key(true, SDLK_a, SDL_SCANCODE_Q), WM_KEYDOWN, 'A', 0},
      {"AZERTY '&' is the 1 key", Key(true, '&', SDL_SCANCODE_1), WM_KEYDOWN, 0x31, 0},
      {"top-row 0", Key(true, SDLK_0, SDL_SCANCODE_0), WM_KEYDOWN, 0x30, 0},
      {"keypad 5", Key(true, SDLK_KP_5, SDL_SCANCODE_KP_5), WM_KEYDOWN, 0x65, 0},
      {"keypad 0", Key(true, SDLK_KP_0, SDL_SCANCODE_KP_0), WM_KEYDOWN, 0x60, 0},
      {"keypad Enter is Enter", Key(true, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER), WM_KEYDOWN, 0x0D, 13},
      {"Enter", Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN), WM_KEYDOWN, 0x0D, 13},
      {"left arrow", Key(true, SDLK_LEFT, SDL_SCANCODE_LEFT), WM_KEYDOWN, 0x25, 0},
      {"right arrow", Key(true, SDLK_RIGHT, SDL_SCANCODE_RIGHT), WM_KEYDOWN, 0x27, 0},
      {"page down", Key(true, SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN), WM_KEYDOWN, 0x22, 0},
      {"F12", Key(true, SDLK_F12, SDL_SCANCODE_F12), WM_KEYDOWN, 0x7B, 0},
      {"OEM ; key", Key(true, SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON), WM_KEYDOWN, 0xBA, 0},
      {"OEM ' key", Key(true, SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE), WM_KEYDOWN, 0xDE, 0},
      {"Escape", Key(true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), WM_KEYDOWN, 0x1B, 27},
      {"Tab", Key(true, SDLK_TAB, SDL_SCANCODE_TAB), WM_KEYDOWN, 9, 9},
      {"Back", Key(true, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE), WM_KEYDOWN, 8, 8},
      {"Ctrl+C", Key(true, SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL), WM_KEYDOWN, 'C', 3},
      {"Ctrl+Enter", Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RCTRL), WM_KEYDOWN, 0x0D, 10},
      {"Ctrl+Back", Key(true, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_LCTRL), WM_KEYDOWN, 8, 127},
      {"right Ctrl", Key(true, SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL), WM_KEYDOWN, 0x11, 0},
      {"F10 is a system key", Key(true, SDLK_F10, SDL_SCANCODE_F10), WM_SYSKEYDOWN, 0x79, 0},
      {"Alt held makes system keys", Key(true, SDLK_x, SDL_SCANCODE_X, KMOD_LALT), WM_SYSKEYDOWN, 'X', 0},
      {"key up", Key(false, SDLK_x, SDL_SCANCODE_X), WM_KEYUP, 'X', 0},
      {"unmapped key sends nothing", Key(true, SDLK_APPLICATION, SDL_SCANCODE_APPLICATION), 0, 0, 0},
  };
  // `state` is not reset between cases. The key-up after the Alt case expects a plain WM_KEYUP, so
  // Alt must be read from each event's own modifiers.
  for (const Case& c : cases) {
    std::vector<MSG> m = Feed(c.event);
    if (!c.msg) {
      EXPECT_TRUE(m.empty()) << c.why;
      continue;
    }
    ASSERT_EQ(m.size(), 1u) << c.why;
    EXPECT_EQ(m[0].message, c.msg) << c.why;
    EXPECT_EQ(m[0].wParam, c.vk) << c.why;
    EXPECT_EQ(m[0].charCode, c.charCode) << c.why;
    EXPECT_EQ(m[0].lParam & 0xFFFF, 1) << c.why << ": repeat count";
  }
}

TEST_F(Input, RepeatAndReleaseSetTheKeyFlagBits) {
  // Bit 30 of lParam tells that the key was down before, and bit 31 that it is being released.
  std::vector<MSG> first = Feed(Key(true, SDLK_LEFT, SDL_SCANCODE_LEFT));
  std::vector<MSG> again = Feed(Key(true, SDLK_LEFT, SDL_SCANCODE_LEFT, 0, true));
  std::vector<MSG> up = Feed(Key(false, SDLK_LEFT, SDL_SCANCODE_LEFT));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(first[0].lParam & (1 << 30), 0) << "a first press was not down before";
  EXPECT_EQ(again[0].message, (UINT)WM_KEYDOWN) << "an auto-repeat is another key-down";
  EXPECT_NE(again[0].lParam & (1 << 30), 0) << "with bit 30";
  // Shifting the 32-bit value right by 30 leaves just the top two bits, and both set make 3.
  EXPECT_EQ(DWORD(up[0].lParam) >> 30, 3u) << "a release has bits 30 and 31";
  // With bits 30 and 31 set and a count of 1, the value is at least 0xC0000001. As a signed 32-bit
  // number that is negative, so widening it through an int would fail here.
  EXPECT_GT(up[0].lParam, 0) << "lParam is the 32-bit value, not sign-extended";
}

// Each byte is a WM_CHAR of its own, so one Chinese character takes two messages and the receiver
// joins them. The lead byte must come first for that to work.
TEST_F(Input, TypedTextArrivesAsCp950BytesLeadByteFirst) {
  struct Case {
    const char* why;
    const char* utf8;
    std::vector<WPARAM> bytes;
  } cases[] = {
      {"ASCII", "a", {0x61}},
      {"a Chinese character, lead byte first", "\xE4\xB8\xAD", {0xA4, 0xA4}},
      {"an emoji CP950 cannot hold", "\xF0\x9F\x98\x80", {'?'}},
      {"U+0080, which iconv writes as one high byte", "\xC2\x80" "a", {'?', 'a'}},
      {"a commit of several", "\xE4\xB8\xAD" "x", {0xA4, 0xA4, 'x'}},
  };
  for (const Case& c : cases) {
    std::vector<WPARAM> got;
    for (const MSG& m : Feed(Text(c.utf8))) {
      EXPECT_EQ(m.message, (UINT)WM_CHAR) << c.why;
      got.push_back(m.wParam);
    }
    EXPECT_EQ(got, c.bytes) << c.why;
  }
}

// The files are gathered between SDL_DROPBEGIN and SDL_DROPCOMPLETE, and only the last event makes
// a message. Its wParam is a drop handle that the receiver must release.
TEST_F(Input, ADropGestureIsOneWmDropfilesWithEveryFileInOrder) {
  const char* files[] = {"/tmp/a b.avi", "/tmp/\xE4\xB8\xAD.mpg", "/tmp/c.mp3"};
  EXPECT_TRUE(Feed(DropEvent(SDL_DROPBEGIN, nullptr, 1)).empty());
  for (const char* f : files) EXPECT_TRUE(Feed(DropEvent(SDL_DROPFILE, f, 1)).empty());
  std::vector<MSG> m = Feed(DropEvent(SDL_DROPCOMPLETE, nullptr, 1));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, (UINT)WM_DROPFILES);
  HDROP drop = reinterpret_cast<HDROP>(m[0].wParam);
  ASSERT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 3u);
  for (UINT i = 0; i < 3; ++i) {
    char name[64];
    DragQueryFileA(drop, i, name, sizeof name);
    EXPECT_STREQ(name, files[i]) << "file " << i << ", names unconverted";
  }
  // The test is the receiver of this message, so it releases the handle.
  DragFinish(drop);

  // Nothing for an empty gesture, nor for a window without WS_EX_ACCEPTFILES.
  Feed(DropEvent(SDL_DROPBEGIN, nullptr, 1));
  // The three names of the gesture before must be gone by now, or they would be delivered a second
  // time.
  EXPECT_TRUE(Feed(DropEvent(SDL_DROPCOMPLETE, nullptr, 1)).empty()) << "empty gesture";
  Feed(DropEvent(SDL_DROPBEGIN, nullptr, 2));
  Feed(DropEvent(SDL_DROPFILE, files[0], 2));
  EXPECT_TRUE(Feed(DropEvent(SDL_DROPCOMPLETE, nullptr, 2)).empty()) << "drops are off";
}

// The steps build on one another: the size announced, the window's record and the minimised state
// carry over from each event to the next.
TEST_F(Input, WindowEventsBecomeWindowMessages) {
  SDL_Event e = {};
  e.type = SDL_QUIT;
  std::vector<MSG> m = Feed(e);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, (UINT)WM_CLOSE) << "a signal asks the main window to close";
  EXPECT_EQ(m[0].hwnd, g_win1.hwnd);

  e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = 1;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = 640;
  e.window.data2 = 480;
  // SDL may report a size the window already has. It is compared with sentWidth and sentHeight,
  // set to 640 x 480 in SetUp.
  EXPECT_TRUE(Feed(e).empty()) << "the size already announced";
  e.window.data1 = 800;
  m = Feed(e);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, (UINT)WM_SIZE);
  EXPECT_EQ(m[0].lParam, MAKELPARAM(800, 480));
  // The rectangle changes during translation, before any window procedure sees WM_SIZE, so code
  // asking for the size in between gets the new one.
  EXPECT_EQ(g_win1.rect.right - g_win1.rect.left, 800) << "the record follows at once";

  e.window.event = SDL_WINDOWEVENT_MINIMIZED;
  Feed(e);
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = 1;
  e.window.data2 = 1;
  // 1 x 1 differs from the 800 x 480 sent last, so comparing sizes would not stop it. The minimise
  // event before it has to be remembered.
  EXPECT_TRUE(Feed(e).empty()) << "never a WM_SIZE on minimise";

  for (auto ev : {SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_LOST}) {
    e.window.event = ev;
    m = Feed(e);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].message, (UINT)WM_ACTIVATE);
    EXPECT_EQ(m[0].wParam, WPARAM(ev == SDL_WINDOWEVENT_FOCUS_GAINED ? 1 : 0));
  }
  e.window.windowID = 7;  // an SDL window no live handle owns (a destroyed one)
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  // Lookup returns nullptr for 7. The event must be dropped, not passed to the main window, which
  // would then close.
  EXPECT_TRUE(Feed(e).empty());
}

// The smaller of the two scales wins, and what is left over is halved for the bars. For 640 x 480
// in 1280 x 1024 the scales are 2 and 2.13, so the picture is 1280 x 960 with (1024 - 960) / 2 =
// 32 above it. An odd remainder is rounded down: (1000 - 667) / 2 gives 166.
TEST(FitRect, KeepsTheShapeAndCentres) {
  const struct {
    int cw, ch, ow, oh;
    SDL_Rect fit;
  } cases[] = {
      {640, 480, 1280, 1024, {0, 32, 1280, 960}},   // bars above and below
      {640, 480, 1920, 1080, {240, 0, 1440, 1080}},  // bars left and right
      {800, 600, 800, 600, {0, 0, 800, 600}},        // the same size: all of it
      {640, 480, 320, 240, {0, 0, 320, 240}},        // shrunk
      {3, 2, 1000, 1000, {0, 166, 1000, 667}},       // 666.67 rounds to the nearest
      {1, 16384, 1280, 1024, {639, 0, 1, 1024}},     // never narrower than a pixel
  };
  for (const auto& c : cases) {
    const SDL_Rect f = ktwin32::FitRect(c.cw, c.ch, c.ow, c.oh);
    EXPECT_TRUE(f.x == c.fit.x && f.y == c.fit.y && f.w == c.fit.w && f.h == c.fit.h)
        << c.cw << "x" << c.ch << " in " << c.ow << "x" << c.oh << ": got " << f.x << "," << f.y
        << " " << f.w << "x" << f.h;
  }
}

// A 640 x 480 client shown full screen on a 1280 x 1024 display: 1280 x 960 between bars of 32.
TEST_F(Input, AScaledClientGetsItsOwnPixelsAndKeepsItsSize) {
  // At this scale of 2, client x is x / 2 and client y is (y - 32) / 2, both rounded down. The
  // point (961, 273) becomes (480, 120).
  g_win1.rect = {0, 0, 640, 480};
  g_win1.scaled = true;
  g_win1.surfaceW = 1280;
  g_win1.surfaceH = 1024;
  const struct {
    const char* why;
    bool down;
    int x, y;
    bool arrives;
    int cx, cy;
  } presses[] = {
      {"the first pixel under the top bar", true, 0, 32, true, 0, 0},
      {"two display pixels a client pixel", true, 961, 273, true, 480, 120},
      {"the last pixel above the bottom bar", true, 1279, 991, true, 639, 479},
      {"a press on the top bar is outside the client", true, 640, 31, false, 0, 0},
      {"a press on the bottom bar too", true, 640, 992, false, 0, 0},
      {"a release on a bar ends the press at the edge", false, 640, 1000, true, 320, 479},
  };
  // A press on a bar is dropped, but a release there arrives, clamped to the edge, so that a drag
  // ending on a bar does end: y 1000 would be 484 and becomes 479.
  for (const auto& p : presses) {
    // All these events have time 0, so a fresh state keeps one press from pairing with another.
    state = InputState();
    state.lookup = Lookup;
    std::vector<MSG> m = Feed(Button(p.down, SDL_BUTTON_LEFT, p.x, p.y, 0));
    // An ASSERT, because m[0] is read below and must exist.
    ASSERT_EQ(m.size(), p.arrives ? 1u : 0u) << p.why;
    if (p.arrives) {
      EXPECT_EQ(m[0].message, UINT(p.down ? WM_LBUTTONDOWN : WM_LBUTTONUP)) << p.why;
      EXPECT_EQ(m[0].lParam, MAKELPARAM(p.cx, p.cy)) << p.why;
    }
  }
  std::vector<MSG> m = Feed(Motion(2000, 5));  // on a bar, beyond the window: kept inside
  ASSERT_EQ(m.size(), 1u);
  // x 2000 would be 1000 and is held at 639, and y 5 lies above the picture and becomes 0.
  EXPECT_EQ(m[0].lParam, MAKELPARAM(639, 0));
  SDL_Event wheel = {};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = 1;
  wheel.wheel.y = 1;
  m = Feed(wheel);
  ASSERT_EQ(m.size(), 1u);
  // The wheel event is built without a position, so this one comes from the motion before.
  // WM_MOUSEWHEEL uses screen coordinates, which equal the client's here because the rectangle
  // starts at 0, 0.
  EXPECT_EQ(m[0].lParam, MAKELPARAM(639, 0)) << "the wheel in screen pixels of the client's screen";

  // Two presses 2 display pixels apart are 1 client pixel apart: still a double click.
  state = InputState();
  state.lookup = Lookup;
  Feed(Button(true, SDL_BUTTON_LEFT, 100, 100, 0));
  Feed(Button(false, SDL_BUTTON_LEFT, 100, 100, 10));
  m = Feed(Button(true, SDL_BUTTON_LEFT, 102, 100, 50));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, (UINT)WM_LBUTTONDBLCLK);

  // The SDL window's own size and place are the display's, not the client's.
  SDL_Event e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = 1;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = 1920;
  e.window.data2 = 1080;
  // The client keeps its 640 x 480 and hears nothing, but the new surface size must still be
  // recorded for mapping the mouse.
  EXPECT_TRUE(Feed(e).empty()) << "no WM_SIZE";
  e.window.event = SDL_WINDOWEVENT_MOVED;
  e.window.data1 = 50;
  e.window.data2 = 60;
  EXPECT_TRUE(Feed(e).empty()) << "no WM_MOVE";
  EXPECT_TRUE(g_win1.rect.left == 0 && g_win1.rect.top == 0 && g_win1.rect.right == 640 &&
              g_win1.rect.bottom == 480);
  m = Feed(Motion(240, 0));  // bars now left and right, 240 wide
  ASSERT_EQ(m.size(), 1u);
  // 1080 / 480 = 2.25 makes the picture 1440 wide, leaving (1920 - 1440) / 2 = 240 on each side,
  // so x 240 is the client's first column. The old scale of 2 without side bars would have given
  // 120.
  EXPECT_EQ(m[0].lParam, MAKELPARAM(0, 0)) << "mapped through the new size";
}

}  // namespace
