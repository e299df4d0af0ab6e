// DirectSound: one output device, primary and secondary buffers, the 3D listener and sound
// placed in space, over SDL2 audio and a software mixer of our own.
//
// The device plays 2 channels of 16-bit samples at 44100 Hz; SDL converts to whatever the
// sound server wants. Secondary buffers are mixed straight from their sample memory as the
// device asks for sound: no queue, no converted copy, so a write reaches every position not yet
// mixed. A playing buffer's cursor advances exactly its frequency in frames a second of device
// sound (a drift trim keeps device seconds on CLOCK_MONOTONIC on real-time devices).
//
// Threads: every call is safe from any thread; calls on one buffer from two threads at once
// are serialised. The mixer runs on SDL's audio thread and never calls out of this layer (no
// engine code, no log, no allocation), so callers may hold their own locks around any call
// here. Error codes are ours; callers test FAILED/SUCCEEDED only.
#pragma once

#include <cstdint>

#include "platform/win32/com.h"
#include "platform/win32/types.h"

// ---- formats and descriptors -------------------------------------------------------------

#define WAVE_FORMAT_PCM 1

#pragma pack(push, 1)
// The 18-byte wave format of RIFF files and of the engine's movie records.
struct WAVEFORMATEX {
  WORD wFormatTag;       // 1 (PCM) only for buffers
  WORD nChannels;        // 1..8; channel 0 plays left, 1 right, a mono buffer on both
  DWORD nSamplesPerSec;  // 100..200000
  DWORD nAvgBytesPerSec;  // must be nSamplesPerSec x nBlockAlign
  WORD nBlockAlign;      // must be nChannels x wBitsPerSample / 8
  WORD wBitsPerSample;   // 8 (unsigned) or 16, 24, 32 (signed, little-endian)
  WORD cbSize;           // ignored
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is the packed 18-byte record");
typedef WAVEFORMATEX* LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

// Buffer capability flags (DSBUFFERDESC.dwFlags, DSBCAPS.dwFlags).
#define DSBCAPS_PRIMARYBUFFER 0x00000001u
#define DSBCAPS_STATIC 0x00000002u
#define DSBCAPS_CTRL3D 0x00000010u
#define DSBCAPS_CTRLFREQUENCY 0x00000020u
#define DSBCAPS_CTRLPAN 0x00000040u
#define DSBCAPS_CTRLVOLUME 0x00000080u
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x00000100u
#define DSBCAPS_STICKYFOCUS 0x00004000u
#define DSBCAPS_GLOBALFOCUS 0x00008000u
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000u

#define DSSCL_NORMAL 1
#define DSSCL_PRIORITY 2

#define DSBPLAY_LOOPING 0x00000001u
#define DSBLOCK_FROMWRITECURSOR 0x00000001u
#define DSBLOCK_ENTIREBUFFER 0x00000002u
#define DSBSTATUS_PLAYING 0x00000001u
#define DSBSTATUS_BUFFERLOST 0x00000002u
#define DSBSTATUS_LOOPING 0x00000004u

#define DSBVOLUME_MIN (-10000)
#define DSBVOLUME_MAX 0
#define DSBPAN_LEFT (-10000)
#define DSBPAN_CENTER 0
#define DSBPAN_RIGHT 10000
#define DSBFREQUENCY_ORIGINAL 0
#define DSBFREQUENCY_MIN 100
#define DSBFREQUENCY_MAX 200000
#define DSBSIZE_MIN 4
#define DSBSIZE_MAX 0x0FFFFFFF

#define DS3D_IMMEDIATE 0
#define DS3D_DEFERRED 1
// A 3D buffer's mode: positions in the world, relative to the listener's head, or no 3D at all.
#define DS3DMODE_NORMAL 0
#define DS3DMODE_HEADRELATIVE 1
#define DS3DMODE_DISABLE 2

// Result codes (ours). DS_OK is success; everything below is a failure.
#define DS_OK ((HRESULT)0)
#define DSERR_INVALIDPARAM ((HRESULT)0x8A5D0001u)
#define DSERR_INVALIDCALL ((HRESULT)0x8A5D0002u)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8A5D0003u)
#define DSERR_PRIOLEVELNEEDED ((HRESULT)0x8A5D0004u)
#define DSERR_BADFORMAT ((HRESULT)0x8A5D0005u)
#define DSERR_NODRIVER ((HRESULT)0x8A5D0006u)
#define DSERR_OUTOFMEMORY ((HRESULT)0x8A5D0007u)
#define DSERR_NOAGGREGATION ((HRESULT)0x8A5D0008u)

// What CreateSoundBuffer is asked for. dwSize is not compared with sizeof: the engine writes
// 36, the size of the record with 32-bit pointers.
struct DSBUFFERDESC {
  DWORD dwSize;
  DWORD dwFlags;         // DSBCAPS_* above; any other bit refuses the buffer
  DWORD dwBufferBytes;   // secondary: DSBSIZE_MIN..DSBSIZE_MAX and at least one block; primary: 0
  DWORD dwReserved;
  LPWAVEFORMATEX lpwfxFormat;  // secondary: the format; primary: NULL
  GUID guid3DAlgorithm;        // ignored
};
typedef const DSBUFFERDESC* LPCDSBUFFERDESC;

struct DSBCAPS {
  DWORD dwSize;               // at least 20
  DWORD dwFlags;              // the flags the buffer was created with
  DWORD dwBufferBytes;
  DWORD dwUnlockTransferRate;  // 0
  DWORD dwPlayCpuOverhead;     // 0
};
typedef DSBCAPS* LPDSBCAPS;

struct DS3DLISTENER {
  DWORD dwSize;  // 64
  D3DVECTOR vPosition;
  D3DVECTOR vVelocity;
  D3DVECTOR vOrientFront;
  D3DVECTOR vOrientTop;
  D3DVALUE flDistanceFactor;
  D3DVALUE flRolloffFactor;
  D3DVALUE flDopplerFactor;
};
static_assert(sizeof(DS3DLISTENER) == 64, "DS3DLISTENER is 64 bytes");
typedef DS3DLISTENER* LPDS3DLISTENER;
typedef const DS3DLISTENER* LPCDS3DLISTENER;

struct DS3DBUFFER {
  DWORD dwSize;  // 64
  D3DVECTOR vPosition;
  D3DVECTOR vVelocity;
  DWORD dwInsideConeAngle;
  DWORD dwOutsideConeAngle;
  D3DVECTOR vConeOrientation;
  LONG lConeOutsideVolume;
  D3DVALUE flMinDistance;
  D3DVALUE flMaxDistance;
  DWORD dwMode;
};
static_assert(sizeof(DS3DBUFFER) == 64, "DS3DBUFFER is 64 bytes");
typedef DS3DBUFFER* LPDS3DBUFFER;
typedef const DS3DBUFFER* LPCDS3DBUFFER;

extern const GUID IID_IDirectSound3DListener;
extern const GUID IID_IDirectSound3DBuffer;

// ---- interfaces ---------------------------------------------------------------------------
//
// Each is an IUnknown. One reference count per object, shared by all its interfaces: an
// interface obtained through QueryInterface keeps the object alive, whichever of them is
// released last. AddRef and Release return the new count and are safe from any thread.

// The 3D listener of a primary buffer made with DSBCAPS_CTRL3D: the device's one listener,
// which every 3D buffer is heard by (the model is in space.h). Every setter takes
// DS3D_IMMEDIATE (heard from the next mixing pass) or DS3D_DEFERRED (kept until
// CommitDeferredSettings); a refused value (DSERR_INVALIDPARAM) changes nothing.
// QueryInterface answers IID_IDirectSound3DListener only.
class IDirectSound3DListener : public IUnknown {
 public:
  // params->dwSize must be 64. The values in force (not those deferred). Starts at position 0,
  // velocity 0, front (0, 0, 1), top (0, 1, 0), factors 1.
  virtual HRESULT GetAllParameters(LPDS3DLISTENER params) = 0;
  // params->dwSize must be 64; finite vectors, distance factor above 0 (metres a unit, for
  // Doppler), roll-off and Doppler factors 0..10.
  virtual HRESULT SetAllParameters(LPCDS3DLISTENER params, DWORD apply) = 0;
  virtual HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
  // A front of no length or a top along the front is accepted; the model then takes the
  // default axes.
  virtual HRESULT SetOrientation(D3DVALUE frontX, D3DVALUE frontY, D3DVALUE frontZ, D3DVALUE topX,
                                 D3DVALUE topY, D3DVALUE topZ, DWORD apply) = 0;
  // Applies every setting deferred so far, the listener's and every 3D buffer's of the device,
  // together: they are heard from the same mixing pass.
  virtual HRESULT CommitDeferredSettings() = 0;

