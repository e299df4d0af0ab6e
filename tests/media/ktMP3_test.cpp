// MP3 files and MPEG audio through libmad: the rate from the first frame header, the ID3v2 tag,
// the sound against ffmpeg's decode, the end of short files, of files with junk in them and of a
// clock moved ahead, and the decode thread that writes the sound buffer itself.
#include "media/ktMP3.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/ktSound.h"
#include "core/ktSoundMgr.h"
#include "media/ktMP3Codec.h"
#include "tests/media/MovieFixtures.h"
#include "tests/media/SoundCapture.h"
#include "tests/support/LogCapture.h"

using namespace testmedia;

namespace {

// ffmpeg's decode as our stereo ring holds it: a mono decode goes to both sides.
std::string Reference(const std::string& name, bool mono) {
  std::string raw = ReferenceSound(name, 0, false);
  if (!mono) return raw;
  std::string out;
  for (size_t i = 0; i + 1 < raw.size(); i += 2) out += raw.substr(i, 2) + raw.substr(i, 2);
  return out;
}

// "" when got matches want sample for sample within 2 (libmad's fixed point against ffmpeg's).
std::string Compare(const std::string& got, const std::string& want) {
  if (got.size() != want.size()) return "size " + std::to_string(got.size()) + ", ffmpeg's " + std::to_string(want.size());
  int worst = 0;
  SNR(reinterpret_cast<const int16_t*>(got.data()), reinterpret_cast<const int16_t*>(want.data()), got.size() / 2, &worst);
  return worst <= 2 ? "" : "a sample off by " + std::to_string(worst);
}

struct Played {
  CapturedSound sound;
  uint32_t rate = 0;
  int dataStart = -1;
};

Played Play(const std::string& path, int maxFrames = 400) {
  Played p;
  ktMP3 mp3;
  mp3.Options = KTMOVIE_NODEVICE;
  if (!mp3.Open(path.c_str(), true)) return p;
  p.rate = mp3.WaveFormat.nSamplesPerSec;
  p.dataStart = mp3.dataStart;
  p.sound = CaptureSound(mp3, mp3.decoder, maxFrames);
  return p;
}

TEST(Mp3Samples, RoundedAndClippedAcrossTheWholeRange) {
  const struct {
    mad_fixed_t in;
    int16_t out;
  } table[] = {
      {0, 0},          {4095, 0},       {4096, 1},       {-4096, 0},      {-4097, -1},
      {MAD_F_ONE / 2, 16384},           {MAD_F_ONE - 4097, 32767},        {MAD_F_ONE - 1, 32767},
      {MAD_F_ONE, 32767},               {MAD_F_MAX - 4095, 32767},        {MAD_F_MAX, 32767},
      {-MAD_F_ONE, -32768},             {-MAD_F_ONE - 1, -32768},         {MAD_F_MIN, -32768},
  };
  for (const auto& c : table) EXPECT_EQ(ktMP3Codec::Scale(c.in), c.out) << c.in;
}

TEST(Mp3File, RatesAndSoundMatchFfmpegToTheEnd) {
  const struct {
    const char* name;
    uint32_t rate;
    bool mono;
  } table[] = {
      {"plain.mp3", 44100, false},    {"mono.mp3", 44100, true},       {"m2_22050.mp3", 22050, false},
      {"m25_11025.mp3", 11025, false}, {"m25_8000m.mp3", 8000, true},  {"l2_48000.mp3", 48000, false},
      {"short.mp3", 44100, false},
  };
  for (const auto& c : table) {
    std::string path = Fixture(c.name);
    ASSERT_FALSE(path.empty()) << c.name;
    Played p = Play(path);
    EXPECT_EQ(p.rate, c.rate) << c.name;
    EXPECT_TRUE(p.sound.ended) << c.name;
    std::string want = Reference(c.name, c.mono);
    EXPECT_EQ(Compare(p.sound.bytes, want), "") << c.name;
    // The end comes once the clock has passed the last sound: within two passes of it.
    const double seconds = want.size() / (c.rate * 4.0);
    EXPECT_LE(p.sound.frames, int(seconds * 30) + 2) << c.name;
    EXPECT_GE(p.sound.frames, int(seconds * 30)) << c.name << ": ended before its sound was played";
  }
}

// The 40 frames of a one-second file behind an ID3v2 tag of 257 bytes, with and without 100
// zero bytes between the tag and the first frame; and ffmpeg's own tagged file, whose Info
// frame (1152 silent samples) and encoder delay (1105) ffmpeg leaves out.
TEST(Mp3File, Id3v2TagsArePassedOver) {
  const std::string plain = ReadAll(Fixture("plain.mp3"));
  ASSERT_EQ(plain.substr(0, 3), "\xFF\xFB\x90");
  const std::string tag = std::string("ID3\x04\x00\x00\x00\x00\x02\x01", 10) + std::string(257, '\0');
  const Played reference = Play(Fixture("plain.mp3"));
  for (int pad : {0, 100}) {
    std::string path = TmpDir() + "/id3_" + std::to_string(pad) + "." + std::to_string(getpid()) + ".mp3";
    ASSERT_TRUE(WriteAll(path, tag + std::string(pad, '\0') + plain));
    LogCapture log;
    Played p = Play(path);
    EXPECT_EQ(p.dataStart, 267) << pad;
    EXPECT_EQ(p.rate, 44100u) << pad;
    EXPECT_TRUE(p.sound.ended) << pad;
    EXPECT_TRUE(p.sound.bytes == reference.sound.bytes) << pad << ": the sound differs from the untagged file's";
    if (pad) {
      EXPECT_EQ(log.Count("MP3: 100 bytes passed over (lost synchronization)"), 1) << log.Texts();
    }
    unlink(path.c_str());
  }
  Played tagged = Play(Fixture("tagged.mp3"));
  std::string want = Reference("tagged.mp3", false);
  const size_t front = 2257 * 4;
  ASSERT_GE(tagged.sound.bytes.size(), front + want.size());
  EXPECT_EQ(Compare(tagged.sound.bytes.substr(front, want.size()), want), "");
  EXPECT_EQ(tagged.sound.bytes.substr(0, 1152 * 4), std::string(1152 * 4, '\0')) << "the Info frame is silence";
}

TEST(Mp3File, TheRateComesFromTheFirstRealHeader) {
  const struct {
    uint8_t b1, b2;
    uint32_t rate;
  } table[] = {
      {0xFB, 0x90, 44100}, {0xF3, 0x90, 22050}, {0xE3, 0x90, 11025}, {0xFB, 0x94, 48000}, {0xE3, 0x98, 8000},
      {0xFB, 0x9C, 0},  // rate index 3
      {0xEB, 0x90, 0},  // version 1 is reserved
      {0xF9, 0x90, 0},  // layer 0
      {0xFB, 0xF0, 0},  // bit rate 15
      {0x7B, 0x90, 0},  // no sync
  };
  for (const auto& c : table) {
    const uint8_t h[4] = {0xFF, c.b1, c.b2, 0x44};
    EXPECT_EQ(ktMP3::HeaderRate(h), c.rate) << std::hex << int(c.b1) << " " << int(c.b2);
  }
  // No header at all: 44100 Hz, silent, and it still ends.
  std::string path = TmpDir() + "/noheader." + std::to_string(getpid()) + ".mp3";
  ASSERT_TRUE(WriteAll(path, std::string(70000, '\x11')));
  LogCapture log;
  Played p = Play(path);
  EXPECT_EQ(p.rate, 44100u);
  EXPECT_TRUE(p.sound.ended);
  EXPECT_EQ(p.sound.bytes, "");
  EXPECT_NE(log.Texts().find("no MPEG audio frame in the first 65536 bytes"), std::string::npos) << log.Texts();
  unlink(path.c_str());
}

// Three junk bytes before frame 41 of a five-second file cost two frames (the frame they break
// and the next, whose reservoir was in it); the file still ends. A clock moved a second ahead near
// the end ends too.
TEST(Mp3File, JunkAndAClockMovedAheadEnd) {
  const std::string five = ReadAll(Fixture("five.mp3"));
  ASSERT_GT(five.size(), 16718u);
  std::string path = TmpDir() + "/junk." + std::to_string(getpid()) + ".mp3";
  ASSERT_TRUE(WriteAll(path, five.substr(0, 16718) + std::string("\x00\x11\x22", 3) + five.substr(16718)));
  LogCapture log;
  Played junk = Play(path, 1000);
  EXPECT_TRUE(junk.sound.ended);
  const std::string want = Reference("five.mp3", false);
  EXPECT_EQ(junk.sound.bytes.size(), want.size() - 2304 * 4);
  EXPECT_EQ(Compare(junk.sound.bytes.substr(0, 40 * 1152 * 4), want.substr(0, 40 * 1152 * 4)), "");
  EXPECT_NE(log.Texts().find("bytes passed over"), std::string::npos) << log.Texts();
  unlink(path.c_str());

  ktMP3 mp3;
  mp3.Options = KTMOVIE_NODEVICE;
  ASSERT_TRUE(mp3.Open(Fixture("five.mp3").c_str(), true));
  double skip = 0;
  int frames = 0;
  for (int k = 1; k < 1000 && !(mp3.Flags & KTMOVIE_END); ++k, ++frames) {
    if (k * mp3.FrameTime >= 4.0 && skip == 0) skip = 1.0;  // PgDn at 4 s
    mp3.Time = k * mp3.FrameTime + skip;
    mp3.DecodeFrame();
  }
  EXPECT_TRUE(mp3.Flags & KTMOVIE_END);
  EXPECT_LE(frames, int(want.size() / (44100 * 4.0) * 30) - 30 + 2) << "a second was skipped";
}

// What sound buffers were given, recorded under a lock: the sizes written and the threads that
// wrote them. It outlives the buffers, which the facade deletes when the movie closes.
struct WriteRecord {
  std::mutex lock;
  std::set<int> sizes;
  std::set<std::thread::id> threads;
};

class RecordingBuffer : public ktSoundBase {
 public:
  explicit RecordingBuffer(WriteRecord* record) : record(record) {}
  void Play(bool) override {}
  void Stop() override {}
  void Rewind() override {}
  void Write(const void*, int size) override {
    std::lock_guard<std::mutex> hold(record->lock);
    record->sizes.insert(size);
    record->threads.insert(std::this_thread::get_id());
  }
  bool IsPlaying() override { return false; }
  bool IsLooping() override { return false; }
  bool IsLost() override { return false; }
  void SetVolume(int) override {}
  void Set3DParams(const DS3DBUFFER*) override {}
  void Set3DPosition(const float*) override {}
  void SetPosition(int) override {}
  WriteRecord* record;
};

class RecordingDriver : public ktSoundMgr {
 public:
  explicit RecordingDriver(WriteRecord* record) : record(record) {}
  bool Init(HWND, int, int, int, int) override { return true; }
  ktSoundBase* CreateFromWav(const void*, int, int) override { return nullptr; }
  ktSoundBase* Duplicate(ktSoundBase*) override { return nullptr; }
  ktSoundBase* CreateBuffer(const WAVEFORMATEX*, int, int) override { return new RecordingBuffer(record); }
  void SetListener(const DS3DLISTENER*) override {}
  void SetListenerPosition(const float*, const float*, const float*) override {}
  WriteRecord* record;
};

// The decode thread decodes and writes the whole ring into the sound buffer itself; Close
// returns while it plays and after it has ended. Run under ThreadSanitizer too (media/README.md).
TEST(MovieThread, Mp3DecodeThreadWritesTheSoundBuffer) {
  for (bool waitForTheEnd : {false, true}) {
    WriteRecord record;
    ktSound sound;
    sound.SetDriver(new RecordingDriver(&record));
    struct Ended {
      std::atomic<int> count{0};
      void OnEnd(ktMovie*) { ++count; }
    } ended;
    ktMP3 mp3;
    mp3.Sound = &sound;
    ASSERT_TRUE(mp3.Open(Fixture("short.mp3").c_str(), true));
    ASSERT_GE(mp3.SoundStream, 0);
    mp3.EndCall.Bind<Ended, &Ended::OnEnd>(&ended);
    const std::thread::id main = std::this_thread::get_id();
    auto threadWrote = [&] {
      std::lock_guard<std::mutex> hold(record.lock);
      for (const auto& id : record.threads)
        if (id != main) return true;
      return false;
    };
    mp3.Play(false, true);
    for (int i = 0; i < 5000; ++i) {
      if (waitForTheEnd ? ended.count > 0 : threadWrote()) break;
      Sleep(1);
    }
    if (waitForTheEnd) {
      EXPECT_GT(ended.count, 0) << "a 0.2 s file did not end";
    }
    mp3.Close();
    EXPECT_FALSE(mp3.IsOpen());
    EXPECT_TRUE(mp3.Thread.handle == nullptr) << "Close waited for the thread";
    EXPECT_TRUE(threadWrote()) << "the decode thread wrote the buffer";
    std::lock_guard<std::mutex> hold(record.lock);
    EXPECT_EQ(record.sizes, std::set<int>{176400}) << "only whole rings are written";
  }
}

}  // namespace
