/*
 * Opens files by name through the global g_IFace, first from a temporary folder on disk and then
 * with a pack mounted in front of it, and checks what Log hands to a listener or to g_LogHook. The
 * fixtures put the folder on the search path and capture log records, so a test can compare both
 * the bytes an open returns and the messages a miss leaves behind. PackedFiles builds on DiskFiles
 * and gives the pack and the folder one name in common with different contents, which shows who
 * answered. Hooks, search path and packs are global state, so the fixtures release them in
 * TearDown.
 */
#include "core/ktIFace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/resources.h"
#include "tests/support/LogListener.h"
#include "tests/support/PackBuilder.h"
#include "tests/support/MachineLock.h"

namespace {

// Captures log records through g_LogHook.
struct LogCapture {
  // Static because g_LogHook is a plain function pointer and carries no object: captures share one
  // lock and one list, so only one should be alive at a time.
  static std::mutex lock;
  static std::vector<std::pair<uint32_t, std::string>> records;
  // A record is four bytes of colour followed by zero-terminated text. The colour is copied out
  // with memcpy, so the record needs no particular alignment.
  static void Hook(const void* record) {
    uint32_t colour;
    memcpy(&colour, record, 4);
    std::lock_guard<std::mutex> hold(lock);
    records.emplace_back(colour, static_cast<const char*>(record) + 4);
  }
  // The list outlives each capture, so it is emptied before the hook goes in; otherwise counts
  // would include records of an earlier test.
  LogCapture() {
    records.clear();
    g_LogHook = Hook;
  }
  ~LogCapture() { g_LogHook = nullptr; }
  // Compares whole texts, not parts of them. It walks the list without taking the lock, so call it
  // once no other thread is logging.
  int Count(const std::string& text) {
    int n = 0;
    for (auto& r : records) n += r.second == text;
    return n;
  }
};
std::mutex LogCapture::lock;
std::vector<std::pair<uint32_t, std::string>> LogCapture::records;

// The process id in the folder name keeps test programs running side by side apart. An existing
// folder is simply used again, and the result ends in a slash so that callers can append a name
// directly.
std::string TempFolder(const std::string& leaf) {
  std::string dir = std::string(KT_TEST_TMP) + "/iface." + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  dir += "/" + leaf;
  mkdir(dir.c_str(), 0755);
  return dir + "/";
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// The search path holds a temporary folder with one file and a subfolder of its own.
class DiskFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TempFolder("disk");
    mkdir((root + "sub").c_str(), 0755);
    WriteFile(root + "top.txt", "top");
    WriteFile(root + "sub/deep.txt", "deep");
    // The tree includes sub, which is why the bare name deep.txt resolves below as well as
    // sub/deep.txt.
    g_IFace.path.AddTree(root.c_str());
  }
  void TearDown() override { g_IFace.ReleaseFiles(); }
  std::string root;
  // As a member it is live before SetUp starts and until after TearDown, so messages from mounting
  // and releasing are captured too.
  LogCapture log;
};

// A failed open becomes the text "<null>", so the tables can list misses beside contents. The
// length comes from size, so zero bytes inside a file are kept.
std::string Contents(ktFile* f) {
  return f ? std::string(reinterpret_cast<char*>(f->base), f->size) : "<null>";
}

TEST_F(DiskFiles, NamesResolveThroughTheSearchPath) {
  struct {
    const char* name;
    const char* want;
  } const cases[] = {
      {"top.txt", "top"},
      {"deep.txt", "deep"},
      {"sub/deep.txt", "deep"},
      {"sub\\deep.txt", "deep"},   // backslashes are folder separators
      {"TOP.TXT", "<null>"},       // the disk is case-sensitive
      {"missing.txt", "<null>"},
      {"sub", "<null>"},           // folders are not files
  };
  for (const auto& c : cases) {
    ktFile* f = OpenFile(c.name);
    EXPECT_EQ(Contents(f), c.want) << c.name;
    if (f) {
      EXPECT_STREQ(f->name.text, f->path) << "opened under the resolved path";
    }
    delete f;
  }
  EXPECT_EQ(log.Count("File not Found:TOP.TXT"), 1);
  EXPECT_EQ(log.Count("File not Found:missing.txt"), 1);
  ASSERT_FALSE(log.records.empty());
  // 255 is 0x0000FF: red sits in the lowest byte, as in a Windows COLORREF.
  EXPECT_EQ(log.records[0].first, 255u) << "misses are logged in red";
}

TEST_F(DiskFiles, NullNameCallsNoHook) {
  EXPECT_EQ(OpenFile(nullptr), nullptr);
  EXPECT_TRUE(log.records.empty());
}

