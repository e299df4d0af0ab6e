// The player as its user meets it, in a real X window: real XDND drops of clips made by ffmpeg,
// keys and clicks through XTest, and screenshots read back region by region. A failing check
// keeps its screenshot (and, for a comparison, a picture of the differing pixels) in the test's
// temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "player/gKernels.h"
#include "core/ktPack.h"
#include "render/ktImage.h"
#include "tests/support/PipelineModel.h"
#include "tests/support/SkinModel.h"
#include "tests/support/LogListener.h"
#include "tests/support/MachineLock.h"
#include "tests/support/PlayerWindow.h"

// Xlib last: its macros clash with gtest's names.
#include "tests/support/XdndSource.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using playerwindow::kTitle;
const char kHome[] = "https://b27182818.github.io/";  // the player's home page

struct Rgb {
  int r = 0, g = 0, b = 0;
};
bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return abs(a.r - b.r) <= tolerance && abs(a.g - b.g) <= tolerance && abs(a.b - b.b) <= tolerance;
}

// The fixture's colours: second k of a clip puts P[(q + k) mod 4] in quadrant q (0 top left,
// 1 top right, 2 bottom left, 3 bottom right).
const Rgb kP[4] = {{30, 30, 110}, {190, 40, 40}, {40, 150, 60}, {110, 110, 110}};

// Back at 640 x 480, and the quadrant centres of the picture it shows.
const int kBackX0 = 5, kBackY0 = 22, kBackX1 = 635, kBackY1 = 417;

// A screenshot of the client area.
struct Shot {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  Rgb At(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
    return {p[0], p[1], p[2]};
  }
  // The per-channel median of the 9 x 9 pixels around (x, y).
  Rgb Median(int x, int y) const {
    std::vector<int> c[3];
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) {
        Rgb v = At(x + dx, y + dy);
        c[0].push_back(v.r);
        c[1].push_back(v.g);
        c[2].push_back(v.b);
      }
    for (auto& v : c) std::nth_element(v.begin(), v.begin() + 40, v.end());
    return {c[0][40], c[1][40], c[2][40]};
  }
  bool SameRegion(const Shot& o, int x0, int y0, int x1, int y1, int tolerance) const {
    if (o.w != w || o.h != h) return false;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (!Near(At(x, y), o.At(x, y), tolerance)) return false;
    return true;
  }
  int Count(int x0, int y0, int x1, int y1, const std::function<bool(const Rgb&)>& is) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += is(At(x, y));
    return n;
  }
  bool Save(const std::string& path) const {
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i < rgb.size(); i += 3) {
      // WritePNG takes B, G, R, A.
      rgba.insert(rgba.end(), {rgb[i + 2], rgb[i + 1], rgb[i], 255});
    }
    return WritePNG(path.c_str(), w, h, 4, rgba.data());  // bytes a pixel
  }
};

// The differing pixels of two shots in white, the rest black.
Shot Diff(const Shot& a, const Shot& b, int tolerance) {
  Shot d;
  d.w = a.w;
  d.h = a.h;
  d.rgb.assign(a.rgb.size(), 0);
  if (a.w != b.w || a.h != b.h) return d;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
      if (!Near(a.At(x, y), b.At(x, y), tolerance))
        memset(&d.rgb[(size_t(y) * a.w + x) * 3], 255, 3);
  return d;
}

using playerwindow::FindPlayerWindow;

// The fixture clips, made once per test program: 160 x 120 at 25 fps with sound.
struct Clips {
  std::string dir, clip, clip2, notes;
};

bool MakeClip(const std::string& path, int seconds, int firstSecond) {
  const std::string cmd =
      "ffmpeg -loglevel error -y -f rawvideo -pix_fmt bgra -s 160x120 -r 25 -i - "
      "-f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) +
      " -c:v mpeg4 -vtag XVID -q:v 2 -bf 0 -g 25 -c:a pcm_s16le -ar 44100 -ac 2 -shortest '" +
      path + "'";
  FILE* out = popen(cmd.c_str(), "w");
  if (!out) return false;
  std::vector<uint8_t> frame(160 * 120 * 4);
  for (int f = 0; f < seconds * 25; ++f) {
    const int k = firstSecond + f / 25;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) {
        const int q = (y >= 60) * 2 + (x >= 80);
        const Rgb& c = kP[(q + k) % 4];
        uint8_t* p = &frame[(size_t(y) * 160 + x) * 4];
        p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r), p[3] = 255;
      }
    if (fwrite(frame.data(), 1, frame.size(), out) != frame.size()) break;
  }
  return pclose(out) == 0;
}

