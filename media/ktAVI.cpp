#include "media/ktAVI.h"

#include <climits>
#include <cstring>

#include "core/ktLog.h"
#include "media/ktAC3.h"
#include "media/ktCodec.h"
#include "media/ktMP3Codec.h"
#include "media/ktPCM.h"
#include "media/ktXVID.h"

namespace {

constexpr uint32_t FourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

const uint32_t kRIFF = FourCC("RIFF"), kAVI = FourCC("AVI "), kAVIX = FourCC("AVIX");
const uint32_t kLIST = FourCC("LIST"), kMovi = FourCC("movi"), kAvih = FourCC("avih");
const uint32_t kStrh = FourCC("strh"), kStrf = FourCC("strf");
const uint32_t kVids = FourCC("vids"), kAuds = FourCC("auds");

// The FourCCs of MPEG-4 part 2 video, compared as whole values (letter case matters).
const uint32_t kVideoFourCCs[] = {
    FourCC("FMP4"), FourCC("fmp4"), FourCC("DIVX"), FourCC("divx"), FourCC("xvid"),
    FourCC("XVID"), FourCC("XviD"), FourCC("XVIX"), FourCC("DIV1"), FourCC("div1"),
    FourCC("MP4S"), FourCC("mp4s"), FourCC("M4S2"), FourCC("m4s2"), FourCC("DX50"),
    FourCC("dx50"), FourCC("BLZ0"), FourCC("mp4v"), FourCC("MP4V"), FourCC("UMP4"),
    FourCC("RMP4"), FourCC("3IV2"), FourCC("3iv2"), FourCC("DXGM"), FourCC("SEDG"),
    FourCC("SMP4"), FourCC("smp4"),
};

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// A FourCC as printable text for log lines.
struct FourCCText {
  char text[5];
  explicit FourCCText(uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      char c = char(v >> (8 * i));
      text[i] = c >= 32 && c < 127 ? c : '?';
    }
    text[4] = 0;
  }
};

// The stream number of a chunk id: its first two characters as decimal digits; -1 otherwise.
int StreamNumber(uint32_t id) {
  int a = int(id & 0xFF) - '0', b = int((id >> 8) & 0xFF) - '0';
  if (a < 0 || a > 9 || b < 0 || b > 9) return -1;
  return a * 10 + b;
}

// Format tags whose chunks are PCM samples as they stand.
bool IsPcmTag(uint16_t tag) { return tag == 0x0000 || tag == 0x0001 || tag == 0x0003 || tag == 0xFFFE; }

const uint32_t kMaxSampleRate = 192000;

// The format tag of an audio format: an extensible format (0xFFFE with at least 22 extra bytes)
// carries the real one at the start of its SubFormat.
uint16_t AudioTag(const uint8_t* format) {
  uint16_t tag = U16(format);
  if (tag == 0xFFFE && U16(format + 16) >= 22) return U16(format + 24);
  return tag;
}

// The end of a chunk whose header is at pos, with its pad byte.
uint64_t ChunkEnd(uint64_t pos, uint32_t size) { return pos + 8 + size + (size & 1); }

}  // namespace

ktAVI::ktAVI() { memset(MainHeader, 0, sizeof MainHeader); }

ktAVI::~ktAVI() { Close(); }

bool ktAVI::IsOpen() { return File != nullptr; }

bool ktAVI::ReadChunkHeader(uint64_t pos, uint64_t limit, uint32_t* id, uint32_t* size) {
  if (pos + 8 > limit) return false;
  file->Seek(int(pos), KTSEEK_SET);
  *id = file->ReadDword();
  *size = file->ReadDword();
  return true;
}

bool ktAVI::Open(const char* path, bool stream) {
  if (IsOpen()) Close();
  file = OpenFile(path, stream, "AVI");
  if (!file) {
    Close();
    return false;
  }
  File = file;

  uint32_t riff = file->ReadDword();
  file->ReadDword();  // the RIFF size: the file's own size is what counts
  uint32_t form = file->ReadDword();
  if (file->GetSize() < 12 || riff != kRIFF || (form != kAVI && form != kAVIX)) {
    Log(kLogRed, "AVI.Open(%s): not a RIFF AVI file", path);
    Close();
    return false;
  }
  FrameTime = 1.0 / 30;  // until the video stream says otherwise
  if (!ReadHeaders(path) || !SetUpStreams(path)) {
    Close();
    return false;
  }

  Log(kLogGreen, "AVI.First Decode");
  EnterCriticalSection(&CritSec);
  DecodeFrame();
  Flags |= KTMOVIE_FRAME;
  LeaveCriticalSection(&CritSec);
  if (!(Options & KTMOVIE_NODEVICE)) CreateDevice();
  OpenCall.Invoke(this);
  return true;
}

