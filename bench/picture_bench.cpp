// Whole-picture loops at the largest picture size a movie takes (8191 x 8191): the opaque alpha
// every movie frame gets (ktImage::SetOpaque) and a program stream's picture taken as ktdump
// takes it (ktMPG::GetPicture, libmpeg2's planes to B, G, R, A). The stream is a small MPEG-2
// one made by ffmpeg with the size in its sequence header and extension raised to 8191 x 8191;
// its slices fill only the top rows, the conversion runs over every pixel. Prints the median
// milliseconds of each; asserts nothing. Build it in the sanitizer folder too to see the cost
// there (-DKT_BENCH=ON).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ktLog.h"
#include "media/ktMPG.h"
#include "render/ktImage.h"

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double TimeMs(int runs, F f) {
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return Median(ms);
}

std::string ReadFile(const std::string& path) {
  std::string s;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
  }
  return s;
}

// The program stream of the largest size, or "" when ffmpeg failed.
std::string LargestStream(const std::string& dir) {
  const std::string es = dir + "/small.m2v";
  const std::string cmd = "ffmpeg -y -v error -nostdin -f lavfi -i testsrc2=size=64x64:rate=25 -frames:v 10 "
                          "-c:v mpeg2video -q:v 31 -f mpeg2video '" + es + "'";
  if (system(cmd.c_str()) != 0) return "";
  std::string v = ReadFile(es);
  const size_t seq = v.find(std::string("\x00\x00\x01\xB3", 4)), ext = v.find(std::string("\x00\x00\x01\xB5", 4));
  if (seq == std::string::npos || ext == std::string::npos) return "";
  v[seq + 4] = v[seq + 5] = v[seq + 6] = '\xFF';                  // 4095 x 4095
  v[ext + 5] = char(uint8_t(v[ext + 5]) & 0xFE);                    // + 4096 across ...
  v[ext + 6] = char((uint8_t(v[ext + 6]) & 0x1F) | 0x80 | 0x20);    // ... and down
  std::string ps = std::string("\x00\x00\x01\xBA\x21\x00\x01\x00\x01\x80\x00\x01", 12) +
                   std::string("\x00\x00\x01\xBB\x00\x09\x80\x00\x01\x04\xE1\xFF\xE0\xE0\x2E", 15);
  for (size_t at = 0; at < v.size(); at += 2000) {
    const std::string part = v.substr(at, 2000);
    const size_t n = part.size() + 1;
    ps += std::string("\x00\x00\x01\xE0", 4) + char(n >> 8) + char(n & 0xFF) + '\x0F' + part;
  }
  return ps;
}

}  // namespace

int main() {
  ktImage frame;
  if (!frame.Create(8191, 8191, 4)) return 1;
  std::fill(frame.pixels, frame.pixels + frame.size, uint8_t(0x40));
  printf("SetOpaque 8191x8191: %.1f ms\n", TimeMs(5, [&] { frame.SetOpaque(); }));
  frame.Free();

  char dir[] = "/tmp/picture_bench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string path = std::string(dir) + "/largest.mpg", stream = LargestStream(dir);
  FILE* f = fopen(path.c_str(), "wb");
  const bool written = f && !stream.empty() && fwrite(stream.data(), 1, stream.size(), f) == stream.size();
  if (f) fclose(f);
  ktMPG mpg;
  mpg.Options = KTMOVIE_NODEVICE;
  if (!written || !mpg.Open(path.c_str(), true)) {
    fprintf(stderr, "picture_bench: no stream of the largest size (ffmpeg?)\n");
    return 1;
  }
  while (mpg.Shown == 0 && !mpg.VideoEnded) mpg.DecodeFrame();
  ktImage picture;
  if (!mpg.GetPicture(&picture)) return 1;  // the first call makes the picture
  printf("GetPicture %dx%d: %.1f ms\n", picture.width, picture.height,
         TimeMs(5, [&] { mpg.GetPicture(&picture); }));
  mpg.Close();
  unlink(path.c_str());
  unlink((std::string(dir) + "/small.m2v").c_str());
  rmdir(dir);
  return 0;
}
