// The movie objects: the factory, the decode thread's loop body on chosen clock values, the real
// decode thread against Close, and the texture upload over a recording render device.
#include "media/ktMovie.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>

#include "media/ktAVI.h"
#include "media/ktMP3.h"
#include "media/ktMPG.h"
#include "core/ktSound.h"
#include "render/ktRDevice.h"
#include "tests/media/FakeCodec.h"
#include "tests/media/FakeSound.h"
#include "tests/media/MovieFixtures.h"
#include "tests/media/RingMovie.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/LogCapture.h"

using namespace testmedia;

namespace {

TEST(MovieFactory, ByExtension) {
  LogCapture log;
  struct {
    const char* path;
    const char* type;  // NULL: no movie
  } table[] = {
      {"/nowhere/Clip.AVI", typeid(ktAVI).name()},
      {"/nowhere/song.Mp3", typeid(ktMP3).name()},
      {"/nowhere/film.MPG", typeid(ktMPG).name()},
      {"/nowhere/film.mpg.bak", nullptr},
      {"/nowhere/noextension", nullptr},
      {"/nowhere/folder.avi/file", nullptr},
      {nullptr, nullptr},
  };
  for (auto& c : table) {
    const char* name = c.path ? c.path : "(null)";
    ktMovie* m = CreateMovie(c.path, true);
    EXPECT_EQ(m != nullptr, c.type != nullptr) << name;
    if (!m || !c.type) {
      delete m;
      continue;
    }
    EXPECT_STREQ(typeid(*m).name(), c.type) << name;
    EXPECT_FALSE(m->IsOpen()) << name << ": the file does not exist";
    delete m;
  }
  EXPECT_EQ(log.Count("AVI.Open(/nowhere/Clip.AVI) Failed! (No such file or directory)"), 1) << log.Texts();
  EXPECT_EQ(log.Count("MP3.Open(/nowhere/song.Mp3) Failed! (No such file or directory)"), 1) << log.Texts();
  EXPECT_EQ(log.Count("MPG.Open(/nowhere/film.MPG) Failed! (No such file or directory)"), 1) << log.Texts();
}

// A file that does not open says why on its log line: the user sees only that nothing plays.
TEST(MovieFactory, AFailedOpenSaysWhy) {
  const std::string dir = TmpDir() + "/whynot." + std::to_string(getpid());
  mkdir(dir.c_str(), 0777);
  const std::string folder = dir + "/folder.avi", empty = dir + "/empty", fifo = dir + "/pipe.mpg",
                    locked = dir + "/locked.avi";
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_TRUE(WriteAll(locked, "RIFF"));
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  const bool root = geteuid() == 0;  // reads whatever the mode says
  const struct {
    std::string path;
    const char* kind;
    const char* why;
  } table[] = {
      {folder, "AVI", "a folder, not a file"},
      {empty + ".avi", "AVI", "an empty file"},
      {empty + ".mpg", "MPG", "an empty file"},
      {empty + ".mp3", "MP3", "an empty file"},
      {fifo, "MPG", "not a file"},
      {dir + "/missing.mp3", "MP3", "No such file or directory"},
      {locked, "AVI", root ? nullptr : "unreadable: Permission denied"},
  };
  for (const auto& c : table) {
    if (!c.why) continue;
    if (c.path.find("/empty") != std::string::npos) {
      ASSERT_TRUE(WriteAll(c.path, ""));
    }
    for (bool stream : {true, false}) {
      LogCapture log;
      std::unique_ptr<ktMovie> m(CreateMovie(c.path.c_str(), stream));
      ASSERT_TRUE(m) << c.path;
      EXPECT_FALSE(m->IsOpen()) << c.path;
      EXPECT_EQ(log.Count(std::string(c.kind) + ".Open(" + c.path + ") Failed! (" + c.why + ")"), 1)
          << c.path << "\n" << log.Texts();
      EXPECT_EQ(WhyNotAMovieFile(c.path.c_str()), c.why) << c.path;
    }
    unlink(c.path.c_str());
  }
  EXPECT_EQ(WhyNotAMovieFile(Fixture("xvid_s16s").c_str()), "") << "a movie file";
  chmod(locked.c_str(), 0600);
  unlink(locked.c_str());
  rmdir(folder.c_str());
  rmdir(dir.c_str());
}

// A synthetic AVI of `frames` video chunks at 25 frames a second, played by a recording codec.
std::string Frames(int frames) {
  std::string movi;
  for (int i = 0; i < frames; ++i) movi += Riff::Chunk("00dc", "v" + std::to_string(i));
  std::string hdrl = Riff::List("hdrl", Riff::Avih(40000, 1, 16, 16) +
                                            Riff::List("strl", Riff::Strh("vids", 0) + Riff::VideoFormat(16, 16, "XVID")));
  std::string path = TmpDir() + "/frames" + std::to_string(frames) + "." + std::to_string(getpid()) + ".avi";
  EXPECT_TRUE(WriteAll(path, Riff::File(hdrl + Riff::List("movi", movi))));
  return path;
}

// Counted on the decode thread, read on the main thread.
struct Events {
  std::atomic<int> frames{0}, ends{0};
  void OnFrame(ktMovie*) { ++frames; }
  void OnEnd(ktMovie*) { ++ends; }
};

class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    path = Frames(100);
    ASSERT_TRUE(avi.Open(path.c_str(), true));
    avi.FrameCall.Bind<Events, &Events::OnFrame>(&events);
    avi.EndCall.Bind<Events, &Events::OnEnd>(&events);
    avi.Timer.startCounter = 0;
    frequency = avi.Timer.frequency;
  }
  void TearDown() override { unlink(path.c_str()); }
  int64_t At(double seconds) { return int64_t(seconds * frequency); }
  // Runs the loop body at one clock value until nothing more is due; the frames decoded.
  int RunAt(int64_t counter) {
    int before = events.frames;
    for (int i = 0; i < 1000 && avi.ThreadStep(counter) == ktMovie::kStepDecoded;) ++i;
    return events.frames - before;
  }
  std::string path;
  FakeAVI avi;
  Events events;
  int64_t frequency = 1;
};