bool ktAVI::ReadHeaders(const char* path) {
  const uint64_t fileSize = uint64_t(file->GetSize());
  bool haveHeader = false, haveData = false;
  int nextStream = 0, lastStream = -1;
  uint64_t pos = 12;
  uint32_t id, size;
  while (ReadChunkHeader(pos, fileSize, &id, &size)) {
    const uint64_t body = pos + 8;
    if (id == kLIST && size >= 4) {
      uint32_t type = file->ReadDword();
      if (type != kMovi) {
        pos = body + 4;  // enter the list: its chunks follow
        continue;
      }
      uint64_t end = ChunkEnd(pos, size);
      if (!haveData) {
        haveData = true;
        dataStart = uint32_t(body);
        dataEnd = uint32_t(end < fileSize ? end : fileSize);
        if (end > fileSize)
          Log(kLogRed, "AVI.Open(%s): the movie data ends with the file at %u of %llu bytes", path,
              dataEnd, static_cast<unsigned long long>(end));
      }
      pos = end;  // the movie data is read through the chunk search later
      continue;
    }
    if (body + size > fileSize) {
      Log(kLogRed, "AVI.Open(%s): chunk \"%s\" at %llu runs past the end of the file", path,
          FourCCText(id).text, static_cast<unsigned long long>(pos));
      break;
    }
    if (id == kAvih) {
      if (!haveHeader) {
        haveHeader = true;
        file->Read(MainHeader, int(size < 56 ? size : 56));
        uint32_t count = U32(MainHeader + 24);
        if (count > uint32_t(kMaxStreams)) {
          Log(kLogRed, "AVI.Open(%s): %u streams announced, %d read", path, count, kMaxStreams);
          count = kMaxStreams;
        }
        streams.SetSize(int(count));
        if (count) memset(streams.data, 0, sizeof(defStream) * count);
      }
    } else if (id == kStrh) {
      // Stream headers before the main header or beyond its count have no record.
      if (haveHeader && nextStream < streams.count) {
        file->Read(streams[nextStream].header, int(size < 64 ? size : 64));
        lastStream = nextStream++;
      } else {
        lastStream = -1;  // nor does its format: it would overwrite the previous stream's
      }
    } else if (id == kStrf && lastStream >= 0) {
      defStream& s = streams[lastStream];
      uint32_t type = U32(s.header);
      if (type == kVids) {
        file->Read(s.format, int(size < 40 ? size : 40));
      } else if (type == kAuds) {
        // Up to 40 bytes: an extensible format keeps its real tag at bytes 24 and 25.
        memset(s.format, 0, sizeof s.format);
        file->Read(s.format, int(size < 40 ? size : 40));
      }
    }
    pos = ChunkEnd(pos, size);
  }
  if (!haveData) {
    Log(kLogRed, "AVI.Open(%s): no movie data", path);
    return false;
  }
  return true;
}

