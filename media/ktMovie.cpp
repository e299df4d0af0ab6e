#include "media/ktMovie.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>

#include "core/ktFileStream.h"
#include "core/ktIFace.h"
#include "core/ktSound.h"
#include "media/ktPCM.h"
#include "platform/win32/clocks.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"

ktMovie::ktMovie() {
  memset(&WaveFormat, 0, sizeof WaveFormat);
  InitializeCriticalSection(&CritSec);
  // ktTimer's constructor seeds the runtime's generator from the tick count and resets.
}

ktMovie::~ktMovie() {
  Pow2Frame.Free();
  DeleteCriticalSection(&CritSec);
  Thread.Close();
  AudioRing.SetSize(0);
  Frame.Free();
}

bool ktMovie::IsOpen() { return File != nullptr; }

bool ktMovie::DecodeFrame() {
  if (Flags & KTMOVIE_VIDEO) {
    if (!FrameStill) Frame.SetOpaque();  // the decoder leaves alpha 0
    if (IsPow2()) CopyToPow2();
  }
  FrameCall.Invoke(this);
  if (!(Flags & KTMOVIE_END)) return true;
  if (Flags & KTMOVIE_LOOP)
    Rewind();
  else
    EndCall.Invoke(this);
  return false;
}

void ktMovie::Play(bool loop, bool threaded) {
  if (Flags & KTMOVIE_PLAYING) return;
  Time = 0;
  if (threaded)
    Options |= KTMOVIE_THREADED;
  else
    Options &= ~KTMOVIE_THREADED;
  Flags &= ~(KTMOVIE_PAUSED | KTMOVIE_LOOP);
  Flags |= KTMOVIE_PLAYING | (loop ? uint32_t(KTMOVIE_LOOP) : 0u);
  Timer.startCounter = ktTimer::ReadCounter();
  if (threaded) {
    // A thread that ended on its own (the file never opened) is collected first.
    if (Thread.handle) {
      WaitForSingleObject(Thread.handle, INFINITE);
      Thread.Close();
    }
    Thread.handle = CreateThread(nullptr, 0, ThreadProc, this, 0, &Thread.id);
    if (!Thread.handle) {
      Log(kLogRed, "ktMovie.Play: no decode thread");
      Options &= ~KTMOVIE_THREADED;
      Flags &= ~KTMOVIE_PLAYING;
    }
  } else {
    Update();
  }
  UpdateDevice();
  if (SoundStream >= 0) Sound->Play(SoundStream, -1, nullptr);  // from its start, looping
}

void ktMovie::Pause() {
  Flags |= KTMOVIE_PAUSED;
  if ((Flags & KTMOVIE_AUDIO) && SoundStream >= 0) Sound->Stop(SoundStream);
}

void ktMovie::Resume() {
  Flags &= ~KTMOVIE_PAUSED;
  if (SoundStream < 0) return;
  // The sound goes on at the ring position the clock stands at: the ring and the buffer hold
  // playback time t at (t x bytes a second) mod ring size, so restarting at 0 would put the sound
  // off the picture by the clock's fraction of a ring until the file is opened again.
  int64_t ring = AudioRing.count;
  int64_t rate = WaveFormat.nAvgBytesPerSec;
  int64_t block = WaveFormat.nBlockAlign;
  int64_t counts = ktTimer::ReadCounter() - Timer.startCounter.load();
  int64_t frequency = Timer.frequency > 0 ? Timer.frequency : 1;
  int64_t at = 0;
  if (ring > 0 && counts > 0) {
    at = (counts / frequency * rate + counts % frequency * rate / frequency) % ring;  // no overflow
    if (block > 0) at -= at % block;
  }
  Sound->PlayFrom(SoundStream, int(at), -1);
}

bool ktMovie::Update() {
  if (!IsOpen()) return false;
  double elapsed;
  Timer.GetElapsed(elapsed);
  if (Time > elapsed) return false;
  Time = Time + FrameTime;
  Timer.Tick();
  DecodeFrame();
  Flags |= KTMOVIE_FRAME;
  UpdateDevice();
  return true;
}

