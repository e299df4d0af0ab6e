// The player window over the skin of its own pack, a recording device and movies from a fake
// factory that record what the player asks of them: commands, opening files, keys, the frame's
// update and information line, the video's drawing, the sliders and the overlay.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/KTSTR.h"
#include "core/ktIFace.h"
#include "core/ktMsgMgr.h"
#include "core/ktStrUtil.h"
#include "media/ktMovie.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/layer.h"
#include "platform/win32/messages.h"
#include "player/gTexts.h"
#include "player/gUI.h"
#include "render/ktRDevice.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryFiles.h"
#include "tests/support/PlayerPack.h"
#include "ui/ktUIMgr.h"
#include "ui/ktUIPanel.h"

namespace {

// A global, because the movies write to it from their destructors, after the player has let go of
// them.
std::vector<std::string> g_calls;  // what the fake movies and the factory were asked

class FakeMovie : public ktMovie {
 public:
  bool open = true;
  bool endOnClose = false;  // raises the end callback from Close, as a late decode thread would
  int newPictures = 0;      // UpdateDevice reports these, one a call

  bool Open(const char*, bool) override { return open; }
  // Recorded even when the movie is already closed, so a movie that was stopped and is then
  // deleted gives "Close" twice over its life. With endOnClose the player's callback runs inside
  // this call, before it returns.
  void Close() override {
    g_calls.push_back("Close");
    open = false;
    if (endOnClose) EndCall.Invoke(this);
  }
  // As the real containers do, deleting closes.
  ~FakeMovie() override {
    // One delete therefore reads "Close, delete" in the expected lists. In a destructor the call
    // reaches this class's own Close, and the end callback can come from here as well.
    Close();
    g_calls.push_back("delete");
  }
  bool IsOpen() override { return open; }
  void Rewind() override {}
  void SetAudioBufferSize(int) override {}
  int GetSuggestedBufferSize(int) override { return 0; }
  // The two flags become words, so the usual start of a file reads "Play once threaded".
  void Play(bool loop, bool threaded) override {
    g_calls.push_back(std::string("Play ") + (loop ? "loop" : "once") +
                      (threaded ? " threaded" : ""));
  }
  void Pause() override { g_calls.push_back("Pause"); }
  void Resume() override { g_calls.push_back("Resume"); }
  bool UpdateDevice() override {
    if (newPictures <= 0) return false;
    --newPictures;
    return true;
  }
};

// Makes the factory return a movie that is not open, which differs from returning no movie at all.
bool g_openFails = false;
// The movie belongs to the player, which deletes it on close or on the next open. The pointer must
// not be used after that.
FakeMovie* g_last = nullptr;
// Like the real factory, a movie for ".avi" only.
ktMovie* FakeFactory(const char* path, bool stream) {
  // Recorded before the extension is looked at, so a type the factory refuses still leaves a
  // "Create" line.
  g_calls.push_back(std::string("Create ") + path + (stream ? " stream" : ""));
  const char* ext = GetExtension(path);
  // The comparison ignores case, so "/m/clip.AVI" gets a movie as well.
  if (!ext || ktStrICmp(ext, ".avi") != 0) return nullptr;
  FakeMovie* m = new FakeMovie;
  m->open = !g_openFails;
  m->Width = 160;
  m->Height = 120;
  m->Frame.width = 160;
  m->Frame.height = 120;
  // 1000 ticks make a second, so a move of the clock by one second changes the start counter by
  // 1000.
  m->Timer.frequency = 1000;
  m->Timer.startCounter = 50000;
  g_last = m;
  return m;
}

// Records the texts drawn, with their places.
class TextDevice : public RecordingDevice {
 public:
  // The font is left out of the record, so the tests do not depend on it.
  void DrawText(int font, int x, int y, const char* text) override {
    calls.push_back("DrawText " + std::to_string(x) + " " + std::to_string(y) + " " + text);
  }
};

bool g_url_seen = false;
std::string g_url;
// Notes the address the player asks to open, for the Commands test to compare.
bool RecordUrl(const char* url) {
  g_url_seen = true;
  g_url = url;
  return true;
}

// Reads the queue until it is empty instead of stopping at the first WM_QUIT. SetUp and Commands
// also call it just to throw away messages left from before.
bool QuitPosted() {
  MSG msg;
  bool quit = false;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message == WM_QUIT) quit = true;
  return quit;
}

