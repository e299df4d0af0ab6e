/*
 * Runs the player: window messages and skin clicks change its state, and the idle hook produces
 * one frame at a time from that state. OnIdle opens the scene, UpdateFrame uploads the movie's
 * picture and runs the filter passes over it, then Render draws the skin, whose Back control calls
 * back into DrawVideo to show the movie or a pass target. OpenFile and CloseMovie bracket the life
 * of the movie and its targets. Init must come before the hooks have any effect, and Shutdown ends
 * what it set up.
 */
#include "player/gUI.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <string>

#include "core/ktIFace.h"
#include "core/ktMsgMgr.h"
#include "core/ktStrUtil.h"
#include "core/ktTimer.h"
#include "media/ktMovie.h"
#include "platform/win32/cursor.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/dragdrop.h"
#include "player/gTexts.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"
#include "ui/ktUIMgr.h"
#include "ui/ktUIPanel.h"

const char kHomePage[] = "https://b27182818.github.io/";

namespace {

// The instance the static hooks forward to. Init sets it; Shutdown and the destructor clear it
// only if it is still their own, so a newer instance stays hooked. While it is null the hooks do
// nothing.
gUI* s_active = nullptr;

// Adds the seconds since `since` to *sum (when there is one) and restarts the clock.
void Lap(double* sum, std::chrono::steady_clock::time_point* since) {
  if (!sum) return;
  const auto now = std::chrono::steady_clock::now();
  *sum += std::chrono::duration<double>(now - *since).count();
  *since = now;
}

// The device's colour, or the packed value when there is no device.
uint32_t MakeColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (ktRDevBase* device = g_RDevice.device) return device->MakeColor(r, g, b, a);
  // Alpha lands in the top byte and red in the lowest: (50, 255, 255, 255) packs to 0xFFFFFF32.
  return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(g) << 8 | r;
}

bool Named(const ktUIWin* control, const char* name) {
  return ktStrICmp(control->name.text, name) == 0;
}

}  // namespace

gUI::gUI() : ktUIWin(nullptr), movieFactory(CreateMovie) { InitializeCriticalSection(&infoLock); }

// Frees only the lock. The movie and the manager are released by Shutdown, which therefore has to
// run first.
gUI::~gUI() {
  if (s_active == this) s_active = nullptr;
  DeleteCriticalSection(&infoLock);
}

gUI* gUI::Active() { return s_active; }

void gUI::MessageHook(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (s_active) s_active->OnMessage(window, msg, wParam, lParam);
}

void gUI::IdleHook() {
  if (s_active) s_active->OnIdle();
}

uint32_t gUI::ToggleColour(bool on) {
  return on ? MakeColour(50, 255, 255, 255) : MakeColour(40, 120, 150, 255);
}

void gUI::Init() {
  s_active = this;
  manager = new ktUIMgr;
  manager->Init();
  manager->ClickCall.Bind<gUI, &gUI::OnClick>(this);
  LoadUI("default.ui", manager);

  // A skin without one of these still runs: the player leaves that control's part alone.
  auto find = [this](const char* name) -> ktUIWin* {
    ktUIWin* control = manager->FindByName(name);
    if (!control) Log(kLogRed, "Skin control %s missing", name);
    return control;
  };
  // A missing control is logged by find and a control of the wrong type here, so each case gives
  // one line; both end as null, which the users of these pointers check for.
  auto findPanel = [&](const char* name) -> ktUIPanel* {
    ktUIWin* control = find(name);
    ktUIPanel* panel = dynamic_cast<ktUIPanel*>(control);
    if (control && !panel) Log(kLogRed, "Skin control %s is a %s, not a panel", name,
                               control->GetTypeName());
    return panel;
  };
  wait = findPanel("Wait");
  filter = findPanel("Filter");
  accel = findPanel("Accel");
  back = find("Back");
  infoPanel = findPanel("Info");
  // The video is painted from inside the skin's own drawing: SetVideoFilter runs before Back is
  // drawn, DrawVideo as its drawing. A skin without Back shows no picture.
  if (back) {
    back->PreDrawCall.Bind<gUI, &gUI::SetVideoFilter>(this);
    back->DrawCall.Bind<gUI, &gUI::DrawVideo>(this);
  }
  // Toggle recolours a button only when its bit flips, so the starting colours have to be set from
  // the bits here.
  if (wait) wait->SetTextColor(ToggleColour(state & kWait));
  if (filter) filter->SetTextColor(ToggleColour(state & kFilter));
  if (accel) accel->SetTextColor(ToggleColour(state & kAccel));

  pipeline.CompileShaders();
  // Only the parameters are set here. The constants wait for OpenFile, which knows the picture
  // size they also depend on.
  pipeline.kernels.GaussMultiplier = 0.75f;
  pipeline.kernels.GaussMean = 1.0f;
  pipeline.kernels.GaussStdDev = 1.5f;
  pipeline.kernels.BilateralWeight = 12.0f;
}

