// Secondary buffers: locking, play state, positions, volume, pan, frequency and the 3D
// parameters with their placement in space.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/dsound/internal.h"
#include "platform/dsound/space.h"

namespace ktdsound {

// Drops one owner's share of the sample bytes. fetch_sub returns the count before the subtraction,
// so 1 means the caller held the last reference. The bytes come from malloc in
// Device::CreateSoundBuffer, hence free and not delete.
void SampleBlock::Release() {
  if (refs.fetch_sub(1) == 1) {
    free(bytes);
    delete this;
  }
}

// Takes over the caller's reference to `samples`, which the destructor gives back, and adds a
// reference of its own to the mixer. If allocating the object fails, the constructor never runs
// and the caller still has to release the block, as Duplicate and CreateSoundBuffer do.
SoundBuffer::SoundBuffer(Mixer* mixer, SampleBlock* samples, const WAVEFORMATEX& format, DWORD flags)
    : block(samples), mixer_(mixer), format_(format), flags_(flags) {
  mixer_->AddRef();
  // A trailing part-block is not counted: 10 bytes of 4-byte blocks make 2 frames.
  // CreateSoundBuffer refuses less than one whole block, so frames_ is at least 1 and can serve as
  // a divisor.
  frames_ = block->size / format_.nBlockAlign;
  memset(&params3D_, 0, sizeof(params3D_));
  params3D_.dwSize = sizeof(DS3DBUFFER);
  params3D_.dwInsideConeAngle = 360;
  params3D_.dwOutsideConeAngle = 360;
  params3D_.vConeOrientation.z = 1;
  params3D_.flMinDistance = 1;
  params3D_.flMaxDistance = 1e9f;
  params3D_.dwMode = DS3DMODE_NORMAL;
  pending3D_ = params3D_;
  SetStep(1.0);
}

SoundBuffer::~SoundBuffer() {
  block->Release();
  mixer_->Release();
}

// The copy shares the sample bytes, so what is written through one buffer's Lock is heard in the
// other too. The block's reference is taken before construction and returned if allocation fails.
SoundBuffer* SoundBuffer::Duplicate(Mixer* mixer) {
  block->refs.fetch_add(1);
  SoundBuffer* copy = new (std::nothrow) SoundBuffer(mixer, block, format_, flags_);
  if (!copy) {
    block->Release();
    return nullptr;
  }
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  copy->volume_ = volume_;
  copy->pan_ = pan_;
  copy->frequency_ = frequency_;
  copy->UpdateGains();
  copy->SetStep(1.0);
  return copy;
}

// The 3D interface is the same object under the same reference count, and is given out only to
// buffers created with DSBCAPS_CTRL3D.
HRESULT SoundBuffer::QueryInterface(REFIID iid, LPVOID* out) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (!IsEqualGUID(iid, IID_IDirectSound3DBuffer) || !(flags_ & DSBCAPS_CTRL3D)) return E_NOINTERFACE;
  AddRef();
  *out = static_cast<IDirectSound3DBuffer*>(this);
  return DS_OK;
}

ULONG SoundBuffer::AddRef() { return ++refs_; }

ULONG SoundBuffer::Release() {
  ULONG left = --refs_;
  if (left == 0) {
    {
      // Out of the mixer first; a running mix holds the mutex, so this waits for it.
      std::lock_guard<std::mutex> hold(mixer_->mutex);
      mixer_->Unlink(this);
      playing_ = false;
      // A buffer released while locked would otherwise leave the shared block counted as locked
      // for its duplicates.
      if (locked_) --block->locks;
      locked_ = false;
      ++mixer_->unlockEpoch;
      mixer_->unlocks.notify_all();
    }
    // The mutex must be unlocked by now: the destructor gives up this buffer's reference to the
    // mixer that contains it.
    delete this;
  }
  return left;
}