class Player : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_openFails = false;
    g_last = nullptr;
    g_url_seen = false;
    g_IFace.app.width = 640;
    g_IFace.app.height = 480;
    // A fresh input state with the mouse at 400, 200 and no button held. That is right of x 250,
    // so the sliders stay hidden unless a test moves the mouse.
    g_Input = defInputState{};
    g_Input.mouseX = 400;
    g_Input.mouseY = 200;
    g_RDevice.device = &dev;
    // The device and the skin's files must be in place before Init, which looks up the controls
    // and colours them. The factory is also set first, so that no real movie is made.
    ASSERT_TRUE(kttest::LoadPlayerPack());
    ktwin32::SetOpenUrlHook(RecordUrl);
    ui.movieFactory = FakeFactory;
    ui.Init();
    QuitPosted();
    // Init has logged and drawn by now; the tests start from empty records.
    log.Clear();
    dev.calls.clear();
  }
  void TearDown() override {
    // The player shuts down while the device and the files are still there, since closing a movie
    // releases its targets on the device.
    ui.Shutdown();
    ktwin32::SetOpenUrlHook(nullptr);
    g_RDevice.device = nullptr;
    g_IFace.ReleaseFiles();
  }
  // A name the skin does not have becomes a click on an unnamed window. That window lives only for
  // the length of this call.
  void Click(const char* name) {
    ktUIWin* control = ui.manager->FindByName(name);
    ktUIWin unnamed(nullptr);
    ui.OnClick(control ? control : &unnamed);
  }
  // A texture for the movie, as the real one makes at open.
  int MovieTexture() {
    // The size matches the fake movie's 160 x 120. The caller has to store the handle in the
    // movie's Texture, as the fake does not make one.
    defTextureDesc desc{};
    desc.size = 52;
    desc.width = 160;
    desc.height = 120;
    desc.bytesPerPixel = 4;
    desc.levels = 1;
    desc.format = 21;
    desc.pool = 1;
    return dev.CreateTexture(&desc);
  }

  // Declared before the player, so it outlives it.
  TextDevice dev;
  LogCapture log;
  gUI ui;
};

// An empty list gives an empty string, which is what the rows expecting no calls compare with.
std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : ", ") + x;
  return s;
}

TEST_F(Player, InitFindsTheControlsAndColoursTheToggles) {
  ASSERT_NE(ui.back, nullptr);
  ASSERT_NE(ui.infoPanel, nullptr);
  ASSERT_NE(ui.wait, nullptr);
  EXPECT_EQ(ui.filter->textColors[0], dev.MakeColor(50, 255, 255, 255)) << "Filter starts on";
  EXPECT_EQ(ui.wait->textColors[0], dev.MakeColor(40, 120, 150, 255));
  EXPECT_EQ(ui.accel->textColors[0], dev.MakeColor(40, 120, 150, 255));
  // The whole state is compared, so no other bit may be set after Init.
  EXPECT_EQ(ui.state, gUI::kFilter);
  EXPECT_EQ(ui.pipeline.pipeline, 1);
  EXPECT_EQ(ui.pipeline.view, 0);
  EXPECT_EQ(ui.manager->ClickCall.object, &ui);
}

