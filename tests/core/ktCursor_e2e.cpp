// Cursors from files and resources over a real window: the X server's cursor image (XFixes) is
// the cursor's pixels, hotspot included, and an animated one steps at its rates.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ktApp.h"
#include "platform/win32/messages.h"
#include "tests/support/CursorFiles.h"
#include "tests/support/MessagePump.h"

// Xlib's macros clash with gtest's names: it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

namespace {

using testcursor::Distinct;

// The queue's clock, set by the test: an animation's steps follow it.
uint64_t g_now = 1000;
uint64_t TestClock() { return g_now; }

// What Xcursor shows of a straight-alpha pixel: its colour premultiplied.
uint32_t Premultiplied(uint32_t argb) {
  const uint32_t a = argb >> 24;
  uint32_t out = a << 24;
  for (int s = 0; s < 24; s += 8) out |= (((argb >> s & 0xFF) * a + 127) / 255) << s;
  return out;
}

std::string Hex(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "%08X", v);
  return s;
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
  const std::string path = std::string(KT_TEST_TMP) + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

struct Shown {
  int width = 0, height = 0, hotX = -1, hotY = -1;
  std::vector<uint32_t> argb;
};

class CursorE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("XCURSOR_SIZE");  // the system's size is Windows' 32
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "no X display";
    int event = 0, error = 0;
    ASSERT_TRUE(XFixesQueryExtension(dpy, &event, &error)) << "the X server has no XFixes";
    ASSERT_TRUE(app.Create("E2E_CURSOR", 300, 200, 32, false, 0, 0));
    app.UseOwnCursor();
    PumpMessages(300);
    RECT r;
    ASSERT_TRUE(GetWindowRect(app.window, &r));
    XTestFakeMotionEvent(dpy, -1, r.left + 150, r.top + 100, CurrentTime);
    XFlush(dpy);
    PumpMessages(100);
  }
  void TearDown() override {
    ktwin32::SetTimerClock(nullptr);
    app.LoadSystem(IDC_ARROW);
    app.Destroy();
    if (dpy) XCloseDisplay(dpy);
  }
  // The cursor over the window once the window layer has had `ms` to show it.
  Shown Now(int ms = 150) {
    PumpMessages(ms);
    Shown s;
    XFixesCursorImage* image = XFixesGetCursorImage(dpy);
    if (!image) return s;
    s = {image->width, image->height, image->xhot, image->yhot, {}};
    for (int i = 0; i < image->width * image->height; ++i) s.argb.push_back(uint32_t(image->pixels[i]));
    XFree(image);
    return s;
  }
  void ExpectShown(const Shown& s, int w, int h, int hotX, int hotY, const std::vector<uint32_t>& straight) {
    ASSERT_EQ(s.width, w);
    ASSERT_EQ(s.height, h);
    EXPECT_EQ(s.hotX, hotX);
    EXPECT_EQ(s.hotY, hotY);
    for (size_t i = 0; i < straight.size(); ++i)
      EXPECT_EQ(Hex(s.argb[i]), Hex(Premultiplied(straight[i]))) << "pixel (" << i % w << ", " << i / w << ")";
  }

  ktApp app;
  Display* dpy = nullptr;
};

// A ".cur" of 16 and 32 pixels (the system's size is 32) with alpha of every kind.
TEST_F(CursorE2e, ACursorFileShowsItsPixelsAndHotspot) {
  std::vector<uint32_t> px = Distinct(32, 32);
  px[0] = 0x00000000;
  px[1] = 0x80FF8040;
  px[33] = 0x20FFFFFF;
  const std::string file = iconfile::Directory(
      2, {{16, 16, 1, 1, iconfile::Dib(16, 16, 32, Distinct(16, 16, 0x777777))},
          {32, 32, 5, 3, iconfile::Dib(32, 32, 32, px)}});
  app.LoadFile(WriteFile("e2e.cur", file).c_str());
  ASSERT_NE(app.current, nullptr);
  ExpectShown(Now(), 32, 32, 5, 3, px);
}

// Resource 200 of this program is a ".cur" of 4 x 4 with its hotspot at (1, 2) (see
// CMakeLists.txt: the fuzz seed "dib32.cur").
TEST_F(CursorE2e, ACursorResourceShowsItsPixelsAndHotspot) {
  app.LoadResource(MAKEINTRESOURCEA(200));
  ASSERT_NE(app.current, nullptr);
  ExpectShown(Now(), 4, 4, 1, 2, Distinct(4, 4));
  EXPECT_EQ(LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(201)), nullptr) << "no such resource";
}

// Two frames of 100 ms (6 jiffies) then one of 200 ms, in the order 1, 0, 1: the shown frame
// follows the queue's clock from the moment the cursor became current.
TEST_F(CursorE2e, AnAnimatedCursorStepsAtItsRates) {
  testcursor::Ani ani;
  const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
  ani.frames = {testcursor::Cur32(32, 32, 2, 2, std::vector<uint32_t>(1024, red)),
                testcursor::Cur32(32, 32, 7, 7, std::vector<uint32_t>(1024, blue))};
  ani.sequence = {1, 0, 1};
  ani.rates = {6, 6, 12};
  ktwin32::SetTimerClock(TestClock);
  g_now = 1000;
  app.LoadFile(WriteFile("e2e.ani", testcursor::AniFile(ani)).c_str());
  ASSERT_NE(app.current, nullptr);
  const struct {
    uint64_t at;
    uint32_t colour;
    int hot;
  } steps[] = {{0, blue, 7}, {99, blue, 7}, {100, red, 2}, {199, red, 2}, {200, blue, 7}, {399, blue, 7},
               {400, blue, 7}, {500, red, 2}};
  for (const auto& s : steps) {
    g_now = 1000 + s.at;
    const Shown shown = Now(60);
    ASSERT_EQ(shown.argb.size(), 1024u) << "at " << s.at << " ms";
    EXPECT_EQ(Hex(shown.argb[100]), Hex(s.colour)) << "at " << s.at << " ms";
    EXPECT_EQ(shown.hotX, s.hot) << "at " << s.at << " ms";
  }
}

}  // namespace