const Clips& TheClips() {
  static Clips clips;
  if (!clips.dir.empty()) return clips;
  std::string dir = std::string(KT_TEST_TMP) + "/player_e2e_" + std::to_string(getpid());
  mkdir(KT_TEST_TMP, 0755);
  mkdir(dir.c_str(), 0755);
  clips.dir = dir;
  // Three folders of 100 characters with blanks: a path of more than 300 bytes.
  std::string deep = dir;
  for (char c : {'a', 'b', 'c'}) {
    deep += "/" + std::string(45, c) + " folder with blanks " + std::string(35, c);
    mkdir(deep.c_str(), 0755);
  }
  clips.clip = deep + "/clip one.AVI";
  clips.clip2 = dir + "/clip two.avi";
  clips.notes = dir + "/notes.txt";
  if (!MakeClip(clips.clip, 4, 0) || !MakeClip(clips.clip2, 4, 2)) clips.clip.clear();
  FILE* f = fopen(clips.notes.c_str(), "w");
  if (f) fputs("not a movie\n", f), fclose(f);
  return clips;
}

class PlayerE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(TheClips().clip.empty()) << "ffmpeg could not make the fixture clips";
    // Windows of other programs (an earlier player, a drag source) may go while we look at
    // them: such errors are no failure of the player.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "no X display";
    ASSERT_TRUE(listener.bound());
    screenW = DisplayWidth(dpy, DefaultScreen(dpy));
    screenH = DisplayHeight(dpy, DefaultScreen(dpy));
    // An empty working folder (the player walks it for its search path) and a stub browser.
    work = TheClips().dir + "/run_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    mkdir(work.c_str(), 0755);
    mkdir((work + "/bin").c_str(), 0755);
    urlFile = work + "/url.txt";
    unlink(urlFile.c_str());
    const std::string stub = work + "/bin/xdg-open";
    FILE* f = fopen(stub.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "#!/bin/sh\nprintf '%%s' \"$1\" > '%s'\n", urlFile.c_str());
    fclose(f);
    chmod(stub.c_str(), 0755);
    const std::string player = std::string(KT_BIN_DIR) + "/player";  // made before the fork
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(work.c_str()) != 0) _exit(126);
      setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      setenv("PATH", (work + "/bin:" + getenv("PATH")).c_str(), 1);
      if (!freopen((work + "/stderr.txt").c_str(), "w", stderr)) _exit(125);
      execl(player.c_str(), "player", (char*)nullptr);
      _exit(127);
    }
    ASSERT_TRUE(WaitFor([&] { return (window = FindPlayerWindow(dpy, pid)) != 0; }, 20))
        << "no window called " << kTitle;
    XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
    Park();
    // The skin's first frames are drawn.
    ASSERT_TRUE(WaitFor([&] { return Grab().Count(0, 0, 130, 22, IsTitleRed) > 20; }, 20));
    startShot = Grab();
  }
  void TearDown() override {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (dpy) XCloseDisplay(dpy);
    if (HasFailure()) fprintf(stderr, "the player's standard error:\n%s", Stderr().c_str());
    if (!HasFailure()) {
      std::string cmd = "rm -rf '" + work + "'";
      if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", work.c_str());
    }
  }

  static bool IsTitleRed(const Rgb& c) { return c.r > 150 && c.g < 110 && c.b < 110; }

  // Drains the log channel (a full queue would block the player); keeps the red lines.
  void Drain() {
    for (std::string r = listener.ReceiveFrom(pid); r != "<nothing>"; r = listener.ReceiveFrom(pid)) {
      if (r.size() < 5) continue;
      uint32_t colour;
      memcpy(&colour, r.data(), 4);
      const std::string text = r.substr(4, r.find('\0', 4) - 4);
      log += text + "\n";
      if (colour == 255) redLines += text + "\n";
    }
  }
  // Polls cond until it holds or `seconds` pass (a deadline that only catches hangs).
  bool WaitFor(const std::function<bool()>& cond, double seconds) {
    for (int i = 0; i < int(seconds * 50); ++i) {
      Drain();
      if (cond()) return true;
      usleep(20000);
    }
    Drain();
    return cond();
  }
  // Where the window's client area is on the screen.
  void Origin(int* x, int* y) {
    Window child;
    XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, x, y, &child);
  }
  void Size(int* w, int* h) {
    XWindowAttributes a;
    XGetWindowAttributes(dpy, window, &a);
    *w = a.width;
    *h = a.height;
  }
  Shot Grab() {
    Shot s;
    XSync(dpy, False);
    int w, h;
    Size(&w, &h);
    XImage* img = XGetImage(dpy, window, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img) return s;
    s.w = w;
    s.h = h;
    s.rgb.resize(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        unsigned long p = XGetPixel(img, x, y);
        uint8_t* o = &s.rgb[(size_t(y) * w + x) * 3];
        o[0] = uint8_t(p >> 16), o[1] = uint8_t(p >> 8), o[2] = uint8_t(p);
      }
    XDestroyImage(img);
    return s;
  }
  // Keeps the shot (and a diff against `other`) next to the test's files.
  std::string Keep(const Shot& s, const std::string& name, const Shot* other = nullptr,
                   int tolerance = 3) {
    const std::string path = work + "/" + name + ".png";
    if (!s.Save(path)) return " (the screenshot could not be written to " + path + ")";
    if (other) Diff(s, *other, tolerance).Save(work + "/" + name + ".diff.png");
    return " (screenshot " + path + ")";
  }

  // Input: the pointer always moves (and the player sees the move) before it presses.
  void MoveTo(int cx, int cy) {
    int x, y;
    Origin(&x, &y);
    XTestFakeMotionEvent(dpy, -1, x + cx, y + cy, CurrentTime);
    XSync(dpy, False);
    usleep(150000);
    Drain();
  }
  void Park() { MoveTo(400, 200); }
  void Button(bool down) {
    XTestFakeButtonEvent(dpy, 1, down, CurrentTime);
    XSync(dpy, False);
    usleep(150000);
  }
  void Click(int cx, int cy) {
    MoveTo(cx, cy);
    Button(true);
    Button(false);
  }
  void DoubleClick(int cx, int cy) {
    MoveTo(cx, cy);
    for (int i = 0; i < 2; ++i) {
      XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
      XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
      XSync(dpy, False);
      usleep(60000);
    }
    usleep(200000);
  }
  void Key(KeySym key) {
    XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
    const KeyCode code = XKeysymToKeycode(dpy, key);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XSync(dpy, False);
    usleep(100000);
  }
  std::string Drop(const std::vector<std::string>& files, int cx = 400, int cy = 200) {
    int x, y;
    Origin(&x, &y);
    XdndSource source(dpy);
    return source.Drop(window, x + cx, y + cy, files, [this](int ms) {
      Drain();
      usleep(useconds_t(ms) * 1000);
    });
  }
  // k frames: k changes of the LED region, whose fade never stops.
  bool WaitFrames(int k) {
    Shot last = Grab();
    int seen = 0;
    return WaitFor(
        [&] {
          Shot s = Grab();
          if (!s.SameRegion(last, 586, 431, 630, 441, 0)) ++seen, last = s;
          return seen >= k;
        },
        30);
  }

  // Quadrant centres of the picture Back shows (any client size: the skin's bars stay put).
  void Centres(const Shot& s, int cx[4], int cy[4]) {
    const int x0 = kBackX0, y0 = kBackY0, x1 = s.w - (640 - kBackX1), y1 = s.h - (480 - kBackY1);
    for (int q = 0; q < 4; ++q) {
      cx[q] = x0 + (x1 - x0) * (1 + 2 * (q & 1)) / 4;
      cy[q] = y0 + (y1 - y0) * (1 + 2 * (q >> 1)) / 4;
    }
  }
  // The segment k (0..3) Back shows through colours that keep P, or -1.
  int Segment(const Shot& s) {
    int cx[4], cy[4];
    Centres(s, cx, cy);
    for (int k = 0; k < 4; ++k) {
      bool all = true;
      for (int q = 0; q < 4 && all; ++q) all = Near(s.Median(cx[q], cy[q]), kP[(q + k) % 4], 8);
      if (all) return k;
    }
    return -1;
  }
  bool WaitSegment(int k, double seconds = 30) {
    return WaitFor([&] { return Segment(Grab()) == k; }, seconds);
  }
  bool BackIsItsImage(const Shot& s) {
    return s.SameRegion(startShot, kBackX0 + 2, kBackY0 + 2, kBackX1 - 2, kBackY1 - 2, 3);
  }
  std::string Stderr() {
    std::string text;
    if (FILE* f = fopen((work + "/stderr.txt").c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      fclose(f);
    }
    return text;
  }
  // The pointer to a screen position by XTest (as a mouse moves it: raw motion too) or by a
  // warp (as remote desktops and `xdotool mousemove` do: core motion only).
  void PointerTo(bool warp, int x, int y) {
    if (warp)
      XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, x, y);
    else
      XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XSync(dpy, False);
  }
  // Another client destroys the player's window; the player must end as if closed.
  void DestroyFromOutside() {
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XDestroyWindow(other, window);
    XSync(other, False);
    XCloseDisplay(other);
    EXPECT_EQ(WaitForExit(5), 0);
    EXPECT_EQ(Stderr().find("X Error"), std::string::npos) << Stderr();
  }
  // The exit status within `seconds`, or -1.
  int WaitForExit(double seconds) {
    int status = 0;
    bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
    if (!ended) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  MachineLock machine{"KTDebugWin"};
  LogListener listener;  // the log window, there before the player starts
  Display* dpy = nullptr;
  pid_t pid = -1;
  Window window = 0;
  int screenW = 0, screenH = 0;
  std::string work, urlFile, log, redLines;
  Shot startShot;
};