TEST_F(Player, Commands) {
  // kStopped keeps a closed movie, so Play must delete it before it creates a new one. kNone has
  // closed and deleted the movie but kept the path, so Play creates one at once. kNeverOpened has
  // neither movie nor path, and Play does nothing.
  enum Setup { kNone, kPlaying, kPaused, kStopped, kNeverOpened };
  const struct {
    Setup setup;
    const char* name;
    // Compared as a whole: a command that touches a bit it should not fails its row. Stop, for
    // example, has to clear both the loaded and the paused bit.
    uint8_t state;      // after, movie and toggle bits
    const char* calls;  // the movie's and the factory's, after the setup's
    bool quit;
    const char* url;
  } rows[] = {
      {kNeverOpened, "Play", gUI::kFilter, "", false, nullptr},
      {kPlaying, "play", gUI::kFilter | gUI::kLoaded, "Resume", false, nullptr},
      {kPaused, "Play", gUI::kFilter | gUI::kLoaded, "Resume", false, nullptr},
      {kStopped, "Play", gUI::kFilter | gUI::kLoaded,
       "Close, delete, Create /m/clip.avi stream, Play once threaded", false, nullptr},
      {kNone, "Play", gUI::kFilter | gUI::kLoaded, "Create /m/clip.avi stream, Play once threaded",
       false, nullptr},
      {kPlaying, "Stop", gUI::kFilter, "Close", false, nullptr},
      {kPaused, "STOP", gUI::kFilter, "Close", false, nullptr},
      {kNeverOpened, "Stop", gUI::kFilter, "", false, nullptr},
      {kPlaying, "Pause", gUI::kFilter | gUI::kLoaded | gUI::kPaused, "Pause", false, nullptr},
      {kNeverOpened, "Pause", gUI::kFilter | gUI::kPaused, "", false, nullptr},
      {kNeverOpened, "PgDn", gUI::kFilter, "", false, nullptr},
      {kPlaying, "PgUp", gUI::kFilter | gUI::kLoaded, "", false, nullptr},
      {kPlaying, "Max", gUI::kFilter | gUI::kLoaded, "", false, nullptr},
      {kPlaying, "Min", gUI::kFilter | gUI::kLoaded, "", false, nullptr},
      {kPlaying, "Snd", gUI::kFilter | gUI::kLoaded, "", false, nullptr},
      {kPlaying, "", gUI::kFilter | gUI::kLoaded, "", false, nullptr},
      {kPlaying, "Exit", gUI::kFilter | gUI::kLoaded, "", true, nullptr},
      {kPlaying, "b27182818", gUI::kFilter | gUI::kLoaded, "", false, kHomePage},
      {kNeverOpened, "Wait", gUI::kFilter | gUI::kWait, "", false, nullptr},
      {kNeverOpened, "filter", 0, "", false, nullptr},
      {kNeverOpened, "Accel", gUI::kFilter | gUI::kAccel, "", false, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " in setup " + std::to_string(row.setup));
    ui.Shutdown();
    // The toggles and the path are put back by hand between Shutdown and Init, so a row does not
    // inherit them from the row before.
    ui.state = gUI::kFilter;
    ui.path = "";
    ui.Init();
    if (row.setup != kNeverOpened) ui.OpenFile("/m/clip.avi");
    if (row.setup == kPaused) Click("Pause");
    if (row.setup == kStopped) Click("Stop");
    if (row.setup == kNone) ui.CloseMovie();
    // The setup has opened, paused or closed a movie; clearing here leaves just the calls of the
    // command itself.
    g_calls.clear();
    QuitPosted();
    g_url_seen = false;
    if (*row.name) {
      // The rows spell names as "play", "STOP" and "filter", so the lookup has to ignore case.
      ktUIWin* control = ui.manager->FindByName(row.name);
      ASSERT_NE(control, nullptr);
      ui.OnClick(control);
    } else {
      Click("no such control");  // an unnamed window
    }
    EXPECT_EQ(ui.state, row.state);
    EXPECT_EQ(Join(g_calls), row.calls);
    EXPECT_EQ(QuitPosted(), row.quit);
    EXPECT_EQ(g_url_seen, row.url != nullptr);
    if (row.url) {
      EXPECT_EQ(g_url, row.url);
    }
  }
}

TEST_F(Player, PgDnMovesThePlayClockOneSecondAhead) {
  ui.OpenFile("/m/clip.avi");
  ASSERT_NE(g_last, nullptr);
  Click("PgDn");
  // An earlier start means more time has passed: the counter goes from 50000 to 49000, which puts
  // the clock 1000 ticks, one second, ahead.
  EXPECT_EQ(g_last->Timer.startCounter.load(), 50000 - 1000);
}

TEST_F(Player, TogglesRecolourTheirText) {
  // Filter starts on and the other two start off, so the expected colour is taken from the one
  // before the click. The second click must bring that colour back.
  const uint32_t on = dev.MakeColor(50, 255, 255, 255), off = dev.MakeColor(40, 120, 150, 255);
  for (const char* name : {"Wait", "Filter", "Accel"}) {
    auto* button = static_cast<ktUIPanel*>(ui.manager->FindByName(name));
    const uint32_t before = button->textColors[0];
    Click(name);
    EXPECT_EQ(button->textColors[0], before == on ? off : on) << name;
    Click(name);
    EXPECT_EQ(button->textColors[0], before) << name;
  }
}

