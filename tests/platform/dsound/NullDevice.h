// A DirectSound device with no SDL stream behind it: the test mixes at times of its choosing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dsound/dsound.h"

inline WAVEFORMATEX PcmFormat(int channels, int rate, int bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = static_cast<DWORD>(rate);
  f.wBitsPerSample = static_cast<WORD>(bits);
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  return f;
}

class NullDevice {
 public:
  explicit NullDevice(bool trim = false) {
    ktdsound::SetNullDeviceForTest(true);
    ktdsound::SetDriftTrimForTest(trim);
    ok = SUCCEEDED(DirectSoundCreate(nullptr, &ds, nullptr));
  }
  ~NullDevice() {
    if (ds) ds->Release();
    ktdsound::SetNullDeviceForTest(false);
    ktdsound::SetDriftTrimForTest(false);
  }
  NullDevice(const NullDevice&) = delete;
  NullDevice& operator=(const NullDevice&) = delete;

  // A secondary buffer, or NULL with the failure in `hr`.
  IDirectSoundBuffer* Create(const WAVEFORMATEX& f, DWORD bytes, DWORD flags = DSBCAPS_CTRLVOLUME) {
    WAVEFORMATEX format = f;
    DSBUFFERDESC d{};
    d.dwSize = 36;
    d.dwFlags = flags;
    d.dwBufferBytes = bytes;
    d.lpwfxFormat = &format;
    IDirectSoundBuffer* b = nullptr;
    hr = ds->CreateSoundBuffer(&d, &b, nullptr);
    return b;
  }

  // The 3D listener as the engine gets it: from a primary buffer with 3D and volume control,
  // which is then released. NULL when either step fails.
  IDirectSound3DListener* CreateListener() {
    DSBUFFERDESC p{};
    p.dwSize = 36;
    p.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME;
    IDirectSoundBuffer* primary = nullptr;
    IDirectSound3DListener* listener = nullptr;
    if (SUCCEEDED(ds->CreateSoundBuffer(&p, &primary, nullptr))) {
      primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener));
      primary->Release();
    }
    return listener;
  }

  // Fills the whole buffer with `bytes` (which holds at least its size).
  static void Fill(IDirectSoundBuffer* b, const void* bytes) {
    void* p1 = nullptr;
    DWORD n1 = 0;
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    memcpy(p1, bytes, n1);
    ASSERT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
  }

  // Mixes n device frames at the test's clock (advanced by their duration).
  std::vector<int16_t> Mix(int n) {
    std::vector<int16_t> out(static_cast<size_t>(n) * 2);
    ktdsound::Mix(out.data(), n, nowNs);
    nowNs += static_cast<int64_t>(n) * 1000000000LL / ktdsound::kDeviceRate;
    return out;
  }

  static DWORD WriteCursor(IDirectSoundBuffer* b) {
    DWORD play = 0, write = 0;
    b->GetCurrentPosition(&play, &write);
    return write;
  }
  static DWORD Status(IDirectSoundBuffer* b) {
    DWORD s = 0;
    b->GetStatus(&s);
    return s;
  }

  IDirectSound* ds = nullptr;
  bool ok = false;
  HRESULT hr = DS_OK;
  int64_t nowNs = 1000000000LL;
};