TEST_F(Clock, DecodesAsTheClockPassesEachFrameTime) {
  EXPECT_EQ(RunAt(At(0)), 1) << "the frame after the first is due at once";
  EXPECT_EQ(RunAt(At(0.039)), 0);
  EXPECT_EQ(RunAt(At(0.041)), 1);
  EXPECT_EQ(RunAt(At(0.041 + 1.02)), 25) << "1.02 s later: 25 frames back to back, none skipped";
  EXPECT_DOUBLE_EQ(avi.Time, 27 * 0.04);
}

TEST_F(Clock, MovingTheClockOneSecondAheadDecodesOneSecond) {
  EXPECT_EQ(RunAt(At(0.001)), 1);
  avi.Timer.startCounter -= avi.Timer.frequency;  // the player's PgDn
  EXPECT_EQ(RunAt(At(0.001)), 25);
}

TEST_F(Clock, PausedHoldsTheClock) {
  EXPECT_EQ(RunAt(At(0.001)), 1);
  avi.Pause();
  for (int i = 1; i <= 10; ++i) {
    int64_t start = avi.Timer.startCounter;
    EXPECT_EQ(avi.ThreadStep(At(0.04 * i + 0.001)), ktMovie::kStepPaused) << "pass " << i;
    EXPECT_EQ(avi.Timer.startCounter - start, At(0.04)) << "the clock is held back one frame time";
  }
  EXPECT_EQ(events.frames, 1) << "nothing decoded while paused";
  avi.Resume();
  // The clock stood still for the 0.4 s of the pause: the frame due at 0.04 s is due at 0.44 s.
  EXPECT_EQ(RunAt(At(0.4 + 0.039)), 0) << "right after Resume: no burst of catch-up frames";
  EXPECT_EQ(RunAt(At(0.4 + 0.041)), 1) << "the frame where it stopped";
  EXPECT_EQ(RunAt(At(0.4 + 0.081)), 1) << "one frame time later: one frame";
}

TEST_F(Clock, TheEndCallRepeatsUntilClosedAndAClosedMovieDoesNothing) {
  FakeAVI shortAvi;
  std::string two = Frames(2);
  ASSERT_TRUE(shortAvi.Open(two.c_str(), true));
  Events e;
  shortAvi.FrameCall.Bind<Events, &Events::OnFrame>(&e);
  shortAvi.EndCall.Bind<Events, &Events::OnEnd>(&e);
  shortAvi.Timer.startCounter = 0;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(shortAvi.ThreadStep(At(1000)), ktMovie::kStepDecoded);
  EXPECT_EQ(e.ends, 4) << "the second chunk, then the end on every pass";
  shortAvi.Close();
  EXPECT_EQ(shortAvi.ThreadStep(At(2000)), ktMovie::kStepClosed);
  EXPECT_EQ(e.ends, 4) << "a closed movie raises no end";
  EXPECT_EQ(e.frames, 5);
  unlink(two.c_str());
}

