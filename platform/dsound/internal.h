// Inside the dsound layer only: the mixer shared by a device and its buffers, the buffer
// objects and their 3D parts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/dsound/dsound.h"

namespace ktdsound {

// Sample memory, shared by a buffer and its duplicates. Lock/Unlock count here, so a write
// through any of them holds the mixer off all of them.
struct SampleBlock {
  std::atomic<int> refs{1};
  uint8_t* bytes = nullptr;
  DWORD size = 0;
  int locks = 0;  // outstanding Locks (under the mixer's mutex)
  void Release();
};

class SoundBuffer;

// Everything the SDL callback touches. Ref-counted: the device and every buffer hold it, so
// buffers outliving their device stay safe.
class Mixer {
 public:
  std::atomic<int> refs{1};
  std::mutex mutex;                 // the layer lock: buffer state, the playing list, the trim
  std::condition_variable unlocks;  // an Unlock or a buffer release happened
  uint64_t unlockEpoch = 0;
  bool open = true;                  // false once the device is gone
  SoundBuffer* playing = nullptr;    // playing buffers, an intrusive list

  // The 3D listener of the device: the values in force, and those set DS3D_DEFERRED since
  // the last commit (fields in listenerDeferred, kListener* bits).
  DS3DLISTENER listener;
  DS3DLISTENER listenerPending;
  unsigned listenerDeferred = 0;
  uint64_t listenerEpoch = 0;  // counts changes of `listener`: 3D buffers place themselves anew
  uint64_t commits = 0;        // counts CommitDeferredSettings: buffers apply what they deferred

  // Drift trim: a virtual clock at trim / 44100 s per device frame against CLOCK_MONOTONIC.
  bool trimOn = false;
  double trim = 1.0;
  bool started = false;
  int64_t firstNs = 0;
  double virtualSeconds = 0;
  bool gapSet = false;
  double gap = 0;
  double error = 0;  // low-passed

  Mixer();
  void AddRef() { refs.fetch_add(1); }
  void Release();

  // The callback's work: out receives `frames` interleaved stereo frames.
  void Mix(int16_t* out, int frames, int64_t nowNs);
  // Device gone: every playing buffer stops; later Plays fail.
  void Close();

  // Under `mutex`:
  void Link(SoundBuffer* b);
  void Unlink(SoundBuffer* b);

 private:
  void UpdateTrim(int64_t nowNs);
  void WaitForWriters(std::unique_lock<std::mutex>& hold);
  void MixChunk(int64_t* acc, int frames);
};

// Every IDirectSoundBuffer call (IUnknown's with them), declared as overrides: the secondary and
// the primary buffer each answer all of them, in their own ways.
#define KT_DIRECTSOUNDBUFFER_CALLS                                                                \
  HRESULT QueryInterface(REFIID iid, LPVOID* out) override;                                       \
  ULONG AddRef() override;                                                                        \
  ULONG Release() override;                                                                       \
  HRESULT GetCaps(LPDSBCAPS caps) override;                                                       \
  HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override;                               \
  HRESULT GetVolume(LONG* volume) override;                                                       \
  HRESULT GetPan(LONG* pan) override;                                                             \
  HRESULT GetFrequency(LPDWORD frequency) override;                                               \
  HRESULT GetStatus(LPDWORD status) override;                                                     \
  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* p1, LPDWORD n1, LPVOID* p2, LPDWORD n2,         \
               DWORD flags) override;                                                             \
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;                             \
  HRESULT SetCurrentPosition(DWORD position) override;                                            \
  HRESULT SetFormat(LPCWAVEFORMATEX format) override;                                             \
  HRESULT SetVolume(LONG volume) override;                                                        \
  HRESULT SetPan(LONG pan) override;                                                              \
  HRESULT SetFrequency(DWORD frequency) override;                                                 \
  HRESULT Stop() override;                                                                        \
  HRESULT Unlock(LPVOID p1, DWORD n1, LPVOID p2, DWORD n2) override;                              \
  HRESULT Restore() override;

// A secondary buffer.
class SoundBuffer final : public IDirectSoundBuffer, public IDirectSound3DBuffer {
 public:
  SoundBuffer(Mixer* mixer, SampleBlock* block, const WAVEFORMATEX& format, DWORD flags);
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  KT_DIRECTSOUNDBUFFER_CALLS

  // IDirectSound3DBuffer (AddRef and Release are shared above)
  HRESULT GetAllParameters(LPDS3DBUFFER params) override;
  HRESULT SetAllParameters(LPCDS3DBUFFER params, DWORD apply) override;
  HRESULT SetMinDistance(D3DVALUE distance, DWORD apply) override;
  HRESULT SetMaxDistance(D3DVALUE distance, DWORD apply) override;
  HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;