void gUI::Shutdown() {
  // The movie goes first: deleting it joins the decode thread, so no end callback can arrive while
  // the rest is taken down.
  CloseMovie();
  delete manager;
  manager = nullptr;
  back = nullptr;
  wait = filter = accel = infoPanel = nullptr;
  pipeline.ReleaseShaders();
  if (s_active == this) s_active = nullptr;
}

// The bit flips even when the skin lacks the button; only the colour is skipped.
void gUI::Toggle(uint8_t bit, ktUIPanel* button) {
  state ^= bit;
  if (button) button->SetTextColor(ToggleColour(state & bit));
}

void gUI::OnClick(ktUIWin* control) {
  if (!control || !control->name.text || !*control->name.text) return;
  if (Named(control, "Exit")) {
    PostQuitMessage(0);
  } else if (Named(control, "B27182818")) {
    ShellExecuteA(nullptr, "Open", kHomePage, nullptr, nullptr, SW_SHOWNORMAL);
  } else if (Named(control, "Play")) {
    // With nothing loaded, Play reopens the last path from the start, which is also what happens
    // after Stop or after a movie has ended. With a movie loaded it only resumes.
    if (!(state & kLoaded)) {
      // OpenFile remembers the path it is given: hand it a copy.
      if (path.text && *path.text) OpenFile(std::string(path.text).c_str());
    } else if (movie && movie->IsOpen()) {
      movie->Resume();
    }
    state &= ~kPaused;
  } else if (Named(control, "Stop")) {
    // Clearing kLoaded makes the next Play reopen the file instead of resuming, and keeps
    // RestorePicture from running the passes over the closed movie.
    state &= ~(kLoaded | kPaused);
    if (movie) movie->Close();  // the object stays: Back keeps the last picture
  } else if (Named(control, "Pause")) {
    state |= kPaused;
    if (movie) movie->Pause();
  } else if (Named(control, "PgDn")) {
    // Moves the start of the movie's clock back by one frequency's worth of counts, so its elapsed
    // time jumps a second ahead without a seek.
    if (movie) movie->Timer.startCounter -= movie->Timer.frequency;
  } else if (Named(control, "Wait")) {
    Toggle(kWait, wait);
  } else if (Named(control, "Filter")) {
    Toggle(kFilter, filter);
  } else if (Named(control, "Accel")) {
    Toggle(kAccel, accel);
  }
}

void gUI::OnMessage(HWND, UINT msg, WPARAM wParam, LPARAM) {
  ktUIWin* hover = manager ? manager->GetHover() : nullptr;
  switch (msg) {
    case WM_LBUTTONDOWN:
      // A press anywhere but on the video starts dragging the window. The offset is the window's
      // corner minus the pointer: with the left edge at 100 and the pointer at 130 it is -30, so
      // OnIdle puts the edge at 170 once the pointer reaches 200.
      if (!back || hover != back) {
        RECT r;
        POINT p;
        if (GetWindowRect(g_IFace.app.window, &r) && GetCursorPos(&p)) {
          dragOffset[0] = r.left - p.x;
          dragOffset[1] = r.top - p.y;
          state |= kDragging;
        }
      }
      break;
    case WM_LBUTTONUP:
      state &= ~kDragging;
      break;
    case WM_LBUTTONDBLCLK:
      if (back && hover == back) ToggleMaximised();
      break;
    case WM_SIZE:
    case WM_SIZING:
      OnResize();
      break;
    case WM_DROPFILES: {
      HDROP drop = reinterpret_cast<HDROP>(wParam);
      // The whole first name, however long: a cut path would open a wrong file.
      UINT length = DragQueryFileA(drop, 0, nullptr, 0);
      // The length leaves out the terminating zero, hence the extra byte in the buffer. Of several
      // dropped files only the first is opened.
      if (length > 0) {
        std::string name(length + 1, '\0');
        if (DragQueryFileA(drop, 0, &name[0], length + 1) > 0) OpenFile(name.c_str());
      }
      // Frees the memory behind the drop, so it must follow the last query, and it runs even when
      // no name could be read.
      DragFinish(drop);
      break;
    }
    case WM_KEYDOWN:
      OnKey(wParam);
      break;
    default:
      break;
  }
}

