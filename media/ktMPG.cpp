#include "media/ktMPG.h"

#include <cstring>

#include "core/ktIFace.h"

ktMPG::~ktMPG() { Close(); }

bool ktMPG::Open(const char* path, bool stream) {
  if (IsOpen()) Close();
  Log(kLogRed, "MPG.Open(%s) Failed!", path ? path : "(null)");
  Close();
  return false;
}

void ktMPG::Close() {
  CloseDevice();
  EnterCriticalSection(&CritSec);
  delete File.exchange(nullptr);
  Time = 0;
  LeaveCriticalSection(&CritSec);
  CloseThread();
}

bool ktMPG::IsOpen() { return File != nullptr; }

void ktMPG::Rewind() {}

void ktMPG::SetAudioBufferSize(int bytes) {
  AudioRing.SetSize(bytes);
  if (AudioRing.count) memset(AudioRing.data, 0, AudioRing.count);
}

int ktMPG::GetSuggestedBufferSize(int stream) { return 0; }