 protected:
  ~IDirectSound3DListener() = default;
};
typedef IDirectSound3DListener* LPDIRECTSOUND3DLISTENER;

// The 3D parameters of a secondary buffer made with DSBCAPS_CTRL3D: where it is heard from
// (space.h: distance, side, cone, Doppler), mono and multi-channel buffers alike (each output
// side takes its own gain). The placement multiplies the buffer's volume and pan and its
// Doppler factor its frequency (GetFrequency still reports the frequency set). Setters take
// DS3D_IMMEDIATE or DS3D_DEFERRED as the listener's do; a refused value changes nothing.
// QueryInterface answers IID_IDirectSound3DBuffer only.
class IDirectSound3DBuffer : public IUnknown {
 public:
  // params->dwSize must be 64. The values in force. Starts at position 0, cones 360/360
  // facing (0, 0, 1), outside volume 0, distances 1 and 1e9, DS3DMODE_NORMAL.
  virtual HRESULT GetAllParameters(LPDS3DBUFFER params) = 0;
  // params->dwSize must be 64; finite vectors, cone angles 0..360, outside volume
  // -10000..0, distances above 0, a DS3DMODE_* mode.
  virtual HRESULT SetAllParameters(LPCDS3DBUFFER params, DWORD apply) = 0;
  // Above 0: a minimum distance of 0 would leave nothing audible beyond the listener's own
  // place, so it is refused and the distance kept.
  virtual HRESULT SetMinDistance(D3DVALUE distance, DWORD apply) = 0;
  virtual HRESULT SetMaxDistance(D3DVALUE distance, DWORD apply) = 0;
  virtual HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;

