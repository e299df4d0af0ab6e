// DirectSoundBuf: a sound buffer of the DirectSound driver. No lock of its own: the facade
// serialises calls, and the layer takes calls on different buffers from any thread.
#pragma once

#include "core/ktSoundBase.h"
#include "platform/dsound/dsound.h"

class DirectSoundBuf : public ktSoundBase {
 public:
  IDirectSoundBuffer* buffer = nullptr;
  IDirectSound3DBuffer* buffer3D = nullptr;  // made on the first Set3DParams or Set3DPosition

  explicit DirectSoundBuf(uint32_t engineFlags) { flags = engineFlags; }
  DirectSoundBuf(const DirectSoundBuf&) = delete;
  DirectSoundBuf& operator=(const DirectSoundBuf&) = delete;
  // Releases the buffer, then the 3D interface.
  ~DirectSoundBuf() override;

  void Play(bool loop) override;
  void Stop() override;
  void Rewind() override;
  void Write(const void* data, int size) override;
  bool IsPlaying() override;
  bool IsLooping() override;
  bool IsLost() override;
  // 0..100 (clamped) as -(100 - volume)^2 hundredths of a dB: 90 is -1 dB, 0 is -100 dB.
  void SetVolume(int volume) override;
  void Set3DParams(const DS3DBUFFER* params) override;
  void Set3DPosition(const float* position) override;
  // SetCurrentPosition; a position outside the buffer changes nothing.
  void SetPosition(int bytes) override;

 private:
  DWORD Status();
  void Create3D();
};