// A pass that found the movie open and then waited for the lock while the main thread closed
// it: it must not decode the closed movie, raise its end or run EndCall.
// The decode thread sleeps until its next frame is due rather than spinning on yields.
TEST(MovieThread, WaitsUntilTheNextFrameIsDue) {
  struct {
    double remaining;
    uint32_t sleepMs, wait;
  } cases[] = {
      {0.0375, 0, 10},   // most of a 25 fps frame away: a short sleep, checked again after
      {0.0099, 0, 9},    // whole milliseconds, rounded down: never past the frame
      {0.0015, 0, 1},    //
      {0.0009, 0, 0},    // its last millisecond: only yields
      {-0.5, 0, 0},      // late: at once
      {0.0009, 3, 3},    // a longer SleepMs still holds
      {0.005, 20, 20},   //
      {std::nan(""), 0, 0},
      {1e300, 0, 10},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ktMovie::NotDueWait(c.remaining, c.sleepMs), c.wait) << c.remaining << " s, SleepMs " << c.sleepMs;
}

TEST(MovieThread, ClosedWhileThePassWaitsForTheLock) {
  struct Watched : FakeAVI {
    std::atomic<int> checks{0};
    bool IsOpen() override {
      ++checks;
      return FakeAVI::IsOpen();
    }
  } avi;
  std::string path = Frames(2);
  ASSERT_TRUE(avi.Open(path.c_str(), true));
  Events events;
  avi.FrameCall.Bind<Events, &Events::OnFrame>(&events);
  avi.EndCall.Bind<Events, &Events::OnEnd>(&events);
  avi.Timer.startCounter = 0;
  avi.checks = 0;
  EnterCriticalSection(&avi.CritSec);  // the main thread holds the movie, as in an upload
  std::atomic<int> result{-1};
  std::thread pass([&] { result = avi.ThreadStep(int64_t(1000) * avi.Timer.frequency); });
  while (avi.checks == 0) std::this_thread::yield();  // the pass saw the movie open
  avi.Close();
  LeaveCriticalSection(&avi.CritSec);
  pass.join();
  EXPECT_EQ(result, ktMovie::kStepClosed);
  EXPECT_EQ(events.frames, 0) << "the closed movie was decoded";
  EXPECT_EQ(events.ends, 0) << "the closed movie raised its end";
  EXPECT_FALSE(avi.Flags & (KTMOVIE_END | KTMOVIE_FRAME));
  unlink(path.c_str());
}

// A decode thread that uploads for itself raises the picture flag and clears it again inside one
// hold of the movie's lock. The main thread's look at the flag may fall in between: once it has
// the lock it must find the picture gone, not upload it (and its sound) a second time.
TEST(MovieThread, APictureTheDecodeThreadUploadedItselfIsNotTakenAgain) {
  RingMovie movie(4096);
  EnterCriticalSection(&movie.CritSec);  // the decode thread, in the middle of its step
  movie.Flags |= KTMOVIE_FRAME;
  std::atomic<int> taken{-1};
  std::thread mainThread([&] { taken = movie.UpdateDevice() ? 1 : 0; });
  Sleep(100);  // lets it see the flag and wait for the lock; if it is late it sees no flag
  movie.Flags &= ~KTMOVIE_FRAME;  // the thread's own upload
  LeaveCriticalSection(&movie.CritSec);
  mainThread.join();
  EXPECT_EQ(taken, 0) << "the main thread took a picture the decode thread had already uploaded";
}

