// The player program itself: it opens its window and ends when the window is closed or when it
// is asked to stop by a signal; its start-up brings up every part, and a part that fails is
// logged while the rest goes on.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

// Xlib last: its macros clash with gtest's names.
#include "platform/win32/cursorfile.h"
#include "tests/support/LogListener.h"
#include "tests/support/MachineLock.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/support/PlayerWindow.h"

namespace {

using playerwindow::FindPlayerWindow;
using playerwindow::IgnoreXError;
using playerwindow::CloseLikeAWindowManager;
using playerwindow::kTitle;

class Player : public ::testing::Test {
 protected:
  void SetUp() override {
    XSetErrorHandler(IgnoreXError);
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "no X display";
    const std::string player = std::string(KT_BIN_DIR) + "/player";  // made before the fork
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      execl(player.c_str(), "player", (char*)nullptr);
      _exit(127);
    }
    for (int i = 0; i < 100 && !window; ++i) {
      usleep(50000);
      window = FindPlayerWindow(dpy, pid);
    }
    ASSERT_NE(window, 0u) << "no window called " << kTitle;
  }
  void TearDown() override {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (dpy) XCloseDisplay(dpy);
  }
  // The exit status within 5 s, or -1.
  int WaitForExit() {
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(50000);
    }
    return -1;
  }
  Display* dpy = nullptr;
  pid_t pid = -1;
  Window window = 0;
};

TEST_F(Player, OpensA640x480WindowCentredAndClosingItEndsTheProgram) {
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(dpy, window, &a));
  EXPECT_EQ(a.width, 640);
  EXPECT_EQ(a.height, 480);
  EXPECT_EQ(a.map_state, IsViewable);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  Screen* s = DefaultScreenOfDisplay(dpy);
  EXPECT_EQ(x, (WidthOfScreen(s) - 640) / 2);
  EXPECT_EQ(y, (HeightOfScreen(s) - 480) / 2);

  CloseLikeAWindowManager(dpy, window);
  EXPECT_EQ(WaitForExit(), 0);
}

