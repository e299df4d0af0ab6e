// Where a test finds the build's programs, the source tree and its scratch folder, worked out
// when it runs: from the environment (KT_BIN_DIR, KT_SOURCE_DIR, KT_TEST_TMP, KT_PLAYER_PACK,
// KT_PLAYER_ICON) when set, else from the test program's own place, <build>/bin/<test>, and the
// source folder its build's CMakeCache.txt names. No absolute path is in a test's compile line, so a fresh
// clone elsewhere compiles its tests from the compiler cache. Every test source has this header
// included first by its compile line.
#pragma once

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kttest {

// The folder holding this program (<build>/bin).
inline const std::string& BinDirectory() {
  static const std::string dir = [] {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe(path, n > 0 ? size_t(n) : 0);
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
  }();
  return dir;
}

inline std::string BuildDirectory() {
  const std::string& bin = BinDirectory();
  size_t slash = bin.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("..") : bin.substr(0, slash);
}

// The source folder the build was configured from, as its CMakeCache.txt records it.
inline std::string ConfiguredSource() {
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  std::string found;
  if (FILE* f = fopen((BuildDirectory() + "/CMakeCache.txt").c_str(), "r")) {
    char line[PATH_MAX + 64];
    while (fgets(line, sizeof line, f))
      if (strncmp(line, key.c_str(), key.size()) == 0) {
        found = line + key.size();
        while (!found.empty() && (found.back() == '\n' || found.back() == '\r')) found.pop_back();
        break;
      }
    fclose(f);
  }
  return found;
}

// The environment's value of `name`, else `fallback()`; made once per name for the program.
template <typename Fallback>
const char* Path(const char* name, Fallback fallback) {
  const char* set = getenv(name);
  return strdup(set && *set ? set : fallback().c_str());
}

inline const char* BinDir() {
  static const char* p = Path("KT_BIN_DIR", [] { return BinDirectory(); });
  return p;
}
inline const char* SourceDir() {
  static const char* p = Path("KT_SOURCE_DIR", ConfiguredSource);
  return p;
}
inline const char* TestTmp() {
  static const char* p = Path("KT_TEST_TMP", [] { return BuildDirectory() + "/test-tmp"; });
  return p;
}
// The player's icon, as skinmaker draws it for resource 101.
inline const char* PlayerIcon() {
  static const char* p = Path("KT_PLAYER_ICON", [] { return BuildDirectory() + "/player/skin/player.ico"; });
  return p;
}
// The pack kt_embed_pack makes for the player.
inline const char* PlayerPack() {
  static const char* p = Path("KT_PLAYER_PACK", [] {
    return BuildDirectory() + "/player/player_pack129.pack";
  });
  return p;
}

}  // namespace kttest

#define KT_BIN_DIR (::kttest::BinDir())
#define KT_SOURCE_DIR (::kttest::SourceDir())
#define KT_TEST_TMP (::kttest::TestTmp())
#define KT_PLAYER_PACK (::kttest::PlayerPack())
#define KT_PLAYER_ICON (::kttest::PlayerIcon())