 protected:
  ~IDirectSound3DBuffer() = default;
};
typedef IDirectSound3DBuffer* LPDIRECTSOUND3DBUFFER;

// A primary or secondary buffer. The primary only answers QueryInterface (the listener, with
// CTRL3D), GetCaps, GetStatus (0), SetFormat and Restore; every other call on it fails.
// QueryInterface answers IID_IDirectSound3DBuffer on a secondary made with CTRL3D and
// IID_IDirectSound3DListener on a primary made with CTRL3D; anything else E_NOINTERFACE and
// *out = NULL. The last Release stops the buffer and takes it out of the mixer, waiting for a
// running mix, before freeing it.
class IDirectSoundBuffer : public IUnknown {
 public:
  virtual HRESULT GetCaps(LPDSBCAPS caps) = 0;
  // write = the next byte the mixer reads; play = write less one device period (1024 device
  // frames in buffer bytes), wrapping. Stopped: both are the current position.
  virtual HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) = 0;
  virtual HRESULT GetVolume(LONG* volume) = 0;  // needs CTRLVOLUME
  virtual HRESULT GetPan(LONG* pan) = 0;        // needs CTRLPAN
  // The frequency played at: the format's rate until SetFrequency. Needs CTRLFREQUENCY.
  virtual HRESULT GetFrequency(LPDWORD frequency) = 0;
  // DSBSTATUS_PLAYING, with DSBSTATUS_LOOPING only beside it. Never BUFFERLOST.
  virtual HRESULT GetStatus(LPDWORD status) = 0;
  // Circular: p1 = base + offset, n1 = min(bytes, size - offset); when it wraps and p2 is
  // asked for, p2 = base and n2 = the rest, else p2 = NULL, n2 = 0. ENTIREBUFFER: bytes = size;
  // FROMWRITECURSOR: offset = the write cursor. offset >= size, bytes 0 or above size:
  // DSERR_INVALIDPARAM. One lock at a time per buffer; allowed while playing: the mixer waits
  // for Unlock before it reads the buffer again.
  virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* p1, LPDWORD n1, LPVOID* p2, LPDWORD n2,
                       DWORD flags) = 0;
  // From the current position at the next mixing pass. DSBPLAY_LOOPING wraps at the end;
  // without it the buffer stops after its last frame (not playing, position 0). On a playing
  // buffer only the looping choice changes. reserved and priority must be 0.
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  // position < size, rounded down to a whole block; takes effect at once, even while playing.
  virtual HRESULT SetCurrentPosition(DWORD position) = 0;
  // Primary only: DS_OK when the format is the device's (PCM, 2 channels, 44100 Hz, 16 bits),
  // else DSERR_PRIOLEVELNEEDED. The device's format never changes.
  virtual HRESULT SetFormat(LPCWAVEFORMATEX format) = 0;
  // -10000..0 hundredths of a dB: gain 10^(volume / 2000), exactly 1 at 0. Needs CTRLVOLUME.
  virtual HRESULT SetVolume(LONG volume) = 0;
  // -10000..10000: left gain 10^(min(0, -pan) / 2000), right 10^(min(0, pan) / 2000).
  // Needs CTRLPAN.
  virtual HRESULT SetPan(LONG pan) = 0;
  // 0 (the format's rate) or 100..200000 Hz. Needs CTRLFREQUENCY.
  virtual HRESULT SetFrequency(DWORD frequency) = 0;
  // Keeps the position.
  virtual HRESULT Stop() = 0;
  // p1 and p2 as Lock gave them, lengths not above theirs. Seen from the next mixing pass.
  virtual HRESULT Unlock(LPVOID p1, DWORD n1, LPVOID p2, DWORD n2) = 0;
  // Buffers are never lost: DS_OK.
  virtual HRESULT Restore() = 0;

 protected:
  ~IDirectSoundBuffer() = default;
};
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;

