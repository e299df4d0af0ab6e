// A sound driver that plays nothing and records what the facade asks of it, for tests of the
// movies' sound stream and of the widgets' one-shot sounds. Every call appends a line to the
// shared `calls`.
#pragma once

#include <string>
#include <vector>

#include "core/ktSoundMgr.h"

// Stands in for a sound buffer and its driver, turning playback and creation requests into lines
// of text that a test can compare in order. The driver hands its calls list to every buffer it
// makes, so both write to one sequence. The list belongs to the test and must outlive the buffers,
// because even their destructor appends to it.
class FakeSoundBuffer : public ktSoundBase {
 public:
  explicit FakeSoundBuffer(std::vector<std::string>* calls, int bytes) : calls(calls), bytes(bytes) {}
  ~FakeSoundBuffer() override { calls->push_back("delete"); }
  void Play(bool loop) override { calls->push_back(loop ? "Play looping" : "Play once"); }
  void Stop() override { calls->push_back("Stop"); }
  void Rewind() override { calls->push_back("Rewind"); }
  // Logs the size asked for but keeps at most the buffer's capacity: 5000 bytes into a 4000-byte
  // buffer logs "Write 5000" and stores the first 4000.
  void Write(const void* data, int size) override {
    calls->push_back("Write " + std::to_string(size));
    written.assign(static_cast<const char*>(data), size_t(size < bytes ? size : bytes));
  }
  // Stays false even after Play, so code waiting for a sound to start would never see it.
  bool IsPlaying() override { return false; }
  bool IsLooping() override { return false; }
  bool IsLost() override { return false; }
  // Stored as given, without clamping or a log line.
  void SetVolume(int v) override { volume = v; }
  void Set3DParams(const DS3DBUFFER*) override {}
  void Set3DPosition(const float*) override {}
  void SetPosition(int position) override { calls->push_back("SetPosition " + std::to_string(position)); }

  std::vector<std::string>* calls;
  int bytes;
  std::string written;  // the last Write
};

class FakeSoundDriver : public ktSoundMgr {
 public:
  explicit FakeSoundDriver(std::vector<std::string>* calls) : calls(calls) {}
  bool Init(HWND, int, int, int, int) override { return true; }
  // Ignores the data and always succeeds; size becomes the buffer's capacity.
  ktSoundBase* CreateFromWav(const void*, int size, int flags) override {
    calls->push_back("CreateFromWav " + std::to_string(size) + " flags " + std::to_string(flags));
    return new FakeSoundBuffer(calls, size);
  }
  ktSoundBase* Duplicate(ktSoundBase*) override { return nullptr; }
  // Logs the format fields in structure order, so f must not be null. 16-bit stereo at 44100 Hz
  // gives "CreateBuffer 1 2 44100 176400 4 16 0 bytes ...".
  ktSoundBase* CreateBuffer(const WAVEFORMATEX* f, int bytes, int flags) override {
    calls->push_back("CreateBuffer " + std::to_string(f->wFormatTag) + " " + std::to_string(f->nChannels) + " " +
                     std::to_string(f->nSamplesPerSec) + " " + std::to_string(f->nAvgBytesPerSec) + " " +
                     std::to_string(f->nBlockAlign) + " " + std::to_string(f->wBitsPerSample) + " " +
                     std::to_string(f->cbSize) + " bytes " + std::to_string(bytes) + " flags " +
                     std::to_string(flags));
    return last = new FakeSoundBuffer(calls, bytes);
  }
  void SetListener(const DS3DLISTENER*) override {}
  void SetListenerPosition(const float*, const float*, const float*) override {}

  std::vector<std::string>* calls;
  // Set by CreateBuffer only, not by CreateFromWav, and not cleared when the buffer is deleted, so
  // read it before the stream is freed.
  FakeSoundBuffer* last = nullptr;  // owned by the facade
};