// The log line of a dropped note while a movie plays: the screen only shows the drop hint again.
std::string NoteClosesTheMovie() {
  return "gUI.OpenFile(" + TheClips().notes +
         "): no movie type for \".txt\" (\".avi\", \".mpg\" and \".mp3\" play), nothing opened; the movie "
         "playing was closed\n";
}

TEST_F(PlayerE2E, StartsWithItsSkinAndTheLedsFade) {
  EXPECT_NE(log.find("LoadUI(default.ui)"), std::string::npos) << log;
  const Shot& s = startShot;
  EXPECT_GT(s.Count(10, 1, 130, 23, IsTitleRed), 20) << Keep(s, "start");
  // The toggles: F on, Wait and A off.
  auto is = [](Rgb c) { return [c](const Rgb& p) { return Near(p, c, 30); }; };
  EXPECT_GT(s.Count(80, 421, 100, 437, is({50, 255, 255})), 5) << Keep(s, "start");
  EXPECT_GT(s.Count(45, 421, 75, 437, is({40, 120, 150})), 5) << Keep(s, "start");
  EXPECT_GT(s.Count(105, 421, 125, 437, is({40, 120, 150})), 5) << Keep(s, "start");
  EXPECT_TRUE(WaitFrames(3)) << "the LED region never changes";
  EXPECT_EQ(redLines, "");
}

