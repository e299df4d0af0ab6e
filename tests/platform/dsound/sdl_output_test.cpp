// Real SDL audio with no sound card: SDL's "dummy" and "disk" drivers. Neither is real-time
// (they pace by whole-millisecond sleeps), so nothing here asserts timing: only what comes out.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/dsound/NullDevice.h"
#include "tests/support/LsanDbus.h"

namespace {

const int kFrames = 13230;  // 0.3 s at 44100 Hz

std::vector<int16_t> Tone() {
  std::vector<int16_t> s(kFrames * 2);
  for (int i = 0; i < kFrames; ++i) {
    s[2 * i] = static_cast<int16_t>(1 + i);
    s[2 * i + 1] = static_cast<int16_t>(-1 - (i * 7 % 30000));
  }
  return s;
}

IDirectSoundBuffer* MakeOneShot(IDirectSound* ds, const std::vector<int16_t>& s) {
  WAVEFORMATEX f = PcmFormat(2, 44100, 16);
  DSBUFFERDESC d{};
  d.dwSize = 36;
  d.dwFlags = 0x18080;
  d.dwBufferBytes = static_cast<DWORD>(s.size() * 2);
  d.lpwfxFormat = &f;
  IDirectSoundBuffer* b = nullptr;
  if (FAILED(ds->CreateSoundBuffer(&d, &b, nullptr))) return nullptr;
  NullDevice::Fill(b, s.data());
  return b;
}

// Waits (without asserting how long it takes) until the buffer has stopped; false after 20 s.
bool WaitUntilStopped(IDirectSoundBuffer* b) {
  for (int i = 0; i < 2000; ++i) {
    if (!(NullDevice::Status(b) & DSBSTATUS_PLAYING)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Where `want` starts in `got` (searching from the first non-zero frame), checked whole, with
// silence on both sides; an empty text when it holds.
std::string CheckWholeAndInOrder(const std::vector<int16_t>& got, const std::vector<int16_t>& want) {
  size_t first = 0;
  while (first < got.size() && got[first] == 0) ++first;
  if (first == got.size()) return "nothing but silence came out";
  first &= ~static_cast<size_t>(1);
  if (got.size() - first < want.size()) return "the sound was cut short";
  for (size_t i = 0; i < want.size(); ++i)
    if (got[first + i] != want[i])
      return "sample " + std::to_string(i) + " is " + std::to_string(got[first + i]) + ", want " +
             std::to_string(want[i]);
  for (size_t i = first + want.size(); i < got.size(); ++i)
    if (got[i]) return "sound after the end at sample " + std::to_string(i - first);
  return "";
}

// Waits until the file holds more than `bytes` bytes; false after 20 s.
bool WaitForFileBeyond(const std::string& file, long bytes) {
  for (int i = 0; i < 2000; ++i) {
    struct stat st;
    if (stat(file.c_str(), &st) == 0 && st.st_size > bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::mutex g_capturedMutex;
std::vector<int16_t> g_captured;
void Capture(const int16_t* block, int frames, int64_t, void*) {
  std::lock_guard<std::mutex> hold(g_capturedMutex);
  g_captured.insert(g_captured.end(), block, block + frames * 2);
}

TEST(dsoundSDL, DummyDriverPlaysAOneShotWholeAndInOrder) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  IDirectSound* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK) << "SDL's dummy driver should open";
  g_captured.clear();
  ktdsound::SetCaptureHook(Capture, nullptr);
  auto tone = Tone();
  IDirectSoundBuffer* b = MakeOneShot(ds, tone);
  ASSERT_TRUE(b);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_TRUE(WaitUntilStopped(b)) << "PLAYING never cleared";
  b->Release();
  ds->Release();  // closes the device: no callback runs after this
  ktdsound::SetCaptureHook(nullptr, nullptr);
  EXPECT_EQ(CheckWholeAndInOrder(g_captured, tone), "");
}

TEST(dsoundSDL, DiskDriverWritesSilenceTheExactSamplesAndSilence) {
  std::string dir = std::string(KT_TEST_TMP) + "/dsound-disk-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  std::string file = dir + "/out.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  IDirectSound* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK) << "SDL's disk driver should open";
  auto tone = Tone();
  IDirectSoundBuffer* b = MakeOneShot(ds, tone);
  ASSERT_TRUE(b);
  ASSERT_TRUE(WaitForFileBeyond(file, 0)) << "the driver wrote nothing";  // some silence first
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_TRUE(WaitUntilStopped(b));
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_TRUE(WaitForFileBeyond(file, static_cast<long>(st.st_size) + 8192));  // and some after
  b->Release();
  ds->Release();

  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> got(bytes.size() / 2);
  memcpy(got.data(), bytes.data(), got.size() * 2);
  ASSERT_GT(got.size(), tone.size());
  EXPECT_EQ(got[0], 0) << "the file starts with silence";
  EXPECT_EQ(CheckWholeAndInOrder(got, tone), "");
  unlink(file.c_str());
  rmdir(dir.c_str());
}

TEST(dsoundSDL, NoSuchDriverFailsAndLeavesNothingOpen) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  IDirectSound* ds = reinterpret_cast<IDirectSound*>(1);
  EXPECT_TRUE(FAILED(DirectSoundCreate(nullptr, &ds, nullptr)));
  EXPECT_EQ(ds, nullptr);
  int16_t out[4];
  EXPECT_FALSE(ktdsound::Mix(out, 2, 0)) << "no device was left behind";
}

}  // namespace