// The window carries the player's icon, resource 101 (the skin maker's "player.ico"): the
// window manager's _NET_WM_ICON holds its largest picture, pixel for pixel.
TEST_F(Player, TheWindowCarriesTheIconResource101) {
  std::ifstream in(KT_PLAYER_ICON, std::ios::binary);
  const std::string ico((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ktwin32::CursorData icon;
  std::string why;
  ASSERT_TRUE(ktwin32::ReadCursorFile(ico.data(), ico.size(), ktwin32::kMaxCursorSide, &icon, &why)) << why;
  const ktwin32::CursorImage& want = icon.frames[0];
  ASSERT_EQ(want.width, 48) << "the largest of the icon's pictures";

  Atom type;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* prop = nullptr;
  ASSERT_EQ(XGetWindowProperty(dpy, window, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 1 << 16, False,
                               XA_CARDINAL, &type, &format, &n, &after, &prop),
            Success);
  ASSERT_NE(prop, nullptr) << "the window has no icon";
  std::vector<unsigned long> got(reinterpret_cast<unsigned long*>(prop), reinterpret_cast<unsigned long*>(prop) + n);
  XFree(prop);
  ASSERT_EQ(format, 32);
  ASSERT_EQ(n, 2 + size_t(want.width) * want.height);
  EXPECT_EQ(got[0], unsigned(want.width));
  EXPECT_EQ(got[1], unsigned(want.height));
  for (int i = 0; i < want.width * want.height; ++i) {
    const uint8_t* p = &want.bgra[size_t(i) * 4];
    const unsigned long argb = static_cast<unsigned long>(p[3]) << 24 | static_cast<unsigned long>(p[2]) << 16 |
                               static_cast<unsigned long>(p[1]) << 8 | p[0];
    // Xlib gives 32-bit items as longs, which may carry the sign of bit 31.
    EXPECT_EQ(got[2 + size_t(i)] & 0xFFFFFFFFul, argb) << "pixel (" << i % want.width << ", " << i / want.width << ")";
  }
  CloseLikeAWindowManager(dpy, window);
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(Player, ATerminationSignalClosesTheWindowAndEndsTheProgram) {
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(), 0) << "SIGTERM goes through WM_CLOSE, not a kill";
}

// Takes the records the player has sent so far; the start-up's failure lines go into
// `failures`, one a line. Called while waiting: the log channel blocks its sender while the
// listener's queue is full, as a log window that does not read stalls the program.
void TakeFailures(LogListener& listener, pid_t pid, std::string* failures) {
  for (std::string r = listener.ReceiveFrom(pid); r != "<nothing>"; r = listener.ReceiveFrom(pid)) {
    const std::string text = r.size() > 4 ? r.substr(4, r.find('\0', 4) - 4) : "";
    if (text.find("failed!") != std::string::npos || text.find("File not Found") != std::string::npos)
      *failures += text + "\n";
  }
}

TEST(PlayerStartUp, EveryPartComesUpAndAFailingOneIsLoggedWhileTheRestGoesOn) {
  MachineLock machine("KTDebugWin");
  LogListener listener;  // the log window, there before the player starts
  ASSERT_TRUE(listener.bound());
  XSetErrorHandler(IgnoreXError);
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr) << "no X display";
  struct {
    const char* audioDriver;
    const char* failures;
  } const cases[] = {
      // The device, the sound driver and the pack's font (found after the pack is mounted).
      {"dummy", ""},
      // No sound: logged, and the window, the device and the font still come up.
      {"no-such-audio-driver", "Init Sound Driver failed!\n"},
  };
  for (const auto& c : cases) {
    const std::string player = std::string(KT_BIN_DIR) + "/player";  // made before the fork
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("SDL_AUDIODRIVER", c.audioDriver, 1);
      execl(player.c_str(), "player", (char*)nullptr);
      _exit(127);
    }
    std::string failures;
    Window window = 0;
    for (int i = 0; i < 100 && !window; ++i) {
      usleep(50000);
      TakeFailures(listener, pid, &failures);
      window = FindPlayerWindow(dpy, pid);
    }
    EXPECT_NE(window, 0u) << c.audioDriver << ": no window";
    // Closed as a window manager closes it; the shutdown runs.
    if (window) CloseLikeAWindowManager(dpy, window);
    int status = -1;
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
      TakeFailures(listener, pid, &failures);
      ended = waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) usleep(50000);
    }
    TakeFailures(listener, pid, &failures);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      ADD_FAILURE() << c.audioDriver << ": the player did not end";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.audioDriver;
    EXPECT_EQ(failures, c.failures) << "audio driver " << c.audioDriver;
  }
  XCloseDisplay(dpy);
}

// Once with the X11 driver named, once with no driver named: SDL would then fall back to a
// driver that shows nothing, and the player would run unseen for ever.
TEST(PlayerWithoutDisplay, NoWindowGoesStraightToTheShutdownAndEnds) {
  int n = 4999;  // a display nobody serves
  while (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) ++n;
  const std::string display = ":" + std::to_string(n);
  for (bool named : {true, false}) {
    const std::string player = std::string(KT_BIN_DIR) + "/player";  // made before the fork
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("DISPLAY", display.c_str(), 1);
      if (named)
        setenv("SDL_VIDEODRIVER", "x11", 1);
      else
        unsetenv("SDL_VIDEODRIVER");
      execl(player.c_str(), "player", (char*)nullptr);
      _exit(127);
    }
    int status = -1;
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) != pid; ++i) usleep(50000);
    if (kill(pid, 0) == 0) {  // still running: the loop spins with nothing to end it
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      ADD_FAILURE() << "the player kept running without a window; driver named: " << named;
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "driver named: " << named;
  }
}

}  // namespace
