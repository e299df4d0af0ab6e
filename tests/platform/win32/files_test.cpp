/*
 * Checks directory listing, the current-directory call and resource lookup. The listing tests work
 * on real files in a directory made empty for the test, or on the root directory for mount points.
 * One helper walks a pattern to its end and returns name and attribute pairs in the order
 * received, so that order is compared too. The resource test registers its own bytes first and
 * then finds them by type and number.
 */
#include "platform/win32/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/resources.h"

namespace {

// The process id and the leaf keep runs and tests apart, and the removal clears leftovers from an
// earlier process with the same id. The slash at the end lets callers append a name directly.
std::string Fresh(const std::string& leaf) {
  std::string dir = std::string(KT_TEST_TMP) + "/files." + std::to_string(getpid()) + "." + leaf;
  std::string rm = "rm -rf '" + dir + "'";
  EXPECT_EQ(system(rm.c_str()), 0);
  mkdir(dir.c_str(), 0755);
  return dir + "/";
}

// An invalid handle gives an empty list. FindFirstFileA already fills the first record, hence the
// do-while: a plain while on FindNextFileA would lose it.
std::vector<std::pair<std::string, DWORD>> List(const std::string& pattern) {
  std::vector<std::pair<std::string, DWORD>> out;
  WIN32_FIND_DATAA rec;
  HANDLE h = FindFirstFileA(pattern.c_str(), &rec);
  if (h == INVALID_HANDLE_VALUE) return out;
  do out.emplace_back(rec.cFileName, rec.dwFileAttributes);
  while (FindNextFileA(h, &rec));
  EXPECT_FALSE(FindNextFileA(h, &rec)) << "FALSE again after the last";
  EXPECT_TRUE(FindClose(h));
  return out;
}

TEST(Files, ListingOrderAndAttributes) {
  std::string w = Fresh("list");
  mkdir((w + "beta").c_str(), 0755);
  // "Alpha" and "alpha" are two files, so the directory must be on a case-sensitive file system.
  for (const char* f : {"Alpha", "alpha", "B.txt", "_x"}) fclose(fopen((w + f).c_str(), "wb"));
  // A link to a directory is listed as R | D and a link to a file as R alone, so the target's kind
  // shows through.
  ASSERT_EQ(symlink((w + "beta").c_str(), (w + "toFolder").c_str()), 0);
  ASSERT_EQ(symlink((w + "B.txt").c_str(), (w + "toFile").c_str()), 0);
  const DWORD D = FILE_ATTRIBUTE_DIRECTORY, R = FILE_ATTRIBUTE_REPARSE_POINT, N = FILE_ATTRIBUTE_NORMAL;
  const std::vector<std::pair<std::string, DWORD>> want = {
      {".", D}, {"..", D}, {"_x", N},  // '_' sorts before the lowered letters
      {"Alpha", N}, {"alpha", N},       // equal ignoring case: bytewise next
      {"B.txt", N}, {"beta", D}, {"toFile", R}, {"toFolder", R | D}};
  EXPECT_EQ(List(w + "*.*"), want);
  EXPECT_EQ(List(w + "*"), want);
  EXPECT_TRUE(List(w + "*.txt").empty()) << "only match-everything patterns are supported";
  EXPECT_TRUE(List(w + "missing/*.*").empty());
  WIN32_FIND_DATAA rec;
  EXPECT_EQ(FindFirstFileA((w + "missing/*.*").c_str(), &rec), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST(Files, MountPointsAreReparsePoints) {
  struct stat root, proc;
  // Equal device numbers mean that /proc is an ordinary directory here, with no mount point to
  // look at.
  if (stat("/", &root) != 0 || stat("/proc", &proc) != 0 || root.st_dev == proc.st_dev)
    GTEST_SKIP() << "no /proc mount on this machine";
  bool seen = false;
  for (const auto& e : List("/*.*"))
    if (e.first == "proc") {
      seen = true;
      EXPECT_EQ(e.second, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    }
  // Without this the test would pass on a list that lacks "proc" altogether.
  EXPECT_TRUE(seen);
}

TEST(Files, CurrentDirectorySizes) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  DWORD len = static_cast<DWORD>(strlen(cwd));
  char buf[4096];
  memset(buf, 'q', sizeof(buf));
  // The two results count differently: a failure gives the size with the zero, a success the
  // length without it. For "/tmp", a size of 4 returns 5 and a size of 5 returns 4.
  EXPECT_EQ(GetCurrentDirectoryA(len, buf), len + 1) << "too small: the size needed";
  EXPECT_EQ(buf[0], 'q') << "and the buffer untouched";
  EXPECT_EQ(GetCurrentDirectoryA(len + 1, buf), len);
  EXPECT_STREQ(buf, cwd);
}

TEST(Resources, LookUpByNumbersOnly) {
  static const char first[] = "first", second[] = "second!";
  // The size is given as 5, without the string's zero, and is what SizeofResource reports later.
  ASSERT_TRUE(ktwin32::RegisterResource(RT_RCDATA, MAKEINTRESOURCEA(77), first, 5));
  HMODULE self = GetModuleHandleA(nullptr);
  ASSERT_NE(self, nullptr);
  HRSRC r = FindResourceA(self, MAKEINTRESOURCEA(77), RT_RCDATA);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SizeofResource(self, r), 5u);
  // The same address comes back, so the registered bytes are not copied and must outlive the
  // lookups. The arrays are static for that.
  EXPECT_EQ(LockResource(LoadResource(self, r)), static_cast<const void*>(first));
  EXPECT_EQ(FindResourceA(self, MAKEINTRESOURCEA(77), MAKEINTRESOURCEA(3)), nullptr) << "type";
  EXPECT_EQ(FindResourceA(self, MAKEINTRESOURCEA(78), RT_RCDATA), nullptr);
  EXPECT_EQ(FindResourceA(self, "NAMED", RT_RCDATA), nullptr);
  // MAKEINTRESOURCEA puts a small number in the pointer itself, while "NAMED" is a real address.
  // Names are refused on registering as well as on lookup.
  EXPECT_FALSE(ktwin32::RegisterResource(RT_RCDATA, "NAMED", first, 5));
  ASSERT_TRUE(ktwin32::RegisterResource(RT_RCDATA, MAKEINTRESOURCEA(77), second, 7));
  r = FindResourceA(self, MAKEINTRESOURCEA(77), RT_RCDATA);
  EXPECT_EQ(SizeofResource(self, r), 7u) << "registering again replaces";
  EXPECT_EQ(LoadResource(self, nullptr), nullptr);
  EXPECT_EQ(SizeofResource(self, nullptr), 0u);
}

}  // namespace
