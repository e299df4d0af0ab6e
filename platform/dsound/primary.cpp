// The primary buffer: the device's format and, with CTRL3D, the device's 3D listener.
#include <cstring>

#include "platform/dsound/internal.h"
#include "platform/dsound/space.h"

namespace ktdsound {

// The reference taken here is given back in the destructor, so the mixer stays alive as long as
// the primary does and the listener methods use mixer_ without testing it.
PrimaryBuffer::PrimaryBuffer(Mixer* mixer, DWORD flags) : mixer_(mixer), flags_(flags) { mixer_->AddRef(); }

PrimaryBuffer::~PrimaryBuffer() { mixer_->Release(); }

HRESULT PrimaryBuffer::QueryInterface(REFIID iid, LPVOID* out) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  // One interface is answered, and only for a buffer made with DSBCAPS_CTRL3D. Any other
  // identifier, IID_IUnknown included, gets E_NOINTERFACE with *out already null.
  if (!IsEqualGUID(iid, IID_IDirectSound3DListener) || !(flags_ & DSBCAPS_CTRL3D)) return E_NOINTERFACE;
  AddRef();  // the listener keeps the primary alive
  *out = static_cast<IDirectSound3DListener*>(this);
  return DS_OK;
}

ULONG PrimaryBuffer::AddRef() { return ++refs_; }