TEST_F(Player, OpenFile) {
  char folderName[] = "/tmp/kt_openfile_XXXXXX";  // a folder dropped on the player
  // A real folder and a real file are needed, because the expected messages tell a missing path, a
  // folder and a file without extension apart.
  ASSERT_TRUE(mkdtemp(folderName));
  const std::string folder = folderName, plain = folder + "/README";
  FILE* f = fopen(plain.c_str(), "w");
  ASSERT_TRUE(f);
  fputs("text", f);
  fclose(f);
  // The end shared by the messages of the refused files.
  const std::string closed = ", nothing opened; the movie playing was closed";
  const struct {
    const char* file;
    // The old movie is closed and deleted first, whether or not the new file can be played. The
    // text file gets as far as the factory; the paths without an extension and the still picture
    // are turned away before it.
    const char* calls;  // after a first open of /m/first.avi
    // The path changes only when a movie was made, so after a refusal it still names the first
    // file.
    const char* path;
    bool loaded;
    std::string logged;  // "": nothing
  } rows[] = {
      {"/m/clip.AVI", "Close, delete, Create /m/clip.AVI stream, Play once threaded", "/m/clip.AVI", true, ""},
      {"/m/x.txt", "Close, delete, Create /m/x.txt stream", "/m/first.avi", false,
       "gUI.OpenFile(/m/x.txt): no movie type for \".txt\" (\".avi\", \".mpg\" and \".mp3\" play)" + closed},
      {"/m/noextension", "Close, delete", "/m/first.avi", false,
       "gUI.OpenFile(/m/noextension): No such file or directory" + closed},
      {"/m/a.folder/clip", "Close, delete", "/m/first.avi", false,
       "gUI.OpenFile(/m/a.folder/clip): No such file or directory" + closed},
      {folder.c_str(), "Close, delete", "/m/first.avi", false,
       "gUI.OpenFile(" + folder + "): a folder, not a file" + closed},
      {plain.c_str(), "Close, delete", "/m/first.avi", false,
       "gUI.OpenFile(" + plain + "): no extension, so no movie type" + closed},
      {nullptr, "Close, delete", "/m/first.avi", false, ""},
      {"/m/picture.JPG", "Close, delete", "/m/first.avi", false,
       "gUI.OpenFile(/m/picture.JPG): a still picture, not a movie" + closed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file ? row.file : "NULL");
    // Each row needs a movie that is playing, so that its close can be seen. The records are
    // emptied after this open.
    ui.OpenFile("/m/first.avi");
    g_calls.clear();
    dev.calls.clear();
    log.Clear();
    ui.OpenFile(row.file);
    if (!row.logged.empty()) {
      EXPECT_EQ(log.Count(row.logged), 1) << log.Texts();
    }
    EXPECT_EQ(Join(g_calls), row.calls);
    EXPECT_STREQ(ui.path.text, row.path);
    EXPECT_EQ(bool(ui.state & gUI::kLoaded), row.loaded);
    EXPECT_EQ(ui.movie != nullptr, row.loaded);
    if (row.loaded) {
      EXPECT_NE(ui.pipeline.resultTarget, 0);
      // Opening runs one resize with the window's size from SetUp, while the kernels take the
      // movie's own width of 160.
      EXPECT_EQ(dev.Calls("Resize"), std::vector<std::string>{"Resize 640 480"});
      EXPECT_EQ(ui.pipeline.kernels.width, 160);
    } else {
      EXPECT_EQ(ui.pipeline.resultTarget, 0) << "the targets went with the movie";
    }
  }
  // The file goes first, because rmdir removes only an empty folder.
  unlink(plain.c_str());
  rmdir(folder.c_str());
}

// A movie that did not open, or one of sound only, has no picture: no targets are made for it.
TEST_F(Player, MpegAndMp3FilesReachTheirMovieTypes) {
  // The real factory, here with paths that do not exist. The extension alone decides the type, so
  // there is a movie object although nothing could be opened.
  ui.movieFactory = CreateMovie;
  for (const char* file : {"/no/such/a.mpg", "/no/such/b.MP3", "/no/such/c.avi"}) {
    SCOPED_TRACE(file);
    dev.calls.clear();
    ui.OpenFile(file);
    ASSERT_NE(ui.movie, nullptr) << "a movie of its type, even when it cannot open";
    EXPECT_FALSE(ui.movie->IsOpen());
    EXPECT_STREQ(ui.path.text, file);
    // Such a movie has no picture size, so there is nothing to make targets for.
    EXPECT_EQ(dev.Calls("CreateRenderTarget"), std::vector<std::string>{});
    EXPECT_EQ(ui.pipeline.resultTarget, 0);
  }
  ui.CloseMovie();
}