  // The mixer's side, all under the mixer's mutex.
  // Adds `frames` device frames of this buffer to acc (stereo, Q24 gains); false when a
  // one-shot ran out (it is then stopped and at 0).
  bool MixInto(int64_t* acc, int frames);
  // Moves the cursor by `frames` device frames without reading samples.
  bool Advance(uint64_t frames);
  void SetStep(double trim);
  // Before a mix: a 3D buffer whose parameters or listener changed is placed anew (its gains
  // and Doppler pitch), then the step follows the trim and the pitch.
  void Prepare(double trim);
  // A new buffer over the same samples (its own state, stopped at 0); NULL when memory is short.
  SoundBuffer* Duplicate(Mixer* mixer);

  SoundBuffer* next = nullptr;  // the mixer's playing list
  SoundBuffer* prev = nullptr;
  bool linked = false;
  SampleBlock* block;

 private:
  ~SoundBuffer();
  friend class Mixer;
  void UpdateGains();
  // SetVolume and SetPan: the control the buffer was made with, the value in [low, high], then
  // `field` set and the gains worked out again.
  HRESULT SetGainControl(DWORD control, LONG value, LONG low, LONG high, LONG* field);
  DWORD WriteCursor() const;
  // The 3D parameters: settings deferred before the device's last commit take effect first.
  void CatchUpCommits();
  // One 3D setter: validated by `valid`, applied to the values in force or kept for the commit.
  template <typename Set>
  HRESULT Set3D(DWORD apply, unsigned fields, bool valid, Set set);

  std::atomic<ULONG> refs_{1};
  Mixer* mixer_;
  WAVEFORMATEX format_;
  DWORD flags_;
  uint32_t frames_;  // whole blocks in the buffer
  // State below is guarded by the mixer's mutex.
  uint64_t cursor_ = 0;  // frame << 32 | fraction
  uint64_t step_ = 0;    // buffer frames per device frame, 32.32
  bool playing_ = false;
  bool looping_ = false;
  LONG volume_ = 0;
  LONG pan_ = 0;
  DWORD frequency_ = 0;  // 0: the format's rate
  int64_t gainLeft_ = 1 << 24;
  int64_t gainRight_ = 1 << 24;
  // Placement in space (3D buffers): the model's gains and pitch, worked out for the listener
  // as of listenerEpoch_; placed_ false: to be worked out again before the next mix.
  double placeLeft_ = 1;
  double placeRight_ = 1;
  double pitch_ = 1;
  bool placed_ = false;
  uint64_t listenerEpoch_ = 0;
  bool locked_ = false;
  void* lockP1_ = nullptr;
  DWORD lockN1_ = 0;
  void* lockP2_ = nullptr;
  DWORD lockN2_ = 0;
  DS3DBUFFER params3D_;   // in force
  DS3DBUFFER pending3D_;  // set DS3D_DEFERRED, fields in deferred3D_ (kBuffer* bits)
  unsigned deferred3D_ = 0;
  uint64_t commitsSeen_ = 0;
};

// A primary buffer; with CTRL3D it also answers the device's listener.
class PrimaryBuffer final : public IDirectSoundBuffer, public IDirectSound3DListener {
 public:
  PrimaryBuffer(Mixer* mixer, DWORD flags);
  PrimaryBuffer(const PrimaryBuffer&) = delete;
  PrimaryBuffer& operator=(const PrimaryBuffer&) = delete;

  KT_DIRECTSOUNDBUFFER_CALLS

  // IDirectSound3DListener
  HRESULT GetAllParameters(LPDS3DLISTENER params) override;
  HRESULT SetAllParameters(LPCDS3DLISTENER params, DWORD apply) override;
  HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
  HRESULT SetOrientation(D3DVALUE frontX, D3DVALUE frontY, D3DVALUE frontZ, D3DVALUE topX,
                         D3DVALUE topY, D3DVALUE topZ, DWORD apply) override;
  HRESULT CommitDeferredSettings() override;

 private:
  template <typename Set>
  HRESULT SetListener(DWORD apply, unsigned fields, bool valid, Set set);
  ~PrimaryBuffer();
  std::atomic<ULONG> refs_{1};
  Mixer* mixer_;
  DWORD flags_;
};

// The 3D calls take either way of applying.
inline bool ValidApply(DWORD apply) { return apply == DS3D_IMMEDIATE || apply == DS3D_DEFERRED; }

// Which fields of a 3D block a setter changes, so that a commit applies exactly what was
// deferred (an immediate setting made after a deferred one of another field survives it).
const unsigned kListenerPosition = 1, kListenerOrientation = 2, kListenerAll = 0xFF;
const unsigned kBufferPosition = 1, kBufferMinDistance = 2, kBufferMaxDistance = 4, kBufferAll = 0xFF;

// Format rules shared by creation and tests of the layer.
bool IsPlayableFormat(const WAVEFORMATEX* f);
const DWORD kSecondaryFlags = DSBCAPS_STATIC | DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY |
                              DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY |
                              DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS |
                              DSBCAPS_GETCURRENTPOSITION2;

}  // namespace ktdsound