ULONG PrimaryBuffer::Release() {
  // The count is kept in a local because refs_ is gone once delete has run.
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT PrimaryBuffer::GetCaps(LPDSBCAPS caps) {
  // A larger dwSize is accepted here, whereas GetAllParameters wants an exact match because it
  // assigns the whole structure.
  if (!caps || caps->dwSize < sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
  caps->dwFlags = flags_;
  // One device period in bytes; the 2 is the size of a sample at the 16 bits that SetFormat
  // insists on.
  caps->dwBufferBytes = kDevicePeriod * kDeviceChannels * 2;
  caps->dwUnlockTransferRate = 0;
  caps->dwPlayCpuOverhead = 0;
  return DS_OK;
}

HRESULT PrimaryBuffer::GetStatus(LPDWORD status) {
  if (!status) return DSERR_INVALIDPARAM;
  *status = 0;
  return DS_OK;
}

// Changes nothing: a format is accepted only if it is the one the device already runs at. The
// derived fields must agree too, so the right rate with a wrong nBlockAlign or nAvgBytesPerSec is
// still refused.
HRESULT PrimaryBuffer::SetFormat(LPCWAVEFORMATEX f) {
  if (!f) return DSERR_INVALIDPARAM;
  bool same = f->wFormatTag == WAVE_FORMAT_PCM && f->nChannels == kDeviceChannels &&
              f->nSamplesPerSec == static_cast<DWORD>(kDeviceRate) && f->wBitsPerSample == 16 &&
              f->nBlockAlign == kDeviceChannels * 2 &&
              f->nAvgBytesPerSec == static_cast<DWORD>(kDeviceRate * kDeviceChannels * 2);
  return same ? DS_OK : DSERR_PRIOLEVELNEEDED;
}

HRESULT PrimaryBuffer::Restore() { return DS_OK; }

// The primary carries no samples here: the mixer owns the device's output.
HRESULT PrimaryBuffer::GetCurrentPosition(LPDWORD, LPDWORD) { return DSERR_INVALIDCALL; }
HRESULT PrimaryBuffer::GetVolume(LONG*) { return DSERR_INVALIDCALL; }
HRESULT PrimaryBuffer::GetPan(LONG*) { return DSERR_INVALIDCALL; }
HRESULT PrimaryBuffer::GetFrequency(LPDWORD) { return DSERR_INVALIDCALL; }
HRESULT PrimaryBuffer::Lock(DWORD, DWORD, LPVOID* p1, LPDWORD n1, LPVOID* p2, LPDWORD n2, DWORD) {
  // The outputs are cleared before failing, so a caller that ignores the result finds no memory
  // and a length of 0.
  if (p1) *p1 = nullptr;
  if (n1) *n1 = 0;
  if (p2) *p2 = nullptr;
  if (n2) *n2 = 0;
  return DSERR_PRIOLEVELNEEDED;
}
HRESULT PrimaryBuffer::Play(DWORD, DWORD, DWORD) { return DSERR_PRIOLEVELNEEDED; }
HRESULT PrimaryBuffer::SetCurrentPosition(DWORD) { return DSERR_INVALIDCALL; }
HRESULT PrimaryBuffer::SetVolume(LONG) { return DSERR_INVALIDCALL; }
HRESULT PrimaryBuffer::SetPan(LONG) { return DSERR_INVALIDCALL; }
HRESULT PrimaryBuffer::SetFrequency(DWORD) { return DSERR_INVALIDCALL; }
HRESULT PrimaryBuffer::Stop() { return DSERR_INVALIDCALL; }
HRESULT PrimaryBuffer::Unlock(LPVOID, DWORD, LPVOID, DWORD) { return DSERR_INVALIDCALL; }

// ---- the listener: the device's, shared by every 3D buffer ----

namespace {

// The fields of `from` named by `fields` (kListener* bits) into `to`.
void Merge(DS3DLISTENER& to, const DS3DLISTENER& from, unsigned fields) {
  // Velocity and the distance, roll-off and Doppler factors have no bit tested below, so they
  // reach `to` through this whole copy alone.
  if (fields == kListenerAll) {
    to = from;
    return;
  }
  if (fields & kListenerPosition) to.vPosition = from.vPosition;
  if (fields & kListenerOrientation) {
    to.vOrientFront = from.vOrientFront;
    to.vOrientTop = from.vOrientTop;
  }
}

}  // namespace

// The common path of the three setters. `set` must write just the members that `fields` names,
// since a later commit merges no others from the pending block. `valid` is worked out by the
// caller before the lock is taken.
template <typename Set>
HRESULT PrimaryBuffer::SetListener(DWORD apply, unsigned fields, bool valid, Set set) {
  // This return comes before `set` runs, which lets SetAllParameters dereference params in its
  // lambda: a null params has already made `valid` false.
  if (!valid || !ValidApply(apply)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  if (apply == DS3D_DEFERRED) {
    set(mixer_->listenerPending);
    // The bits add up over calls: a deferred position followed by a deferred orientation is
    // applied by one commit.
    mixer_->listenerDeferred |= fields;
  } else {
    set(mixer_->listener);
    // The epoch moves when the live block changes; a deferred call leaves it alone until the
    // commit.
    ++mixer_->listenerEpoch;
  }
  return DS_OK;
}

// Reads the live block, so a deferred change does not show here before CommitDeferredSettings.
HRESULT PrimaryBuffer::GetAllParameters(LPDS3DLISTENER params) {
  if (!params || params->dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  *params = mixer_->listener;
  return DS_OK;
}

HRESULT PrimaryBuffer::SetAllParameters(LPCDS3DLISTENER params, DWORD apply) {
  // The order of the tests matters: null first, then the size, and only then does ValidListener
  // read the members.
  bool valid = params && params->dwSize == sizeof(DS3DLISTENER) && ValidListener(*params);
  return SetListener(apply, kListenerAll, valid, [&](DS3DLISTENER& l) { l = *params; });
}

HRESULT PrimaryBuffer::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
  return SetListener(apply, kListenerPosition, ValidVector(x, y, z),
                     [&](DS3DLISTENER& l) { l.vPosition = D3DVECTOR{x, y, z}; });
}

HRESULT PrimaryBuffer::SetOrientation(D3DVALUE frontX, D3DVALUE frontY, D3DVALUE frontZ, D3DVALUE topX,
                                      D3DVALUE topY, D3DVALUE topZ, DWORD apply) {
  // Only finiteness is tested. A front of zero length or a top along the front is accepted here
  // and resolved by ListenerFrame in space.cpp.
  bool valid = ValidVector(frontX, frontY, frontZ) && ValidVector(topX, topY, topZ);
  return SetListener(apply, kListenerOrientation, valid, [&](DS3DLISTENER& l) {
    l.vOrientFront = D3DVECTOR{frontX, frontY, frontZ};
    l.vOrientTop = D3DVECTOR{topX, topY, topZ};
  });
}

HRESULT PrimaryBuffer::CommitDeferredSettings() {
  std::lock_guard<std::mutex> hold(mixer_->mutex);
  if (mixer_->listenerDeferred) {
    Merge(mixer_->listener, mixer_->listenerPending, mixer_->listenerDeferred);
    // Cleared once merged; otherwise the next commit would put these old pending values over newer
    // immediate ones.
    mixer_->listenerDeferred = 0;
    ++mixer_->listenerEpoch;
  }
  ++mixer_->commits;  // each 3D buffer applies its own deferred settings when next touched
  return DS_OK;
}

}  // namespace ktdsound