TEST(MovieThread, PlayDecodesAtOnceAndCloseJoins) {
  std::string path = Frames(100);
  Events events;
  {
    FakeAVI avi;
    ASSERT_TRUE(avi.Open(path.c_str(), true));
    avi.FrameCall.Bind<Events, &Events::OnFrame>(&events);
    avi.Play(false, true);
    EXPECT_TRUE(avi.Thread.handle != nullptr);
    EXPECT_TRUE(avi.Flags & KTMOVIE_PLAYING);
    // The first pass of the thread finds the second frame due: wait for it (no time asserted).
    for (int i = 0; i < 5000 && events.frames == 0; ++i) Sleep(1);
    EXPECT_GE(events.frames, 1);
    avi.Close();
    EXPECT_TRUE(avi.Thread.handle == nullptr) << "Close waited for the thread and closed its handle";
    EXPECT_FALSE(avi.Options & KTMOVIE_THREADED);
    EXPECT_FALSE(avi.Flags & KTMOVIE_PLAYING);
    int after = events.frames;
    Sleep(20);
    EXPECT_EQ(events.frames, after) << "nothing decodes after Close";
    avi.Close();  // the player's Stop, then its delete: both harmless
  }
  {
    // A movie that never opened still plays and deletes cleanly: its thread ends at once.
    ktMovie* m = CreateMovie("/nowhere/missing.avi", true);
    ASSERT_TRUE(m);
    m->Play(false, true);
    delete m;
  }
  unlink(path.c_str());
}

// The player's side of a playing movie, on the main thread, beside its decode thread: uploads,
// pause and resume, the clock moved ahead, until the end callback (which only sets an atomic)
// arrives. Run it under ThreadSanitizer too (media/README.md).
TEST(MovieThread, TheMainThreadWorksBesideTheDecodeThread) {
  struct Finished {
    std::atomic<int> flag{0};
    void OnEnd(ktMovie*) { flag = 1; }
  } finished;
  RecordingDevice device;
  g_RDevice.device = &device;
  ktMovie* movie = CreateMovie(Fixture("xvid_s16s").c_str(), true);
  ASSERT_TRUE(movie && movie->IsOpen());
  movie->EndCall.Bind<Finished, &Finished::OnEnd>(&finished);
  movie->Play(false, true);
  int uploads = 0;
  bool skipped = false;
  for (int pass = 0; pass < 10000 && !finished.flag; ++pass) {
    uploads += movie->UpdateDevice();
    double shown = movie->Time;
    EXPECT_GE(shown, 0.0);
    if (pass == 20) movie->Pause();
    if (pass == 40) movie->Resume();
    // PgDn once a picture came through: on a loaded machine the decode thread may not have run
    // yet, and skipping a second of a one-second movie would leave nothing to upload.
    if (pass >= 60 && uploads > 0 && !skipped) {
      movie->Timer.startCounter -= movie->Timer.frequency;
      skipped = true;
    }
    Sleep(1);
  }
  EXPECT_TRUE(finished.flag) << "the one-second movie did not end";
  EXPECT_GE(uploads, 1);
  movie->Close();
  delete movie;
  g_RDevice.device = nullptr;
}

TEST(MovieDevice, EachNewPictureIsUploadedIntoTheTexture) {
  RecordingDevice device;
  g_RDevice.device = &device;
  {
    ktAVI avi;
    ASSERT_TRUE(avi.Open(Fixture("xvid_s16s").c_str(), true));
    ASSERT_EQ(device.Calls("CreateTexture").size(), 1u);
    EXPECT_EQ(device.Calls("CreateTexture")[0], "CreateTexture 160 120 4 8 16 1")
        << "Frame's size, 4 bytes a pixel, a 2D texture in X8R8G8B8 (22) with the first picture";
    ASSERT_GT(avi.Texture, 0);
    const auto& texture = device.textures[avi.Texture];
    for (int upload = 1; upload <= 2; ++upload) {
      if (upload == 2) {
        avi.Timer.startCounter = 0;
        ASSERT_EQ(avi.ThreadStep(0), ktMovie::kStepDecoded);
      }
      EXPECT_TRUE(avi.UpdateDevice()) << "upload " << upload;
      EXPECT_FALSE(avi.UpdateDevice()) << "upload " << upload << ": no new frame, nothing uploaded";
      ASSERT_EQ(texture.pixels.size(), size_t(avi.Frame.size));
      EXPECT_EQ(memcmp(texture.pixels.data(), avi.Frame.pixels, avi.Frame.size), 0) << "upload " << upload;
    }
    EXPECT_EQ(device.Calls("UpdateTexture").size(), 2u);
    EXPECT_EQ(device.Calls("UpdateTexture")[0], "UpdateTexture " + std::to_string(avi.Texture) + " 4 0 0 0");
    int handle = avi.Texture;
    avi.Close();
    EXPECT_EQ(avi.Texture, 0);
    EXPECT_EQ(device.Calls("ReleaseTexture"), std::vector<std::string>{"ReleaseTexture " + std::to_string(handle)});
    EXPECT_FALSE(avi.UpdateDevice()) << "a closed movie has no picture for the texture";
  }
  g_RDevice.device = nullptr;
}