TEST_F(DiskFiles, FallbackHookTakesOverAMiss) {
  // Static so that the lambda needs no capture and converts to a plain function pointer. It is
  // reset by hand because it keeps its value if the test is run again in the same process.
  static int calls = 0;
  calls = 0;
  g_FileOpenFallback = [](const char*, const char*) -> ktFile* {
    ++calls;
    return nullptr;
  };
  EXPECT_EQ(OpenFile("missing.txt"), nullptr);
  // The fallback is global, so it is taken out here, before any later test can miss a file.
  g_FileOpenFallback = nullptr;
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(log.records.empty()) << "the fallback replaces the message";
}

TEST(Log, NothingIsFormattedWithoutListenerOrHook) {
  MachineLock machine("KTDebugWin");
  // The premise of the test: with a hook installed the text would have a reader and would be
  // formatted.
  ASSERT_EQ(g_LogHook, nullptr);
  int written = -1;
  // %n would store the count: it must stay untouched when nothing is formatted.
  Log(255, "abc%n", &written);
  EXPECT_EQ(written, -1);
}

TEST(Log, RecordLayoutColourTextAndCut) {
  MachineLock machine("KTDebugWin");
  LogListener listener;
  ASSERT_TRUE(listener.bound());
  Log(0xC86400, "Loading %s (%d)", "ui.txt", 3);
  std::string got = listener.Receive();
  // The colour 0xC86400 is stored low byte first as 00 64 C8 00. The text has 18 characters and a
  // zero follows, and the length is given explicitly because the literal begins with a zero byte.
  EXPECT_EQ(got, std::string("\x00\x64\xC8\x00Loading ui.txt (3)\0", 4 + 18 + 1));

  std::string longText(5000, 'x');
  Log(255, "%s", longText.c_str());
  got = listener.Receive();
  ASSERT_EQ(got.size(), 4095u) << "cbData = 4090 characters + zero + colour";
  EXPECT_EQ(got[4094], '\0');
  EXPECT_EQ(got.substr(4, 4090), longText.substr(0, 4090));
  Log(255, "%s", "");  // an empty text still sends its colour and zero
  EXPECT_EQ(listener.Receive().size(), 5u);
  Log(255, nullptr);
  EXPECT_EQ(listener.Receive(), "<nothing>") << "no format: nothing";
}

// Sends 50 records of 3000 equal letters. With a different letter for each thread, any mixing of
// two records shows up as a foreign letter in the body.
DWORD WINAPI LogMany(LPVOID arg) {
  char mark = *static_cast<char*>(arg);
  std::string body(3000, mark);
  for (int i = 0; i < 50; ++i) Log(kLogGreen, "%s", body.c_str());
  return 0;
}

TEST(Log, RecordsOfTwoThreadsArriveWhole) {
  MachineLock machine("KTDebugWin");
  LogListener listener;
  ASSERT_TRUE(listener.bound());
  // The threads hold pointers into this array, so it has to live until both have been waited for
  // below.
  char marks[2] = {'a', 'b'};
  HANDLE t[2];
  for (int i = 0; i < 2; ++i) t[i] = CreateThread(nullptr, 0, LogMany, &marks[i], 0, nullptr);
  int whole = 0, seen = 0;
  // Read while they send: a full queue blocks the senders, as SendMessage waits.
  for (int spins = 0; seen < 100 && spins < 20000; ++spins) {
    std::string r = listener.Receive();
    // Receive returns this marker when no record is waiting. The sleep lets the senders run, and
    // the limit on spins ends the loop if records go missing.
    if (r == "<nothing>") {
      Sleep(1);
      continue;
    }
    ++seen;
    std::string body = r.substr(4, 3000);
    // A whole record is 4 bytes of colour, 3000 letters and the zero, 3005 in all, with a body of
    // one letter throughout.
    whole += r.size() == 3005 && (body == std::string(3000, 'a') || body == std::string(3000, 'b'));
  }
  // Waiting comes after the reading loop: a sender blocked on a full queue could not finish while
  // nobody reads.
  for (HANDLE h : t) {
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  }
  EXPECT_EQ(seen, 100);
  EXPECT_EQ(whole, 100) << "a record arrived mixed or cut";
}

TEST(Log, ListenerGoneIsHarmlessAndTheHookStillRuns) {
  MachineLock machine("KTDebugWin");
  LogCapture log;
  {
    // The listener is destroyed at the end of this block, so the Log call after it finds only the
    // hook.
    LogListener listener;
    ASSERT_TRUE(listener.bound());
  }
  Log(255, "after %d", 1);
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0].second, "after 1");
}

}  // namespace

