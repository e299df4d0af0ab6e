// Files the playback tests make themselves: a WAV written byte by byte, and (through ffmpeg, an
// independent encoder) a short MJPEG AVI. Also the sinks the playback tests use: synchronised
// fakesinks, so files play in real time without a sound card or a display.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace playback {

inline void Put16(FILE* f, uint16_t v) { fputc(v & 0xFF, f), fputc(v >> 8, f); }
inline void Put32(FILE* f, uint32_t v) { Put16(f, v & 0xFFFF), Put16(f, v >> 16); }

// A mono 16-bit 8000 Hz sine of `seconds`. False when the file cannot be written.
inline bool WriteWav(const std::string& path, double seconds) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const uint32_t rate = 8000, samples = uint32_t(seconds * rate), bytes = samples * 2;
  fwrite("RIFF", 1, 4, f), Put32(f, 36 + bytes), fwrite("WAVEfmt ", 1, 8, f);
  Put32(f, 16), Put16(f, 1), Put16(f, 1), Put32(f, rate), Put32(f, rate * 2), Put16(f, 2);
  Put16(f, 16), fwrite("data", 1, 4, f), Put32(f, bytes);
  for (uint32_t i = 0; i < samples; ++i)
    Put16(f, uint16_t(int16_t(8000 * std::sin(i * 2 * M_PI * 440 / rate))));
  return fclose(f) == 0;
}

inline bool WriteText(const std::string& path, const char* text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fputs(text, f);
  return fclose(f) == 0;
}

// 10 frames of 64x48 MJPEG at 10 frames a second in an AVI, made with ffmpeg.
inline bool MakeMjpegAvi(const std::string& path) {
  std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 "
                    "-frames:v 10 -c:v mjpeg '" + path + "' </dev/null";
  return std::system(cmd.c_str()) == 0;
}

// 0.4 s of a tone beside a video stream that nothing decodes: raw planar YUV tagged "ZZZZ", which
// avidemux reads as an unknown compression (ffmpeg warns about it; it is quiet here).
inline bool MakeAviWithUndecodableVideo(const std::string& path) {
  std::string cmd = "ffmpeg -loglevel quiet -y -f lavfi -i testsrc=size=32x24:rate=5 "
                    "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 0.4 -c:v rawvideo "
                    "-pix_fmt yuv420p -vtag ZZZZ -c:a pcm_s16le '" + path + "' </dev/null";
  return std::system(cmd.c_str()) == 0;
}

// A fresh folder under the build's test folder, for this process.
inline std::string TempDir(const char* leaf) {
  std::string dir = std::string(KT_TEST_TMP) + "/" + leaf + "." + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  return dir;
}

// Both sinks become synchronised fakesinks for graphs made from now on.
inline void UseFakeSinks() {
  setenv("KT_DSHOW_AUDIO_SINK", "fakesink sync=true", 1);
  setenv("KT_DSHOW_VIDEO_SINK", "fakesink sync=true", 1);
}

}  // namespace playback

// GStreamer and GLib keep their type system, registry and thread pools until exit on purpose.
#define KT_GSTREAMER_LEAK_SUPPRESSIONS                                                    \
  extern "C" const char* __lsan_default_suppressions() {                                \
    return "leak:libgstreamer\nleak:libgst\nleak:libglib\nleak:libgobject\nleak:libgio\n" \
           "leak:libgmodule\nleak:liborc\nleak:/gstreamer-1.0/\n";                        \
  }
