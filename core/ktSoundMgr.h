// ktSoundMgr: the sound driver under the facade ktSound, which owns it from SetDriver on.
#pragma once

#include "core/ktSoundBase.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/types.h"

class ktSoundMgr {
 public:
  virtual ~ktSoundMgr() = default;
  // Opens the output for the window; false when there is no sound.
  virtual bool Init(HWND window, int cooperativeLevel, int channels, int rate, int bits) = 0;
  // A buffer filled from a RIFF WAVE file held in memory; NULL when the file or the buffer is
  // refused.
  virtual ktSoundBase* CreateFromWav(const void* data, int size, int flags) = 0;
  // A second buffer over the first one's samples; NULL on failure.
  virtual ktSoundBase* Duplicate(ktSoundBase* source) = 0;
  virtual ktSoundBase* CreateBuffer(const WAVEFORMATEX* format, int bytes, int flags) = 0;
  virtual void SetListener(const DS3DLISTENER* params) = 0;
  // Only once a listener exists (SetListener made it).
  virtual void SetListenerPosition(const float* position, const float* front, const float* up) = 0;
};
