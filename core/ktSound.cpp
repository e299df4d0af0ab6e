/*
 * Keeps sound buffers under integer ids that index `buffers`, and maps file names to those ids so
 * that Load creates a named sound once. SetDriver must come first: without a driver nothing is
 * created and Get finds nothing. Methods call each other while holding the lock (PlaySound,
 * Load3D, Load), which works because a critical section may be re-entered by its own thread. Get
 * and TakeId take no lock and rely on their caller's.
 */
#include "core/ktSound.h"

#include <cstring>

#include "core/ktIFace.h"
#include "core/ktLock.h"

namespace {

DS3DLISTENER DefaultListener() {
  DS3DLISTENER l;
  memset(&l, 0, sizeof(l));
  // The structure's own size, which DirectSound expects here: this 4-byte field, four 12-byte
  // vectors and three floats.
  l.dwSize = 64;
  l.vOrientFront.z = 1;
  l.vOrientTop.y = 1;
  l.flDistanceFactor = 100.0f;
  l.flRolloffFactor = 0.1f;
  l.flDopplerFactor = 0;
  return l;
}

DS3DBUFFER DefaultBuffer() {
  DS3DBUFFER b;
  memset(&b, 0, sizeof(b));
  b.dwSize = 64;
  b.dwInsideConeAngle = 360;
  b.dwOutsideConeAngle = 360;
  b.flMinDistance = 0.1f;
  b.flMaxDistance = 100.0f;
  b.dwMode = DS3DMODE_HEADRELATIVE;
  return b;
}

}  // namespace

ktSound::ktSound() {
  memset(&listener, 0, sizeof(listener));
  memset(&buffer, 0, sizeof(buffer));
  InitializeCriticalSection(&lock);
}

ktSound::~ktSound() {
  // Clear enters the lock, so it must run before the lock is deleted.
  Clear();
  DeleteCriticalSection(&lock);
}

bool ktSound::SetDriver(ktSoundMgr* d) {
  ktLock hold(&lock);
  listener = DefaultListener();
  buffer = DefaultBuffer();
  driver = d;
  if (driver) driver->SetListener(&listener);
  enabled = driver != nullptr;
  return driver != nullptr;
}

ktSoundBase* ktSound::Get(int id) {
  if (!driver || id < 0 || id >= buffers.count) return nullptr;
  return buffers[id];
}

// The last freed id is reused first: with ids 0 to 2 in use, Free(1) makes the next sound 1
// instead of 3.
int ktSound::TakeId(ktSoundBase* b) {
  if (freeIds.count > 0) {
    int id = freeIds[freeIds.count - 1];
    --freeIds.count;
    buffers[id] = b;
    return id;
  }
  return buffers.Add(b);
}

int ktSound::CreateStream(const WAVEFORMATEX* format, int bytes, int flags) {
  ktLock hold(&lock);
  if (!enabled || !driver) return -1;
  ktSoundBase* b = driver->CreateBuffer(format, bytes, flags);
  if (!b) return -1;
  b->volume = 100;
  b->SetVolume(masterVolume);
  return TakeId(b);
}

void ktSound::Write(int id, const void* data, int size) {
  ktLock hold(&lock);  // the decode thread's Write against the main thread growing the list
  if (ktSoundBase* b = Get(id)) b->Write(data, size);
}

void ktSound::Play(int id, int loops, const float* position) {
  ktLock hold(&lock);
  ktSoundBase* b = Get(id);
  if (!b) return;
  b->Rewind();
  b->Set3DPosition(position);
  // Only -1 asks for looping; other counts are not passed on.
  b->Play(loops == -1);
}

void ktSound::PlayFrom(int id, int position, int loops) {
  ktLock hold(&lock);
  ktSoundBase* b = Get(id);
  if (!b) return;
  b->SetPosition(position);
  b->Play(loops == -1);
}

void ktSound::Stop(int id) {
  ktLock hold(&lock);
  if (ktSoundBase* b = Get(id)) b->Stop();
}

void ktSound::Rewind(int id) {
  ktLock hold(&lock);
  if (ktSoundBase* b = Get(id)) b->Rewind();
}

int ktSound::Load(const char* name, int flags) {
  ktLock hold(&lock);
  if (!enabled || !driver) return -1;
  int id = -1;
  // A name already loaded keeps its buffer, and the flags of this call are ignored.
  if (names.Find(name, &id)) return id;
  ktFile* file = OpenFile(name);
  if (!file) return -1;
  ktSoundBase* b = driver->CreateFromWav(file->base, static_cast<int>(file->size), flags);
  delete file;
  if (!b) return -1;
  b->volume = 100;
  b->SetVolume(masterVolume);
  b->name = name;
  id = TakeId(b);
  names.Set(name, id);
  return id;
}

int ktSound::Load3D(const char* name, const float* position) {
  ktLock hold(&lock);
  int id = Load(name, position ? 0x2A : 0x0A);
  if (position) {
    if (ktSoundBase* b = Get(id)) {
      b->Set3DParams(&buffer);
      b->Set3DPosition(position);
    }
  }
  return id;
}

int ktSound::PlaySound(const char* name, int loops, const float* position) {
  ktLock hold(&lock);
  int id = Load3D(name, position);
  // A failed load gives -1, which Play ignores.
  Play(id, loops, position);
  return id;
}

void ktSound::PlayFile(const char* name, float volume, const float* position) {
  ktLock hold(&lock);
  if (!driver) return;
  ktFile* file = OpenFile(name);
  if (!file) return;
  ktSoundBase* b = driver->CreateFromWav(file->base, static_cast<int>(file->size), position ? 0x2A : 0x0A);
  delete file;
  if (!b) return;
  b->Set3DParams(&buffer);
  // In double, as the engine always computed it: 100 x 50 x 0.01f is 49.99999..., so 49.
  b->SetVolume(static_cast<int>(static_cast<double>(masterVolume) * static_cast<double>(volume) *
                                static_cast<double>(0.01f)));
  b->Set3DPosition(position);
  b->Play(false);
  oneShots.Add(b);
}

void ktSound::Free(int id) {
  ktLock hold(&lock);
  ktSoundBase* b = Get(id);
  if (!b) return;
  // The name leaves the map before the buffer that holds its text is deleted; left there, it would
  // lead Load to a freed id.
  if (b->name.text) names.Remove(b->name.text);
  b->Stop();
  delete b;
  // The empty slot keeps the other ids valid and makes a second Free return early, so an id is not
  // listed twice.
  buffers[id] = nullptr;
  freeIds.Add(id);
}

void ktSound::Clear() {
  ktLock hold(&lock);
  names.SetTableSize(17);
  buffers.DeleteAll();
  oneShots.DeleteAll();
  freeIds.SetSize(0);
  // The driver goes after the buffers it made. `enabled` keeps its value, hence the driver tests
  // beside it in Load and CreateStream.
  delete driver;
  driver = nullptr;
}