TEST_F(Player, AFailedOpenStillGetsTargetsAndPlay) {
  g_openFails = true;
  ui.OpenFile("/m/broken.avi");
  EXPECT_EQ(Join(g_calls), "Create /m/broken.avi stream, Play once threaded");
  // The fake keeps its 160 x 120 size even when it is not open, so there is a size to make targets
  // for, and Play is called all the same.
  EXPECT_NE(ui.pipeline.resultTarget, 0);
  EXPECT_STREQ(ui.path.text, "/m/broken.avi");
}

TEST_F(Player, TheShiftIsClampedAtOpen) {
  for (int i = 0; i < 40; ++i) ui.OnKey(VK_LEFT);
  EXPECT_EQ(ui.shift, 40) << "the key has no limit of its own";
  ui.OpenFile("/m/clip.avi");
  // The limit is the last shift that leaves both sides at least 1: 120 >> 6 is 1 and 120 >> 7
  // would be 0. The reduced width is then 160 >> 6 = 2. The player's own shift keeps the value 40;
  // the clamped one is held by the kernels.
  EXPECT_EQ(ui.pipeline.kernels.shift, 6) << "160 x 120 keeps a size of at least 1 up to 6";
  EXPECT_EQ(ui.pipeline.kernels.reducedWidth, 2);
}

TEST_F(Player, Keys) {
  const struct {
    // The state before the key; the second three are the state after it. VK_RIGHT stops at shift 0
    // but still counts as a key that shows the overlay. M steps through the views and wraps after
    // 4, and from 5 it goes to 1, as (5 + 1) % 5 does.
    int view, pipeline, shift;
    WPARAM key;
    int newView, newPipeline, newShift;
    bool shows;
  } rows[] = {
      {0, 1, 0, VK_LEFT, 0, 1, 1, true},   {0, 1, 3, VK_RIGHT, 0, 1, 2, true},
      {0, 1, 0, VK_RIGHT, 0, 1, 0, true},  {0, 1, 0, '1', 0, 0, 0, true},
      {0, 0, 0, '2', 0, 1, 0, true},       {0, 1, 0, 'A', 0, 2, 0, true},
      {0, 1, 0, 'B', 5, 1, 0, true},       {0, 1, 0, 'C', 4, 1, 0, true},
      {0, 1, 0, 'G', 1, 1, 0, true},       {0, 1, 0, 'O', 2, 1, 0, true},
      {3, 1, 0, 'M', 4, 1, 0, true},       {4, 1, 0, 'M', 0, 1, 0, true},
      {5, 1, 0, 'M', 1, 1, 0, true},       {0, 1, 0, 'X', 0, 1, 0, false},
      {2, 1, 0, VK_SPACE, 2, 1, 0, false},
  };
  ui.OpenFile("/m/clip.avi");
  ui.movie->Texture = MovieTexture();
  for (const auto& row : rows) {
    SCOPED_TRACE("key " + std::to_string(row.key) + " view " + std::to_string(row.view));
    ui.pipeline.view = row.view;
    ui.pipeline.pipeline = row.pipeline;
    ui.shift = row.shift;
    ui.countdown = 0;
    // Serves as a marker: an update inside OnKey takes this picture and leaves 0, while a key
    // without a meaning leaves it waiting.
    static_cast<FakeMovie*>(ui.movie)->newPictures = 1;  // waiting for the next update
    ui.OnKey(row.key);
    EXPECT_EQ(ui.pipeline.view, row.newView);
    EXPECT_EQ(ui.pipeline.pipeline, row.newPipeline);
    EXPECT_EQ(ui.shift, row.newShift);
    EXPECT_EQ(ui.countdown, row.shows ? 4.0f : 0.0f);
    // The update ran at once: the waiting picture was taken.
    EXPECT_EQ(static_cast<FakeMovie*>(ui.movie)->newPictures, row.shows ? 0 : 1);
  }
}

TEST_F(Player, KeysReachThePlayerThroughItsMessages) {
  // The same key as in the table above, this time through the window message, to show that
  // WM_KEYDOWN is passed on to OnKey.
  ui.OnMessage(nullptr, WM_KEYDOWN, 'C', 0);
  EXPECT_EQ(ui.pipeline.view, 4);
  EXPECT_EQ(ui.countdown, 4.0f);
}