HRESULT SoundBuffer::GetCaps(LPDSBCAPS caps) {
  if (!caps || caps->dwSize < sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
  caps->dwFlags = flags_;
  caps->dwBufferBytes = block->size;
  caps->dwUnlockTransferRate = 0;
  caps->dwPlayCpuOverhead = 0;
  return DS_OK;
}

// cursor_ is 32.32 fixed point, with whole frames in the upper half and the fraction in the lower.
// Lock calls this with the mixer's mutex held.
DWORD SoundBuffer::WriteCursor() const { return static_cast<DWORD>(cursor_ >> 32) * format_.nBlockAlign; }

HRESULT SoundBuffer::GetCurrentPosition(LPDWORD play, LPDWORD write) {
  if (!play && !write) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  uint32_t frame = static_cast<uint32_t>(cursor_ >> 32);
  uint32_t played = frame;
  if (playing_) {
    // The device has one period of sound mixed ahead of what is heard.
    uint64_t period = (step_ * kDevicePeriod >> 32) % frames_;
    // frames_ is added before the subtraction so the unsigned value cannot drop below zero. In a
    // 1000-frame buffer with the cursor at 100 and 256 frames mixed ahead, the heard frame is (100
    // + 1000 - 256) % 1000 = 844.
    played = static_cast<uint32_t>((frame + frames_ - period) % frames_);
  }
  if (write) *write = frame * format_.nBlockAlign;
  if (play) *play = played * format_.nBlockAlign;
  return DS_OK;
}

HRESULT SoundBuffer::GetVolume(LONG* volume) {
  if (!volume) return DSERR_INVALIDPARAM;
  if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  *volume = volume_;
  return DS_OK;
}

HRESULT SoundBuffer::GetPan(LONG* pan) {
  if (!pan) return DSERR_INVALIDPARAM;
  if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  *pan = pan_;
  return DS_OK;
}

// A stored frequency_ of 0 means the format's own rate, which is then reported in its place.
HRESULT SoundBuffer::GetFrequency(LPDWORD frequency) {
  if (!frequency) return DSERR_INVALIDPARAM;
  if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  *frequency = frequency_ ? frequency_ : format_.nSamplesPerSec;
  return DS_OK;
}

HRESULT SoundBuffer::GetStatus(LPDWORD status) {
  if (!status) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  *status = playing_ ? (DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0)) : 0;
  return DS_OK;
}

HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* p1, LPDWORD n1, LPVOID* p2, LPDWORD n2,
                          DWORD flags) {
  if (!p1 || !n1) return DSERR_INVALIDPARAM;
  *p1 = nullptr;
  *n1 = 0;
  if (p2) *p2 = nullptr;
  if (n2) *n2 = 0;
  if (flags & ~(DSBLOCK_FROMWRITECURSOR | DSBLOCK_ENTIREBUFFER)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  if (locked_) return DSERR_INVALIDCALL;  // one lock at a time
  const DWORD size = block->size;
  if (flags & DSBLOCK_FROMWRITECURSOR) offset = WriteCursor();
  if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
  if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
  // A range past the end wraps to the start: with 1000 bytes, offset 800 and 500 bytes wanted, the
  // first part is 200 bytes at 800 and the second 300 bytes at 0. A caller that passes no p2 or n2
  // gets the first part alone.
  DWORD first = bytes < size - offset ? bytes : size - offset;
  lockP1_ = block->bytes + offset;
  lockN1_ = first;
  lockP2_ = nullptr;
  lockN2_ = 0;
  if (p2 && n2 && bytes > first) {
    lockP2_ = block->bytes;
    lockN2_ = bytes - first;
    *p2 = lockP2_;
    *n2 = lockN2_;
  }
  *p1 = lockP1_;
  *n1 = lockN1_;
  locked_ = true;
  // locked_ belongs to this buffer, while this count covers the buffers that share the block.
  ++block->locks;
  return DS_OK;
}

// Lock handed out pointers into the block itself, so nothing is copied back here. The sizes may be
// smaller than those locked, but a mismatch returns an error and leaves the lock in place.
HRESULT SoundBuffer::Unlock(LPVOID p1, DWORD n1, LPVOID p2, DWORD n2) {
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  if (!locked_) return DSERR_INVALIDCALL;
  if (p1 != lockP1_ || n1 > lockN1_) return DSERR_INVALIDPARAM;
  if ((p2 && p2 != lockP2_) || n2 > lockN2_) return DSERR_INVALIDPARAM;
  locked_ = false;
  --block->locks;
  // The counter changes under the mutex and before the notify, so a thread woken on `unlocks`
  // finds the new value.
  ++mixer_->unlockEpoch;
  mixer_->unlocks.notify_all();
  return DS_OK;
}

HRESULT SoundBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
  if (reserved || priority || (flags & ~DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  if (!mixer_->open) return DSERR_NODRIVER;
  looping_ = (flags & DSBPLAY_LOOPING) != 0;
  // On a buffer that already plays, Play changes only the looping flag; linking it again would
  // enter it in the mixer twice. Gains and step are prepared before Link, and the cursor stays
  // put, so a stopped buffer resumes where it was.
  if (!playing_) {
    playing_ = true;
    Prepare(mixer_->trimOn ? mixer_->trim : 1.0);
    mixer_->Link(this);
  }
  return DS_OK;
}

HRESULT SoundBuffer::Stop() {
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  playing_ = false;
  mixer_->Unlink(this);
  return DS_OK;
}

HRESULT SoundBuffer::SetCurrentPosition(DWORD position) {
  if (position >= block->size) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  uint32_t frame = position / format_.nBlockAlign;
  if (frame >= frames_) frame = frames_ - 1;  // inside a trailing part-block
  cursor_ = static_cast<uint64_t>(frame) << 32;
  return DS_OK;
}

HRESULT SoundBuffer::SetFormat(LPCWAVEFORMATEX) { return DSERR_INVALIDCALL; }

// Volume and pan are hundredths of a decibel: -2000 gives a factor of 0.1. Pan only attenuates the
// opposite side, so +1000 leaves the right at 1 and takes the left to about 0.316. The results are
// fixed point with 24 fraction bits, 1.0 being 16777216.
void SoundBuffer::UpdateGains() {
  double gain = std::pow(10.0, volume_ / 2000.0);
  double left = std::pow(10.0, (pan_ > 0 ? -pan_ : 0) / 2000.0);
  double right = std::pow(10.0, (pan_ < 0 ? pan_ : 0) / 2000.0);
  gainLeft_ = std::llround(gain * left * placeLeft_ * (1 << 24));
  gainRight_ = std::llround(gain * right * placeRight_ * (1 << 24));
}

// Shared by SetVolume and SetPan. `field` points at the member to change, which is written only
// after the capability and range checks, and under the mutex, since the gains are derived from it.
HRESULT SoundBuffer::SetGainControl(DWORD control, LONG value, LONG low, LONG high, LONG* field) {
  if (!(flags_ & control)) return DSERR_CONTROLUNAVAIL;
  if (value < low || value > high) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  *field = value;
  UpdateGains();
  return DS_OK;
}

HRESULT SoundBuffer::SetVolume(LONG volume) {
  return SetGainControl(DSBCAPS_CTRLVOLUME, volume, DSBVOLUME_MIN, DSBVOLUME_MAX, &volume_);
}

HRESULT SoundBuffer::SetPan(LONG pan) { return SetGainControl(DSBCAPS_CTRLPAN, pan, DSBPAN_LEFT, DSBPAN_RIGHT, &pan_); }

HRESULT SoundBuffer::SetFrequency(DWORD frequency) {
  if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
    return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  frequency_ = frequency;
  // Recomputed at once, with the current trim, so a playing buffer changes pitch without a
  // restart.
  SetStep(mixer_->trimOn ? mixer_->trim : 1.0);
  return DS_OK;
}

HRESULT SoundBuffer::Restore() { return DS_OK; }

// ---- 3D parameters and placement ----

namespace {

// The fields of `from` named by `fields` (kBuffer* bits) into `to`.
void Merge(DS3DBUFFER& to, const DS3DBUFFER& from, unsigned fields) {
  // The full set replaces the whole structure, including fields such as the cone and the velocity
  // that have no bit tested below.
  if (fields == kBufferAll) {
    to = from;
    return;
  }
  if (fields & kBufferPosition) to.vPosition = from.vPosition;
  if (fields & kBufferMinDistance) to.flMinDistance = from.flMinDistance;
  if (fields & kBufferMaxDistance) to.flMaxDistance = from.flMaxDistance;
}

}  // namespace

// Applies deferred 3D settings lazily: a commit raises the mixer's counter, and a buffer that
// finds the counter changed merges its pending fields. Only fields named in deferred3D_ are taken,
// because the rest of pending3D_ may be older than params3D_. The caller holds the mutex.
void SoundBuffer::CatchUpCommits() {
  if (commitsSeen_ == mixer_->commits) return;
  commitsSeen_ = mixer_->commits;
  if (!deferred3D_) return;
  Merge(params3D_, pending3D_, deferred3D_);
  deferred3D_ = 0;
  placed_ = false;
}

// Brings the gains and step up to date. The placement is recalculated only when the buffer's 3D
// parameters or the listener changed; the step is set on each call because the trim may differ.
void SoundBuffer::Prepare(double trim) {
  if (flags_ & DSBCAPS_CTRL3D) {
    CatchUpCommits();
    if (!placed_ || listenerEpoch_ != mixer_->listenerEpoch) {
      Placement p = Place(mixer_->listener, params3D_);
      placeLeft_ = p.left;
      placeRight_ = p.right;
      pitch_ = p.pitch;
      placed_ = true;
      listenerEpoch_ = mixer_->listenerEpoch;
      UpdateGains();
    }
  }
  SetStep(trim);
}

template <typename Set>
HRESULT SoundBuffer::Set3D(DWORD apply, unsigned fields, bool valid, Set set) {
  if (!valid || !ValidApply(apply)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  // Must come before the new value is stored. Otherwise a position deferred after a commit would
  // be applied by that earlier commit instead of waiting for the next one.
  CatchUpCommits();
  if (apply == DS3D_DEFERRED) {
    set(pending3D_);
    deferred3D_ |= fields;
  } else {
    set(params3D_);
    placed_ = false;
  }
  return DS_OK;
}

HRESULT SoundBuffer::GetAllParameters(LPDS3DBUFFER params) {
  if (!params || params->dwSize != sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  // Settings that have been committed show up here; those still waiting for a commit do not.
  CatchUpCommits();
  *params = params3D_;
  return DS_OK;
}

HRESULT SoundBuffer::SetAllParameters(LPCDS3DBUFFER params, DWORD apply) {
  bool valid = params && params->dwSize == sizeof(DS3DBUFFER) && ValidBuffer3D(*params);
  // The lambda dereferences params, but Set3D runs it only when `valid` is true, so a null pointer
  // ends in DSERR_INVALIDPARAM.
  return Set3D(apply, kBufferAll, valid, [&](DS3DBUFFER& p) { p = *params; });
}

HRESULT SoundBuffer::SetMinDistance(D3DVALUE distance, DWORD apply) {
  return Set3D(apply, kBufferMinDistance, ValidDistance(distance), [&](DS3DBUFFER& p) { p.flMinDistance = distance; });
}

HRESULT SoundBuffer::SetMaxDistance(D3DVALUE distance, DWORD apply) {
  return Set3D(apply, kBufferMaxDistance, ValidDistance(distance), [&](DS3DBUFFER& p) { p.flMaxDistance = distance; });
}

HRESULT SoundBuffer::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
  return Set3D(apply, kBufferPosition, ValidVector(x, y, z), [&](DS3DBUFFER& p) { p.vPosition = D3DVECTOR{x, y, z}; });
}

}  // namespace ktdsound
