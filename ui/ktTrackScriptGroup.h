// ktTrackScriptGroup: a named set of tracks played together. Main thread only.
#pragma once

#include <cstdint>

#include "core/KTSTR.h"
#include "core/ktList.h"
#include "ui/ktTrackScript.h"

class ktReader;

class ktTrackScriptGroup {
 public:
  enum : uint8_t { kPlaying = 0x01 };

  KTSTR name;
  uint8_t flags = 0;
  kt::List<ktTrackScript*> tracks;  // owned
  kt::List<ktTrackScript*> active;  // the tracks still running

  ktTrackScriptGroup() = default;
  ktTrackScriptGroup(const ktTrackScriptGroup&) = delete;
  ktTrackScriptGroup& operator=(const ktTrackScriptGroup&) = delete;
  virtual ~ktTrackScriptGroup() { Clear(); }

  // Reads a group body ("Name", "Track" blocks) up to "}" or the end of the file.
  virtual void Load(ktReader* reader);
  // Deletes the tracks.
  virtual void Clear();
  // Starts every track: loops n >= 1 runs n times, 0 once, negative without end.
  virtual void Play(int loops);
  // Advances the active tracks; false once none is left (the playing bit follows).
  virtual bool Update(float dt);
  // The restarts left of every active track := n (a group played again while it plays).
  virtual void SetLoops(int n);
  bool IsPlaying() const { return flags & kPlaying; }
};
