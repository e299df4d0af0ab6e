// gUI: the player. It owns the skin (a UI manager loaded from the pack's "default.ui"), the movie
// being played and the abstraction pipelines; it turns clicks on the skin's controls into movie
// commands and keys into the choice of pipeline and view, moves, maximises and resizes the
// borderless window, opens a file dropped on it, and draws each frame: the skin, the video in
// the skin's Back image, the overlay naming the choice for four seconds, the sliders that tune
// the kernels and the information line.
//
// Main thread only, but for OnMovieEnd, which the movie's decode thread raises. It derives from
// the base window for its layout and is no part of the UI tree. Its constructor and destructor
// touch no other global: their order across files is not fixed.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/KTSTR.h"
#include "platform/win32/threads.h"
#include "platform/win32/window.h"
#include "player/gPipeline.h"
#include "ui/ktUIWin.h"

class ktMovie;
class ktUIMgr;
class ktUIPanel;

// Where the title button leads.
extern const char kHomePage[];

// Seconds the frame spent in its stages, summed while a benchmark asks for them.
struct gFrameSplit {
  double upload = 0;  // handing the new picture to the device
  double passes = 0;  // issuing the pipeline's passes
  double ui = 0;      // drawing the skin, the video, the overlay and the sliders
  double present = 0;  // ending the scene and presenting it
};

class gUI : public ktUIWin {
 public:
  // state bits
  enum : uint8_t {
    kDragging = 0x01,
    kMaximised = 0x02,
    kLoaded = 0x04,  // a movie is loaded
    kPaused = 0x08,  // paused by the Pause button
    kWait = 0x20,
    kFilter = 0x40,  // linear filtering of the video
    kAccel = 0x80,
  };
  // Overlay and slider geometry, in client pixels.
  static constexpr float kOverlaySeconds = 4.0f;
  static constexpr int kSliderShowX = 250;  // sliders show while the mouse x is below this

  typedef ktMovie* (*MovieFactory)(const char* path, bool stream);

  uint8_t state = kFilter;
  char info[1024] = {};
  int dragOffset[2] = {0, 0};  // window corner minus cursor at the press
  RECT savedRect = {0, 0, 0, 0};  // the window before maximising, screen coordinates
  ktUIMgr* manager = nullptr;    // owned
  ktMovie* movie = nullptr;      // owned; NULL when none
  // The skin's named controls; any may be missing (then logged at Init and left alone).
  ktUIWin* back = nullptr;
  ktUIPanel* wait = nullptr;
  ktUIPanel* filter = nullptr;
  ktUIPanel* accel = nullptr;
  ktUIPanel* infoPanel = nullptr;
  KTSTR path;  // the last file handed to OpenFile that had an extension
  CRITICAL_SECTION infoLock;
  std::atomic<int> movieFinished{0};  // set by the decode thread's end callback
  gPipeline pipeline;
  int shift = 0;  // the Approximation shift the keys ask for; clamped at open
  int videoWidth = 0, videoHeight = 0;
  double playTime = 0;
  uint32_t processed = 0;  // pictures processed since the file was opened
  float countdown = 0;     // overlay seconds left
  MovieFactory movieFactory;
  bool deviceLost = false;  // the last frame could not begin a scene or present
  gFrameSplit* split = nullptr;  // when set, OnIdle adds its stages' times to it

  gUI();
  gUI(const gUI&) = delete;
  gUI& operator=(const gUI&) = delete;
  ~gUI() override;

  // The manager with its click hook, the skin, its named controls, the toggles' colours, the
  // shaders and the slider defaults. Makes this the player the hooks below reach.
  void Init();
  // The movie (its thread joined), the manager, the shaders; safe to call twice.
  void Shutdown();

  // What the message frame calls: the player Init made.
  static void MessageHook(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  static void IdleHook();
  static gUI* Active();

  // The skin's command handler, bound to the manager's click delegate; the window's own click
  // event keeps its meaning.
  using ktUIWin::OnClick;
  void OnClick(ktUIWin* control);
  void OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override;
  // One frame.
  void OnIdle();
  // The frame's update: the overlay countdown, a finished movie closed, the information text,
  // the skin's widgets and tracks, the movie's new picture through the pipeline. True when no
  // movie is loaded or a new picture was processed. (The base window's Update is the skin's
  // per-window update, with no result: this one has a name of its own.)
  bool UpdateFrame(float dt);
  void Render();
  void OnResize();
  void OpenFile(const char* file);
  void CloseMovie();
  void OnMovieEnd(ktMovie* movie);
  void SetVideoFilter(ktUIWin* window);
  void DrawVideo(ktUIWin* window);
  // One slider; true while the left button is held on its row.
  bool DrawSlider(const char* label, float maximum, float y, float& value);
  void OnKey(WPARAM key);

  // The toggles' text colours: on and off.
  static uint32_t ToggleColour(bool on);

 private:
  void ToggleMaximised();
  void Toggle(uint8_t bit, ktUIPanel* button);
  void DrawOverlay();
  void DrawSliders();
  void FormatInfo();
  // A device reset leaves the targets black: the picture the movie holds runs again.
  void RestorePicture();
};