TEST(MovieDevice, PowerOfTwoTexturesHoldThePictureInTheirCorner) {
  RecordingDevice device;
  g_RDevice.device = &device;
  {
    ktAVI avi;
    avi.Options = KTMOVIE_POW2;
    ASSERT_TRUE(avi.Open(Fixture("fmp4_u8s_162x122").c_str(), true));
    EXPECT_EQ(device.Calls("CreateTexture"), std::vector<std::string>{"CreateTexture 256 128 4 8 16 1"});
    EXPECT_FLOAT_EQ(avi.TexRect[2], 162.0f / 256);
    EXPECT_FLOAT_EQ(avi.TexRect[3], 122.0f / 128);
    for (int upload = 1; upload <= 2; ++upload) {
      if (upload == 2) {
        avi.Timer.startCounter = 0;
        ASSERT_EQ(avi.ThreadStep(0), ktMovie::kStepDecoded);
      }
      ASSERT_TRUE(avi.UpdateDevice());
      const auto& t = device.textures[avi.Texture].pixels;
      ASSERT_EQ(t.size(), size_t(256 * 128 * 4));
      int wrong = 0;
      for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256 * 4; ++x) {
          uint8_t want = y < 122 && x < 162 * 4 ? avi.Frame.pixels[y * 162 * 4 + x] : 0;
          wrong += t[y * 256 * 4 + x] != want;
        }
      EXPECT_EQ(wrong, 0) << "upload " << upload << ": bytes off the picture or its zero border";
    }
    avi.Close();
    EXPECT_EQ(avi.TexRect[2], 1.0f);
  }
  g_RDevice.device = nullptr;
}

TEST(MovieSound, TheRingGoesToALoopingStreamBuffer) {
  std::vector<std::string> calls;
  ktSound sound;
  FakeSoundDriver* driver = new FakeSoundDriver(&calls);
  sound.SetDriver(driver);
  {
    ktAVI avi;
    avi.Sound = &sound;
    ASSERT_TRUE(avi.Open(Fixture("xvid_s16s").c_str(), true));
    ASSERT_GE(avi.SoundStream, 0);
    FakeSoundBuffer* buffer = driver->last;
    EXPECT_EQ(calls, (std::vector<std::string>{"CreateBuffer 1 2 44100 176400 4 16 0 bytes 176400 flags 770",
                                               "Write 176400", "Rewind"}))
        << "a one-second PCM buffer with volume, global focus and the precise position (0x302)";
    auto ringWritten = [&](const char* when) {
      EXPECT_TRUE(buffer->written == std::string(avi.AudioRing.data, avi.AudioRing.count))
          << when << ": the buffer did not get the whole ring";
    };
    ringWritten("Open");
    calls.clear();
    avi.Play(false, false);  // one Update: a new frame, uploaded; then the buffer plays
    EXPECT_EQ(calls, (std::vector<std::string>{"Write 176400", "Rewind", "Play looping"}));
    ringWritten("Play");
    calls.clear();
    avi.Timer.startCounter = 0;
    ASSERT_EQ(avi.ThreadStep(int64_t(10 * avi.Timer.frequency)), ktMovie::kStepDecoded);
    EXPECT_TRUE(avi.UpdateDevice());
    EXPECT_EQ(calls, std::vector<std::string>{"Write 176400"});
    ringWritten("a later frame");
    calls.clear();
    avi.Pause();
    avi.Resume();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "Stop");
    EXPECT_EQ(calls[1].rfind("SetPosition ", 0), 0u) << calls[1] << ": Resume goes on where the clock stands, not at 0";
    EXPECT_EQ(calls[2], "Play looping");
    calls.clear();
    avi.Close();
    EXPECT_EQ(avi.SoundStream, -1);
    EXPECT_EQ(calls, (std::vector<std::string>{"Stop", "delete"})) << "Close frees the buffer";
  }
  calls.clear();
  {
    ktAVI avi;
    avi.Sound = &sound;
    ASSERT_TRUE(avi.Open(Fixture("adpcm").c_str(), true));
    EXPECT_TRUE(avi.Flags & KTMOVIE_AUDIO);
    EXPECT_EQ(avi.SoundStream, -1) << "no decoder, no ring, no buffer";
    EXPECT_EQ(calls, std::vector<std::string>{});
  }
}

}  // namespace
