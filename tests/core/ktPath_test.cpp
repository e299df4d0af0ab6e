/*
 * Runs ktPath against real folders under KT_TEST_TMP, one fresh folder per test that touches the
 * disk. The tests fill a ktPath with AddDirectory, AddTree or AddCurrentDirectory, then check the
 * stored list or what Resolve picks from it. The working folder belongs to the whole process, so
 * tests that change it hold a KeepCwd.
 */
#include "core/ktPath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Empties and recreates the folder, so files of an earlier run can't change a result. The process
// id keeps runs at the same time apart, and the returned path ends in "/" so that callers can
// append names directly.
std::string Fresh(const std::string& leaf) {
  std::string base = std::string(KT_TEST_TMP) + "/path." + std::to_string(getpid());
  mkdir(base.c_str(), 0755);
  std::string dir = base + "/" + leaf;
  std::string rm = "rm -rf '" + dir + "'";
  EXPECT_EQ(system(rm.c_str()), 0);
  mkdir(dir.c_str(), 0755);
  return dir + "/";
}

void Touch(const std::string& path, const char* text = "x") {
  FILE* f = fopen(path.c_str(), "wb");
  fputs(text, f);
  fclose(f);
}

std::vector<std::string> Stored(const ktPath& p) {
  std::vector<std::string> out;
  for (int i = 0; i < p.directories.count; ++i) out.push_back(p.directories[i]->text);
  return out;
}

// Restores the working folder whatever the test does.
struct KeepCwd {
  char saved[4096];
  KeepCwd() { EXPECT_NE(getcwd(saved, sizeof(saved)), nullptr); }
  ~KeepCwd() { EXPECT_EQ(chdir(saved), 0); }
};

TEST(ktPath, TreeOrderSkipsLinksAndKeepsHiddenFolders) {
  std::string w = Fresh("tree");
  for (const char* d : {"a", "a/b", "c", ".hid"}) mkdir((w + d).c_str(), 0755);
  ASSERT_EQ(symlink(w.c_str(), (w + "loop").c_str()), 0);  // a link to an ancestor
  Touch(w + "x");
  ktPath p;
  p.AddTree(w.c_str());
  // Depth first: a/b/ follows a/ before c/ is reached, and ".hid" leads because '.' sorts before
  // 'a'. The file x and the link must not appear.
  EXPECT_EQ(Stored(p), (std::vector<std::string>{w, w + ".hid/", w + "a/", w + "a/b/", w + "c/"}));
}

TEST(ktPath, AddDirectoryNormalisesAndStoresOnce) {
  ktPath p;
  // The file name is cut off after the last separator, and the backslash becomes "/".
  EXPECT_STREQ(p.AddDirectory("Data\\skin.png"), "Data/");
  EXPECT_EQ(p.AddDirectory("DATA/other.png"), nullptr) << "same folder in other case";
  EXPECT_EQ(p.AddDirectory("bare.png"), nullptr);
  EXPECT_EQ(p.AddDirectory(nullptr), nullptr);
  EXPECT_EQ(p.directories.count, 1);
}

TEST(ktPath, ResolvePrefersTheNameItselfAndNeverAFolder) {
  KeepCwd keep;
  std::string w = Fresh("resolve");
  mkdir((w + "sub").c_str(), 0755);
  mkdir((w + "sub/thing").c_str(), 0755);  // a folder with a file's name
  Touch(w + "both.txt", "top");
  Touch(w + "sub/both.txt", "sub");
  Touch(w + "thing", "file");
  ASSERT_EQ(chdir(w.c_str()), 0);
  ktPath p;
  // With sub/ listed first, a search for "thing" meets the folder sub/thing before the file in w.
  p.AddDirectory((w + "sub/").c_str());
  p.AddDirectory(w.c_str());
  EXPECT_STREQ(p.Resolve("both.txt"), "both.txt") << "the bare name opens first";
  EXPECT_STREQ(p.Resolve("thing"), "thing");
  ASSERT_EQ(chdir((w + "sub").c_str()), 0);
  EXPECT_STREQ(p.Resolve("thing"), (w + "thing").c_str()) << "sub/thing is a folder";
  char out[260];
  // Filled with a non-zero byte, so the comparison below shows that all 260 bytes were cleared.
  memset(out, 'q', sizeof(out));
  EXPECT_EQ(p.ResolveTo("", out), nullptr);
  char zeros[260] = {};
  EXPECT_EQ(memcmp(out, zeros, sizeof(out)), 0) << "an empty name zeroes the result";
  EXPECT_EQ(p.Resolve(nullptr), nullptr);
  EXPECT_EQ(p.Resolve(std::string(300, 'n').c_str()), nullptr);
}

TEST(ktPath, DeepTreesStopAtThePathLimit) {
  std::string w = Fresh("deep");
  std::string d = w;
  // The names add 10 * 8 + 30 * 9 = 350 characters, so the tree passes 260 however short w is.
  for (int i = 0; i < 40; ++i) {
    d += "level_" + std::to_string(i) + "/";
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
  }
  ktPath p;
  p.AddTree(w.c_str());
  ASSERT_GT(p.directories.count, 1);
  for (int i = 0; i < p.directories.count; ++i)
    EXPECT_LT(p.directories[i]->length, 260) << p.directories[i]->text;
  std::string last = p.directories[p.directories.count - 1]->text;
  EXPECT_EQ(last.compare(0, w.size(), w), 0) << "a cut path listed another folder: " << last;
  // A level adds at most 9 characters, so a walk that runs up to the limit ends close to 260.
  EXPECT_GT(last.size(), 240u) << "stopped too early";
  // The deepest folder was found by listing its parent, whose "*.*" pattern had to fit.
  std::string parent = last.substr(0, last.rfind('/', last.size() - 2) + 1);
  EXPECT_LT(parent.size() + 3, 260u) << parent;
}

TEST(ktPath, UnusableWorkingFolderAddsNothing) {
  KeepCwd keep;
  std::string w = Fresh("cwd");
  std::string d = w;
  while (d.size() < 300) {
    d += "long_folder_name_part/";
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
  }
  ASSERT_EQ(chdir(d.c_str()), 0);
  ktPath p;
  p.AddCurrentDirectory();
  EXPECT_EQ(p.directories.count, 0) << "a working folder over 260 characters";

  std::string gone = w + "gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  // The process stays in the removed folder, which no longer has a path for getcwd to return.
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  p.AddCurrentDirectory();
  EXPECT_EQ(p.directories.count, 0) << "a deleted working folder";

  ASSERT_EQ(chdir(w.c_str()), 0);
  p.AddCurrentDirectory();
  // The same object still works after both failures. The count may exceed 1, since the long
  // folders lie below w.
  ASSERT_GE(p.directories.count, 1);
  EXPECT_EQ(std::string(p.directories[0]->text), w);
}

}  // namespace