// A resting player repeats its frames, and the device layer then neither draws nor copies them
// again; but a window of another program mapped over it and taken away leaves, with no
// compositor, the other window's pixels there until the player copies its picture again. After
// that the player still answers a key on screen.
TEST_F(PlayerE2E, ARestingPlayerShowsItsSkinAgainWhereAnotherWindowCoveredIt) {
  ASSERT_TRUE(WaitFrames(2));
  const Shot before = Grab();
  int x, y;
  Origin(&x, &y);
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const Window cover = XCreateSimpleWindow(other, DefaultRootWindow(other), x + 100, y + 100, 300, 200, 0, 0,
                                           0x00FF00);
  XSetWindowAttributes attributes = {};
  attributes.override_redirect = True;
  XChangeWindowAttributes(other, cover, CWOverrideRedirect, &attributes);
  XMapRaised(other, cover);
  XSync(other, False);
  // What the player's window shows there now is the other window's, or nothing (Xvfb keeps no
  // covered pixels): not the skin.
  EXPECT_TRUE(WaitFor([&] { return !Grab().SameRegion(before, 150, 150, 350, 250, 3); }, 10))
      << "the other window covers the player" << Keep(Grab(), "covered");
  XUnmapWindow(other, cover);
  XDestroyWindow(other, cover);
  XSync(other, False);
  XCloseDisplay(other);
  Shot s;
  EXPECT_TRUE(WaitFor(
      [&] {
        s = Grab();
        return s.SameRegion(before, kBackX0 + 2, kBackY0 + 2, kBackX1 - 2, kBackY1 - 2, 3);
      },
      10))
      << "the skin where the other window was" << Keep(s, "uncovered", &before);
  // "1" names the chain in the overlay at Back's corner, in white.
  Key(XK_1);
  auto white = [](const Rgb& p) { return p.r > 200 && p.g > 200 && p.b > 200; };
  const int whiteBefore = before.Count(kBackX0, kBackY0, 320, kBackY0 + 36, white);
  EXPECT_TRUE(WaitFor([&] { return Grab().Count(kBackX0, kBackY0, 320, kBackY0 + 36, white) > whiteBefore + 30; }, 10))
      << "the overlay after a key" << Keep(Grab(), "key", &before);
  EXPECT_EQ(redLines, "");
}

TEST_F(PlayerE2E, ADroppedClipPlaysThroughTheViewsTheKeysChoose) {
  ASSERT_EQ(Drop({TheClips().clip}), "");
  ASSERT_TRUE(WaitSegment(0)) << Keep(Grab(), "segment0");

  // "O": the original picture; the overlay names it in white at Back's corner.
  Key(XK_o);
  auto white = [](const Rgb& p) { return p.r > 200 && p.g > 200 && p.b > 200; };
  ASSERT_TRUE(WaitFor([&] { return Grab().Count(5, 22, 160, 54, white) > 30; }, 10))
      << Keep(Grab(), "overlay");
  EXPECT_TRUE(WaitFor([&] { return Segment(Grab()) >= 0; }, 10)) << Keep(Grab(), "original");
  // "M" after "O": the gradient, dark inside the quadrants, bright red on their borders.
  Key(XK_m);
  Shot g;
  ASSERT_TRUE(WaitFor(
      [&] {
        g = Grab();
        int cx[4], cy[4];
        Centres(g, cx, cy);
        bool dark = true;
        for (int q = 0; q < 4; ++q) dark = dark && g.Median(cx[q], cy[q]).r < 20;
        // The vertical border between the top quadrants.
        const int bx = (kBackX0 + kBackX1) / 2;
        bool red = g.Count(bx - 6, cy[0] - 4, bx + 6, cy[0] + 4, [](const Rgb& p) {
                     return p.r > 150 && p.g < 60;
                   }) > 4;
        return dark && red;
      },
      10))
      << Keep(g, "gradient");
  // "1": one-pass smoothing keeps flat colours.
  Key(XK_1);
  Key(XK_o);
  Key(XK_m);
  Key(XK_m);
  Key(XK_m);  // view 0, the final result
  EXPECT_TRUE(WaitFor([&] { return Segment(Grab()) >= 0; }, 10)) << Keep(Grab(), "onepass");
  // "C": the left half the original, the right the result: flat colours both.
  Key(XK_c);
  EXPECT_TRUE(WaitFor([&] { return Segment(Grab()) >= 0; }, 10)) << Keep(Grab(), "compare");
  // The overlay goes after its four seconds.
  Park();
  EXPECT_TRUE(WaitFor([&] { return Grab().Count(5, 22, 160, 54, white) == 0; }, 15))
      << Keep(Grab(), "overlaygone");
  EXPECT_EQ(redLines, "");
}

