// The software mixer: sums the playing buffers into the device's 16-bit stereo blocks, and the
// drift trim that keeps device seconds on CLOCK_MONOTONIC.
//
// Runs on SDL's audio thread: no allocation, no log, no call out of the layer.
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/dsound/internal.h"

namespace ktdsound {
namespace {

const int kChunk = 256;                 // device frames summed at a time (stack accumulator)
const double kTrimLimit = 0.001;        // the trim stays within 0.1 %
const double kTrimSeconds = 10.0;       // an error of e seconds trims by e / 10 s
const double kErrorSmoothing = 1.0 / 32;  // low-pass of the measured error, per callback
const double kStallSeconds = 0.1;       // a lag beyond this is a stalled sound server
const auto kUnlockWait = std::chrono::milliseconds(500);

inline int16_t Clamp16(int64_t acc) {
  int64_t v = (acc + (1 << 23)) >> 24;  // Q24 gains
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

}  // namespace

Mixer::Mixer() {
  memset(&listener, 0, sizeof(listener));
  listener.dwSize = sizeof(DS3DLISTENER);
  listener.vOrientFront.z = 1;
  listener.vOrientTop.y = 1;
  listener.flDistanceFactor = 1;
  listener.flRolloffFactor = 1;
  listener.flDopplerFactor = 1;
  listenerPending = listener;
}

void Mixer::Release() {
  if (refs.fetch_sub(1) == 1) delete this;
}

void Mixer::Link(SoundBuffer* b) {
  if (b->linked) return;
  b->prev = nullptr;
  b->next = playing;
  if (playing) playing->prev = b;
  playing = b;
  b->linked = true;
}

void Mixer::Unlink(SoundBuffer* b) {
  if (!b->linked) return;
  if (b->prev)
    b->prev->next = b->next;
  else
    playing = b->next;
  if (b->next) b->next->prev = b->prev;
  b->next = b->prev = nullptr;
  b->linked = false;
}

void Mixer::Close() {
  std::lock_guard<std::mutex> hold(mutex);
  open = false;
  while (playing) {
    SoundBuffer* b = playing;
    Unlink(b);
    b->playing_ = false;
  }
  ++unlockEpoch;
  unlocks.notify_all();
}

void Mixer::UpdateTrim(int64_t nowNs) {
  if (!started) {
    started = true;
    firstNs = nowNs;
    virtualSeconds = 0;
    return;
  }
  double real = static_cast<double>(nowNs - firstNs) * 1e-9;
  if (!gapSet) {
    // The first callbacks may come early while the sound server fills its buffers: measure
    // the gap between the clocks once that has settled.
    if (real >= 1.0) {
      gap = real - virtualSeconds;
      gapSet = true;
    }
    return;
  }
  double lag = (real - virtualSeconds) - gap;  // > 0: the sound is behind the clock
  if (lag > kStallSeconds) {
    // A stalled sound server: one jump forward, clock and cursors, instead of a slow chase.
    virtualSeconds += lag;
    uint64_t frames = static_cast<uint64_t>(std::llround(lag * kDeviceRate));
    for (SoundBuffer* b = playing; b;) {
      SoundBuffer* next = b->next;
      if (!b->Advance(frames)) Unlink(b);
      b = next;
    }
    return;
  }
  error += (-lag - error) * kErrorSmoothing;
  double t = 1.0 - error / kTrimSeconds;
  if (t < 1.0 - kTrimLimit) t = 1.0 - kTrimLimit;
  if (t > 1.0 + kTrimLimit) t = 1.0 + kTrimLimit;
  trim = t;
}

void Mixer::WaitForWriters(std::unique_lock<std::mutex>& hold) {
  // Someone is writing a playing buffer: wait for the Unlock rather than mix half a write.
  // Once every playing buffer is unlocked the whole block is mixed under the mutex, so no
  // write can land in the middle of it.
  auto deadline = std::chrono::steady_clock::now() + kUnlockWait;
  for (;;) {
    bool writing = false;
    for (SoundBuffer* b = playing; b && !writing; b = b->next) writing = b->block->locks > 0;
    if (!writing) return;
    uint64_t epoch = unlockEpoch;
    if (!unlocks.wait_until(hold, deadline, [&] { return unlockEpoch != epoch; })) return;
  }
}

void Mixer::MixChunk(int64_t* acc, int frames) {
  for (SoundBuffer* b = playing; b;) {
    SoundBuffer* next = b->next;
    // A buffer still locked after the wait is skipped for this block, its cursor kept in pace.
    bool goesOn = b->block->locks > 0 ? b->Advance(static_cast<uint64_t>(frames)) : b->MixInto(acc, frames);
    if (!goesOn) Unlink(b);
    b = next;
  }
}

void Mixer::Mix(int16_t* out, int frames, int64_t nowNs) {
  if (!out || frames <= 0) return;
  std::unique_lock<std::mutex> hold(mutex);
  WaitForWriters(hold);
  if (trimOn) UpdateTrim(nowNs);
  for (SoundBuffer* b = playing; b; b = b->next) b->Prepare(trimOn ? trim : 1.0);
  int64_t acc[kChunk * kDeviceChannels];
  for (int done = 0; done < frames;) {
    int n = frames - done < kChunk ? frames - done : kChunk;
    memset(acc, 0, sizeof(acc));
    if (open) MixChunk(acc, n);
    int16_t* o = out + done * kDeviceChannels;
    for (int i = 0; i < n * kDeviceChannels; ++i) o[i] = Clamp16(acc[i]);
    done += n;
  }
  if (trimOn) virtualSeconds += frames * trim / kDeviceRate;
}

// ---- the buffer's side ----

namespace {

inline int Sample(const uint8_t* p, int bits) {
  switch (bits) {
    case 8:
      return (static_cast<int>(p[0]) - 128) * 256;
    case 16:
      return static_cast<int16_t>(p[0] | p[1] << 8);
    case 24:
      return static_cast<int16_t>(p[1] | p[2] << 8);  // the top 16 bits
    default:
      return static_cast<int16_t>(p[2] | p[3] << 8);
  }
}

}  // namespace

void SoundBuffer::SetStep(double trim) {
  uint64_t rate = frequency_ ? frequency_ : format_.nSamplesPerSec;
  const double speed = trim * pitch_;
  if (speed == 1.0)
    step_ = (rate << 32) / kDeviceRate;
  else
    step_ = static_cast<uint64_t>(std::llround(static_cast<double>(rate) / kDeviceRate * speed * 4294967296.0));
}

bool SoundBuffer::Advance(uint64_t frames) {
  // 128 bits: a stall jump after hours asleep must not wrap the cursor.
  unsigned __int128 at = cursor_ + static_cast<unsigned __int128>(step_) * frames;
  unsigned __int128 frame = at >> 32;
  if (frame < frames_) {
    cursor_ = static_cast<uint64_t>(at);
    return true;
  }
  if (looping_) {
    cursor_ = static_cast<uint64_t>(frame % frames_) << 32 | static_cast<uint64_t>(at & 0xFFFFFFFFu);
    return true;
  }
  playing_ = false;
  cursor_ = 0;
  return false;
}

bool SoundBuffer::MixInto(int64_t* acc, int frames) {
  const uint8_t* base = block->bytes;
  const int bits = format_.wBitsPerSample;
  const int align = format_.nBlockAlign;
  const int second = format_.nChannels > 1 ? bits / 8 : 0;  // mono plays on both sides
  for (int i = 0; i < frames; ++i) {
    uint32_t frame = static_cast<uint32_t>(cursor_ >> 32);
    const uint8_t* p = base + static_cast<size_t>(frame) * align;
    int64_t left = Sample(p, bits);
    int64_t right = Sample(p + second, bits);
    uint32_t fraction = static_cast<uint32_t>(cursor_) >> 16;
    if (fraction) {
      uint32_t after = frame + 1 < frames_ ? frame + 1 : (looping_ ? 0 : frame);
      const uint8_t* q = base + static_cast<size_t>(after) * align;
      left += ((Sample(q, bits) - left) * fraction) >> 16;
      right += ((Sample(q + second, bits) - right) * fraction) >> 16;
    }
    acc[2 * i] += left * gainLeft_;
    acc[2 * i + 1] += right * gainRight_;
    if (!Advance(1)) return false;
  }
  return true;
}

}  // namespace ktdsound
