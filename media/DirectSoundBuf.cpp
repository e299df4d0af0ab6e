/*
 * Wraps one DirectSound buffer and, once it is needed, its 3D interface. The driver fills in the
 * buffer pointer after construction, and the methods tolerate its being null. The three state
 * queries all read the same status word.
 */
#include "media/DirectSoundBuf.h"

#include <cstring>

DirectSoundBuf::~DirectSoundBuf() {
  if (buffer) buffer->Release();
  if (buffer3D) buffer3D->Release();
}

DWORD DirectSoundBuf::Status() {
  // Starting from 0, a missing buffer reads as not playing, not looping and not lost.
  DWORD status = 0;
  if (buffer) buffer->GetStatus(&status);
  return status;
}

void DirectSoundBuf::Play(bool loop) {
  if (!buffer) return;
  // A lost buffer refuses to play until its memory is restored.
  if (IsLost()) buffer->Restore();
  buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
}

void DirectSoundBuf::Stop() {
  if (buffer) buffer->Stop();
}

void DirectSoundBuf::Rewind() {
  if (buffer) buffer->SetCurrentPosition(0);
}

void DirectSoundBuf::SetPosition(int bytes) {
  if (buffer && bytes >= 0) buffer->SetCurrentPosition(static_cast<DWORD>(bytes));
}

void DirectSoundBuf::Write(const void* data, int size) {
  if (!buffer || !data || size <= 0) return;
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  // With DSBLOCK_ENTIREBUFFER the size argument is ignored and n1 is the full length; from offset
  // 0 nothing wraps, so p1 covers it all. Given 1000 bytes for a 4000-byte buffer, the last 3000
  // are not written.
  if (FAILED(buffer->Lock(0, static_cast<DWORD>(size), &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER))) return;
  // Callers pass the buffer's size; never read more than they gave.
  memcpy(p1, data, n1 < static_cast<DWORD>(size) ? n1 : static_cast<DWORD>(size));
  buffer->Unlock(p1, n1, p2, n2);
}

bool DirectSoundBuf::IsPlaying() { return (Status() & DSBSTATUS_PLAYING) != 0; }
bool DirectSoundBuf::IsLooping() { return (Status() & DSBSTATUS_LOOPING) != 0; }
bool DirectSoundBuf::IsLost() { return (Status() & DSBSTATUS_BUFFERLOST) != 0; }

void DirectSoundBuf::SetVolume(int v) {
  if (v > 100) v = 100;
  if (v < 0) v = 0;
  volume = v;
  // The clamp above keeps the square within DirectSound's range of -10000 to 0; 50 gives -2500, or
  // -25 dB.
  if (buffer) buffer->SetVolume(-(100 - v) * (100 - v));
}

void DirectSoundBuf::Create3D() {
  if (!buffer || FAILED(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&buffer3D)))) {
    buffer3D = nullptr;
    return;
  }
  DS3DBUFFER current;
  memset(&current, 0, sizeof(current));
  current.dwSize = sizeof(DS3DBUFFER);
  buffer3D->GetAllParameters(&current);
  buffer3D->SetMinDistance(0.0f, DS3D_IMMEDIATE);
  buffer3D->SetMaxDistance(100.0f, DS3D_IMMEDIATE);
}

void DirectSoundBuf::Set3DParams(const DS3DBUFFER* params) {
  if (buffer3D) {
    buffer3D->SetAllParameters(params, DS3D_IMMEDIATE);
    return;
  }
  Create3D();  // the parameters take effect from the next call
}

void DirectSoundBuf::Set3DPosition(const float* position) {
  // Unlike Set3DParams, this goes on to use the interface just made, so the first position already
  // counts.
  if (!buffer3D) Create3D();
  if (!buffer3D || !position) return;
  buffer3D->SetPosition(position[0], position[1], position[2], DS3D_IMMEDIATE);
}