TEST_F(Player, UpdateAndTheInformationLine) {
  // Before any movie.
  EXPECT_TRUE(ui.UpdateFrame(0.01f));
  // Without a movie the line is still written, with zeros, and the frame rate must not come from a
  // division by the zero time.
  EXPECT_STREQ(ui.infoPanel->GetText(), "Video:0x0 Time:0.000000 Frame:0 FramePerSec:0");

  ui.OpenFile("/m/clip.avi");
  FakeMovie* m = g_last;
  m->Texture = MovieTexture();
  m->newPictures = 1;
  // The rate is pictures divided by movie time: one picture at 0.04 s gives 25. It shows one
  // update late, as the text is built before the time is taken over.
  m->Time = 0.04;
  EXPECT_TRUE(ui.UpdateFrame(0.01f)) << "a new picture";
  // The text was built before this update took the new size and time.
  EXPECT_STREQ(ui.infoPanel->GetText(), "Video:160x120 Time:0.000000 Frame:0 FramePerSec:0");
  EXPECT_FALSE(ui.UpdateFrame(0.01f)) << "no new picture";
  EXPECT_STREQ(ui.infoPanel->GetText(), "Video:160x120 Time:0.040000 Frame:1 FramePerSec:25");

  // 300 pictures in 10 seconds give 30. The first update takes over the time and the second shows
  // it.
  ui.processed = 300;
  m->Time = 10.0;
  ui.UpdateFrame(0.01f);
  ui.UpdateFrame(0.01f);
  EXPECT_STREQ(ui.infoPanel->GetText(), "Video:160x120 Time:10.000000 Frame:300 FramePerSec:30");

  // The end: the next update closes and ends there, and the text keeps its values.
  m->endOnClose = true;  // the close joins a thread that ends late
  // This leaves the movie in place and only marks it as finished; the update that follows does the
  // closing.
  ui.OnMovieEnd(m);
  g_calls.clear();
  EXPECT_FALSE(ui.UpdateFrame(0.01f));
  EXPECT_EQ(Join(g_calls), "Close, delete");
  // A mark left standing would make the player treat the next movie as ended too.
  EXPECT_EQ(ui.movieFinished.load(), 0) << "the late end callback is swallowed";
  EXPECT_EQ(ui.movie, nullptr);
  EXPECT_TRUE(ui.UpdateFrame(0.01f));
  EXPECT_STREQ(ui.infoPanel->GetText(), "Video:160x120 Time:10.000000 Frame:300 FramePerSec:30");
}

TEST_F(Player, TheCountdownRunsDownWithFrameTime) {
  ui.OnKey('G');
  ui.UpdateFrame(1.5f);
  ui.UpdateFrame(1.5f);
  // 4 - 1.5 - 1.5 = 1. The third step takes it to -0.5, and the fourth changes nothing because the
  // countdown is already below zero.
  EXPECT_FLOAT_EQ(ui.countdown, 1.0f);
  ui.UpdateFrame(1.5f);
  EXPECT_LE(ui.countdown, 0.0f);
  ui.UpdateFrame(1.5f);
  EXPECT_FLOAT_EQ(ui.countdown, -0.5f) << "it stops once below zero";
}

