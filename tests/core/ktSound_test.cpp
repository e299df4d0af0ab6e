// The sound facade over a recording fake driver.
#include "core/ktSound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/ktIFace.h"
#include "tests/support/RecordingSound.h"

namespace {

using FakeBuffer = RecordingSoundBuffer;
using FakeDriver = RecordingSoundDriver;
// A reference to the log that the fake buffers write to, so clearing it here clears it for them as
// well.
std::vector<std::string>& g_calls = SoundCalls();

// Serves "*.wav" names from memory and counts the opens.
std::map<std::string, int> g_opens;
// The name picks the outcome: "missing" fails to open, "bad" opens with contents the driver
// refuses, and other names get a valid header. The count rises before these checks, so failed
// opens are counted too.
ktFile* ServeWav(const char* name, const char*) {
  std::string n = name;
  ++g_opens[n];
  if (n.find("missing") != std::string::npos) return nullptr;
  const char* body = n.find("bad") != std::string::npos ? "JUNKJUNK" : "RIFFWAVE";
  uint8_t* data = ktFile::AllocBlock(8);
  memcpy(data, body, 8);
  ktFile* f = new ktFile;
  f->SetMemory(name, data, 8);
  return f;
}

// Gives each test a facade with a recording driver already set, and files served from memory. The
// previous open hook is put back afterwards, because g_FileOpenHook is global and would otherwise
// keep serving fake files to later tests.
class ktSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_opens.clear();
    saved_ = g_FileOpenHook;
    g_FileOpenHook = ServeWav;
    driver = new FakeDriver;
    EXPECT_TRUE(sound.SetDriver(driver));
  }
  void TearDown() override { g_FileOpenHook = saved_; }
  // The cast holds because the buffers come from the fake driver. The id must be a live one.
  FakeBuffer* At(int id) { return static_cast<FakeBuffer*>(sound.buffers[id]); }

  ktSound sound;
  FakeDriver* driver = nullptr;
  ktFileOpenHook saved_ = nullptr;
  // 16-bit stereo PCM: 4 bytes per frame * 44100 frames = 176400 bytes per second.
  WAVEFORMATEX format_{1, 2, 44100, 176400, 4, 16, 0};
};

TEST_F(ktSoundTest, SetDriverGivesTheListenerItsDefaultsAndSaysWhetherADriverIsSet) {
  EXPECT_EQ(driver->listenerDistance, 100.0f);
  EXPECT_EQ(sound.buffer.dwMode, static_cast<DWORD>(DS3DMODE_HEADRELATIVE));
  EXPECT_EQ(sound.buffer.flMinDistance, 0.1f);
  EXPECT_EQ(sound.enabled, 1);
  ktSound none;
  EXPECT_FALSE(none.SetDriver(nullptr));
  EXPECT_EQ(none.enabled, 0);
}

TEST_F(ktSoundTest, FreedIdsAreReusedLastFreedFirst) {
  for (int i = 0; i < 6; ++i) ASSERT_EQ(sound.CreateStream(&format_, 100, 0x302), i);
  // Freed ids come back like a stack: 3 and then 5 are freed, so 5 is handed out first, then 3,
  // and only then the new id 6.
  sound.Free(3);
  sound.Free(5);
  EXPECT_EQ(sound.CreateStream(&format_, 100, 0x302), 5);
  EXPECT_EQ(sound.CreateStream(&format_, 100, 0x302), 3);
  EXPECT_EQ(sound.CreateStream(&format_, 100, 0x302), 6) << "then the list grows";
  EXPECT_EQ(sound.CreateStream(&format_, 0, 0x302), -1) << "a buffer the driver refuses";
  EXPECT_EQ(At(0)->volume, 100) << "streams start at the master volume";
}

TEST_F(ktSoundTest, ANameLoadsOnceInAnyCaseAndAgainAfterFree) {
  int id = sound.Load("ui/Click.wav", 0x0A);
  ASSERT_EQ(id, 0);
  EXPECT_EQ(sound.Load("UI/CLICK.WAV", 0x0A), id);
  // The counts are kept per exact spelling, so both are added up to show that the second Load
  // opened nothing.
  EXPECT_EQ(g_opens["ui/Click.wav"] + g_opens["UI/CLICK.WAV"], 1) << "opened once";
  EXPECT_STREQ(At(id)->name.text, "ui/Click.wav");
  // With id 1 still in use, a new entry at the end of the list would be 2, so getting 0 back
  // proves the reuse.
  sound.CreateStream(&format_, 100, 0x302);  // id 1
  sound.Free(id);
  EXPECT_EQ(sound.Load("ui/click.wav", 0x0A), id) << "the freed id comes back";
  EXPECT_EQ(g_opens["ui/click.wav"], 1) << "and the file is opened again";
  EXPECT_EQ(sound.Load("missing.wav", 0x0A), -1);
  EXPECT_EQ(sound.Load("bad.wav", 0x0A), -1) << "a file the driver refuses";
  EXPECT_EQ(sound.Load("bad.wav", 0x0A), -1);
  EXPECT_EQ(g_opens["bad.wav"], 2) << "a refused file is not remembered";
}