// Keys that change a setting fall through to the end, which shows the overlay and updates at once;
// any other key returns early and leaves the overlay alone. Virtual key codes of letters and
// digits equal their upper-case characters, so the Shift key makes no difference.
void gUI::OnKey(WPARAM key) {
  switch (key) {
    case VK_LEFT:
      // Takes effect at the next OpenFile, which hands it to CreateTargets. The overlay shows this
      // wanted value, not the clamped one in use.
      if (shift < INT_MAX) ++shift;  // no limit of its own: the open clamps it
      break;
    case VK_RIGHT:
      if (shift > 0) --shift;
      break;
    case '1':
      pipeline.pipeline = kChainOnePass;
      break;
    case '2':
      pipeline.pipeline = kChainTwoPass;
      break;
    case 'A':
      pipeline.pipeline = kChainCartoon;
      break;
    case 'B':
      pipeline.view = kViewBilateral;
      break;
    case 'C':
      pipeline.view = kViewCompare;
      break;
    case 'G':
      pipeline.view = kViewGaussian;
      break;
    case 'M':  // the Bilateral Filter view is reached only by B
      // Cycles through views 0 to 4. From the Bilateral view (5) it goes to 6 % 5 = 1, the
      // Gaussian one.
      pipeline.view = (pipeline.view + 1) % kViewBilateral;
      break;
    case 'O':
      pipeline.view = kViewOriginal;
      break;
    default:
      return;
  }
  countdown = kOverlaySeconds;
  // A step of 0 leaves the countdown just set at its full length.
  UpdateFrame(0.0f);
}

void gUI::ToggleMaximised() {
  ktApp& app = g_IFace.app;
  HWND window = app.window;
  if (!(state & kMaximised)) {
    // Taken before FillDesktop touches the window. It is the outer rectangle in screen
    // coordinates, the form SetWindowPos expects on the way back.
    GetWindowRect(window, &savedRect);
    app.FillDesktop();
    app.AcceptFiles(true);  // the style change drops it
    RECT desktop = {0, 0, 0, 0};
    GetWindowRect(GetDesktopWindow(), &desktop);
    int w = desktop.right - desktop.left, h = desktop.bottom - desktop.top;
    SetWindowPos(window, HWND_TOP, 0, 0, w, h, SWP_SHOWWINDOW);
    app.width = w;
    app.height = h;
    state |= kMaximised;
  } else {
    app.EnterWindowed();
    app.AcceptFiles(true);
    int w = savedRect.right - savedRect.left, h = savedRect.bottom - savedRect.top;
    SetWindowPos(window, HWND_TOP, savedRect.left, savedRect.top, w, h, SWP_SHOWWINDOW);
    app.width = w;
    app.height = h;
    InvalidateRect(GetDesktopWindow(), nullptr, TRUE);
    state &= ~kMaximised;
  }
  if (manager && manager->GetRoot()) manager->GetRoot()->Relayout();
}

// The order matters: the app's size is read first, the device is resized to it, the skin is laid
// out again, and only then are the passes rerun on the resized device. If the client size cannot
// be read, the previous one is used.
void gUI::OnResize() {
  ktApp& app = g_IFace.app;
  RECT client;
  if (::GetClientRect(app.window, &client)) {
    app.width = client.right - client.left;
    app.height = client.bottom - client.top;
  }
  if (ktRDevBase* device = g_RDevice.device) device->Resize(app.width, app.height);
  if (manager && manager->GetRoot()) manager->GetRoot()->Relayout();
  RestorePicture();
  // Without a movie nothing else would repaint the skin while the window is being sized.
  if (!(state & kLoaded)) OnIdle();
}