// The window at its start, region by region, against the skin's images in the player's pack.
// Left out: the LEDs (their alpha fades all the time) and the texts over the images.
TEST_F(PlayerE2E, TheSkinShowsItsImages) {
  ktPack pack;
  ASSERT_TRUE(pack.OpenFile(KT_PLAYER_PACK));
  std::vector<ktImage> images(skinmodel::kPlacementCount);
  for (size_t k = 0; k < images.size(); ++k) {
    const char* name = skinmodel::kPlacements[k].image;
    if (!name) continue;
    const std::string entry = std::string("default.") + name + ".png";
    ktFile file;
    ASSERT_TRUE(pack.Find(entry.c_str(), &file) && images[k].Load(file.base, entry.c_str(), file.size))
        << entry;
  }
  const Shot& s = startShot;
  ASSERT_EQ(s.w, skinmodel::kW);
  ASSERT_EQ(s.h, skinmodel::kH);
  // Back shows its image through the F toggle's filter, on at the start.
  const skinmodel::Result r = skinmodel::Compare(
      [&](int x, int y) {
        const Rgb c = s.At(x, y);
        return skinmodel::Rgb{c.r, c.g, c.b};
      },
      images,
      [](const skinmodel::Placement& p) {
        return strcmp(p.image, "Visual01") == 0 || strcmp(p.image, "Visual02") == 0;
      },
      true);
  EXPECT_GT(r.compared, 200000) << "most of the window is opaque skin";
  if (r.wrong) {
    Shot d = s;
    for (size_t k = 0; k < r.differing.size(); ++k)
      memset(&d.rgb[k * 3], r.differing[k] ? 255 : 0, 3);
    Keep(d, "skin.diff");
  }
  EXPECT_EQ(r.wrong, 0) << r.first << Keep(s, "skin");
}

// The cartoon pass over a flat colour, as the model computes it with the player's default kernels:
// per channel the lowest and highest outcome for every input within `margin` of `c`.
void CartoonRange(const Rgb& c, int margin, Rgb* lo, Rgb* hi) {
  gKernels k;
  k.SetSize(160, 120, 0);
  k.ComputeKernels();
  ModelPicture in(1, 1), noEdge(1, 1);
  ModelPass p;
  p.entry = kModelQuant;
  p.w = p.h = 1;
  p.stage[0] = &in;
  p.stage[1] = &noEdge;
  p.u.offset = k.offset;
  p.u.quantd = k.quantd;
  p.u.quantd2 = k.quantd2;
  p.u.colormul = k.CartoonColorMul;
  p.u.colorpow = k.CartoonColorPower;
  *lo = {255, 255, 255};
  *hi = {0, 0, 0};
  for (int d = -margin; d <= margin; ++d) {
    const int v[3] = {c.r + d, c.g + d, c.b + d};
    for (int ch = 0; ch < 3; ++ch) in.At(0, 0)[ch] = uint8_t(std::min(255, std::max(0, v[ch])));
    const ModelOutput o = RunModel(p);
    int* l[3] = {&lo->r, &lo->g, &lo->b};
    int* h[3] = {&hi->r, &hi->g, &hi->b};
    for (int ch = 0; ch < 3; ++ch) {
      *l[ch] = std::min(*l[ch], int(o.lo.At(0, 0)[ch]));
      *h[ch] = std::max(*h[ch], int(o.hi.At(0, 0)[ch]));
    }
  }
}

