/*
 * Plays an MPEG audio file as a movie with sound and no picture. Open passes over a leading tag,
 * takes the sample rate from the first frame header it finds, fills in a 16-bit stereo format and
 * only then starts the decoder. Each DecodeFrame resumes at readPosition and lets the decoder
 * write into the ring. The decoder's creation, first decode and deletion happen under CritSec.
 */
#include "media/ktMP3.h"

#include <cstring>

#include "core/ktLog.h"
#include "core/ktTimer.h"
#include "media/ktMP3Codec.h"

ktMP3::ktMP3() {}

ktMP3::~ktMP3() { Close(); }

bool ktMP3::IsOpen() { return File != nullptr; }

// 0 means the four bytes cannot be a frame header, so the search in Open can try every offset. Bit
// rate index 0 (free format) passes.
uint32_t ktMP3::HeaderRate(const uint8_t* h) {
  static const uint32_t kRates[3] = {44100, 48000, 32000};
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
  int version = (h[1] >> 3) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
  int layer = (h[1] >> 1) & 3;
  int bitrate = h[2] >> 4, index = (h[2] >> 2) & 3;
  if (version == 1 || layer == 0 || bitrate == 15 || index == 3) return 0;
  // Halves or quarters the MPEG-1 rate by version: index 0 gives 44100, 22050 for MPEG-2 and 11025
  // for MPEG-2.5.
  static const int kShift[4] = {2, 0, 1, 0};
  return kRates[index] >> kShift[version];
}

void ktMP3::SkipID3v2() {
  uint8_t tag[10];
  int got = file->Read(tag, 10);
  if (got == 10 && memcmp(tag, "ID3", 3) == 0) {
    // Seven bits a byte: 0, 0, 2, 1 means 2 * 128 + 1 = 257. The size leaves out the ten header
    // bytes, which Tell is already past.
    int64_t size = (tag[6] & 127) << 21 | (tag[7] & 127) << 14 | (tag[8] & 127) << 7 | (tag[9] & 127);
    int64_t to = file->Tell() + size;
    if (to > file->GetSize()) to = file->GetSize();
    file->Seek(int(to), KTSEEK_SET);
  } else {
    file->Seek(-got, KTSEEK_CUR);
  }
}

bool ktMP3::Open(const char* path, bool stream) {
  if (IsOpen()) Close();
  file = OpenFile(path, stream, "MP3");
  if (!file) {
    Close();
    return false;
  }
  SkipID3v2();
  Options |= KTMOVIE_THREADUPLOAD;
  dataStart = readPosition = file->Tell();

  // The first frame header near the data start gives the rate: a tag may be followed by padding.
  uint32_t rate = 0;
  {
    kt::List<uint8_t> head;
    // Three bytes more, so that a header starting at the last searched offset is still whole.
    head.SetSize(kHeaderSearch + 3);
    int got = file->Read(head.data, kHeaderSearch + 3);
    for (int i = 0; i + 4 <= got && !rate; ++i) {
      rate = HeaderRate(head.data + i);
      if (rate) memcpy(Header, head.data + i, 4);
    }
    file->Seek(dataStart, KTSEEK_SET);
  }
  if (!rate) {
    Log(kLogRed, "MP3.Open(%s): no MPEG audio frame in the first %d bytes, played silent at 44100 Hz", path,
        kHeaderSearch);
    rate = 44100;
  }
  memset(&WaveFormat, 0, sizeof WaveFormat);
  WaveFormat.wFormatTag = 1;
  WaveFormat.nChannels = 2;
  WaveFormat.wBitsPerSample = 16;
  WaveFormat.nBlockAlign = 4;
  WaveFormat.nSamplesPerSec = rate;
  WaveFormat.nAvgBytesPerSec = rate * 4;
  FrameTime = 1.0 / 30;

  EnterCriticalSection(&CritSec);
  decoder = new ktMP3Codec(this);
  decoder->Init(nullptr);
  File = file;  // from here on the movie counts as open
  Flags |= KTMOVIE_AUDIO;
  DecodeFrame();
  Flags |= KTMOVIE_FRAME;
  LeaveCriticalSection(&CritSec);
  if (!(Options & KTMOVIE_NODEVICE)) CreateDevice();
  OpenCall.Invoke(this);
  return true;
}

void ktMP3::Close() {
  CloseDevice();
  EnterCriticalSection(&CritSec);
  File = nullptr;
  delete decoder;
  decoder = nullptr;
  delete file;
  file = nullptr;
  Time = 0;
  LeaveCriticalSection(&CritSec);
  CloseThread();
}

// Unlike ktAVI::Rewind, this restarts the decoder and the clock too.
void ktMP3::Rewind() {
  if (!file || !decoder) return;
  readPosition = dataStart;
  file->Seek(dataStart, KTSEEK_SET);
  decoder->Release();
  decoder->Init(nullptr);
  Timer.startCounter = ktTimer::ReadCounter();
  Time = 0;
}

bool ktMP3::DecodeFrame() {
  if (!file || !decoder) return false;
  Flags &= ~KTMOVIE_END;
  int r;
  do {
    file->Seek(readPosition, KTSEEK_SET);
    r = decoder->DecodeFile(file, ring);
    // After KTCODEC_IDLE the position stays, so the next call starts from the same byte.
    if (r == KTCODEC_USED || r == KTCODEC_MORE) readPosition = file->Tell();
  } while (r == KTCODEC_MORE);
  // A finished decoder is not yet the end: the ring may still hold sound to be heard.
  if (decoder->IsFinished() && !SoundStillPlaying(decoder)) Flags |= KTMOVIE_END;
  return ktMovie::DecodeFrame();
}

void ktMP3::SetAudioBufferSize(int bytes) {
  AudioRing.SetSize(bytes);
  if (AudioRing.count) memset(AudioRing.data, 0, AudioRing.count);
  ringSize = AudioRing.count;
  // Resizing can move the buffer, so the pointer handed to the decoder is taken again.
  ring = AudioRing.data;
}

int ktMP3::GetSuggestedBufferSize(int stream) { return stream == 1 ? int(WaveFormat.nAvgBytesPerSec) : 0; }
