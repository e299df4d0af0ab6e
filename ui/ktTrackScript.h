// ktTrackScript: one animation track. It drives one window (found by name when its group is
// bound) through timed commands read from a track block; each Update advances its clock and
// leaves the changed values and their bits for the UI manager to apply. Main thread only.
#pragma once

#include <cstdint>

#include "core/KTSTR.h"
#include "core/ktList.h"

class ktReader;
class ktUIWin;

// Changed bits: what the UI manager copies to the target window.
enum : uint32_t {
  KTTRACK_POS = 0x001,
  KTTRACK_ROTATE = 0x002,
  KTTRACK_SCALE = 0x004,
  KTTRACK_SIZE = 0x008,
  KTTRACK_IMAGE = 0x010,
  KTTRACK_ALPHA = 0x020,
  KTTRACK_SHOW = 0x040,
  KTTRACK_HIDE = 0x080,
  KTTRACK_FLIPW = 0x100,
  KTTRACK_FLIPH = 0x200,
  KTTRACK_COLOR = 0x400,
};

// Seconds per frame of a track script, in float as the scripts have always been timed.
const float kTrackFrameTime = 0.033333335f;

class ktTrackScript {
 public:
  // Command types, as numbered in the track format (there is no 7).
  enum {
    SetPos = 1, SetRect, SetWidth, SetHeight, Move, MoveLerp,
    SetScale = 8, Scale, ScaleLerp, Image, SetAlpha, Alpha, AlphaLerp, Hide, Show, FlipW, FlipH,
    SetRotate, Rotate, RotateLerp, SetColor, Color, ColorLerp
  };

  struct defCommand {
    int type = 0;
    uint8_t started = 0;  // applied at least once in this run
    float start = 0, end = 0, duration = 0;  // seconds
    float alpha = 0;
    float position[3] = {};
    float rotation[3] = {};
    float scale[3] = {};
    float width = 0, height = 0;
    float colour[4] = {};
    float lerp = 0;
    float startValue[4] = {};  // the value a timed command starts from
    char image[260] = {};
  };

  uint32_t changed = 0;
  float position[3] = {};
  float rotation[3] = {};
  float scale[3] = {};
  float width = 0, height = 0;
  char image[260] = {};
  float alpha = 1;  // until bound to a window
  float colour[4] = {1, 1, 1, 1};
  KTSTR name;
  KTSTR object;
  ktUIWin* target = nullptr;  // not owned; cleared by ktUIMgr::ForgetWindow
  int loops = 0;  // restarts left; negative for ever
  float time = 0;
  float duration = 0;
  kt::List<defCommand> commands;
  kt::List<defCommand*> pending;  // into commands; unfinished in this run

  ktTrackScript() = default;
  ktTrackScript(const ktTrackScript&) = delete;
  ktTrackScript& operator=(const ktTrackScript&) = delete;
  virtual ~ktTrackScript() = default;

  // Reads the track body up to "}" or the end of the file, then Finish.
  virtual void Load(ktReader* reader);
  // Reads one command line whose keyword is token; false when token is no command.
  bool ParseCommand(const char* token);
  // Resets the clock and works out the duration after the commands are read.
  virtual void Finish();
  // A new run with `loops` restarts to follow (negative: without end).
  virtual void Start(int loops);
  // Advances the track by dt seconds; false once its last run is over.
  virtual bool Update(float dt);
  virtual void ClearChanged() { changed = 0; }
  virtual bool IsUnchanged() { return changed == 0; }

 private:
  // Applies one due command; returns whether it changed anything.
  void Apply(defCommand& c, float dt);
};