namespace {

// 100000 bytes of a..z: large enough that reads of the pack overlap across threads.
std::string BigBytes() {
  std::string s;
  for (int i = 0; i < 100000; ++i) s += char('a' + i % 26);
  return s;
}

// Mounts a test pack beside the disk folder of DiskFiles.
class PackedFiles : public DiskFiles {
 protected:
  void SetUp() override {
    // Runs first because it sets root and the search path, which the lines below build on.
    DiskFiles::SetUp();
    // Written after the tree was added to the search path, yet still expected to open from disk
    // when the packs are skipped.
    WriteFile(root + "font01.fon", "disk font");  // shadowed by the pack's entry
    RegisterPack(230, BuildPack({{"font01.fon", "pack font"}, {"big.bin", BigBytes()}}));
    ASSERT_TRUE(g_IFace.LoadPack(230, nullptr));
    // Mounting a pack switches the open hook from the disk to the packs; ReleaseFiles switches it
    // back.
    EXPECT_EQ(g_FileOpenHook, OpenFromPacks);
  }
};

// Pack names ignore case and a leading folder, so three spellings reach the same entry, whereas
// the disk would refuse FONT01.FON.
TEST_F(PackedFiles, PacksFirstThenDisk) {
  struct {
    const char* name;
    const char* want;
  } const cases[] = {
      {"font01.fon", "pack font"},
      {"Data/font01.fon", "pack font"},
      {"FONT01.FON", "pack font"},
      {"top.txt", "top"},  // in no pack: from disk
      {"missing.txt", "<null>"},
  };
  for (const auto& c : cases) {
    ktFile* f = OpenFile(c.name);
    EXPECT_EQ(Contents(f), c.want) << c.name;
    delete f;
  }
  EXPECT_EQ(OpenFile(nullptr), nullptr);
  EXPECT_EQ(log.records.size(), 1u) << "only the miss everywhere is logged, once";
  EXPECT_EQ(log.Count("File not Found:missing.txt"), 1);

  ktFile* named = OpenFileFrom("font01.fon", "other.pack");
  EXPECT_EQ(Contents(named), "disk font") << "a pack name that matches no pack skips the packs";
  delete named;
  named = OpenFileFrom("font01.fon", "");
  EXPECT_EQ(Contents(named), "pack font") << "a resource pack's empty name is \"\"";
  delete named;
}

TEST_F(PackedFiles, MountFailuresKeepTheHook) {
  // Neither 0 nor 299 is registered as a pack; the count stays at the one pack mounted by SetUp.
  EXPECT_FALSE(g_IFace.LoadPack(0, nullptr));
  EXPECT_FALSE(g_IFace.LoadPack(299, nullptr));
  EXPECT_EQ(g_IFace.packs.count, 1);
  EXPECT_TRUE(log.records.empty()) << "a failed mount logs nothing";
  // TearDown calls this again, so releasing twice in a row has to work.
  g_IFace.ReleaseFiles();
  EXPECT_EQ(g_FileOpenHook, OpenFromDisk);
}

// Alternates two spellings of one entry and only counts mismatches; the main thread makes the
// single assertion after all threads have ended. Three threads with 30 opens each give 90
// overlapping reads.
DWORD WINAPI OpenBigManyTimes(LPVOID ok) {
  const std::string want = BigBytes();
  for (int i = 0; i < 30; ++i) {
    ktFile* f = OpenFile(i % 2 ? "big.bin" : "Data\\BIG.BIN");
    if (Contents(f) != want) static_cast<std::atomic<int>*>(ok)->fetch_add(1);
    delete f;
  }
  return 0;
}

TEST_F(PackedFiles, ThreadsOpeningPackEntriesGetTheirBytes) {
  std::atomic<int> wrong{0};
  HANDLE t[3];
  for (HANDLE& h : t) h = CreateThread(nullptr, 0, OpenBigManyTimes, &wrong, 0, nullptr);
  for (HANDLE h : t) {
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  }
  EXPECT_EQ(wrong.load(), 0);
}

// The pack that the build embedded into this program from tests/core/packdata.
TEST(EmbeddedPack, FoundAsResource129AndOpenedByName) {
  // A null name gives the module of the running program itself, where the build put the pack.
  HMODULE self = GetModuleHandleA(nullptr);
  HRSRC res = FindResourceA(self, MAKEINTRESOURCEA(129), RT_RCDATA);
  ASSERT_NE(res, nullptr);
  // 20 bytes are the 12 of the magic plus the 8 of the trailer, so a larger size means there is
  // something between them.
  EXPECT_GT(SizeofResource(self, res), 20u);
  // The text has 11 characters; the twelfth byte compared is its terminating zero.
  EXPECT_EQ(memcmp(LockResource(LoadResource(self, res)), "ktPack 0002", 12), 0);
  LogCapture log;
  ASSERT_TRUE(g_IFace.LoadPack(129, nullptr));
  ktFile* font = OpenFile("Data/FONT01.FON");
  EXPECT_EQ(Contents(font), "font bytes\n");
  delete font;
  ktFile* ui = OpenFile("main.ui");  // packed from a subfolder, found by its base name
  EXPECT_EQ(Contents(ui), "Object Panel\n{\n}\n");
  delete ui;
  // This test has no fixture, so it must release the mounted pack itself.
  g_IFace.ReleaseFiles();
  EXPECT_TRUE(log.records.empty());
}

}  // namespace