bool ktAVI::SetUpStreams(const char* path) {
  // Only the last stream of each kind plays: each kind has one output.
  int lastVideo = -1, lastAudio = -1;
  for (int i = 0; i < streams.count; ++i) {
    uint32_t type = U32(streams[i].header);
    if (type == kVids) lastVideo = i;
    if (type == kAuds) lastAudio = i;
  }
  for (int i = 0; i < streams.count; ++i) {
    defStream& s = streams[i];
    s.index = i;
    uint32_t type = U32(s.header);
    if (i == lastVideo) {
      video = &s;
      int32_t w = int32_t(U32(s.format + 4));
      int64_t h = int32_t(U32(s.format + 8));
      if (h < 0) h = -h;  // a top-down bitmap header
      if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        Log(kLogRed, "AVI.Open(%s): picture size %d x %d refused", path, w,
            int32_t(U32(s.format + 8)));
        return false;
      }
      // An intra-coded picture spends well over a byte on every 16 x 16 macroblock (its type,
      // pattern and six DC sizes): movie data too short for one picture of the claimed size
      // cannot be honest, and its frame is not allocated.
      uint64_t macroblocks = uint64_t((w + 15) / 16) * uint64_t((h + 15) / 16);
      if (uint64_t(dataEnd - dataStart) < macroblocks) {
        Log(kLogRed, "AVI.Open(%s): picture size %d x %d refused: %u bytes of movie data cannot hold one picture",
            path, w, int(h), dataEnd - dataStart);
        return false;
      }
      uint32_t fourcc = U32(s.format + 16);
      ktCodec* codec = CreateVideoCodec(fourcc);
      if (!codec) {
        Log(kLogRed, "AVI.Open(%s): no decoder for video \"%s\"", path, FourCCText(fourcc).text);
        return false;
      }
      codecs.Add(codec);
      s.codec = codec;
      if (!Frame.Create(w, int(h), 4)) {
        Log(kLogRed, "AVI.Open(%s): no memory for a %d x %d picture", path, w, int(h));
        return false;
      }
      memset(Frame.pixels, 0, Frame.size);
      s.out = Frame.pixels;
      s.outSize = Frame.size;
      // The picture, its stride and the texture all take the stream's size.
      uint32_t mainW = U32(MainHeader + 32), mainH = U32(MainHeader + 36);
      if (mainW != uint32_t(w) || mainH != uint32_t(h))
        Log(kLogRed, "AVI.Open(%s): main header says %u x %u, the video stream %d x %d: using %d x %d",
            path, mainW, mainH, w, int(h), w, int(h));
      Width = w;
      Height = int(h);
      uint32_t micro = U32(MainHeader);
      if (micro)
        FrameTime = micro * 1e-6;
      else
        Log(kLogRed, "AVI.Open(%s): no frame duration given, 1/30 s used", path);
      Flags |= KTMOVIE_VIDEO;
    } else if (i == lastAudio) {
      audio = &s;
      uint16_t tag = AudioTag(s.format);
      uint32_t rate = U32(s.format + 8);
      uint32_t channels = U16(s.format + 2), samples = U32(s.format + 4);
      uint32_t align = U16(s.format + 12), bits = U16(s.format + 14);
      ktCodec* codec = CreateAudioCodec(tag);
      if (!codec) {
        Log(kLogRed, "AVI.Open(%s): no decoder for audio format 0x%04X, played silent", path, tag);
      } else if (!IsPcmTag(tag) && (samples == 0 || samples > kMaxSampleRate)) {
        // The compressed decoders size their ring from the sample rate.
        Log(kLogRed, "AVI.Open(%s): audio at %u Hz refused, played silent", path, samples);
        delete codec;
        codec = nullptr;
      } else if (IsPcmTag(tag) && (rate == 0 || rate > uint32_t(ktPCM::kMaxRing))) {
        // The compressed decoders set the rate of what they write from the sample rate: ffmpeg
        // gives MPEG audio a byte rate of 0.
        Log(kLogRed, "AVI.Open(%s): audio of %u bytes a second refused, played silent", path, rate);
        delete codec;
        codec = nullptr;
      } else if (IsPcmTag(tag) &&
                 (align != channels * (bits / 8) || uint64_t(rate) != uint64_t(samples) * align)) {
        // The audio clock counts in bytes a second: a rate that disagrees with the samples would
        // slide the sound off the picture (and stretch an audio-only movie's length).
        Log(kLogRed,
            "AVI.Open(%s): audio of %u channels, %u bits, %u Hz does not fill %u-byte blocks at %u bytes a "
            "second, played silent",
            path, channels, bits, samples, align, rate);
        delete codec;
        codec = nullptr;
      }
      if (codec) {
        if (IsPcmTag(tag)) SetAudioBufferSize(int(rate));  // the others size it from the sample rate
        codecs.Add(codec);
        s.codec = codec;
      }
      Flags |= KTMOVIE_AUDIO;
      memcpy(&WaveFormat, s.format, 16);
      WaveFormat.wFormatTag = 1;
      WaveFormat.cbSize = 0;
      if (codec) {
        FindFirstChunk(i);
        if (codec->Init(&s) != 0) {  // the decoder logged why
          codecs.Remove(codec);
          delete codec;
          s.codec = nullptr;
          SetAudioBufferSize(0);
        }
        continue;
      }
    } else if (type == kVids || type == kAuds) {
      Log(kLogRed, "AVI.Open(%s): stream %d left out: only the last of each kind plays", path, i);
    }
    if (s.codec) {
      FindFirstChunk(i);
      s.codec->Init(&s);
    }
  }
  return true;
}

void ktAVI::Close() {
  CloseDevice();
  EnterCriticalSection(&CritSec);
  Frame.Free();
  Pow2Frame.Free();
  AudioRing.SetSize(0);
  Width = Height = 0;
  TexRect[0] = TexRect[1] = 0;
  TexRect[2] = TexRect[3] = 1;
  FrameTime = 0;
  Flags = 0;
  memset(&WaveFormat, 0, sizeof WaveFormat);
  File = nullptr;
  delete file;
  file = nullptr;
  codecs.DeleteAll();
  streams.SetSize(0);
  memset(MainHeader, 0, sizeof MainHeader);
  Time = 0;
  video = audio = nullptr;
  dataStart = dataEnd = 0;
  LeaveCriticalSection(&CritSec);
  CloseThread();
}

