// ktSoundBase: one sound buffer of the sound driver (a WAV sound, a movie's stream, a one-shot).
// The facade ktSound owns every buffer and is the only caller.
#pragma once

#include <cstdint>

#include "core/KTSTR.h"
#include "platform/dsound/dsound.h"

class ktSoundBase {
 public:
  KTSTR name;          // the WAV file's name when loaded by name; empty for streams
  int32_t volume = 0;  // 0..100 as last set
  uint32_t flags = 0;  // the engine flags it was created with (below); 0 for a duplicate

  virtual ~ktSoundBase() = default;
  // Plays from the current position; loop wraps at the end, else it stops after the last frame.
  virtual void Play(bool loop) = 0;
  virtual void Stop() = 0;            // keeps the position
  virtual void Rewind() = 0;          // position 0
  // Copies the buffer's whole length from data (at most `size` bytes are read).
  virtual void Write(const void* data, int size) = 0;
  virtual bool IsPlaying() = 0;
  virtual bool IsLooping() = 0;
  virtual bool IsLost() = 0;
  virtual void SetVolume(int volume) = 0;  // clamped to 0..100 and stored
  // Without a 3D interface the first call only creates it.
  virtual void Set3DParams(const DS3DBUFFER* params) = 0;
  virtual void Set3DPosition(const float* position) = 0;  // NULL: nothing
  // The play position in bytes (rounded down to a whole frame by the driver). Lets a movie
  // restart its stream where its clock is instead of at 0.
  virtual void SetPosition(int bytes) = 0;
};

// Engine buffer flags.
enum {
  KTSOUND_PAN = 0x001,
  KTSOUND_VOLUME = 0x002,
  KTSOUND_FREQUENCY = 0x004,
  KTSOUND_STATIC = 0x008,
  KTSOUND_3D = 0x020,
  KTSOUND_NOTIFY = 0x040,
  KTSOUND_STICKYFOCUS = 0x080,
  KTSOUND_GLOBALFOCUS = 0x100,
  KTSOUND_PRECISEPOSITION = 0x200,
};