// Runs the passes again over the picture already uploaded, without advancing the movie or counting
// a picture. It is for the moments when the targets may have lost their contents: after a resize
// or a lost device.
void gUI::RestorePicture() {
  if (movie && (state & kLoaded) && movie->Texture) pipeline.Run(movie->Texture);
}

// The current movie is closed before the new name is examined, so a refused file, or a null one,
// leaves the player with no movie.
void gUI::OpenFile(const char* file) {
  // Has to be read before CloseMovie, which clears both values; refuse uses it for its log line.
  const bool wasPlaying = movie && (state & kLoaded);
  CloseMovie();
  if (!file) return;
  // The screen only goes back to the drop hint: the log line says why nothing opened.
  auto refuse = [&](const std::string& why) {
    Log(kLogRed, "gUI.OpenFile(%s): %s, nothing opened%s", file, why.c_str(),
        wasPlaying ? "; the movie playing was closed" : "");
  };
  // The folder part is cut off first, so that a dot in a folder's name is not taken for the start
  // of an extension.
  const char* ext = GetExtension(GetFileName(file));
  if (!ext) {
    const std::string why = WhyNotAMovieFile(file);  // a folder, most often
    refuse(why.empty() ? "no extension, so no movie type" : why);
    return;
  }
  // Still pictures have no movie type: like any other extension, they open nothing.
  if (ktStrICmp(ext, ".jpg") == 0) {
    refuse("a still picture, not a movie");
    return;
  }
  movie = movieFactory(file, true);
  if (!movie) {
    refuse(std::string("no movie type for \"") + ext + "\" (\".avi\", \".mpg\" and \".mp3\" play)");
    return;
  }
  // Bound before Play starts the movie, so that even a very short one cannot end unnoticed.
  movie->EndCall.Bind<gUI, &gUI::OnMovieEnd>(this);
  state |= kLoaded;
  processed = 0;
  countdown = 0;
  videoWidth = movie->Width;
  videoHeight = movie->Height;
  movieFinished = 0;
  path = file;
  // A movie without a picture (sound only, or one that did not open) gets no targets: there is
  // nothing to run the passes on.
  if (videoWidth > 0 && videoHeight > 0) pipeline.CreateTargets(videoWidth, videoHeight, shift);
  if (ktRDevBase* device = g_RDevice.device) {
    // The app's own size stands in if the client rectangle cannot be read.
    RECT client = {0, 0, g_IFace.app.width, g_IFace.app.height};
    ::GetClientRect(g_IFace.app.window, &client);
    device->Resize(client.right - client.left, client.bottom - client.top);
  }
  // Must follow CreateTargets, which stores the sizes these constants are divided by.
  pipeline.ComputeKernels();
  movie->Play(false, true);
}

// Can be called with nothing open, since the pointer is then null and the target handles are 0.
// The path is kept, which lets Play open the same file again.
void gUI::CloseMovie() {
  state &= ~kLoaded;
  delete movie;  // joins the decode thread
  movie = nullptr;
  pipeline.ReleaseTargets();
}

// Only raises a flag for UpdateFrame. The call can come from the decode thread, and closing the
// movie here would make that thread wait for its own end.
void gUI::OnMovieEnd(ktMovie*) { movieFinished = 1; }

void gUI::FormatInfo() {
  EnterCriticalSection(&infoLock);
  int rate = 0;
  // 300 pictures in 12 seconds give 25. Before any time has passed the rate is 0, and a tiny
  // playTime can push the quotient past INT_MAX, where converting it to int would be undefined,
  // hence the cap.
  if (playTime > 0) {
    double r = processed / playTime;
    rate = r < double(INT_MAX) ? int(r) : INT_MAX;
  }
  snprintf(info, sizeof info, gTexts::kInfoText, videoWidth, videoHeight, playTime,
           int(processed), rate);
  LeaveCriticalSection(&infoLock);
  if (infoPanel) infoPanel->SetText(info);
}

