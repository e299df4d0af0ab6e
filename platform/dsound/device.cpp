// The output device: SDL audio open and close, buffer creation and duplication.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/dsound/internal.h"

// Identifiers of our own.
const GUID IID_IDirectSound3DListener = {0x6B74D501, 0x3D4C, 0x4B1E, {0x9A, 0x11, 0x6C, 0x69, 0x73, 0x74, 0x6E, 0x72}};
const GUID IID_IDirectSound3DBuffer = {0x6B74D502, 0x3D4C, 0x4B1E, {0x9A, 0x11, 0x33, 0x64, 0x62, 0x75, 0x66, 0x66}};

namespace ktdsound {
namespace {

// Read when a device is created, so a change does not affect devices that already exist.
std::atomic<bool> g_nullDevice{false};
std::atomic<bool> g_trimForTest{false};
std::atomic<CaptureHook> g_hook{nullptr};
std::atomic<void*> g_hookUser{nullptr};

// The device tests pull: the most recent one still alive.
std::mutex g_currentMutex;
// Not a counted reference. The owning Device clears it under g_currentMutex before giving up its
// mixer, so a non-null value read under that mutex can be used while the mutex is held.
Mixer* g_current = nullptr;

int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void RunCaptureHook(const int16_t* out, int frames, int64_t nowNs) {
  CaptureHook hook = g_hook.load();
  if (hook) hook(out, frames, nowNs, g_hookUser.load());
}

// Our share of SDL goes; when nothing else of SDL is up, SDL itself goes too, so that what its
// start-up opened (the D-Bus connection) is not left behind.
void QuitSDLAudio() {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// Runs on SDL's audio thread. `len` is in bytes and a sample takes 2, so with two channels 4096
// bytes are 1024 frames. The mixer and the hook get the same timestamp, which ties the captured
// sound to the time it was mixed for.
void SDLCALL AudioCallback(void* user, Uint8* stream, int len) {
  int frames = len / (kDeviceChannels * 2);
  int64_t now = MonotonicNs();
  static_cast<Mixer*>(user)->Mix(reinterpret_cast<int16_t*>(stream), frames, now);
  RunCaptureHook(reinterpret_cast<int16_t*>(stream), frames, now);
}

// Ties an SDL device to a mixer. It takes over the creator's mixer reference, while sound buffers
// hold their own, so the mixer can outlive the device. An id_ of 0 means no SDL device was opened
// and there is none to close.
class Device final : public IDirectSound {
 public:
  explicit Device(Mixer* mixer, SDL_AudioDeviceID id) : mixer_(mixer), id_(id) {}
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  HRESULT QueryInterface(REFIID, LPVOID* out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, void* outer) override {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    // An outer object is reported first, even when the descriptor is missing as well.
    if (!desc || outer) return outer ? DSERR_NOAGGREGATION : DSERR_INVALIDPARAM;
    if (desc->dwSize < 20) return DSERR_INVALIDPARAM;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      if (desc->dwFlags & ~(kSecondaryFlags | DSBCAPS_PRIMARYBUFFER)) return DSERR_INVALIDPARAM;
      // A primary buffer has no sample memory here, so a size or a format in its descriptor is an
      // error.
      if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
      PrimaryBuffer* p = new (std::nothrow) PrimaryBuffer(mixer_, desc->dwFlags);
      if (!p) return DSERR_OUTOFMEMORY;
      *buffer = p;
      return DS_OK;
    }
    if (desc->dwFlags & ~kSecondaryFlags) return DSERR_INVALIDPARAM;
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
    const WAVEFORMATEX* f = desc->lpwfxFormat;
    if (!IsPlayableFormat(f)) return DSERR_BADFORMAT;
    if (desc->dwBufferBytes < f->nBlockAlign) return DSERR_INVALIDPARAM;  // not one whole frame

    SampleBlock* block = new (std::nothrow) SampleBlock;
    if (!block) return DSERR_OUTOFMEMORY;
    block->bytes = static_cast<uint8_t*>(malloc(desc->dwBufferBytes));
    if (!block->bytes) {
      delete block;
      return DSERR_OUTOFMEMORY;
    }
    block->size = desc->dwBufferBytes;
    // Fills the buffer with silence: 8-bit PCM is unsigned with its middle at 0x80, while the
    // wider formats are signed around 0.
    memset(block->bytes, f->wBitsPerSample == 8 ? 0x80 : 0, block->size);
    SoundBuffer* b = new (std::nothrow) SoundBuffer(mixer_, block, *f, desc->dwFlags);
    if (!b) {
      // The constructor did not run, so the block's only reference is still held here; releasing
      // it frees the bytes as well.
      block->Release();
      return DSERR_OUTOFMEMORY;
    }
    *buffer = b;
    return DS_OK;
  }

  HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) override {
    if (!duplicate) return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    SoundBuffer* source = dynamic_cast<SoundBuffer*>(original);
    // The cast yields null for a null pointer and for an object that is not a SoundBuffer.
    if (!source) return DSERR_INVALIDCALL;
    SoundBuffer* copy = source->Duplicate(mixer_);
    if (!copy) return DSERR_OUTOFMEMORY;
    *duplicate = copy;
    return DS_OK;
  }

  // The level is checked but not stored; it changes nothing about playback.
  HRESULT SetCooperativeLevel(HWND, DWORD level) override {
    return level == DSSCL_NORMAL || level == DSSCL_PRIORITY ? DS_OK : DSERR_INVALIDPARAM;
  }

