// A sound driver that plays nothing and records what it and its buffers were asked, in order,
// in SoundCalls(): "CreateFromWav(10)", "SetVolume(99)", "Play(once)" ... CreateFromWav accepts
// data that starts with "RIFF" and refuses anything else.
#pragma once

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/ktSoundBase.h"
#include "core/ktSoundMgr.h"

// Stands in for a sound device: the driver hands out buffers, and both append most of the calls
// they get to one list shared by the whole program, so entries from different buffers interleave
// in call order. Nothing here empties the list, so a test that compares it must clear what earlier
// ones left.
inline std::vector<std::string>& SoundCalls() {
  static std::vector<std::string> calls;
  return calls;
}

class RecordingSoundBuffer : public ktSoundBase {
 public:
  explicit RecordingSoundBuffer(int f) { flags = static_cast<uint32_t>(f); }
  void Play(bool loop) override {
    // Stays true until Stop, even for a one-shot sound, since no playback ever runs out.
    playing = true;
    looping = loop;
    SoundCalls().push_back(loop ? "Play(loop)" : "Play(once)");
  }
  void Stop() override {
    playing = false;
    SoundCalls().push_back("Stop");
  }
  void Rewind() override { SoundCalls().push_back("Rewind"); }
  void Write(const void* data, int size) override {
    // Keeps at most the first four bytes: a size of 4096 copies 4, while a size of 2 leaves the
    // other two bytes from the previous write.
    memcpy(&lastWritten, data,
           sizeof(lastWritten) < static_cast<size_t>(size) ? sizeof(lastWritten) : size);
    // Writes are counted here and leave no entry in SoundCalls().
    ++writes;
  }
  bool IsPlaying() override { return playing; }
  bool IsLooping() override { return looping; }
  bool IsLost() override { return false; }
  void SetVolume(int v) override {
    volume = v;
    SoundCalls().push_back("SetVolume(" + std::to_string(v) + ")");
  }
  void Set3DParams(const DS3DBUFFER* p) override {
    SoundCalls().push_back("Set3DParams(mode " + std::to_string(p->dwMode) + ")");
  }
  void Set3DPosition(const float* p) override {
    // A null position is accepted but not recorded.
    if (p) SoundCalls().push_back("Set3DPosition");
  }
  void SetPosition(int bytes) override {
    SoundCalls().push_back("SetPosition(" + std::to_string(bytes) + ")");
  }
  bool playing = false, looping = false;
  int lastWritten = 0;
  std::atomic<int> writes{0};
};

class RecordingSoundDriver : public ktSoundMgr {
 public:
  bool Init(HWND, int, int, int, int) override { return true; }
  ktSoundBase* CreateFromWav(const void* data, int size, int flags) override {
    // Recorded before the data is checked, so refused data leaves an entry too.
    SoundCalls().push_back("CreateFromWav(" + std::to_string(flags) + ")");
    // The size test comes first so that memcmp never reads past shorter data.
    return size >= 4 && !memcmp(data, "RIFF", 4) ? new RecordingSoundBuffer(flags) : nullptr;
  }
  ktSoundBase* Duplicate(ktSoundBase*) override { return nullptr; }
  ktSoundBase* CreateBuffer(const WAVEFORMATEX*, int bytes, int flags) override {
    return bytes > 0 ? new RecordingSoundBuffer(flags) : nullptr;
  }
  void SetListener(const DS3DLISTENER* l) override { listenerDistance = l->flDistanceFactor; }
  void SetListenerPosition(const float*, const float*, const float*) override {}
  float listenerDistance = 0;
};