TEST_F(Player, DrawVideo) {
  const ktRectF& r = ui.back->GetScreenRect();
  char whole[96], left[96], right[96];
  // View 4 splits the picture here: the movie to the left, the pipeline's result to the right.
  const float mid = (r.left + r.right) / 2;
  snprintf(whole, sizeof whole, "DrawRect %g %g %g %g", r.left, r.top, r.right, r.bottom);
  snprintf(left, sizeof left, "DrawRect %g %g %g %g", r.left, r.top, mid, r.bottom);
  snprintf(right, sizeof right, "DrawRect %g %g %g %g", mid, r.top, r.right, r.bottom);
  ui.OpenFile("/m/clip.avi");
  // Made after the open, so that its handle differs from those of the targets.
  const int movie = MovieTexture();
  const std::string M = "SetTexture " + std::to_string(movie) + " 0";
  const std::string R = "SetTexture " + std::to_string(ui.pipeline.resultTarget) + " 0";
  const std::string G = "SetTexture " + std::to_string(ui.pipeline.gradientTarget) + " 0";
  // Each half of the screen takes the matching half of its texture, so the two sides of the
  // comparison join into one picture.
  const std::string L = "SetQuadUVRect 0 0 0.5 1 0", Rt = "SetQuadUVRect 0.5 0 1 1 0";
  const std::string U = "ResetQuadUV 0", F = "SetTexFilter 0 0";
  // A draw whose texture is 0 is left out, but the coordinate calls around it stay. In view 4
  // without a movie texture the right half is therefore still drawn. The filter reset closes every
  // row.
  const struct {
    int view;
    bool texture;
    std::vector<std::string> calls;
  } rows[] = {
      {0, true, {U, R, whole, F}},
      {1, true, {U, R, whole, F}},
      {2, true, {U, M, whole, F}},
      {2, false, {U, F}},
      {3, true, {U, G, whole, F}},
      {4, true, {U, L, M, left, Rt, R, right, F}},
      {4, false, {U, L, Rt, R, right, F}},
      {5, false, {U, R, whole, F}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("view " + std::to_string(row.view) + (row.texture ? "" : " without texture"));
    ui.pipeline.view = row.view;
    ui.movie->Texture = row.texture ? movie : 0;
    dev.calls.clear();
    ui.DrawVideo(ui.back);
    EXPECT_EQ(dev.calls, row.calls);
  }
  ui.CloseMovie();
  dev.calls.clear();
  ui.DrawVideo(ui.back);
  EXPECT_EQ(dev.calls, std::vector<std::string>{F}) << "no movie: only the filter reset";
}

TEST_F(Player, BackFiltersByTheToggle) {
  dev.calls.clear();
  // The toggle starts on, so the first call sets filter 2 and the one after the click sets 0.
  ui.SetVideoFilter(ui.back);
  Click("Filter");
  ui.SetVideoFilter(ui.back);
  EXPECT_EQ(dev.Calls("SetTexFilter"),
            (std::vector<std::string>{"SetTexFilter 2 0", "SetTexFilter 0 0"}));
}

TEST_F(Player, SlidersShowLeftOfX250AndSetTheirValueFromTheMouse) {
  // The first x at which the sliders are hidden. The button is held over the first row, so a
  // slider that still reacted would change the value.
  g_Input.mouseX = 250;
  g_Input.mouseY = 70;
  g_Input.button[0] = 1;
  ui.Render();
  EXPECT_TRUE(dev.Calls("DrawText 16 65").empty());
  EXPECT_EQ(ui.pipeline.kernels.GaussMultiplier, 0.75f) << "hidden sliders change nothing";

  // The bar runs from 16 to 214, so 115 is its middle and gives half of the maximum: (115 - 16) /
  // 198 * 4 = 2. Positions beyond the ends are clamped to 0 and 4. The row takes y 65 to 80; 64
  // and 81 miss it, and without the button nothing changes.
  const struct {
    int x, y;
    bool down;
    float value;
  } rows[] = {
      {115, 65, true, 2.0f}, {10, 70, true, 0.0f}, {240, 80, true, 4.0f},
      {115, 81, true, 0.75f}, {115, 64, true, 0.75f}, {115, 70, false, 0.75f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.x) + ", " + std::to_string(row.y));
    // Render writes into these values, so they are set again for each row; 0.75 is what an
    // untouched slider must keep.
    ui.pipeline.kernels.GaussMultiplier = 0.75f;
    ui.pipeline.kernels.GaussMean = 1.0f;
    g_Input.mouseX = row.x;
    g_Input.mouseY = row.y;
    g_Input.button[0] = row.down;
    ui.Render();
    EXPECT_EQ(ui.pipeline.kernels.GaussMultiplier, row.value);
    EXPECT_EQ(ui.pipeline.kernels.GaussMean, 1.0f) << "the next row is untouched";
  }

  // Shown at 249, with the frame, a bar of 198 px at the maximum and the label.
  g_Input.mouseX = 249;
  // Below the rows that are checked and with no button held, so the values are drawn but not
  // changed.
  g_Input.mouseY = 300;
  g_Input.button[0] = 0;
  ui.pipeline.kernels.GaussMultiplier = 4.0f;
  dev.calls.clear();
  ui.Render();
  const auto texts = dev.Calls("DrawText 16 65 ");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "DrawText 16 65 GaussMultiplier 4.0000");
  // At the maximum the bar has its full width, 214 - 16 = 198.
  EXPECT_EQ(dev.Calls("DrawRect 16 66 214 79").size(), 1u);
  EXPECT_EQ(dev.Calls("DrawText 16 240 CartoonColorPower 1.5000").size(), 1u);
  // White is restored so that the last slider's colour does not tint what is drawn next.
  EXPECT_EQ(dev.calls.back(), "SetQuadColor FFFFFFFF") << "the sliders end on white";
}