 private:
  // The order matters. Closing the SDL device first ends the callbacks that use the mixer, then
  // g_current is cleared so that Mix can no longer pick it up, and only then is the reference
  // dropped.
  ~Device() {
    if (id_) {
      SDL_CloseAudioDevice(id_);  // waits for a running callback
      QuitSDLAudio();
    }
    {
      std::lock_guard<std::mutex> hold(g_currentMutex);
      if (g_current == mixer_) g_current = nullptr;
    }
    mixer_->Close();
    mixer_->Release();
  }

  std::atomic<ULONG> refs_{1};
  Mixer* mixer_;
  SDL_AudioDeviceID id_;
};

void MakeCurrent(Mixer* mixer) {
  std::lock_guard<std::mutex> hold(g_currentMutex);
  g_current = mixer;
}

}  // namespace

// Accepts plain PCM whose derived fields agree with each other: 2 channels of 16 bits need
// nBlockAlign 4, and at 44100 Hz nAvgBytesPerSec must be 176400. The buffer code divides by
// nBlockAlign, which these checks keep above zero.
bool IsPlayableFormat(const WAVEFORMATEX* f) {
  if (!f || f->wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f->nChannels < 1 || f->nChannels > 8) return false;
  if (f->wBitsPerSample != 8 && f->wBitsPerSample != 16 && f->wBitsPerSample != 24 && f->wBitsPerSample != 32)
    return false;
  if (f->nSamplesPerSec < DSBFREQUENCY_MIN || f->nSamplesPerSec > DSBFREQUENCY_MAX) return false;
  if (f->nBlockAlign != f->nChannels * (f->wBitsPerSample / 8)) return false;
  return f->nAvgBytesPerSec == f->nSamplesPerSec * f->nBlockAlign;
}

void SetNullDeviceForTest(bool on) { g_nullDevice = on; }
void SetDriftTrimForTest(bool on) { g_trimForTest = on; }

void SetCaptureHook(CaptureHook hook, void* user) {
  g_hook = nullptr;
  g_hookUser = user;
  g_hook = hook;
}

// Pulls sound from the current device by hand. The reference taken under g_currentMutex keeps the
// mixer alive if its device is released during the mix, which runs without that mutex. With no
// device the output is silence, the hook is not called and the result is false.
bool Mix(int16_t* out, int frames, int64_t nowNs) {
  Mixer* m;
  {
    std::lock_guard<std::mutex> hold(g_currentMutex);
    m = g_current;
    if (m) m->AddRef();
  }
  if (!m) {
    if (out && frames > 0) memset(out, 0, static_cast<size_t>(frames) * kDeviceChannels * sizeof(int16_t));
    return false;
  }
  m->Mix(out, frames, nowNs);
  m->Release();
  RunCaptureHook(out, frames, nowNs);
  return true;
}

double GetDriftTrim() {
  std::lock_guard<std::mutex> hold(g_currentMutex);
  if (!g_current) return 1.0;
  // The lock order is g_currentMutex first, then the mixer's mutex; code that needs both must keep
  // to it. Holding the outer one stops the device's destructor from dropping the mixer meanwhile.
  std::lock_guard<std::mutex> inner(g_current->mutex);
  return g_current->trim;
}

}  // namespace ktdsound

using namespace ktdsound;

// Builds the mixer, opens the output and hands both to a new Device. Until that Device exists,
// each failure path has to undo the earlier steps itself.
HRESULT DirectSoundCreate(const GUID* device, LPDIRECTSOUND* ds, void* outer) {
  if (!ds) return DSERR_INVALIDPARAM;
  *ds = nullptr;
  if (device) return DSERR_NODRIVER;  // only the default device exists
  if (outer) return DSERR_NOAGGREGATION;
  Mixer* mixer = new (std::nothrow) Mixer;
  if (!mixer) return DSERR_OUTOFMEMORY;

  SDL_AudioDeviceID id = 0;
  if (g_nullDevice) {
    mixer->trimOn = g_trimForTest;
  } else {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      QuitSDLAudio();
      mixer->Release();
      return DSERR_NODRIVER;
    }
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = kDeviceRate;
    want.format = AUDIO_S16SYS;
    want.channels = kDeviceChannels;
    // GetCurrentPosition uses the same constant to work out how far the heard position lags behind
    // the mixed one, so the two must stay in step.
    want.samples = kDevicePeriod;
    want.callback = AudioCallback;
    want.userdata = mixer;
    // With 0 for the allowed changes, SDL converts where needed and the callback gets exactly the
    // requested format, so `have` is not checked.
    id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
      QuitSDLAudio();
      mixer->Release();
      return DSERR_NODRIVER;
    }
    // SDL's dummy and disk drivers pace by whole-millisecond sleeps, not a sound clock.
    const char* driver = SDL_GetCurrentAudioDriver();
    // A missing driver name counts as a real sound clock and leaves the trim on.
    mixer->trimOn = !(driver && (!strcmp(driver, "dummy") || !strcmp(driver, "disk")));
  }
  Device* d = new (std::nothrow) Device(mixer, id);
  if (!d) {
    if (id) {
      // Closed before the mixer is released, because the callback's user pointer is that mixer.
      SDL_CloseAudioDevice(id);
      QuitSDLAudio();
    }
    mixer->Release();
    return DSERR_OUTOFMEMORY;
  }
  MakeCurrent(mixer);
  // SDL opens devices paused, so the first callback comes only after this line, when the trim is
  // set and the mixer is current.
  if (id) SDL_PauseAudioDevice(id, 0);
  *ds = d;
  return DS_OK;
}
