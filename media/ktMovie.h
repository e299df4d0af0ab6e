// ktMovie: one media file being played. The container parses the file and drives its decoders
// into one picture slot (Frame) and an audio ring; a decode thread of the movie's own paces the
// decoding against the playback clock; the main thread takes each new picture and the ring
// under the movie's lock once per display frame (UpdateDevice) into a texture and a looping
// sound buffer.
//
// Threads: the main thread opens, plays, pauses, resumes, uploads, moves the clock and closes;
// the decode thread runs ThreadStep. Flags, Time, FrameTime, the clock's start counter and the
// file pointer behind IsOpen are atomic; everything else the decode thread touches is guarded
// by the lock. Device resources (texture, sound buffer) are made in Open and freed in Close, on
// the main thread: delete movies there too.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/defThread.h"
#include "core/ktCall.h"
#include "core/ktFile.h"
#include "core/ktList.h"
#include "core/ktTimer.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/threads.h"
#include "render/ktImage.h"

class ktMovie;
class ktPCM;
class ktSound;

// A movie's event, called with the movie: OpenCall, CloseCall, FrameCall, EndCall.
typedef ktCall<ktMovie*> ktMovieCall;

// Flags.
enum : uint32_t {
  KTMOVIE_VIDEO = 0x01,
  KTMOVIE_AUDIO = 0x02,
  KTMOVIE_LOOP = 0x08,
  KTMOVIE_PLAYING = 0x10,  // a decode thread or playback is active
  KTMOVIE_PAUSED = 0x20,
  KTMOVIE_FRAME = 0x40,    // a new frame waits for UpdateDevice
  KTMOVIE_END = 0x80,      // no stream has data left
};

// Options.
enum : uint32_t {
  KTMOVIE_POW2 = 0x01,       // enlarge the texture to powers of two
  KTMOVIE_NODEVICE = 0x02,   // no texture, no sound buffer
  KTMOVIE_THREADED = 0x04,   // playback runs on a decode thread (set by Play)
  KTMOVIE_THREADUPLOAD = 0x08,  // the decode thread uploads after each frame (audio only)
};

class ktMovie {
 public:
  int Width = 0, Height = 0;        // the picture's size; 0 without video
  float TexRect[4] = {0, 0, 0, 0};  // the part of the texture the picture covers
  std::atomic<double> FrameTime{0};  // seconds per frame
  std::atomic<uint32_t> Flags{0};
  WAVEFORMATEX WaveFormat;           // the PCM format of the ring and of the sound buffer
  std::atomic<ktFile*> File{nullptr};  // the open media file; NULL when closed
  ktImage Frame;                     // the picture: B, G, R, A, top row first
  ktSound* Sound = nullptr;          // set by CreateDevice
  kt::List<char> AudioRing;          // PCM bytes, one second
  defThread Thread;                  // the decode thread
  CRITICAL_SECTION CritSec;          // the movie's lock (recursive)
  ktTimer Timer;                     // startCounter: the counter at playback time 0
  std::atomic<double> Time{0};       // playback time of the last decoded frame
  int Texture = 0;                   // render-device texture, 0 when none
  int SoundStream = -1;              // the sound buffer's id in Sound, -1 when none
  uint32_t SleepMs = 0;              // the decode thread's shortest wait while no frame is due
  uint32_t Options = 0;
  ktImage Pow2Frame;                 // Frame in a power-of-two picture, when enlarging
  bool FrameStill = false;           // no decoder writes Frame: made opaque once, not every frame
  ktMovieCall OpenCall, CloseCall, FrameCall, EndCall;

  ktMovie();
  ktMovie(const ktMovie&) = delete;
  ktMovie& operator=(const ktMovie&) = delete;
  virtual ~ktMovie();