ktMovie::StepResult ktMovie::ThreadStep(int64_t counter) {
  double elapsed = double(counter - Timer.startCounter) / double(Timer.frequency);
  if (elapsed < Time) return kStepNotDue;
  if (!IsOpen()) return kStepClosed;
  if (Flags & KTMOVIE_PAUSED) {
    // Hold the clock at the current frame.
    Timer.startCounter += int64_t(double(Timer.frequency) * FrameTime);
    return kStepPaused;
  }
  EnterCriticalSection(&CritSec);
  if (!IsOpen()) {  // closed while this thread waited for the lock
    LeaveCriticalSection(&CritSec);
    return kStepClosed;
  }
  Time = Time + FrameTime;
  Timer.Tick();
  if (DecodeFrame()) {
    Flags |= KTMOVIE_FRAME;
    if (Options & KTMOVIE_THREADUPLOAD) UpdateDevice();
  }
  LeaveCriticalSection(&CritSec);
  return kStepDecoded;
}

uint32_t ktMovie::NotDueWait(double remaining, uint32_t sleepMs) {
  const double kMostMs = 10.0;
  double ms = remaining * 1000.0;
  uint32_t wait = ms >= kMostMs ? uint32_t(kMostMs) : ms >= 1.0 ? uint32_t(ms) : 0;  // NaN: 0
  return wait > sleepMs ? wait : sleepMs;
}

DWORD WINAPI ktMovie::ThreadProc(LPVOID arg) {
  ktMovie* movie = static_cast<ktMovie*>(arg);
  while (movie->IsOpen()) {
    int64_t counter = ktTimer::ReadCounter();
    StepResult r = movie->ThreadStep(counter);
    if (r == kStepClosed) break;
    // A thread that only yielded until the frame was due would keep a processor busy the whole
    // movie long, one the pipelines need on a small machine: it sleeps until then.
    if (r == kStepNotDue) {
      double elapsed = double(counter - movie->Timer.startCounter) / double(movie->Timer.frequency);
      Sleep(NotDueWait(movie->Time - elapsed, movie->SleepMs));
    }
    if (r == kStepPaused) Sleep(1);
  }
  movie->Flags &= ~KTMOVIE_PLAYING;
  return 0;
}

bool ktMovie::Lock(void** video, int* videoSize, void** audio, int* audioSize) {
  EnterCriticalSection(&CritSec);
  if (video) *video = GetVideoBuffer(videoSize);
  if (audio) *audio = GetAudioBuffer(audioSize);
  return true;
}

void ktMovie::Unlock() { LeaveCriticalSection(&CritSec); }

void ktMovie::CopyToPow2() {
  if (!Frame.pixels || !Pow2Frame.pixels) return;
  int row = Frame.width * Frame.bpp;
  int pitch = Pow2Frame.width * Pow2Frame.bpp;
  int rows = Frame.height < Pow2Frame.height ? Frame.height : Pow2Frame.height;
  if (row > pitch) row = pitch;
  for (int y = 0; y < rows; ++y) memcpy(Pow2Frame.pixels + y * pitch, Frame.pixels + y * Frame.width * Frame.bpp, row);
}

bool ktMovie::IsPow2() { return (Options & KTMOVIE_POW2) && Pow2Frame.pixels; }

void* ktMovie::GetVideoBuffer(int* size) {
  ktImage& picture = IsPow2() ? Pow2Frame : Frame;
  if (size) *size = picture.size;
  return picture.pixels;
}

void* ktMovie::GetAudioBuffer(int* size) {
  if (size) *size = AudioRing.count;
  return AudioRing.data;
}

void ktMovie::SetAudioBufferSize(int bytes) {
  AudioRing.SetSize(bytes);
  if (AudioRing.count) memset(AudioRing.data, 0, AudioRing.count);
}

std::string WhyNotAMovieFile(const char* path) {
  if (!path || !*path) return "no file name";
  struct stat st;
  if (stat(path, &st) != 0) return strerror(errno);
  if (S_ISDIR(st.st_mode)) return "a folder, not a file";
  if (!S_ISREG(st.st_mode)) return "not a file";
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string("unreadable: ") + strerror(errno);
  close(fd);
  if (st.st_size == 0) return "an empty file";
  return "";
}

ktFile* ktMovie::BeginOpen(const char* path, bool stream, const char* kind) {
  if (IsOpen()) Close();
  ktFile* f = stream ? new ktFileStream : new ktFile;
  if (!path || !f->Open(path) || f->GetSize() == 0) {
    delete f;
    // The file layer gives no reason; the log line is all the user learns of the failure.
    std::string why = WhyNotAMovieFile(path);
    if (why.empty()) why = "unreadable";
    Log(kLogRed, "%s.Open(%s) Failed! (%s)", kind, path ? path : "(null)", why.c_str());
    Close();
    return nullptr;
  }
  Log(kLogGreen, "%s.Open(%s)", kind, path);
  return f;
}