TEST_F(Player, AHeldSliderRecomputesTheKernelsEveryFrame) {
  g_Input.mouseX = 115;
  g_Input.mouseY = 115;  // GaussStdDev's row
  g_Input.button[0] = 1;
  // No movie is open to give the kernels a size, so it is set by hand. The tap offsets are
  // fractions of these sizes.
  ui.pipeline.kernels.width = ui.pipeline.kernels.height = 16;
  ui.pipeline.kernels.reducedWidth = ui.pipeline.kernels.reducedHeight = 16;
  ui.Render();
  EXPECT_FLOAT_EQ(ui.pipeline.kernels.GaussStdDev, 2.5f);
  // Step 3 is the middle one of the seven, and component 2 holds its weight.
  const float weight = ui.pipeline.kernels.Offsetw[3][2];
  // The second Render sees the same mouse position and so the same slider value. The marker
  // disappears only if the kernels are computed again without a change.
  ui.pipeline.kernels.Offsetw[3][2] = -1;  // what a recompute overwrites
  ui.Render();
  EXPECT_EQ(ui.pipeline.kernels.Offsetw[3][2], weight) << "the same value, recomputed";
}

TEST_F(Player, TheOverlayNamesViewShiftAndPipelineForFourSeconds) {
  const ktRectF& r = ui.back->GetScreenRect();
  const int x0 = int(r.left), y0 = int(r.top);
  // This key selects the comparison view and starts the countdown at 4. The mouse is right of the
  // sliders, so the overlay's texts are the only ones drawn.
  ui.OnKey('C');
  dev.calls.clear();
  ui.Render();
  EXPECT_EQ(dev.Calls("DrawText"),
            (std::vector<std::string>{
                "DrawText " + std::to_string(x0) + " " + std::to_string(y0) + " Compare",
                "DrawText 120 " + std::to_string(y0) + " Approximation 0",
                "DrawText " + std::to_string(x0) + " " + std::to_string(y0 + 16) +
                    " 2 Pass Gaussia Filter"}));
  ui.OnKey('A');
  dev.calls.clear();
  ui.Render();
  EXPECT_EQ(dev.Calls("DrawText").size(), 2u) << "the cartoon pipeline has no name";
  // One step of the full four seconds brings the countdown to exactly 0, and at 0 the overlay is
  // already gone.
  ui.UpdateFrame(4.0f);
  dev.calls.clear();
  ui.Render();
  EXPECT_TRUE(dev.Calls("DrawText").empty()) << "gone after four seconds";
}

TEST_F(Player, DropsOpenTheFirstNameWhole) {
  // 306 characters in all, more than the 260 of MAX_PATH, so a fixed buffer of that size would cut
  // the name. The other two dropped names must not be opened.
  const std::string longName = "/" + std::string(150, 'a') + "/" + std::string(150, 'b') + ".avi";
  ui.OnMessage(nullptr, WM_DROPFILES, WPARAM(ktwin32::MakeDrop({longName, "/m/2.avi", "/m/3.avi"})), 0);
  EXPECT_EQ(Join(g_calls), "Create " + longName + " stream, Play once threaded");
}

TEST_F(Player, ASkinWithoutItsControlsLogsAndRuns) {
  ui.Shutdown();
  MemoryFiles files;
  // A skin with a single panel, put in place between Shutdown and the new Init, so the player
  // finds none of the controls it looks for.
  files.files["default.ui"] = "DefaultBorderWidth 0\nPanel\n{\nName TopPnl\nAlign Top\nHeight 22\n}\n";
  log.Clear();
  ui.Init();
  for (const char* name : {"Wait", "Filter", "Accel", "Back", "Info"})
    EXPECT_EQ(log.Count(std::string("Skin control ") + name + " missing"), 1) << name;
  // From here on the player runs without those controls. Opening, the view key and the frame all
  // have to cope with that, and since the skin has no Filter, the click on it arrives as one on an
  // unnamed window.
  ui.OpenFile("/m/clip.avi");
  ui.OnKey('C');
  Click("TopPnl");
  Click("Filter");
  ui.OnIdle();
  // One OnIdle, one frame shown.
  EXPECT_EQ(dev.Calls("Present").size(), 1u) << "frames still run";
}

}  // namespace
