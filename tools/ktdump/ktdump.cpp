// ktdump FILE --out DIR [--pictures N]
//
// Opens FILE (".avi", ".mp3", ".mpg") through the movie factory without a window, decodes its
// pictures in order (the first N, default all) and its sound as fast as the decoders go, and
// writes DIR/NNNNNN.png (8-bit RGB, top row first, from 000000 in presentation order: one file
// for each picture the decoder gives) and DIR/sound.wav (the PCM the codecs produce). Prints
// "pictures=N width=W height=H sound_bytes=B". A file that does not open: the engine's log line
// on stderr, exit 1.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/ktLog.h"
#include "media/ktAVI.h"
#include "media/ktMP3.h"
#include "media/ktMP3Codec.h"
#include "media/ktMPG.h"
#include "media/ktPCM.h"
#include "media/ktXVID.h"
#include "render/ktImage.h"

namespace {

void LogToStderr(const void* record) {
  uint32_t colour;
  memcpy(&colour, record, 4);
  if (colour == kLogRed) fprintf(stderr, "%s\n", static_cast<const char*>(record) + 4);
}

bool WritePicture(const std::string& dir, int index, const ktImage& frame) {
  std::vector<uint8_t> bgr(size_t(frame.width) * frame.height * 3);
  for (int i = 0; i < frame.width * frame.height; ++i) memcpy(&bgr[i * 3], frame.pixels + i * 4, 3);
  char name[32];
  snprintf(name, sizeof name, "/%06d.png", index);
  return WritePNG((dir + name).c_str(), frame.width, frame.height, 3, bgr.data());
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool WriteWav(const std::string& path, const WAVEFORMATEX& format, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> head;
  head.insert(head.end(), {'R', 'I', 'F', 'F'});
  Put32(head, uint32_t(36 + data.size() + (data.size() & 1)));
  head.insert(head.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(head, 16);
  Put16(head, format.wFormatTag);
  Put16(head, format.nChannels);
  Put32(head, format.nSamplesPerSec);
  Put32(head, format.nAvgBytesPerSec);
  Put16(head, format.nBlockAlign);
  Put16(head, format.wBitsPerSample);
  head.insert(head.end(), {'d', 'a', 't', 'a'});
  Put32(head, uint32_t(data.size()));
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(head.data(), 1, head.size(), f) == head.size() &&
            (data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size()) &&
            (!(data.size() & 1) || fputc(0, f) == 0);
  return (fclose(f) == 0) && ok;
}

// Copies what the audio decoder wrote into the ring since the last call.
class SoundTap {
 public:
  SoundTap(ktMovie* movie, ktPCM* pcm) : movie(movie), pcm(pcm) {}
  void Take() {
    if (!pcm) return;
    int ringSize = 0;
    const uint8_t* ring = static_cast<const uint8_t*>(movie->GetAudioBuffer(&ringSize));
    int64_t fresh = pcm->GetBytesWritten() - taken;
    taken += fresh;
    if (!ring || ringSize <= 0 || fresh <= 0) return;
    if (fresh > ringSize) {
      fprintf(stderr, "ktdump: %lld bytes of sound overwritten before they were read\n",
              static_cast<long long>(fresh - ringSize));
      fresh = ringSize;
    }
    int start = int((pcm->GetRingPosition() - fresh % ringSize + ringSize) % ringSize);
    for (int64_t i = 0; i < fresh; ++i) bytes.push_back(ring[(start + i) % ringSize]);
  }
  std::vector<uint8_t> bytes;

 private:
  ktMovie* movie;
  ktPCM* pcm;
  int64_t taken = 0;
};

int Usage() {
  fprintf(stderr, "usage: ktdump FILE --out DIR [--pictures N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = nullptr;
  std::string dir;
  long limit = -1;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--out") && i + 1 < argc) {
      dir = argv[++i];
    } else if (!strcmp(argv[i], "--pictures") && i + 1 < argc) {
      char* end;
      limit = strtol(argv[++i], &end, 10);
      if (*end || limit < 0) return Usage();
    } else if (!path && argv[i][0] != '-') {
      path = argv[i];
    } else {
      return Usage();
    }
  }
  if (!path || dir.empty()) return Usage();
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    fprintf(stderr, "ktdump: cannot make %s\n", dir.c_str());
    return 1;
  }

  g_LogHook = LogToStderr;
  ktMovie* movie = CreateMovie(path, true);
  if (!movie) {
    fprintf(stderr, "ktdump: %s: no movie type for this extension\n", path);
    return 1;
  }
  if (!movie->IsOpen()) {
    delete movie;
    return 1;
  }

  ktAVI* avi = dynamic_cast<ktAVI*>(movie);
  ktMP3* mp3 = dynamic_cast<ktMP3*>(movie);
  ktMPG* mpg = dynamic_cast<ktMPG*>(movie);
  ktPCM* pcm = avi && avi->audio ? dynamic_cast<ktPCM*>(avi->audio->codec) : mp3 ? mp3->decoder : nullptr;
  SoundTap sound(movie, pcm);
  // A picture is written when the decoder gave one: with B-frames it gives each one a chunk
  // late, and an empty chunk (a dropped frame) gives none, so the files stay in presentation
  // order from 000000.
  ktXVID* video = avi && avi->video ? dynamic_cast<ktXVID*>(avi->video->codec) : nullptr;
  int picturesOut = 0;
  int pictures = 0;
  const bool hasVideo = (movie->Flags & KTMOVIE_VIDEO) && movie->Frame.pixels && video;
  // A program stream's pictures stay in libmpeg2, which shows each one a step late; the stream
  // itself never ends, its video does.
  ktImage shown;
  int shownOut = 0;
  int status = 0;
  for (int frame = 0;; ++frame) {
    movie->Lock(nullptr, nullptr, nullptr, nullptr);
    if (frame > 0) {  // Open decoded the first frame
      movie->Time = frame * movie->FrameTime;  // as the decode thread's clock would stand
      movie->DecodeFrame();
    }
    bool picture = hasVideo && video->GetPicturesOut() > picturesOut;
    if (hasVideo) picturesOut = video->GetPicturesOut();
    const ktImage* image = &movie->Frame;
    if (mpg && mpg->Shown > shownOut) {
      shownOut = mpg->Shown;
      picture = mpg->GetPicture(&shown);
      image = &shown;
    }
    bool ended = (movie->Flags & KTMOVIE_END) || (mpg && (!mpg->video || mpg->VideoEnded));
    sound.Take();
    if (picture && (limit < 0 || pictures < limit)) {
      if (!WritePicture(dir, pictures, *image)) {
        fprintf(stderr, "ktdump: cannot write picture %d into %s\n", pictures, dir.c_str());
        status = 1;
      }
      ++pictures;
    }
    movie->Unlock();
    if (ended || status || ((hasVideo || mpg) && limit >= 0 && pictures >= limit)) break;
  }
  if (movie->Flags & KTMOVIE_AUDIO) {
    if (!WriteWav(dir + "/sound.wav", movie->WaveFormat, sound.bytes)) {
      fprintf(stderr, "ktdump: cannot write %s/sound.wav\n", dir.c_str());
      status = 1;
    }
  }
  printf("pictures=%d width=%d height=%d sound_bytes=%zu\n", pictures, movie->Width, movie->Height,
         sound.bytes.size());
  delete movie;
  return status;
}
