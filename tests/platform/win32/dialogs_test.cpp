// Opening a web page through the desktop's opener, the way the player's title button does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/win32/dialogs.h"
#include "platform/win32/window.h"  // SW_SHOWNORMAL
#include "tests/support/ReadAll.h"

namespace {

// With no hook the URL goes to the first "xdg-open" on PATH; here a stub that writes down its
// arguments once the test lets it go, so the call must have returned without waiting for it.
TEST(ShellExecute, HandsTheUrlToTheDesktopsOpenerAndReturnsAtOnce) {
  const std::string dir = std::string(KT_TEST_TMP) + "/opener." + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const std::string script = dir + "/xdg-open", seen = dir + "/seen", go = dir + "/go";
  FILE* f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f,
          "#!/bin/sh\nn=0\nwhile [ ! -e '%s' ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done\n"
          "printf '%%s|' \"$@\" > '%s.part' && mv '%s.part' '%s'\n",
          go.c_str(), seen.c_str(), seen.c_str(), seen.c_str());
  fclose(f);
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (dir + ":" + oldPath).c_str(), 1);

  HINSTANCE got = ShellExecuteA(nullptr, "Open", "http://example.org/a b?x=1&y=2", nullptr, nullptr,
                                SW_SHOWNORMAL);
  EXPECT_EQ(reinterpret_cast<intptr_t>(got), 42);
  EXPECT_NE(access(seen.c_str(), F_OK), 0) << "the opener is still waiting";
  FILE* release = fopen(go.c_str(), "w");
  ASSERT_NE(release, nullptr);
  fclose(release);
  for (int i = 0; i < 500 && access(seen.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReadAll(seen), "http://example.org/a b?x=1&y=2|") << "one argument, as given";

  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

}  // namespace