TEST_F(ktSoundTest, PlayRewindsAndLoopsOnlyForMinusOne) {
  struct Case {
    // This is a flag more than a count: 7 plays once, just as 0 and 1 do.
    int loops;
    const char* play;
  } const cases[] = {{0, "Play(once)"}, {1, "Play(once)"}, {7, "Play(once)"}, {-1, "Play(loop)"}};
  int id = sound.CreateStream(&format_, 100, 0x302);
  for (const auto& c : cases) {
    g_calls.clear();
    sound.Play(id, c.loops, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Rewind", c.play})) << "loops " << c.loops;
  }
  g_calls.clear();
  sound.PlayFrom(id, 4400, -1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"SetPosition(4400)", "Play(loop)"})) << "PlayFrom does not rewind";
  g_calls.clear();
  // One past the last id, the nearest invalid value. The calls below also try negative ids and ids
  // far beyond the list.
  sound.PlayFrom(id + 1, 0, -1);
  sound.Play(id + 1, -1, nullptr);
  sound.Play(-1, -1, nullptr);
  sound.Stop(99);
  sound.Rewind(-5);
  sound.Write(42, "x", 1);
  sound.Free(77);
  EXPECT_TRUE(g_calls.empty()) << "invalid ids are ignored";
}

TEST_F(ktSoundTest, PlayFileVolumeIsTruncatedInDouble) {
  struct Case {
    int master;
    float volume;
    int want;
  } const cases[] = {{100, 50, 49}, {100, 100, 99}, {100, 1, 0}, {50, 100, 49}, {0, 100, 0}};
  // The scaled volume falls below the whole number and truncation drops the rest: master 100 at
  // volume 50 gives 49, and at volume 1 gives 0.
  for (const auto& c : cases) {
    sound.masterVolume = c.master;
    g_calls.clear();
    sound.PlayFile("ui/beep.wav", c.volume, nullptr);
    ASSERT_FALSE(sound.oneShots.count == 0);
    EXPECT_EQ(static_cast<FakeBuffer*>(sound.oneShots[sound.oneShots.count - 1])->volume, c.want)
        << c.master << " x " << c.volume;
  }
  // The log is cleared for each row, so this is the last row alone, where master volume 0 leads to
  // SetVolume(0).
  EXPECT_EQ(g_calls, (std::vector<std::string>{"CreateFromWav(10)", "Set3DParams(mode 1)", "SetVolume(0)",
                                               "Play(once)"}));
  EXPECT_EQ(sound.oneShots.count, 5) << "every call makes a buffer of its own";
  EXPECT_EQ(sound.buffers.count, 0) << "one-shots take no id";
}

TEST_F(ktSoundTest, PlaySoundInSpaceLoadsWith3DAndPlacesIt) {
  const float at[3] = {1, 2, 3};
  int id = sound.PlaySound("ui/step.wav", -1, at);
  ASSERT_EQ(id, 0);
  // A position raises the creation flags from 10 to 42 (10 + 32). It is set once before the rewind
  // and again just before the sound starts.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"CreateFromWav(42)", "SetVolume(100)", "Set3DParams(mode 1)",
                                               "Set3DPosition", "Rewind", "Set3DPosition", "Play(loop)"}));
  g_calls.clear();
  EXPECT_EQ(sound.PlaySound("ui/other.wav", 0, nullptr), 1);
  EXPECT_EQ(g_calls[0], "CreateFromWav(10)");
}

TEST(ktSoundNoDriver, EverythingIsANoOp) {
  ktSound sound;
  // No fixture here, so the facade starts without a driver.
  WAVEFORMATEX f{1, 2, 44100, 176400, 4, 16, 0};
  EXPECT_EQ(sound.CreateStream(&f, 100, 0x302), -1);
  EXPECT_EQ(sound.Load("a.wav", 10), -1);
  EXPECT_EQ(sound.PlaySound("a.wav", -1, nullptr), -1);
  sound.PlayFile("a.wav", 100, nullptr);
  sound.Play(0, -1, nullptr);
  sound.Write(0, "x", 1);
  sound.Free(0);
  EXPECT_EQ(sound.oneShots.count, 0);
  EXPECT_EQ(sound.buffers.count, 0);

  // After Clear the facade stays enabled but has no driver: still nothing happens.
  sound.SetDriver(new FakeDriver);
  // One live buffer before Clear, so the -1 afterwards comes from the lost driver and not from the
  // format or size.
  EXPECT_EQ(sound.CreateStream(&f, 100, 0x302), 0);
  sound.Clear();
  EXPECT_EQ(sound.driver, nullptr);
  EXPECT_EQ(sound.CreateStream(&f, 100, 0x302), -1);
}

// One thread keeps writing to id 0 while this one grows the list, clears it and replaces the
// driver. The writes therefore meet a live buffer, an id that doesn't exist yet and one just
// cleared, and each must be harmless.
TEST_F(ktSoundTest, AWriterThreadWhileTheListGrows) {
  std::atomic<bool> stop{false};
  std::atomic<long> writes{0};
  std::thread writer([&] {
    int value = 0;
    while (!stop) {
      sound.Write(0, &++value, sizeof(value));  // a movie's stream, id 0
      ++writes;
    }
  });
  while (writes == 0) std::this_thread::yield();  // the writer is running
  for (int round = 0; round < 10; ++round) {
    // Clear drops the driver, so every round after the first needs a new one. The first uses the
    // one from SetUp.
    if (round) sound.SetDriver(new FakeDriver);
    for (int i = 0; i < 2000; ++i) sound.CreateStream(&format_, 100, 0x302);  // the list reallocates
    // An EXPECT, because an ASSERT would return with the writer still joinable, and destroying
    // such a std::thread ends the program. The count is 2000 in every round only if Clear empties
    // the list.
    EXPECT_EQ(sound.buffers.count, 2000);
    sound.Clear();
  }
  // Must come before join, or the writer would never leave its loop.
  stop = true;
  writer.join();
  EXPECT_GT(writes.load(), 0);
}

}  // namespace