TEST_F(PlayerE2E, TheCartoonKeyShowsTheModelsQuantisedColours) {
  ASSERT_EQ(Drop({TheClips().clip}), "");
  // The colours as decoded, through the original view: quadrant q of segment k shows P[(q + k) % 4].
  Key(XK_o);
  Shot o;
  int k = -1;
  ASSERT_TRUE(WaitFor([&] { o = Grab(); return (k = Segment(o)) >= 0; }, 30)) << Keep(o, "original");
  int cx[4], cy[4];
  Centres(o, cx, cy);
  Rgb decoded[4], lo[4], hi[4];
  for (int q = 0; q < 4; ++q) decoded[(q + k) % 4] = o.Median(cx[q], cy[q]);
  bool differs = false;
  for (int i = 0; i < 4; ++i) {
    CartoonRange(decoded[i], 3, &lo[i], &hi[i]);
    // The look must tell the cartoon from the picture it starts from.
    differs = differs || !Near(lo[i], decoded[i], 12) || !Near(hi[i], decoded[i], 12);
  }
  ASSERT_TRUE(differs) << "the model's colours are those of the clip: nothing to check";
  // The final result of the cartoon pipeline: every quadrant centre within the model's range.
  Key(XK_m);
  Key(XK_m);
  Key(XK_m);
  Key(XK_a);
  auto inRange = [](const Rgb& v, const Rgb& l, const Rgb& h) {
    const int t = 2;
    return v.r >= l.r - t && v.r <= h.r + t && v.g >= l.g - t && v.g <= h.g + t && v.b >= l.b - t &&
           v.b <= h.b + t;
  };
  Shot c;
  std::string seen;
  EXPECT_TRUE(WaitFor(
      [&] {
        c = Grab();
        for (int s = 0; s < 4; ++s) {
          bool all = true;
          for (int q = 0; q < 4 && all; ++q) {
            const int i = (q + s) % 4;
            all = inRange(c.Median(cx[q], cy[q]), lo[i], hi[i]);
          }
          if (all) return true;
        }
        const Rgb m = c.Median(cx[0], cy[0]);
        seen = std::to_string(m.r) + "," + std::to_string(m.g) + "," + std::to_string(m.b);
        return false;
      },
      15))
      << "top left shows " << seen << Keep(c, "cartoon");
  EXPECT_EQ(redLines, "");
}

// F filters the stretched picture: with it on, the screen pixels where two quadrants of the paused
// original meet are blends of both colours; off, each is one colour or the other. Its text takes
// the toggles' colours: accent on, 40,120,150 off.
TEST_F(PlayerE2E, FTogglesTheFilterOfThePictureOnScreen) {
  ASSERT_EQ(Drop({TheClips().clip}), "");
  Key(XK_o);
  ASSERT_TRUE(WaitFor([&] { return Segment(Grab()) >= 0; }, 30)) << Keep(Grab(), "original");
  Click(33, 468);  // Pause: the picture stays
  Park();
  ASSERT_TRUE(WaitFrames(2));
  ASSERT_GE(Segment(Grab()), 0) << Keep(Grab(), "paused");
  auto is = [](Rgb c) { return [c](const Rgb& p) { return Near(p, c, 30); }; };
  // Blends across the border between the top quadrants (texel 80 of 160, mid screen) on the
  // row through their centres.
  auto blends = [&](const Shot& s) {
    int cx[4], cy[4];
    Centres(s, cx, cy);
    const Rgb a = s.Median(cx[0], cy[0]), b = s.Median(cx[1], cy[1]);
    return s.Count(cx[0] + 20, cy[0], cx[1] - 20, cy[0] + 1, [&](const Rgb& p) {
      return !Near(p, a, 12) && !Near(p, b, 12);
    });
  };
  struct Case {
    bool filter;
    Rgb text;
  };
  const Case cases[] = {{false, {40, 120, 150}}, {true, {50, 255, 255}}};
  Shot s = Grab();
  EXPECT_GT(blends(s), 0) << "filtered at the start" << Keep(s, "filter_start");
  for (const Case& c : cases) {
    Click(90, 429);
    Park();
    EXPECT_TRUE(WaitFor(
        [&] {
          s = Grab();
          // Off, no accent pixel is left (the accent's soft edges may pass for the off colour).
          return (blends(s) > 0) == c.filter && s.Count(80, 421, 100, 437, is(c.text)) > 5 &&
                 (c.filter || s.Count(80, 421, 100, 437, is({50, 255, 255})) == 0);
        },
        10))
        << "filter " << c.filter << ": " << blends(s) << " blended pixels"
        << Keep(s, c.filter ? "filter_on" : "filter_off");
  }
  EXPECT_EQ(redLines, "");
}

TEST_F(PlayerE2E, SlidersShowNearTheLeftEdgeAndAPressSetsAValue) {
  MoveTo(100, 150);
  auto frame = [](const Rgb& p) { return p.r > 60 && p.g < 30 && p.b < 30; };
  EXPECT_TRUE(WaitFor([&] { return Grab().Count(15, 65, 216, 82, frame) > 100; }, 10))
      << Keep(Grab(), "sliders");
  // GaussMultiplier to 2.0: its bar covers x 16 to 115, blended over Back.
  MoveTo(115, 73);
  Button(true);
  Button(false);
  Shot s;
  EXPECT_TRUE(WaitFor(
      [&] {
        s = Grab();
        return s.Count(20, 79, 110, 80, frame) == 90 && s.Count(125, 79, 210, 80, frame) == 0;
      },
      10))
      << Keep(s, "slider");
  Park();
  EXPECT_TRUE(WaitFor([&] { return Grab().Count(15, 65, 216, 82, frame) == 0; }, 10));
}