bool ktMovie::OpenFirstFrame() {
  EnterCriticalSection(&CritSec);
  DecodeFrame();
  Flags |= KTMOVIE_FRAME;
  LeaveCriticalSection(&CritSec);
  if (!(Options & KTMOVIE_NODEVICE)) CreateDevice();
  OpenCall.Invoke(this);
  return true;
}

bool ktMovie::SoundStillPlaying(ktPCM* pcm) {
  double rate = WaveFormat.nAvgBytesPerSec;
  return pcm && rate > 0 && (Time.load() - FrameTime.load()) * rate < double(pcm->GetBytesWritten());
}

void ktMovie::CloseThread() {
  if (Options & KTMOVIE_THREADED) {
    if (Thread.handle) WaitForSingleObject(Thread.handle, INFINITE);
    Thread.Close();
    Options &= ~KTMOVIE_THREADED;
  }
  CloseCall.Invoke(this);
}

namespace {
// The smallest power of two not below n, at least 2.
int Pow2Above(int n) {
  int p = 2;
  while (p < n) p <<= 1;
  return p;
}
}  // namespace

void ktMovie::CreateDevice() {
  ktRDevBase* device = g_RDevice.device;
  if ((Flags & KTMOVIE_VIDEO) && Frame.pixels) {
    Log(kLogGreen, "ktMovie.CreateDevice(Video)");
    // The texture takes Frame's size: the picture, its stride and the upload all agree on it.
    defTextureDesc desc;
    InitTextureDesc(&desc, Frame.width, Frame.height, 4, Frame.pixels, kTex2D, 1, kFormatX8R8G8B8,
                    0, 1, 1, 0, 0);
    if (Options & KTMOVIE_POW2) {
      int w = Pow2Above(Frame.width), h = Pow2Above(Frame.height);
      if ((w != Frame.width || h != Frame.height) && Pow2Frame.Create(w, h, 4)) {
        memset(Pow2Frame.pixels, 0, Pow2Frame.size);
        TexRect[0] = TexRect[1] = 0;
        TexRect[2] = float(Frame.width) / w;
        TexRect[3] = float(Frame.height) / h;
        desc.width = w;
        desc.height = h;
        desc.pixels = Pow2Frame.pixels;
        CopyToPow2();  // the picture Open decoded, not a black one
      }
    }
    Texture = device ? device->CreateTexture(&desc) : 0;
  }
  if (Flags & KTMOVIE_AUDIO) {
    Log(kLogGreen, "ktMovie.CreateDevice(Audio)");
    int size = 0;
    void* ring = GetAudioBuffer(&size);
    if (!Sound) Sound = &g_IFace.sound;
    // A stream without a decoder has no ring, and so no sound buffer.
    if (ring && size > 0) {
      SoundStream = Sound->CreateStream(&WaveFormat, size,
                                        KTSOUND_VOLUME | KTSOUND_GLOBALFOCUS | KTSOUND_PRECISEPOSITION);
      Sound->Write(SoundStream, ring, size);
      Sound->Rewind(SoundStream);
    }
  }
}

void ktMovie::ReleaseDevice() {
  Log(kLogGreen, "ktMovie.ReleaseDevice()");
  EnterCriticalSection(&CritSec);
  if (Texture && g_RDevice.device) g_RDevice.device->ReleaseTexture(Texture);
  Texture = 0;
  if (SoundStream >= 0 && Sound) Sound->Free(SoundStream);
  SoundStream = -1;
  LeaveCriticalSection(&CritSec);
}

bool ktMovie::UpdateDevice() {
  if (!(Flags & KTMOVIE_FRAME)) return false;
  // Only the main thread touches the graphics device: a movie that uploads on its decode thread
  // has no texture.
  assert(!(Options & KTMOVIE_THREADUPLOAD) || Texture == 0);
  void* pixels = nullptr;
  void* ring = nullptr;
  int ringSize = 0;
  Lock(&pixels, nullptr, &ring, &ringSize);
  // Looked at again under the lock: a decode thread that uploads for itself raises and clears
  // the flag inside one hold of the lock, and the look above may have caught it in between.
  if (!(Flags & KTMOVIE_FRAME)) {
    Unlock();
    return false;
  }
  if (Texture && pixels && g_RDevice.device) g_RDevice.device->UpdateTexture(Texture, pixels, 4, 0, 0, 0);
  // The whole ring into the whole buffer: both are one second long and start together, so the
  // looping buffer always plays the newest sound at each place.
  if (SoundStream >= 0 && ring) Sound->Write(SoundStream, ring, ringSize);
  Flags &= ~KTMOVIE_FRAME;
  Unlock();
  return true;
}