void ktAVI::Rewind() {
  for (int i = 0; i < streams.count; ++i) FindFirstChunk(i);
}

void ktAVI::FindFirstChunk(int i) {
  if (i < 0 || i >= streams.count || !file) return;
  defStream& s = streams[i];
  s.firstPos = s.currentPos = dataEnd;  // no chunk: the stream is finished
  s.drained = false;
  uint64_t pos = uint64_t(dataStart) + 4;
  uint32_t id, size;
  while (ReadChunkHeader(pos, dataEnd, &id, &size)) {
    if (id == kLIST && size >= 4) {
      pos += 12;  // "rec " and other lists are entered
      continue;
    }
    if (StreamNumber(id) == i) {
      if (pos + 8 + size > dataEnd) {
        Log(kLogRed, "AVI: stream %d: chunk at %llu runs past the movie data, the stream ends", i,
            static_cast<unsigned long long>(pos));
        return;
      }
      s.chunkId = id;
      s.firstPos = s.currentPos = uint32_t(pos);
      return;
    }
    pos = ChunkEnd(pos, size);
  }
}

bool ktAVI::FindNextChunk(defStream* s) {
  uint32_t id, size;
  if (!file || !ReadChunkHeader(s->currentPos, dataEnd, &id, &size)) {
    s->currentPos = dataEnd;
    return false;
  }
  uint64_t pos = ChunkEnd(s->currentPos, size);
  while (ReadChunkHeader(pos, dataEnd, &id, &size)) {
    if (id == kLIST && size >= 4) {
      pos += 12;
      continue;
    }
    if ((id & 0xFFFF) == (s->chunkId & 0xFFFF)) {  // same stream, whatever its type letters
      if (pos + 8 + size > dataEnd) {
        Log(kLogRed, "AVI: stream %d: chunk at %llu runs past the movie data, the stream ends",
            s->index, static_cast<unsigned long long>(pos));
        break;
      }
      s->currentPos = uint32_t(pos);
      return true;
    }
    pos = ChunkEnd(pos, size);
  }
  s->currentPos = dataEnd;
  return false;
}

bool ktAVI::DecodeFrame() {
  Flags &= ~KTMOVIE_END;
  bool running = false;
  if (file) {
    for (int i = 0; i < streams.count; ++i) {
      defStream& s = streams[i];
      // A drained audio stream is still called: its decoder keeps the ring silent.
      if (!s.codec || (s.drained && &s != audio)) continue;
      if (s.currentPos >= dataEnd) {
        // No chunk left; the decoder may still hold the end of the last one.
        if (s.codec->Decode(nullptr, s.out) == KTCODEC_IDLE)
          s.drained = true;
        else
          running = true;
        continue;
      }
      running = true;
      int r;
      do {
        file->Seek(int(s.currentPos), KTSEEK_SET);
        r = s.codec->Decode(file, s.out);
        // A stream whose chunks ran out stops here, whatever its decoder wants.
        if ((r == KTCODEC_USED || r == KTCODEC_MORE) && !FindNextChunk(&s)) break;
      } while (r == KTCODEC_MORE);
    }
  }
  if (!running && !(Flags & KTMOVIE_VIDEO) && audio && audio->codec)
    running = SoundStillPlaying(dynamic_cast<ktPCM*>(audio->codec));
  if (!running) Flags |= KTMOVIE_END;
  return ktMovie::DecodeFrame();
}

void ktAVI::SetAudioBufferSize(int bytes) {
  AudioRing.SetSize(bytes);
  if (AudioRing.count) memset(AudioRing.data, 0, AudioRing.count);
  if (audio) {
    audio->out = AudioRing.data;
    audio->outSize = AudioRing.count;
  }
}

int ktAVI::GetSuggestedBufferSize(int stream) {
  defStream* s = stream == 0 ? video : stream == 1 ? audio : nullptr;
  if (!s) return 0;
  uint32_t v = U32(s->header + 36);
  return v > uint32_t(INT_MAX) ? INT_MAX : int(v);
}

ktCodec* ktAVI::CreateVideoCodec(uint32_t fourcc) {
  for (uint32_t v : kVideoFourCCs)
    if (v == fourcc) return new ktXVID(this);
  return nullptr;
}

ktCodec* ktAVI::CreateAudioCodec(uint16_t tag) {
  // Float (3) and extensible (0xFFFE) PCM are copied as bytes too.
  if (IsPcmTag(tag)) return new ktPCM(this);
  if (tag == 0x2000) return new ktAC3(this);
  if (tag == 0x0050 || tag == 0x0055) return new ktMP3Codec(this);
  return nullptr;
}