TEST_F(PlayerE2E, TransportPausesStopsPlaysAndEnds) {
  ASSERT_EQ(Drop({TheClips().clip}), "");
  ASSERT_TRUE(WaitSegment(0)) << Keep(Grab(), "segment0");
  // Pause: Back stays as it is.
  Click(33, 468);
  Park();
  ASSERT_TRUE(WaitFrames(2));
  Shot paused = Grab();
  ASSERT_TRUE(WaitFrames(5));
  Shot later = Grab();
  EXPECT_TRUE(later.SameRegion(paused, kBackX0, kBackY0, kBackX1, kBackY1, 0))
      << Keep(later, "paused", &paused, 0);
  // Play moves on to the next segment.
  const int k = Segment(paused);
  Click(53, 468);
  Park();
  EXPECT_TRUE(WaitFor([&] { int s = Segment(Grab()); return s > k && s >= 1; }, 15))
      << Keep(Grab(), "resumed");
  // Stop keeps the picture; Play starts the clip again.
  Click(73, 468);
  Park();
  ASSERT_TRUE(WaitFrames(2));
  Shot stopped = Grab();
  EXPECT_GE(Segment(stopped), 1) << Keep(stopped, "stopped");
  ASSERT_TRUE(WaitFrames(4));
  EXPECT_TRUE(Grab().SameRegion(stopped, kBackX0, kBackY0, kBackX1, kBackY1, 0));
  Click(53, 468);
  Park();
  EXPECT_TRUE(WaitSegment(0, 10)) << Keep(Grab(), "replay");
  // The end: Back shows its own image again, and Info keeps its last line.
  EXPECT_TRUE(WaitFor([&] { return BackIsItsImage(Grab()); }, 30))
      << Keep(Grab(), "end", &startShot);
  Shot ended = Grab();
  ASSERT_TRUE(WaitFrames(4));
  EXPECT_TRUE(Grab().SameRegion(ended, 106, 456, 610, 480, 0)) << "Info keeps its last line";
  EXPECT_FALSE(ended.SameRegion(startShot, 106, 456, 610, 480, 0)) << "Info shows the clip's";
  EXPECT_EQ(redLines, "");
}

TEST_F(PlayerE2E, DropsOpenTheFirstMovieAndANoteStopsIt) {
  ASSERT_EQ(Drop({TheClips().clip}), "");
  ASSERT_TRUE(WaitSegment(0)) << Keep(Grab(), "segment0");
  // notes.txt: nothing opens, the movie closes, Back shows its image; Play restarts the clip.
  ASSERT_EQ(Drop({TheClips().notes}), "");
  EXPECT_TRUE(WaitFor([&] { return BackIsItsImage(Grab()); }, 10))
      << Keep(Grab(), "notes", &startShot);
  Click(53, 468);
  Park();
  EXPECT_TRUE(WaitSegment(0, 10)) << Keep(Grab(), "replay");
  // Three names: only the first opens (clip two starts at its third colour set).
  ASSERT_EQ(Drop({TheClips().clip2, TheClips().clip, TheClips().notes}), "");
  EXPECT_TRUE(WaitSegment(2, 10)) << Keep(Grab(), "clip2");
  EXPECT_EQ(redLines, NoteClosesTheMovie());
}

