#include "media/ktMP3.h"

#include <cstring>

#include "core/ktIFace.h"

ktMP3::~ktMP3() { Close(); }

bool ktMP3::Open(const char* path, bool stream) {
  if (IsOpen()) Close();
  Log(kLogRed, "MP3.Open(%s) Failed!", path ? path : "(null)");
  Close();
  return false;
}

void ktMP3::Close() {
  CloseDevice();
  EnterCriticalSection(&CritSec);
  delete File.exchange(nullptr);
  Time = 0;
  LeaveCriticalSection(&CritSec);
  CloseThread();
}

bool ktMP3::IsOpen() { return File != nullptr; }

void ktMP3::Rewind() {}

void ktMP3::SetAudioBufferSize(int bytes) {
  AudioRing.SetSize(bytes);
  if (AudioRing.count) memset(AudioRing.data, 0, AudioRing.count);
}

int ktMP3::GetSuggestedBufferSize(int stream) { return 0; }