// Returns true when there is no movie or when its picture was taken and counted; false when the
// movie has just been closed at its end or UpdateDevice had nothing to give.
bool gUI::UpdateFrame(float dt) {
  if (countdown > 0) countdown -= dt;
  if (movieFinished) {
    // Closing joins the thread, so a late end callback lands before the flag is cleared.
    CloseMovie();
    movieFinished = 0;
    return false;
  }
  // Comes before the movie's numbers are read below, so the information line shows those of the
  // previous call.
  if (manager) {
    FormatInfo();
    manager->Update(dt);
  }
  if (!movie) return true;
  videoWidth = movie->Frame.width;
  videoHeight = movie->Frame.height;
  playTime = movie->Time;
  auto since = std::chrono::steady_clock::now();
  // Leaving here skips the passes and the count, so the targets keep the last result and the
  // average rate is not inflated.
  if (!movie->UpdateDevice()) return false;
  Lap(split ? &split->upload : nullptr, &since);
  pipeline.Run(movie->Texture);
  Lap(split ? &split->passes : nullptr, &since);
  ++processed;
  return true;
}

void gUI::OnIdle() {
  ktApp& app = g_IFace.app;
  // The release may come outside the window (a pointer warped ahead of it), where no
  // WM_LBUTTONUP reaches us: a drag ends whenever the button is found up.
  if ((state & kDragging) && !(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) state &= ~kDragging;
  // The window follows the pointer by polling once per idle call rather than by mouse messages. A
  // maximised window stays put.
  if ((state & kDragging) && !(state & kMaximised)) {
    POINT p;
    if (GetCursorPos(&p))
      SetWindowPos(app.window, HWND_TOP, p.x + dragOffset[0], p.y + dragOffset[1], 0, 0,
                   SWP_NOSIZE);
  }
  // Ticked ahead of the early returns, so that time spent with a lost device does not pile up in
  // the first step after it.
  float dt = float(g_Timer.Tick());
  ktRDevBase* device = g_RDevice.device;
  // Without a device the state still advances, so a finished movie gets closed and the overlay
  // runs out.
  if (!device) {
    UpdateFrame(dt);
    return;
  }
  // A lost device that cannot be reset yet: the ready picture waits for a frame that can draw.
  if (!device->BeginScene()) {
    deviceLost = true;
    return;
  }
  // Done before UpdateFrame, which may find no new picture and would then leave the views showing
  // targets whose contents were lost.
  if (deviceLost) {
    deviceLost = false;
    RestorePicture();
  }
  // The passes draw inside this scene and set their own render targets and projection, so Begin2D
  // has to come after them.
  UpdateFrame(dt);
  auto since = std::chrono::steady_clock::now();
  g_IFace.Begin2D();
  device->SetTexFilter(kFilterNone, 0);
  device->Clear(1);
  Render();
  Lap(split ? &split->ui : nullptr, &since);
  device->EndScene();
  // A failed Present is only noted; the recovery waits for the next BeginScene that succeeds.
  if (!device->Present()) deviceLost = true;
  Lap(split ? &split->present : nullptr, &since);
}

void gUI::SetVideoFilter(ktUIWin*) {
  // Applies to the video alone: DrawVideo puts the filter back to none when it has drawn, so the
  // rest of the skin is not smoothed.
  if (ktRDevBase* device = g_RDevice.device) device->SetTexFilter((state & kFilter) ? kFilterLinear : kFilterNone, 0);
}

void gUI::DrawVideo(ktUIWin* window) {
  ktRDevBase* device = g_RDevice.device;
  if (!device || !window) return;
  if (!movie) {
    device->SetTexFilter(kFilterNone, 0);
    return;
  }
  device->ResetQuadUV(0);
  const ktRectF& s = window->GetScreenRect();
  const float whole[4] = {s.left, s.top, s.right, s.bottom};
  // Handle 0 would draw a white block: a stopped movie has no texture, and the views that show
  // a target keep the last result.
  auto draw = [device](int texture, const float rect[4]) {
    if (!texture) return;
    device->SetTexture(texture, 0);
    device->DrawRect(rect);
  };
  switch (pipeline.view) {
    case kViewOriginal:
      draw(movie->Texture, whole);
      break;
    case kViewGradient:
      // After the cartoon chain this target holds the edge map, which is drawn over the gradient,
      // so this view then shows the edges.
      draw(pipeline.gradientTarget, whole);
      break;
    case kViewCompare: {
      // Each half of the rectangle gets the matching half of the texture coordinates, so the left
      // of the source meets the right of the result at the middle without either being squeezed.
      float middle = (s.left + s.right) / 2;
      const float left[4] = {s.left, s.top, middle, s.bottom};
      const float right[4] = {middle, s.top, s.right, s.bottom};
      const float leftUV[4] = {0, 0, 0.5f, 1}, rightUV[4] = {0.5f, 0, 1, 1};
      device->SetQuadUVRect(leftUV, 0);
      draw(movie->Texture, left);
      device->SetQuadUVRect(rightUV, 0);
      draw(pipeline.resultTarget, right);
      break;
    }
    // The result, Gaussian and Bilateral views all show the same target; the view had its say
    // earlier, when the chain picked its smoothing program.
    default:
      draw(pipeline.resultTarget, whole);
      break;
  }
  device->SetTexFilter(kFilterNone, 0);
}

void gUI::Render() {
  ktRDevBase* device = g_RDevice.device;
  if (manager) manager->Draw();
  if (!device) return;
  device->ResetQuadUV(0);
  if (countdown > 0) DrawOverlay();
  // DrawSlider both draws and reads the mouse, so sliders that are hidden cannot be dragged
  // either.
  if (g_Input.mouseX < kSliderShowX) DrawSliders();
}

void gUI::DrawOverlay() {
  // No colour of its own: the texts take the quad colour Back's drawing left (white).
  float x0 = 0, y0 = 0;
  if (back) {
    x0 = back->GetScreenRect().left;
    y0 = back->GetScreenRect().top;
  }
  int view = pipeline.view;
  if (view >= 0 && view < kViewCount) {
    const float at[2] = {x0, y0};
    g_IFace.DrawTextf(at, "%s", gTexts::kViewNames[view]);
  }
  const float approximation[2] = {120, y0};
  g_IFace.DrawTextf(approximation, gTexts::kApproximation, shift);
  int p = pipeline.pipeline;
  // The range is checked before the table is indexed, and the cartoon chain's null name is
  // skipped.
  if (p >= 0 && p < kChainCount && gTexts::kPipelineNames[p]) {
    const float at[2] = {x0, y0 + 16};
    g_IFace.DrawTextf(at, "%s", gTexts::kPipelineNames[p]);
  }
}

void gUI::DrawSliders() {
  bool changed = false;
  // The results are joined with |= because || would stop calling DrawSlider after the first change
  // and leave the remaining sliders undrawn. The constants are then recomputed once for all of
  // them, and the next run of the passes uses them.
  for (const gTexts::Slider& s : gTexts::kSliders)
    changed |= DrawSlider(s.label, s.maximum, s.y, pipeline.kernels.*s.value);
  if (ktRDevBase* device = g_RDevice.device) device->SetQuadColor(0xFFFFFFFF);
  if (changed) pipeline.ComputeKernels();
}

bool gUI::DrawSlider(const char* label, float maximum, float y, float& value) {
  if (ktRDevBase* device = g_RDevice.device) {
    device->SetQuadColor(MakeColour(155, 0, 0, 155));
    device->SetTexture(0, 0);
    const float frame[4] = {15, y, 215, y + 16};
    DrawRectFrame(frame);
    // The bar fills up to 198 pixels inside the frame: 0.75 of a maximum of 4 ends at 16 + 37.125
    // = 53.125.
    const float bar[4] = {16, y + 1, float(16 + double(value) * 198 / maximum), y + 14};
    device->DrawRect(bar);
    device->SetQuadColor(MakeColour(255, 100, 50, 255));
    g_IFace.DrawTextXY(16, int(y), gTexts::kSliderText, label, double(value));
  }
  // Only the row is tested, so a press left of 15 gives 0 and one right of 215 the maximum. In
  // between the value is linear: x = 115 with a maximum of 4 gives 100 / 200 * 4 = 2. The rows are
  // 25 apart and 16 high, so one press moves at most one slider.
  if (g_Input.button[0] && y <= g_Input.mouseY && g_Input.mouseY < y + 16) {
    double v = (g_Input.mouseX - 15) / 200.0 * maximum;
    if (v < 0) v = 0;
    if (v > maximum) v = maximum;
    value = float(v);
    return true;
  }
  return false;
}