TEST_F(PlayerE2E, TheWindowDragsMaximisesAndRestores) {
  int x0, y0;
  Origin(&x0, &y0);
  // A drag on the title bar moves the window by exactly the pointer's way.
  MoveTo(300, 10);
  Button(true);
  int rx = x0 + 300, ry = y0 + 10;
  for (int i = 1; i <= 5; ++i) {
    XTestFakeMotionEvent(dpy, -1, rx + 8 * i, ry + 5 * i, CurrentTime);
    XSync(dpy, False);
    usleep(100000);
  }
  EXPECT_TRUE(WaitFor([&] { int x, y; Origin(&x, &y); return x == x0 + 40 && y == y0 + 25; }, 10));
  Button(false);
  Origin(&x0, &y0);
  // A drag on Back moves nothing.
  MoveTo(400, 200);
  Button(true);
  XTestFakeMotionEvent(dpy, -1, x0 + 440, y0 + 230, CurrentTime);
  XSync(dpy, False);
  usleep(300000);
  Button(false);
  WaitFrames(3);
  int x, y;
  Origin(&x, &y);
  EXPECT_EQ(x, x0);
  EXPECT_EQ(y, y0);
  // A double click on the title bar changes nothing.
  DoubleClick(300, 10);
  WaitFrames(3);
  int w, h;
  Size(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  // On Back (right of the sliders) it fills the screen, and a drop still plays.
  DoubleClick(400, 200);
  EXPECT_TRUE(WaitFor([&] { Size(&w, &h); Origin(&x, &y); return w == screenW && h == screenH && x == 0 && y == 0; }, 10))
      << w << " x " << h;
  ASSERT_EQ(Drop({TheClips().clip}), "");
  EXPECT_TRUE(WaitFor([&] { return Segment(Grab()) >= 0; }, 15)) << Keep(Grab(), "maximised");
  // A second one restores the saved rectangle.
  ASSERT_EQ(Drop({TheClips().notes}), "");
  DoubleClick(400, 200);
  EXPECT_TRUE(WaitFor([&] { Size(&w, &h); Origin(&x, &y); return w == 640 && h == 480 && x == x0 && y == y0; }, 10))
      << x << "," << y << " " << w << " x " << h;
  Park();
  EXPECT_TRUE(WaitFor([&] { return BackIsItsImage(Grab()); }, 10)) << Keep(Grab(), "restored", &startShot);
  EXPECT_EQ(redLines, NoteClosesTheMovie());
}

// Whatever kind of motion the X server sends, a drag on the title bar moves the window by
// exactly the pointer's way, and ends at the release even when the pointer is away from the
// window then; a later press on the picture moves nothing.
TEST_F(PlayerE2E, TheWindowFollowsWarpedAndXTestPointersAndLetsGoAtTheRelease) {
  for (bool warp : {true, false}) {
    SCOPED_TRACE(warp ? "warped pointer" : "XTest motion");
    int x0, y0;
    Origin(&x0, &y0);
    PointerTo(warp, x0 + 400, y0 + 200);
    usleep(150000);
    PointerTo(warp, x0 + 300, y0 + 10);
    usleep(150000);
    Button(true);
    for (int i = 1; i <= 5; ++i) {
      PointerTo(warp, x0 + 300 + 8 * i, y0 + 10 + 5 * i);
      usleep(100000);
    }
    int x = 0, y = 0;
    EXPECT_TRUE(WaitFor([&] { Origin(&x, &y); return x == x0 + 40 && y == y0 + 25; }, 10))
        << "at " << x << "," << y << ", not " << x0 + 40 << "," << y0 + 25;
    // A jump and the release at once: the window follows the jump or stays, and then stays.
    PointerTo(warp, x0 + 540, y0 + 135);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    WaitFrames(3);
    int x1, y1;
    Origin(&x1, &y1);
    EXPECT_TRUE((x1 == x0 + 40 && y1 == y0 + 25) || (x1 == x0 + 240 && y1 == y0 + 125))
        << "at " << x1 << "," << y1;
    PointerTo(warp, x1 + 330, y1 + 40);
    WaitFrames(3);
    Origin(&x, &y);
    EXPECT_EQ(x, x1) << "the drag went on after the release";
    EXPECT_EQ(y, y1);
    // A press and release on the picture.
    PointerTo(warp, x1 + 400, y1 + 200);
    usleep(150000);
    Button(true);
    Button(false);
    WaitFrames(3);
    Origin(&x, &y);
    EXPECT_EQ(x, x1);
    EXPECT_EQ(y, y1);
    // Back to where the next kind starts from.
    PointerTo(warp, x1 + 300, y1 + 10);
    usleep(150000);
    Button(true);
    PointerTo(warp, x0 + 300, y0 + 10);
    EXPECT_TRUE(WaitFor([&] { Origin(&x, &y); return x == x0 && y == y0; }, 10));
    Button(false);
  }
  EXPECT_EQ(redLines, "");
}

TEST_F(PlayerE2E, AWindowDestroyedByAnotherClientEndsTheProgramWhenIdle) {
  DestroyFromOutside();
}

TEST_F(PlayerE2E, AWindowDestroyedByAnotherClientEndsTheProgramWhilePlaying) {
  ASSERT_EQ(Drop({TheClips().clip}), "");
  ASSERT_TRUE(WaitSegment(0));
  DestroyFromOutside();
}

TEST_F(PlayerE2E, ExitDuringPlaybackEndsCleanly) {
  ASSERT_EQ(Drop({TheClips().clip}), "");
  ASSERT_TRUE(WaitSegment(0));
  Click(629, 11);
  EXPECT_EQ(WaitForExit(20), 0);
  EXPECT_EQ(redLines, "");
}

TEST_F(PlayerE2E, ACloseRequestDuringPlaybackEndsCleanly) {
  ASSERT_EQ(Drop({TheClips().clip}), "");
  ASSERT_TRUE(WaitSegment(0));
  playerwindow::CloseLikeAWindowManager(dpy, window);
  EXPECT_EQ(WaitForExit(20), 0);
  EXPECT_EQ(redLines, "");
}

TEST_F(PlayerE2E, TheTitleOpensTheHomePage) {
  Click(70, 10);
  std::string url;
  EXPECT_TRUE(WaitFor(
      [&] {
        FILE* f = fopen(urlFile.c_str(), "r");
        if (!f) return false;
        char b[512] = {};
        size_t n = fread(b, 1, sizeof b - 1, f);
        fclose(f);
        url.assign(b, n);
        return !url.empty();
      },
      10));
  EXPECT_EQ(url, kHome);
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the player keeps running";
}

}  // namespace
