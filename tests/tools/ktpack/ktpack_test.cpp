/*
 * Runs the ktpack program as a child process on folders written to the temp directory, then judges
 * it by its exit status, its stderr and the pack read back through ktPack. Fresh prepares a
 * folder, WriteFile fills it and RunPack starts the tool. Folder and stderr names carry the
 * process id, so test processes running side by side do not meet. Good input must give a readable
 * pack, and refused input must leave neither a pack nor a .tmp file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/ktPack.h"

namespace {

// The path comes back without a trailing slash, so dir + ".pack" names a sibling outside the
// folder being packed.
std::string Fresh(const std::string& leaf) {
  std::string dir = std::string(KT_TEST_TMP) + "/ktpack." + std::to_string(getpid()) + "." + leaf;
  std::string rm = "rm -rf '" + dir + "'";
  EXPECT_EQ(system(rm.c_str()), 0);
  mkdir(dir.c_str(), 0755);
  return dir;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Runs the tool; returns its exit status, stderr in *err.
int RunPack(const std::string& out, const std::string& folder, std::string* err) {
  std::string errFile = std::string(KT_TEST_TMP) + "/ktpack." + std::to_string(getpid()) + ".err";
  std::string cmd = std::string(KT_BIN_DIR) + "/ktpack '" + out + "' '" + folder + "' 2>'" + errFile + "'";
  int status = system(cmd.c_str());
  err->clear();
  if (FILE* f = fopen(errFile.c_str(), "rb")) {
    char buf[512];
    // At most the first 512 bytes of stderr are kept, so a message a test looks for has to appear
    // within them.
    size_t n = fread(buf, 1, sizeof(buf), f);
    err->assign(buf, n);
    fclose(f);
  }
  // system() returns a wait status, not an exit code, so it has to be unpacked. -1 lies outside
  // the range of exit codes and cannot pass for one.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

TEST(ktpack, FolderRoundTripsByteIdentical) {
  std::string dir = Fresh("good");
  mkdir((dir + "/shaders").c_str(), 0755);
  std::string binary;
  // 7 and 256 share no factor, so every byte value turns up within 256 steps, zero and line
  // endings included.
  for (int i = 0; i < 3000; ++i) binary += char(i * 7 % 256);
  std::string compressible(20000, 'k');
  WriteFile(dir + "/Main.ui", "Object Panel\r\n");
  WriteFile(dir + "/shaders/blur.glsl", binary);
  WriteFile(dir + "/big.txt", compressible);
  std::string out = dir + ".pack", err;
  ASSERT_EQ(RunPack(out, dir, &err), 0) << err;
  EXPECT_FALSE(Exists(out + ".tmp"));

  ktPack pack;
  ASSERT_TRUE(pack.OpenFile(out.c_str()));
  ASSERT_EQ(pack.files.count, 3);
  // Blocks sorted by lower-cased name, the first right after the magic.
  EXPECT_STREQ(pack.files[0]->name.text, "big.txt");
  EXPECT_EQ(pack.files[0]->offset, 12u);
  EXPECT_STREQ(pack.files[1]->name.text, "blur.glsl");
  EXPECT_STREQ(pack.files[2]->name.text, "Main.ui");
  ASSERT_EQ(pack.paths.count, 1);
  EXPECT_STREQ(pack.paths[0]->name.text, "Data");
  struct {
    const char* name;
    // The temporary string made from the "Object Panel" literal lives as long as entries, because
    // brace initialisation binds it directly to this reference.
    const std::string& want;
  } const entries[] = {{"main.ui", "Object Panel\r\n"}, {"blur.glsl", binary}, {"big.txt", compressible}};
  for (const auto& e : entries) {
    ktFile f;
    // Entries are found by bare file name in another case: "main.ui" finds Main.ui, and blur.glsl
    // needs no "shaders/".
    ASSERT_TRUE(pack.Find(e.name, &f)) << e.name;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f.base), f.size), e.want) << e.name;
  }
  EXPECT_LT(pack.files[0]->storedSize, 1000u) << "entries are compressed";
}

TEST(ktpack, APackInsideItsFolderNeverPacksItself) {
  std::string dir = Fresh("inside");
  WriteFile(dir + "/a.txt", "aaa");
  const std::string out = dir + "/content.pack";
  std::string err;
  // The second run finds the first run's content.pack in the folder, and the count must still be
  // 1.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(RunPack(out, dir, &err), 0) << "run " << run << ": " << err;
    ktPack pack;
    ASSERT_TRUE(pack.OpenFile(out.c_str()));
    EXPECT_EQ(pack.files.count, 1) << "run " << run << ": the earlier pack was packed";
  }
}

TEST(ktpack, RefusesShadowedNamesAndEmptyFiles) {
  struct {
    const char* why;
    const char* leaf;
    const char* first;
    const char* second;
    const char* message;
  } const cases[] = {
      {"names equal ignoring case", "dup", "a/Skin.png", "b/skin.PNG", "names equal ignoring case"},
      {"an empty file", "empty", "full.txt", "empty.txt", "empty file"},
  };
  for (const auto& c : cases) {
    std::string dir = Fresh(c.leaf);
    mkdir((dir + "/a").c_str(), 0755);
    mkdir((dir + "/b").c_str(), 0755);
    WriteFile(dir + "/" + c.first, "bytes");
    // A second name starting with "empty" gets no bytes. "b/skin.PNG" does not, so the duplicate
    // case fails for its name alone.
    WriteFile(dir + "/" + c.second, std::string(c.second).find("empty") == 0 ? "" : "bytes");
    std::string out = dir + ".pack", err;
    EXPECT_NE(RunPack(out, dir, &err), 0) << c.why;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.why << ": " << err;
    EXPECT_FALSE(Exists(out)) << c.why << ": a failed run left a pack";
    EXPECT_FALSE(Exists(out + ".tmp")) << c.why;
  }
  std::string err;
  EXPECT_NE(RunPack(Fresh("x") + ".pack", "/nonexistent/folder", &err), 0);
}

}  // namespace
