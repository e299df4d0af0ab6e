/*
 * Makes the sound buffers and the 3D listener from one DirectSound device. Init has to succeed
 * first: without a device each creating method gives up. CreateFromWav parses the file, gets a
 * buffer through CreateBuffer and copies the samples in, while Duplicate makes a second buffer
 * over existing samples. The listener is taken from a primary buffer on the first SetListener.
 * Buffers are handed to the caller and not tracked here.
 */
#include "media/DirectSoundMgr.h"

#include <cstring>

#include "media/DirectSoundBuf.h"
#include "media/ktWavFile.h"

DirectSoundMgr::~DirectSoundMgr() {
  if (listener) listener->Release();
  listener = nullptr;
  if (ds) ds->Release();
  ds = nullptr;
}

DWORD DirectSoundMgr::MapFlags(int flags) {
  static const struct {
    int engine;
    DWORD caps;
  } kMap[] = {
      {0x001, DSBCAPS_CTRLPAN},         {0x002, DSBCAPS_CTRLVOLUME},          {0x004, DSBCAPS_CTRLFREQUENCY},
      {0x008, DSBCAPS_STATIC},          {0x020, DSBCAPS_CTRL3D},              {0x040, DSBCAPS_CTRLPOSITIONNOTIFY},
      {0x080, DSBCAPS_STICKYFOCUS},     {0x100, DSBCAPS_GLOBALFOCUS},         {0x200, DSBCAPS_GETCURRENTPOSITION2},
  };
  DWORD caps = 0;
  // Each set bit adds its capability: 0x2A is 0x02 + 0x08 + 0x20, so volume control, static memory
  // and 3D control.
  for (const auto& m : kMap)
    if (flags & m.engine) caps |= m.caps;
  return caps;
}

bool DirectSoundMgr::Init(HWND window, int cooperativeLevel, int channels, int rate, int bits) {
  if (FAILED(DirectSoundCreate(nullptr, &ds, nullptr))) {
    ds = nullptr;
    return false;
  }
  if (FAILED(ds->SetCooperativeLevel(window, static_cast<DWORD>(cooperativeLevel)))) {
    ds->Release();
    // Nulled so that later calls and the destructor see no device.
    ds = nullptr;
    return false;
  }
  SetPrimaryFormat(channels, rate, bits);  // may be refused at this level; not needed
  return true;
}

bool DirectSoundMgr::SetPrimaryFormat(int channels, int rate, int bits) {
  if (!ds) return false;
  DSBUFFERDESC desc;
  memset(&desc, 0, sizeof(desc));
  desc.dwSize = 36;
  // A primary buffer must be described with size 0 and no format, as the memset left them; its
  // format is set afterwards through SetFormat.
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* primary = nullptr;
  if (FAILED(ds->CreateSoundBuffer(&desc, &primary, nullptr)) || !primary) return false;
  WAVEFORMATEX f;
  memset(&f, 0, sizeof(f));
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = static_cast<DWORD>(rate);
  // Bytes per frame: 16 bits in stereo give 16 / 8 * 2 = 4, and at 44100 frames a second 176400
  // bytes a second.
  f.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  f.wBitsPerSample = static_cast<WORD>(bits);
  bool ok = SUCCEEDED(primary->SetFormat(&f));
  primary->Release();
  return ok;
}

ktSoundBase* DirectSoundMgr::CreateBuffer(const WAVEFORMATEX* format, int bytes, int flags) {
  if (!ds) return nullptr;
  DSBUFFERDESC desc;
  memset(&desc, 0, sizeof(desc));
  desc.dwSize = 36;
  desc.dwFlags = MapFlags(flags);
  // A negative count would turn into a huge unsigned one: -1 would ask for 4294967295 bytes.
  desc.dwBufferBytes = bytes < 0 ? 0 : static_cast<DWORD>(bytes);
  desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(format);
  DirectSoundBuf* b = new DirectSoundBuf(static_cast<uint32_t>(flags));
  if (FAILED(ds->CreateSoundBuffer(&desc, &b->buffer, nullptr)) || !b->buffer) {
    // Nulled so that the destructor releases nothing.
    b->buffer = nullptr;
    delete b;
    return nullptr;
  }
  return b;
}

ktSoundBase* DirectSoundMgr::CreateFromWav(const void* data, int size, int flags) {
  ktWavFile wav;
  if (!wav.Parse(data, size)) return nullptr;
  WAVEFORMATEX f;
  memset(&f, 0, sizeof(f));
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(wav.channels);
  f.nSamplesPerSec = static_cast<DWORD>(wav.sampleRate);
  f.nBlockAlign = static_cast<WORD>(wav.bitsPerSample / 8 * wav.channels);
  f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
  f.wBitsPerSample = static_cast<WORD>(wav.bitsPerSample);
  ktSoundBase* b = CreateBuffer(&f, wav.dataSize, flags);
  // The buffer was made with exactly dataSize bytes, so this one Write fills it.
  if (b) b->Write(wav.data, wav.dataSize);
  return b;
}

ktSoundBase* DirectSoundMgr::Duplicate(ktSoundBase* source) {
  // The cast is unchecked: source must be a buffer made by this driver.
  DirectSoundBuf* from = static_cast<DirectSoundBuf*>(source);
  if (!ds || !from || !from->buffer) return nullptr;
  // The samples are shared, not copied, so a Write to either buffer changes what both play.
  DirectSoundBuf* b = new DirectSoundBuf(0);
  if (FAILED(ds->DuplicateSoundBuffer(from->buffer, &b->buffer)) || !b->buffer) {
    b->buffer = nullptr;
    delete b;
    return nullptr;
  }
  return b;
}

bool DirectSoundMgr::CreateListener() {
  if (!ds) return false;
  DSBUFFERDESC desc;
  memset(&desc, 0, sizeof(desc));
  desc.dwSize = 36;
  // DirectSound offers the listener interface only on a primary buffer made with 3D control.
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME;
  IDirectSoundBuffer* primary = nullptr;
  if (FAILED(ds->CreateSoundBuffer(&desc, &primary, nullptr)) || !primary) return false;
  if (FAILED(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener))))
    listener = nullptr;  // a failed query is a failed creation
  // The listener holds a reference of its own, so the primary buffer's pointer can be let go.
  primary->Release();
  return listener != nullptr;
}

void DirectSoundMgr::SetListener(const DS3DLISTENER* params) {
  // While creation fails the listener stays null, so the next call tries again.
  if (!listener && !CreateListener()) return;
  listener->SetAllParameters(params, DS3D_IMMEDIATE);
}

void DirectSoundMgr::SetListenerPosition(const float* position, const float* front, const float* up) {
  if (!listener) return;
  if (position) listener->SetPosition(position[0], position[1], position[2], DS3D_IMMEDIATE);
  // Orientation needs both vectors: with only one of them it is left unchanged, while the position
  // is set independently.
  if (front && up) listener->SetOrientation(front[0], front[1], front[2], up[0], up[1], up[2], DS3D_IMMEDIATE);
}
