// DirectSoundMgr: the sound driver over DirectSound (platform/dsound). Maps the engine's buffer
// flags onto buffer capabilities and offers the 3D listener. No lock of its own.
#pragma once

#include "core/ktSoundMgr.h"
#include "platform/dsound/dsound.h"

class DirectSoundMgr : public ktSoundMgr {
 public:
  IDirectSound* ds = nullptr;                   // NULL before Init
  IDirectSound3DListener* listener = nullptr;  // made by the first SetListener

  DirectSoundMgr() = default;
  DirectSoundMgr(const DirectSoundMgr&) = delete;
  DirectSoundMgr& operator=(const DirectSoundMgr&) = delete;
  // Releases the listener, then the device.
  ~DirectSoundMgr() override;

  // Opens the default device; false (nothing kept) when there is none or the level is refused.
  // The primary format is then asked for, whatever the answer.
  bool Init(HWND window, int cooperativeLevel, int channels, int rate, int bits) override;
  ktSoundBase* CreateFromWav(const void* data, int size, int flags) override;
  ktSoundBase* Duplicate(ktSoundBase* source) override;
  ktSoundBase* CreateBuffer(const WAVEFORMATEX* format, int bytes, int flags) override;
  void SetListener(const DS3DLISTENER* params) override;
  void SetListenerPosition(const float* position, const float* front, const float* up) override;

  // The DirectSound capabilities of engine flags (bits outside the table add nothing).
  static DWORD MapFlags(int flags);

 private:
  bool SetPrimaryFormat(int channels, int rate, int bits);
  bool CreateListener();
};
