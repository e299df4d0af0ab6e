// ktSound: the sound facade, g_IFace.sound. Owns the driver and every buffer, hands out small
// integer ids (freed ids are reused, the last freed first), loads WAV sounds by name once,
// creates the movies' stream buffers and plays one-shot sounds.
//
// Without a driver every operation does nothing and returns -1 where it returns an id.
// Threads: the main thread does everything; a movie's decode thread may Write its own stream
// at the same time. One lock guards the id list, the name map and the one-shot list, Write
// included. It is held for a whole operation, reading a WAV file through the file-open hook
// included, so a Write waits at most that long; nothing it calls comes back into ktSound.
#pragma once

#include "core/ktList.h"
#include "core/ktMap.h"
#include "core/ktSoundBase.h"
#include "core/ktSoundMgr.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/threads.h"

class ktSound {
 public:
  DS3DLISTENER listener;      // copied from the defaults when a driver is set
  DS3DBUFFER buffer;          // the 3D block given to sounds placed in space
  int32_t enabled = 0;        // 0 until a driver is set; Clear leaves it
  int32_t masterVolume = 100;  // 0..100
  ktSoundMgr* driver = nullptr;  // owned
  kt::ktIMap<int> names{17};     // sound name -> id, ignoring case
  kt::List<ktSoundBase*> buffers;  // by id; NULL for a freed id
  kt::List<int> freeIds;           // a stack
  kt::List<ktSoundBase*> oneShots;  // owned until Clear
  CRITICAL_SECTION lock;

  ktSound();
  ktSound(const ktSound&) = delete;
  ktSound& operator=(const ktSound&) = delete;
  virtual ~ktSound();

  // Keeps the driver, resets both 3D blocks to their defaults and gives the driver the
  // listener block. Returns whether a driver is set.
  bool SetDriver(ktSoundMgr* driver);
  // A buffer of `bytes` in `format` (volume master volume); -1 when none is made.
  int CreateStream(const WAVEFORMATEX* format, int bytes, int flags);
  // Rewrites the buffer of id from data (the buffer's whole length). Any thread.
  void Write(int id, const void* data, int size);
  // From the start: looping when loops is -1, else once.
  void Play(int id, int loops, const float* position);
  // From byte `position` (no rewind): looping when loops is -1, else once. A movie resuming
  // its stream where its clock stands.
  void PlayFrom(int id, int position, int loops);
  void Stop(int id);
  void Rewind(int id);
  // The id of the WAV file `name` (ignoring case), loading it once; -1 when it cannot be had.
  int Load(const char* name, int flags);
  // Load with flags 0x2A (static, volume, 3D) and the 3D block when a position is given, else
  // 0x0A.
  int Load3D(const char* name, const float* position);
  int PlaySound(const char* name, int loops, const float* position);
  // Plays the file once in a buffer of its own, at master x volume / 100 (truncated); the
  // buffer lives until Clear.
  void PlayFile(const char* name, float volume, const float* position);
  // Stops and deletes the buffer; its name is forgotten and its id reused.
  void Free(int id);
  // Deletes every buffer and the driver.
  void Clear();

 private:
  ktSoundBase* Get(int id);  // under the lock
  int TakeId(ktSoundBase* b);  // under the lock
};
