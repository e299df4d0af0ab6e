// Buffer creation, locking, controls and the 3D interfaces, on a null device.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

#include "tests/platform/dsound/NullDevice.h"

namespace {

// These tests drive DirectSound buffers through their COM interfaces and compare result codes,
// pointers, cursors and stored parameters with exact expected values. Most of them build a
// NullDevice, create buffers from it and release them before it goes out of scope. Playback
// advances only when a test calls Mix, so cursor positions follow from the number of frames mixed.
// The tables run many inputs through one loop and print the case name on failure. Primary buffers
// are described by hand, because the Create helper passes a format and primaries refuse one.
TEST(dsoundBuffer, LockTable) {
  NullDevice d;
  const DWORD size = 64;  // 16 frames of 16-bit stereo
  IDirectSoundBuffer* b = d.Create(PcmFormat(2, 44100, 16), size);
  ASSERT_TRUE(b);
  // A first lock at offset 0 yields the start address of the samples. It is kept after the unlock
  // so that the table can express each returned pointer as an offset from it.
  uint8_t* base = nullptr;
  {
    void* p1;
    DWORD n1;
    ASSERT_EQ(b->Lock(0, size, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    base = static_cast<uint8_t*>(p1);
    b->Unlock(p1, n1, nullptr, 0);
  }
  // Byte 40 differs from the offset 0 passed in the FROMWRITECURSOR case, so a start at 40 can
  // only come from the cursor.
  b->SetCurrentPosition(40);
  // For the wrapping case, the offset is 64 - 8 = 56 and 16 bytes are asked for: 8 fit before the
  // end, and the other 8 start again at the base. ENTIREBUFFER from offset 8 likewise gives 56
  // bytes and then 8.
  struct Case {
    const char* name;
    DWORD offset, bytes, flags;
    bool askP2;
    HRESULT hr;
    DWORD at1, n1, n2;  // p1 = base + at1; p2 = base when n2 > 0
  } const cases[] = {
      {"whole buffer", 0, size, 0, true, DS_OK, 0, size, 0},
      {"wraps at the end", size - 8, 16, 0, true, DS_OK, size - 8, 8, 8},
      {"no p2 asked: no wrap", size - 8, 16, 0, false, DS_OK, size - 8, 8, 0},
      {"inside", 4, 8, 0, true, DS_OK, 4, 8, 0},
      {"ENTIREBUFFER ignores the byte count", 0, 3, DSBLOCK_ENTIREBUFFER, true, DS_OK, 0, size, 0},
      {"ENTIREBUFFER from an offset wraps", 8, 0, DSBLOCK_ENTIREBUFFER, true, DS_OK, 8, size - 8, 8},
      {"FROMWRITECURSOR starts at the cursor", 0, 8, DSBLOCK_FROMWRITECURSOR, true, DS_OK, 40, 8, 0},
      {"offset at the end", size, 4, 0, true, DSERR_INVALIDPARAM, 0, 0, 0},
      {"no bytes", 0, 0, 0, true, DSERR_INVALIDPARAM, 0, 0, 0},
      {"more than the buffer", 0, size + 1, 0, true, DSERR_INVALIDPARAM, 0, 0, 0},
      {"unknown flag", 0, 4, 8, true, DSERR_INVALIDPARAM, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // The pointers start at 1 and the counts at 99, values no case expects, so a null or 0 seen
    // afterwards must have been written by Lock itself.
    void* p1 = reinterpret_cast<void*>(1);
    void* p2 = reinterpret_cast<void*>(1);
    DWORD n1 = 99, n2 = 99;
    HRESULT hr = c.askP2 ? b->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, c.flags)
                         : b->Lock(c.offset, c.bytes, &p1, &n1, nullptr, nullptr, c.flags);
    EXPECT_EQ(hr, c.hr) << c.name;
    // A refused lock has to clear its first pointer and count. Nothing is held then, so the round
    // ends before the Unlock.
    if (FAILED(hr)) {
      EXPECT_EQ(p1, nullptr) << c.name;
      EXPECT_EQ(n1, 0u) << c.name;
      continue;
    }
    EXPECT_EQ(static_cast<uint8_t*>(p1) - base, static_cast<ptrdiff_t>(c.at1)) << c.name;
    EXPECT_EQ(n1, c.n1) << c.name;
    if (c.askP2) {
      EXPECT_EQ(n2, c.n2) << c.name;
      EXPECT_EQ(p2, c.n2 ? base : nullptr) << c.name;
    }
    // Every successful round must unlock, because a buffer accepts one lock at a time and the next
    // case would otherwise be refused.
    EXPECT_EQ(b->Unlock(p1, n1, c.askP2 ? p2 : nullptr, c.askP2 ? n2 : 0), DS_OK) << c.name;
  }
  b->Release();
}

// The order matters here: the refused calls in the middle must leave the lock in place, or the
// valid Unlock after them would fail.
TEST(dsoundBuffer, UnlockWantsWhatLockGave) {
  NullDevice d;
  IDirectSoundBuffer* b = d.Create(PcmFormat(2, 44100, 16), 64);
  void *p1, *p2, *q1;
  DWORD n1, n2, m1;
  EXPECT_EQ(b->Unlock(nullptr, 0, nullptr, 0), DSERR_INVALIDCALL) << "nothing locked";
  // 56 + 16 runs 8 bytes past the 64-byte end, so the lock has two parts of 8 bytes. The short
  // unlock below then reports only 4 bytes of the second part.
  ASSERT_EQ(b->Lock(56, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(b->Lock(0, 4, &q1, &m1, nullptr, nullptr, 0), DSERR_INVALIDCALL) << "one lock at a time";
  EXPECT_EQ(b->Unlock(static_cast<uint8_t*>(p1) + 1, n1, p2, n2), DSERR_INVALIDPARAM) << "another pointer";
  EXPECT_EQ(b->Unlock(p1, n1 + 1, p2, n2), DSERR_INVALIDPARAM) << "longer than locked";
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2 - 4), DS_OK) << "shorter is fine";
  // Success here shows that the shorter unlock ended the whole lock and left no remainder held.
  EXPECT_EQ(b->Lock(0, 4, &q1, &m1, nullptr, nullptr, 0), DS_OK);
  b->Unlock(q1, m1, nullptr, 0);
  b->Release();
}

// Each refused format or size is meant to be turned down at creation, with no object left behind.
// The accepted rows mark the other side of the limits, such as a buffer of exactly one frame.
TEST(dsoundBuffer, CreationTable) {
  NullDevice d;
  auto pcm = PcmFormat(2, 44100, 16);
  auto wrongAlign = pcm;
  // Two channels of 16 bits take 4 bytes a frame, so 2 contradicts the other fields.
  wrongAlign.nBlockAlign = 2;
  auto wrongRate = pcm;
  // The consistent value is 44100 * 4 = 176400.
  wrongRate.nAvgBytesPerSec = 176000;
  auto noChannels = PcmFormat(0, 44100, 16);
  // A frame of nine 16-bit channels is 18 bytes and the row asks for 72, four whole frames, so the
  // size gives no other ground for refusal.
  auto nineChannels = PcmFormat(9, 44100, 16);
  // PcmFormat computes the alignment and byte rate for 32 bits, which leaves the changed tag as
  // the only difference from a PCM format.
  auto float32 = PcmFormat(2, 44100, 32);
  float32.wFormatTag = 3;
  // Sizes are judged against the frame: 8 channels of 32 bits make 32 bytes, so a 16-byte buffer
  // holds no frame. With 6 channels of 24 bits a frame is 18 bytes, and 1800 bytes hold exactly
  // 100.
  struct Case {
    const char* name;
    WAVEFORMATEX format;
    DWORD bytes, flags;
    bool made;
  } const cases[] = {
      {"0 bytes", pcm, 0, 0, false},
      {"3 bytes", pcm, 3, 0, false},
      {"4 bytes, one frame", pcm, 4, 0, true},
      {"less than one frame", PcmFormat(8, 44100, 32), 16, 0, false},
      {"above the size limit", pcm, 0x10000000, 0, false},
      {"0 channels", noChannels, 64, 0, false},
      {"9 channels", nineChannels, 72, 0, false},
      {"4 bits", PcmFormat(1, 44100, 4), 64, 0, false},
      {"12 bits", PcmFormat(1, 44100, 12), 64, 0, false},
      {"50 Hz", PcmFormat(2, 50, 16), 64, 0, false},
      {"250000 Hz", PcmFormat(2, 250000, 16), 64, 0, false},
      {"block align mismatch", wrongAlign, 64, 0, false},
      {"bytes a second mismatch", wrongRate, 64, 0, false},
      {"format tag 3", float32, 64, 0, false},
      {"an unknown flag", pcm, 64, 0x8, false},
      {"8-bit mono 11025 Hz", PcmFormat(1, 11025, 8), 11025, DSBCAPS_CTRLVOLUME | DSBCAPS_STATIC, true},
      {"16-bit 48 kHz with every flag", PcmFormat(2, 48000, 16), 192000, 0x1C1F2, true},
      {"24-bit 6 channels", PcmFormat(6, 96000, 24), 1800, 0, true},
  };
  for (const auto& c : cases) {
    IDirectSoundBuffer* b = d.Create(c.format, c.bytes, c.flags);
    // The pointer and the result code are checked separately, so a failure code with an object, or
    // success without one, is caught.
    EXPECT_EQ(b != nullptr, c.made) << c.name;
    EXPECT_EQ(SUCCEEDED(d.hr), c.made) << c.name;
    if (b) b->Release();
  }

  // Primary buffers: no size and no format.
  DSBUFFERDESC p{};
  p.dwSize = 36;
  p.dwFlags = DSBCAPS_PRIMARYBUFFER;
  p.dwBufferBytes = 64;
  // Starting from a non-null value shows that the refused creation writes null.
  IDirectSoundBuffer* primary = reinterpret_cast<IDirectSoundBuffer*>(1);
  EXPECT_TRUE(FAILED(d.ds->CreateSoundBuffer(&p, &primary, nullptr))) << "a sized primary";
  EXPECT_EQ(primary, nullptr);
  // The size goes back to 0 so that the format is the only thing wrong in the next attempt.
  p.dwBufferBytes = 0;
  p.lpwfxFormat = &pcm;
  EXPECT_TRUE(FAILED(d.ds->CreateSoundBuffer(&p, &primary, nullptr))) << "a primary with a format";
  // Without the format the same descriptor becomes valid, and both flag sets have to be accepted.
  p.lpwfxFormat = nullptr;
  for (DWORD flags : {0x1u, 0x91u}) {
    p.dwFlags = flags;
    ASSERT_EQ(d.ds->CreateSoundBuffer(&p, &primary, nullptr), DS_OK) << flags;
    primary->Release();
  }
}

// Silence depends on the sample width, so a buffer cleared to zero bytes would be wrong for one of
// the two formats.
TEST(dsoundBuffer, NewBuffersAreSilentAtFullVolume) {
  NullDevice d;
  for (int bits : {8, 16}) {
    IDirectSoundBuffer* b = d.Create(PcmFormat(1, 22050, bits), 32);
    void* p1;
    DWORD n1;
    ASSERT_EQ(b->Lock(0, 32, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    // 8-bit PCM is unsigned with its midpoint at 0x80, while 16-bit PCM is signed and rests at 0.
    // Both bytes of a 16-bit zero are 0, so a check byte by byte serves both widths.
    for (DWORD i = 0; i < n1; ++i) ASSERT_EQ(static_cast<uint8_t*>(p1)[i], bits == 8 ? 0x80 : 0) << bits << " bits";
    b->Unlock(p1, n1, nullptr, 0);
    LONG v = -1;
    EXPECT_EQ(b->GetVolume(&v), DS_OK);
    // Volume is an attenuation, so 0 is the loudest setting. The start value of -1 shows that
    // GetVolume wrote it.
    EXPECT_EQ(v, 0);
    b->Release();
  }
}

TEST(dsoundBuffer, ControlsNeedTheirFlagsAndRanges) {
  NullDevice d;
  // The explicit 0 replaces the helper's default flag, which would grant volume control.
  IDirectSoundBuffer* none = d.Create(PcmFormat(2, 44100, 16), 64, 0);
  LONG v;
  DWORD f;
  // Volume 0 and pan 0 are valid values, so the missing control flag is what these calls are
  // refused for.
  EXPECT_EQ(none->SetVolume(0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(none->SetPan(0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(none->SetFrequency(0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(none->GetVolume(&v), DSERR_CONTROLUNAVAIL);
  none->Release();
  IDirectSoundBuffer* all =
      d.Create(PcmFormat(2, 44100, 16), 64, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY);
  // Each of these lies one step outside its range: volume runs from -10000 to 0, pan ends at
  // 10000, and frequency runs from 100 to 200000.
  EXPECT_EQ(all->SetVolume(-10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(all->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(all->SetPan(10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(all->SetFrequency(99), DSERR_INVALIDPARAM);
  EXPECT_EQ(all->SetFrequency(200001), DSERR_INVALIDPARAM);
  EXPECT_EQ(all->SetVolume(-2500), DS_OK);
  EXPECT_EQ(all->SetPan(-300), DS_OK);
  EXPECT_EQ(all->SetFrequency(22050), DS_OK);
  // The getters must return what the valid calls stored, unrounded and with the sign kept.
  all->GetVolume(&v);
  EXPECT_EQ(v, -2500);
  all->GetPan(&v);
  EXPECT_EQ(v, -300);
  all->GetFrequency(&f);
  EXPECT_EQ(f, 22050u);
  EXPECT_EQ(all->Play(0, 0, 2), DSERR_INVALIDPARAM) << "an unknown play flag";
  EXPECT_EQ(all->Play(0, 1, 0), DSERR_INVALIDPARAM) << "a priority";
  EXPECT_EQ(all->Restore(), DS_OK);
  all->Release();
}

TEST(dsoundBuffer, PlayPositionIsOnePeriodBehindTheWriteCursor) {
  NullDevice d;
  // The buffer holds one second, 44100 frames of 4 bytes, which is much longer than the device
  // period. The play position can therefore wrap back from the start without meeting the write
  // cursor.
  IDirectSoundBuffer* b = d.Create(PcmFormat(2, 44100, 16), 44100 * 4);
  b->Play(0, 0, DSBPLAY_LOOPING);
  // The buffer runs at the device's rate, so 100 device frames consume 100 buffer frames, or 400
  // bytes.
  d.Mix(100);
  DWORD play, write;
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(write, 400u);
  // Going back 1024 frames from frame 100 gives -924, which wraps to 44100 - 924 = 43176, or byte
  // 172704.
  EXPECT_EQ(play, (44100u - 1024u + 100u) * 4) << "one device period back, wrapping";
  b->Stop();
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, write) << "stopped: both are the position";
  b->Release();
}

// A 3D interface is a second pointer to the same object. The flag values 0x82 and 0x92 differ in
// one bit, 0x10, and only the buffer created with it hands the interface out.
TEST(dsoundBuffer, ThreeDBufferOnlyWithCtrl3DAndItSharesTheCount) {
  NullDevice d;
  IDirectSoundBuffer* plain = d.Create(PcmFormat(1, 22050, 16), 64, 0x82);
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(plain->QueryInterface(IID_IDirectSound3DBuffer, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  plain->Release();

  IDirectSoundBuffer* b = d.Create(PcmFormat(1, 22050, 16), 64, 0x92);
  IDirectSound3DBuffer* b3 = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), DS_OK);
  // A secondary buffer offers no listener even with 3D control; that interface comes from a
  // primary.
  EXPECT_EQ(b->QueryInterface(IID_IDirectSound3DListener, &p), E_NOINTERFACE);
  DS3DBUFFER params{};
  // The caller must set dwSize before the call, since a block of another size is refused, as the
  // check with 60 shows.
  params.dwSize = 64;
  ASSERT_EQ(b3->GetAllParameters(&params), DS_OK);
  EXPECT_EQ(params.dwInsideConeAngle, 360u);
  EXPECT_EQ(params.dwMode, static_cast<DWORD>(DS3DMODE_NORMAL));
  EXPECT_EQ(b3->SetMinDistance(0.5f, DS3D_IMMEDIATE), DS_OK);
  EXPECT_EQ(b3->SetMaxDistance(100.0f, DS3D_IMMEDIATE), DS_OK);
  EXPECT_EQ(b3->SetPosition(1, 2, 3, DS3D_IMMEDIATE), DS_OK);
  // The last argument says when to apply the value, and 7 is neither DS3D_IMMEDIATE nor
  // DS3D_DEFERRED.
  EXPECT_EQ(b3->SetPosition(1, 2, 3, 7), DSERR_INVALIDPARAM);
  b3->GetAllParameters(&params);
  EXPECT_EQ(params.flMinDistance, 0.5f);
  EXPECT_EQ(params.flMaxDistance, 100.0f);
  EXPECT_EQ(params.vPosition.z, 3.0f);
  // The whole block is written back with one field changed and read into a fresh one, so the byte
  // comparison covers every field together.
  params.dwMode = DS3DMODE_HEADRELATIVE;
  EXPECT_EQ(b3->SetAllParameters(&params, DS3D_IMMEDIATE), DS_OK);
  DS3DBUFFER back{};
  back.dwSize = 64;
  b3->GetAllParameters(&back);
  EXPECT_EQ(memcmp(&back, &params, 64), 0);
  back.dwSize = 60;
  EXPECT_EQ(b3->GetAllParameters(&back), DSERR_INVALIDPARAM) << "dwSize must be 64";
  // The engine releases the buffer before its 3D interface: the object lives until both are gone.
  EXPECT_EQ(b->Release(), 1u);
  EXPECT_EQ(b3->SetPosition(4, 5, 6, DS3D_IMMEDIATE), DS_OK);
  // The buffer's Release left 1 and this one leaves 0, so both pointers draw on a single count and
  // this call ends the object.
  EXPECT_EQ(b3->Release(), 0u);
}

// The first half uses a plain primary, which refuses the listener, the samples and playback. The
// second half adds 3D control and follows the listener after its primary is released.
TEST(dsoundBuffer, ListenerOnlyOnACtrl3DPrimaryAndItOutlivesThePrimary) {
  NullDevice d;
  DSBUFFERDESC p{};
  p.dwSize = 36;
  p.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(d.ds->CreateSoundBuffer(&p, &primary, nullptr), DS_OK);
  void* l = reinterpret_cast<void*>(1);
  EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &l), E_NOINTERFACE);
  EXPECT_EQ(l, nullptr);
  auto device = PcmFormat(2, 44100, 16);
  // SetFormat accepts the format the device already runs at. The one at 22050 Hz would be a
  // change, and this device was never given a cooperative level.
  EXPECT_EQ(primary->SetFormat(&device), DS_OK);
  auto other = PcmFormat(2, 22050, 16);
  EXPECT_EQ(primary->SetFormat(&other), DSERR_PRIOLEVELNEEDED);
  void* p1;
  DWORD n1;
  EXPECT_TRUE(FAILED(primary->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0))) << "no samples to lock";
  EXPECT_TRUE(FAILED(primary->Play(0, 0, DSBPLAY_LOOPING)));
  primary->Release();

  // Only the flags change; the descriptor's size stays 0 and its format null, as a primary
  // requires.
  p.dwFlags = 0x91;
  ASSERT_EQ(d.ds->CreateSoundBuffer(&p, &primary, nullptr), DS_OK);
  IDirectSound3DListener* listener = nullptr;
  ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)), DS_OK);
  primary->Release();  // the engine drops the primary at once and keeps the listener
  DS3DLISTENER params{};
  params.dwSize = 64;
  ASSERT_EQ(listener->GetAllParameters(&params), DS_OK);
  // The default listener faces along positive z, which is why turning it to -1 below is a visible
  // change.
  EXPECT_EQ(params.vOrientFront.z, 1.0f);
  params.flDistanceFactor = 100;
  params.flRolloffFactor = 0.1f;
  params.flDopplerFactor = 0;
  EXPECT_EQ(listener->SetAllParameters(&params, DS3D_IMMEDIATE), DS_OK);
  // The position is applied at once and the orientation is deferred, so the block read next must
  // show the new position with the old direction.
  EXPECT_EQ(listener->SetPosition(1, 2, 3, DS3D_IMMEDIATE), DS_OK);
  EXPECT_EQ(listener->SetOrientation(0, 0, -1, 0, 1, 0, DS3D_DEFERRED), DS_OK);
  DS3DLISTENER back{};
  back.dwSize = 64;
  listener->GetAllParameters(&back);
  EXPECT_EQ(back.flDistanceFactor, 100.0f);
  EXPECT_EQ(back.vPosition.y, 2.0f);
  EXPECT_EQ(back.vOrientFront.z, 1.0f) << "a deferred setting waits for the commit";
  EXPECT_EQ(listener->CommitDeferredSettings(), DS_OK);
  listener->GetAllParameters(&back);
  EXPECT_EQ(back.vOrientFront.z, -1.0f);
  EXPECT_EQ(back.vPosition.y, 2.0f) << "the commit applies only what was deferred";
  // The primary is already gone, so this is the last reference and the count must reach 0.
  EXPECT_EQ(listener->Release(), 0u);
}

// A 3D value outside its range is refused and leaves the values in force as they were, for
// either way of applying it.
TEST(dsoundBuffer, ThreeDValuesOutOfRangeAreRefusedAndChangeNothing) {
  NullDevice d;
  // NaN compares false with every number, so a range check written as "below the minimum" lets it
  // through. It needs cases of its own beside the infinities.
  constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  IDirectSoundBuffer* b = d.Create(PcmFormat(1, 22050, 16), 64, 0x92);
  IDirectSound3DBuffer* b3 = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), DS_OK);
  IDirectSound3DListener* listener = d.CreateListener();
  ASSERT_NE(listener, nullptr);

  // These snapshots serve twice: as the valid base that each block case alters, and as the
  // reference for the final comparison.
  DS3DBUFFER before{};
  before.dwSize = 64;
  ASSERT_EQ(b3->GetAllParameters(&before), DS_OK);
  DS3DLISTENER was{};
  was.dwSize = 64;
  ASSERT_EQ(listener->GetAllParameters(&was), DS_OK);

  // SetAllParameters with one value of the block in force changed.
  auto block = [&](std::function<void(DS3DBUFFER&)> change) {
    // The change is captured by copy because the parameter no longer exists when the returned
    // function runs. What is captured by reference lives until the test ends.
    return [&, change](DWORD a) {
      // Each call starts from a fresh copy of the valid block, so exactly one changed setting can
      // be the reason for refusal and cases do not add up.
      DS3DBUFFER x = before;
      change(x);
      return b3->SetAllParameters(&x, a);
    };
  };
  auto whole = [&](std::function<void(DS3DLISTENER&)> change) {
    return [&, change](DWORD a) {
      DS3DLISTENER x = was;
      change(x);
      return listener->SetAllParameters(&x, a);
    };
  };
  // Each case takes the apply mode as its argument, so setters and whole blocks run through the
  // same loop in both modes.
  struct BufferCase {
    const char* name;
    std::function<HRESULT(DWORD)> call;
  } const bufferCases[] = {
      {"minimum distance 0", [&](DWORD a) { return b3->SetMinDistance(0, a); }},
      {"minimum distance below 0", [&](DWORD a) { return b3->SetMinDistance(-1, a); }},
      {"minimum distance NaN", [&](DWORD a) { return b3->SetMinDistance(nan, a); }},
      {"maximum distance 0", [&](DWORD a) { return b3->SetMaxDistance(0, a); }},
      {"maximum distance infinite", [&](DWORD a) { return b3->SetMaxDistance(inf, a); }},
      {"position NaN", [&](DWORD a) { return b3->SetPosition(0, nan, 0, a); }},
      {"block: inside angle 361", block([](DS3DBUFFER& x) { x.dwInsideConeAngle = 361; })},
      {"block: outside angle 400", block([](DS3DBUFFER& x) { x.dwOutsideConeAngle = 400; })},
      {"block: outside volume above 0", block([](DS3DBUFFER& x) { x.lConeOutsideVolume = 1; })},
      {"block: outside volume below -10000", block([](DS3DBUFFER& x) { x.lConeOutsideVolume = -10001; })},
      {"block: mode 3", block([](DS3DBUFFER& x) { x.dwMode = 3; })},
      {"block: minimum distance 0", block([](DS3DBUFFER& x) { x.flMinDistance = 0; })},
      {"block: infinite velocity", block([](DS3DBUFFER& x) { x.vVelocity.x = -inf; })},
      {"block: NaN cone orientation", block([](DS3DBUFFER& x) { x.vConeOrientation.z = nan; })},
  };
  struct ListenerCase {
    const char* name;
    std::function<HRESULT(DWORD)> call;
  } const listenerCases[] = {
      {"position infinite", [&](DWORD a) { return listener->SetPosition(inf, 0, 0, a); }},
      {"orientation NaN", [&](DWORD a) { return listener->SetOrientation(0, 0, 1, 0, nan, 0, a); }},
      {"distance factor 0", whole([](DS3DLISTENER& x) { x.flDistanceFactor = 0; })},
      {"roll-off 10.5", whole([](DS3DLISTENER& x) { x.flRolloffFactor = 10.5f; })},
      {"roll-off below 0", whole([](DS3DLISTENER& x) { x.flRolloffFactor = -0.1f; })},
      {"Doppler 11", whole([](DS3DLISTENER& x) { x.flDopplerFactor = 11; })},
      {"velocity NaN", whole([](DS3DLISTENER& x) { x.vVelocity.y = nan; })},
  };
  // The deferred pass matters because a bad value must be refused when it is passed in, not later
  // at the commit.
  for (DWORD apply : {DS3D_IMMEDIATE, DS3D_DEFERRED}) {
    for (const auto& c : bufferCases) EXPECT_EQ(c.call(apply), DSERR_INVALIDPARAM) << c.name << ", apply " << apply;
    for (const auto& c : listenerCases) EXPECT_EQ(c.call(apply), DSERR_INVALIDPARAM) << c.name << ", apply " << apply;
  }
  // The commit comes before the comparison so that a refused value that had still been kept as
  // pending would now take effect and show up.
  ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
  DS3DBUFFER after{};
  after.dwSize = 64;
  b3->GetAllParameters(&after);
  EXPECT_EQ(memcmp(&after, &before, 64), 0) << "the buffer's values are as they were";
  DS3DLISTENER now{};
  now.dwSize = 64;
  listener->GetAllParameters(&now);
  EXPECT_EQ(memcmp(&now, &was, 64), 0) << "the listener's values are as they were";
  listener->Release();
  b3->Release();
  b->Release();
}

// The duplicate shares the sample memory and takes over the volume, but has its own position and
// play state, starting stopped at 0.
TEST(dsoundBuffer, DuplicateSharesSamplesNotState) {
  NullDevice d;
  IDirectSoundBuffer* b = d.Create(PcmFormat(2, 44100, 16), 400, DSBCAPS_CTRLVOLUME);
  int16_t s[200];
  // Sample i holds i + 1, so a value read back tells its index and cannot be mistaken for silence.
  for (int i = 0; i < 200; ++i) s[i] = static_cast<int16_t>(i + 1);
  NullDevice::Fill(b, s);
  b->SetVolume(-100);
  // The original is set playing and moved 10 frames on, so a duplicate that copied its play state
  // or position would not read as stopped at 0.
  b->Play(0, 0, DSBPLAY_LOOPING);
  d.Mix(10);
  IDirectSoundBuffer* dup = nullptr;
  ASSERT_EQ(d.ds->DuplicateSoundBuffer(b, &dup), DS_OK);
  EXPECT_EQ(NullDevice::Status(dup), 0u) << "the duplicate is stopped";
  EXPECT_EQ(NullDevice::WriteCursor(dup), 0u) << "at 0";
  LONG v = 0;
  dup->GetVolume(&v);
  EXPECT_EQ(v, -100);
  b->Release();  // the samples stay with the duplicate
  void* p1;
  DWORD n1;
  // Eight bytes are two stereo frames, or four samples; the last, at index 3, must be 4. The
  // original has been released by now, so the value comes from memory the duplicate keeps alive.
  ASSERT_EQ(dup->Lock(0, 8, &p1, &n1, nullptr, nullptr, 0), DS_OK);
  EXPECT_EQ(static_cast<int16_t*>(p1)[3], 4);
  dup->Unlock(p1, n1, nullptr, 0);
  dup->Release();

  DSBUFFERDESC p{};
  p.dwSize = 36;
  p.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* primary = nullptr;
  d.ds->CreateSoundBuffer(&p, &primary, nullptr);
  EXPECT_TRUE(FAILED(d.ds->DuplicateSoundBuffer(primary, &dup))) << "a primary has no samples to share";
  // The variable still held the released duplicate's address, so null here shows that the failed
  // call cleared it.
  EXPECT_EQ(dup, nullptr);
  primary->Release();
}

// The device is handled without the NullDevice helper because it has to be released in the middle
// of the test, while a buffer made from it is still held and playing.
TEST(dsoundBuffer, BuffersOutlivingTheDeviceStaySafeAndSilent) {
  ktdsound::SetNullDeviceForTest(true);
  IDirectSound* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
  EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  EXPECT_EQ(ds->SetCooperativeLevel(nullptr, 3), DSERR_INVALIDPARAM);
  auto f = PcmFormat(2, 44100, 16);
  DSBUFFERDESC desc{};
  desc.dwSize = 36;
  desc.dwBufferBytes = 64;
  desc.lpwfxFormat = &f;
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
  b->Play(0, 0, DSBPLAY_LOOPING);
  // The count reaches 0 although the buffer exists, so a buffer does not add to the device's
  // reported count.
  EXPECT_EQ(ds->Release(), 0u);
  // The switch is global to the process and is put back here, as the helper's destructor would do,
  // so that later tests do not inherit it.
  ktdsound::SetNullDeviceForTest(false);
  EXPECT_EQ(NullDevice::Status(b), 0u) << "stopped with the device";
  EXPECT_TRUE(FAILED(b->Play(0, 0, 0))) << "nothing left to play on";
  void* p1;
  DWORD n1;
  // The samples belong to the buffer and not to the device, so locking still works after the
  // device is gone.
  EXPECT_EQ(b->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
  int16_t out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_FALSE(ktdsound::Mix(out, 4, 0)) << "no device to pull";
  // The buffer's own count is unaffected by the loss of the device, and its single reference ends
  // here.
  EXPECT_EQ(b->Release(), 0u);
}

}  // namespace