// The output device. QueryInterface answers nothing (E_NOINTERFACE). The last Release closes
// the SDL device and quits SDL's audio (SDL as a whole when nothing else of it is up); buffers
// still alive stop, go silent and stay safe to call and release.
class IDirectSound : public IUnknown {
 public:
  // Secondary: the DSBUFFERDESC rules above; silent (0x80 for 8 bits), stopped at 0, volume 0,
  // pan 0, the format's rate. Primary: DSBCAPS_PRIMARYBUFFER with 0 bytes and no format.
  // A refusal returns a failure and *buffer = NULL. outer must be NULL.
  virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer,
                                    void* outer) = 0;
  // A new secondary buffer over the same sample memory, with the original's format, flags,
  // volume, pan and frequency, stopped at 0. Primaries are refused.
  virtual HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) = 0;
  // DSSCL_NORMAL or DSSCL_PRIORITY; the window is not used and may be NULL.
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;

 protected:
  ~IDirectSound() = default;
};
typedef IDirectSound* LPDIRECTSOUND;

// Opens the default output through SDL (device must be NULL, outer NULL): 44100 Hz, 2
// channels, 16-bit, 1024-frame periods, no format changes allowed (SDL converts). No audio
// driver or no device: a failure, *ds = NULL, and nothing is left open. Main thread.
HRESULT DirectSoundCreate(const GUID* device, LPDIRECTSOUND* ds, void* outer);

// ---- test seam ----------------------------------------------------------------------------

namespace ktdsound {

const int kDeviceRate = 44100;
const int kDeviceChannels = 2;
const int kDevicePeriod = 1024;  // device frames per SDL callback

// Tests: while on, DirectSoundCreate opens no SDL device ("null device") and nothing mixes
// until the test calls Mix. Set before creating the device.
void SetNullDeviceForTest(bool on);
// Tests: the drift trim on a null device (off by default there; on for real-time SDL drivers,
// off for SDL's "dummy" and "disk" drivers, which are not real-time).
void SetDriftTrimForTest(bool on);

// Mixes `frames` stereo frames (interleaved left, right) of the most recently created device
// that is still alive, as the SDL callback does, with `nowNs` the CLOCK_MONOTONIC time of the
// request. With no device, writes silence and returns false. On a device with an SDL stream
// the callback mixes as well: tests pull only on null devices.
bool Mix(int16_t* out, int frames, int64_t nowNs);

// Called after every mix (SDL callback or Mix) with the block and its time, on the mixing
// thread, with no layer lock held; it must not call this layer. NULL removes it.
typedef void (*CaptureHook)(const int16_t* block, int frames, int64_t nowNs, void* user);
void SetCaptureHook(CaptureHook hook, void* user);

// The drift trim of the current device (1 with none or while the trim is off).
double GetDriftTrim();

}  // namespace ktdsound