  // Opens and parses the file (a ktFileStream when stream is true, else the whole file in
  // memory) and makes the decoders; a container that decodes at once has its first frame
  // ready and its device resources made. False (closed, a log line) on failure.
  virtual bool Open(const char* path, bool stream) = 0;
  // Frees the device resources, the decoders and the file, joins the decode thread. Safe to
  // call twice and on a closed movie.
  virtual void Close() = 0;
  // The container's file is open (File is set).
  virtual bool IsOpen();
  // Back to the first frame of every stream.
  virtual void Rewind() = 0;
  // The common end of a container's DecodeFrame: opaque alpha, the power-of-two copy, FrameCall,
  // then the end of the stream (Rewind when looping, else EndCall). True while not ended.
  virtual bool DecodeFrame();
  // The texture (at Frame's size) and the sound buffer (as large as the ring).
  virtual void CreateDevice();
  virtual void ReleaseDevice();
  // Uploads a ready frame and rewrites the sound buffer from the ring. False when no frame was
  // ready.
  virtual bool UpdateDevice();
  // Starts playback from the current frame (nothing when already playing): on a decode thread
  // when threaded, else one Update.
  virtual void Play(bool loop, bool threaded);
  // Holds the clock (the decode thread moves its start along) and stops the sound.
  virtual void Pause();
  // Lets the clock run again; the sound goes on at the ring position the clock stands at.
  virtual void Resume();
  // One step of playback without a thread: decodes when the clock has reached Time.
  virtual bool Update();
  // Enters the lock and gives the picture and the ring (either pointer may be NULL).
  virtual bool Lock(void** video, int* videoSize, void** audio, int* audioSize);
  virtual void Unlock();
  virtual void CopyToPow2();
  virtual bool IsPow2();
  virtual void* GetVideoBuffer(int* size);
  virtual void* GetAudioBuffer(int* size);
  // Sizes the ring to bytes of zeros (0 frees it): the body every container runs, and then
  // points its own outputs at the ring.
  virtual void SetAudioBufferSize(int bytes) = 0;
  // Chunk-buffer size for stream 0 (video) or 1 (audio); 0 otherwise.
  virtual int GetSuggestedBufferSize(int stream) = 0;

  // One pass of the decode thread at performance-counter value `counter`: not due yet; paused
  // (the clock's start moved on by a frame time); decoded a frame under the lock (or raised the
  // end again); or the movie is closed, also when Close came while the pass waited for the lock.
  enum StepResult { kStepNotDue, kStepPaused, kStepDecoded, kStepClosed };
  StepResult ThreadStep(int64_t counter);
  // How long the decode thread sleeps when the next frame is due in `remaining` seconds: until
  // it is due, whole milliseconds rounded down and at most 10 (so a pause or a close is seen
  // soon), never less than `sleepMs`; 0 (a yield) in its last millisecond.
  static uint32_t NotDueWait(double remaining, uint32_t sleepMs);
  // The decode thread: ThreadStep until the movie is closed.
  static DWORD WINAPI ThreadProc(LPVOID movie);

 protected:
  // The steps every container's Open and Close share.
  //
  // Open's first: a movie still open is closed, then the container's file is opened, a
  // ktFileStream when stream is true, else the whole file in memory. Logs "<kind>.Open(path)";
  // or logs "<kind>.Open(path) Failed! (why)", closes the container and gives NULL (an empty
  // file is refused too).
  ktFile* BeginOpen(const char* path, bool stream, const char* kind);
  // Open's last, for a container that has its first frame at once: the frame decoded under the
  // lock and marked ready, the texture and sound buffer unless KTMOVIE_NODEVICE, OpenCall; true.
  bool OpenFirstFrame();
  // Close: the device resources released unless KTMOVIE_NODEVICE; under the lock File null,
  // `free` (the container's decoders, tables, file and whatever else it clears), Time 0; once
  // the lock is left the decode thread joined; CloseCall.
  template <class Free>
  void CloseWith(Free free) {
    if (!(Options & KTMOVIE_NODEVICE)) ReleaseDevice();
    EnterCriticalSection(&CritSec);
    File = nullptr;
    free();
    Time = 0;
    LeaveCriticalSection(&CritSec);
    CloseThread();
  }
  // A movie without a picture ends when its clock has passed the last sound its decoder wrote,
  // not when the last bytes went into the ring half a second before they are heard. Called from
  // DecodeFrame, whose clock stood at Time - FrameTime when the frame became due.
  bool SoundStillPlaying(ktPCM* pcm);

 private:
  void CloseThread();
};

// A movie for the file's extension (".avi", ".mp3" or ".mpg", any letter case), opened; NULL
// for any other extension. A failed open still returns the object: ask IsOpen.
ktMovie* CreateMovie(const char* path, bool stream);

// Why a path cannot be read as a movie file: "a folder, not a file", "not a file" (a device, a
// pipe), "an empty file" or the system's error text ("No such file or directory", ...); "" when
// it is a readable regular file with bytes in it.
std::string WhyNotAMovieFile(const char* path);
