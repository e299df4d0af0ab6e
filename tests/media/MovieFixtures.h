// Media fixtures for the movie tests: AVI files made by ffmpeg when the tests run (each made once
// per build tree, published by an atomic rename so parallel test processes can share them),
// ffmpeg's own decode of them as the reference, a RIFF writer for synthetic files, byte patches.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/ReadAll.h"

namespace testmedia {

inline std::string TmpDir() {
  std::string dir = std::string(KT_TEST_TMP) + "/media";
  mkdir(KT_TEST_TMP, 0777);
  mkdir(dir.c_str(), 0777);
  return dir;
}

inline bool WriteAll(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// Runs `command` with OUT replaced by a private temporary name, then renames that to `path`.
// Returns path, or "" when the command failed.
inline std::string Make(const std::string& path, std::string command) {
  if (Exists(path)) return path;
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  std::string ext = path.substr(path.rfind('.'));
  tmp += ext;  // ffmpeg picks the format by the extension
  for (size_t at; (at = command.find("OUT")) != std::string::npos;) command.replace(at, 3, "'" + tmp + "'");
  if (system(command.c_str()) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return "";
  }
  return path;
}

struct FixtureSpec {
  std::string name;  // file name; ".avi" is added to a name without an extension
  std::string args;  // ffmpeg's arguments before the output
};

// The fixture table. AVI: XVID with 16-bit stereo, DIVX with 8-bit mono in odd chunks, DX50 with
// B-frames, the default FourCC at 162x122, two audio streams, audio only, AC-3 and MPEG audio
// (a 440 Hz tone, and chirps, which cross-correlate with one peak: stereo, 5.1, mono; a 440 Hz
// tone at -3 dBFS in every channel, stereo and 5.1), and MS
// ADPCM, which no decoder takes. MPEG audio files at MPEG-1, MPEG-2 and MPEG-2.5 rates, mono and
// stereo, layer II, short and long, with an ID3v2 tag and Info frame. Program streams with the
// audio or the video listed first, MPEG-1 and MPEG-2, at 23.976 frames a second, and an
// elementary stream without a system header.
inline const std::vector<FixtureSpec>& Fixtures() {
  const std::string V = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 ";
  const std::string A = "-f lavfi -i \"sine=frequency=440:duration=1";
  const std::string M = " -c:v mpeg4 -q:v 4 -g 12 ";
  const std::string C = "0.25*sin(2*PI*(220+660*t)*t)", D = "0.2*sin(2*PI*(330+330*t)*t)";
  const std::string T = "0.7079*sin(2*PI*440*t)";  // -3 dBFS
  auto st = [&](const char* rate, const char* seconds = "1") {
    return "-f lavfi -i \"aevalsrc=" + C + "|" + D + ":c=stereo:s=" + rate + ":d=" + seconds + "\" ";
  };
  auto mo = [&](const char* rate) { return "-f lavfi -i \"aevalsrc=" + C + ":c=mono:s=" + rate + ":d=1\" "; };
  const std::string X = "-c:v mpeg4 -vtag XVID -bf 0 ";
  const std::string N = "-c:a libmp3lame -write_xing 0 -id3v2_version 0 ";  // no tag, no Info frame
  const std::string P = "-f lavfi -i testsrc2=size=176x144:rate=25:duration=2 " + st("44100", "2") + "-c:a mp2 ";
  static const std::vector<FixtureSpec> table = {
      {"xvid_s16s", V + A + ":sample_rate=44100\"" + M + "-vtag XVID -bf 0 -c:a pcm_s16le -ac 2"},
      {"divx_u8m", V + A + ":sample_rate=22050:samples_per_frame=1001\"" + M + "-vtag DIVX -bf 0 -c:a pcm_u8 -ac 1"},
      {"dx50_bf_s16m", V + A + ":sample_rate=22050\"" + M + "-vtag DX50 -bf 2 -c:a pcm_s16le -ac 1"},
      {"fmp4_u8s_162x122", "-f lavfi -i testsrc2=size=162x122:rate=25:duration=1 " + A + ":sample_rate=11025\"" +
                               M + "-bf 0 -c:a pcm_u8 -ac 2"},
      {"two_audio", V + A + ":sample_rate=44100\" -f lavfi -i \"sine=frequency=880:duration=1:sample_rate=48000\"" +
                        " -map 0:v -map 1:a -map 2:a" + M + "-vtag XVID -bf 0 -c:a pcm_s16le -ac 2"},
      {"audio_only", A + ":sample_rate=44100\" -c:a pcm_s16le -ac 2"},
      {"stand_ac3", V + A + "\"" + M + "-vtag XVID -bf 0 -c:a ac3 -ar 48000 -ac 2"},
      {"stand_libmp3lame", V + A + "\"" + M + "-vtag XVID -bf 0 -c:a libmp3lame -ac 2"},
      {"stand_mp2", V + A + "\"" + M + "-vtag XVID -bf 0 -c:a mp2 -ac 2"},
      {"ac3_20", V + st("48000") + X + "-c:a ac3 -b:a 192k"},
      {"ac3_51", V + "-f lavfi -i \"aevalsrc=" + C + "|" + D + "|" + C + "|0.2*sin(2*PI*55*t)|" + D + "|" + C +
                     ":c=5.1:s=48000:d=1\" " + X + "-c:a ac3"},
      {"ac3_10", V + mo("44100") + X + "-c:a ac3"},
      {"ac3_20_3db", "-f lavfi -i \"aevalsrc=" + T + "|" + T + ":c=stereo:s=48000:d=1\" -c:a ac3 -b:a 192k"},
      {"ac3_51_3db", "-f lavfi -i \"aevalsrc=" + T + "|" + T + "|" + T + "|0.7079*sin(2*PI*55*t)|" + T + "|" + T +
                         ":c=5.1:s=48000:d=1\" -c:a ac3 -b:a 384k"},
      {"mp3_in", V + st("44100") + X + "-c:a libmp3lame"},
      {"mp3m_in", V + mo("44100") + X + "-c:a libmp3lame"},
      {"mp2_in", V + st("44100") + X + "-c:a mp2"},
      {"adpcm", V + A + "\"" + M + "-vtag XVID -bf 0 -c:a adpcm_ms -ac 2"},
      {"plain.mp3", st("44100") + N},
      {"mono.mp3", mo("44100") + N + "-b:a 64k"},
      {"m2_22050.mp3", st("22050") + N + "-b:a 64k"},
      {"m25_11025.mp3", st("11025") + N + "-b:a 32k"},
      {"m25_8000m.mp3", mo("8000") + N + "-b:a 16k"},
      {"l2_48000.mp3", st("48000") + "-c:a mp2 -f mp2"},
      {"short.mp3", st("44100", "0.2") + N},
      {"five.mp3", st("44100", "5") + N},
      {"tagged.mp3", st("44100") + "-c:a libmp3lame"},
      {"tone440.mp3", "-f lavfi -i sine=frequency=440:duration=2 -ac 1 -c:a libmp3lame"},
      {"ps1_av.mpg", P + "-map 1:a -map 0:v -c:v mpeg1video -f mpeg"},
      {"ps1_va.mpg", P + "-c:v mpeg1video -f mpeg"},
      {"ps2_av.mpg", P + "-map 1:a -map 0:v -c:v mpeg2video -f vob"},
      {"ps2_va.mpg", P + "-c:v mpeg2video -f vob"},
      {"ps1_v_160x120.mpg", "-f lavfi -i testsrc2=size=160x120:rate=24000/1001:duration=1 -c:v mpeg1video -f mpeg"},
      {"es.mpg", "-f lavfi -i testsrc2=size=176x144:rate=25:duration=1 -c:v mpeg1video -f mpeg1video"},
      // A slice per macroblock row: ffmpeg's MPEG-1 slices otherwise follow the machine's thread
      // count, and a slice may span rows.
      {"es3_176x144.m1v",
       "-f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 3 -c:v mpeg1video -slices 9 -f mpeg1video"},
      {"es3_160x120.m1v", "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 3 -c:v mpeg1video -f mpeg1video"},
      {"es3_176x144.m2v", "-f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 3 -c:v mpeg2video -f mpeg2video"},
  };
  return table;
}

// The fixture's path, made on first use; "" when ffmpeg failed.
inline std::string Fixture(const std::string& name) {
  for (const auto& f : Fixtures())
    if (name == f.name) {
      std::string file = name.find('.') == std::string::npos ? name + ".avi" : name;
      return Make(TmpDir() + "/" + file, std::string("ffmpeg -y -v error -nostdin ") + f.args + " OUT");
    }
  return "";
}

// ffmpeg's decode of a fixture's video stream as B, G, R, A pictures, one after the other.
inline std::string ReferencePictures(const std::string& name) {
  std::string out = Make(TmpDir() + "/" + name + ".bgra",
                         "ffmpeg -y -v error -i '" + Fixture(name) +
                             "' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt bgra OUT");
  return ReadAll(out);
}

// ffmpeg's decode of audio stream `index` in the fixture's own sample format (or 16-bit for a
// compressed stream), optionally mixed down to stereo by ffmpeg's AC-3 decoder.
inline std::string ReferenceSound(const std::string& name, int index, bool eightBit, bool downmix = false) {
  std::string fmt = eightBit ? "-f u8 -c:a pcm_u8" : "-f s16le -c:a pcm_s16le";
  std::string out = Make(TmpDir() + "/" + name + "." + std::to_string(index) + (downmix ? ".2" : "") + ".pcm",
                         std::string("ffmpeg -y -v error ") + (downmix ? "-downmix stereo " : "") + "-i '" +
                             Fixture(name) + "' -map 0:a:" + std::to_string(index) + " " + fmt + " OUT");
  return ReadAll(out);
}

// Signal-to-noise ratio in dB of 16-bit samples against the wanted ones; 99 when equal. The
// largest difference goes to *worst.
inline double SNR(const int16_t* got, const int16_t* want, size_t n, int* worst) {
  double signal = 0, noise = 0;
  *worst = 0;
  for (size_t i = 0; i < n; ++i) {
    double d = double(got[i]) - want[i];
    signal += double(want[i]) * want[i];
    noise += d * d;
    if (std::abs(int(d)) > *worst) *worst = std::abs(int(d));
  }
  if (noise == 0) return 99;
  if (signal == 0) return 0;
  return 10 * std::log10(signal / noise);
}

// PSNR over B, G, R of two B, G, R, A pictures of n pixels; 99 when equal.
inline double PSNR(const uint8_t* a, const uint8_t* b, int pixels) {
  double sum = 0;
  for (int i = 0; i < pixels; ++i)
    for (int c = 0; c < 3; ++c) {
      double d = double(a[i * 4 + c]) - b[i * 4 + c];
      sum += d * d;
    }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (sum / (pixels * 3.0)));
}

// An MPEG-1 program stream carrying the elementary video stream `es`: a pack header, a system
// header listing stream E0, then the bytes in packets of at most 2000 without time stamps.
inline std::string ProgramStream(const std::string& es) {
  const std::string pack("\x00\x00\x01\xBA\x21\x00\x01\x00\x01\x80\x00\x01", 12);
  std::string out = pack + std::string("\x00\x00\x01\xBB\x00\x09\x80\x00\x01\x04\xE1\xFF\xE0\xE0\x2E", 15);
  for (size_t at = 0; at < es.size(); at += 2000) {
    const std::string part = es.substr(at, 2000);
    const size_t length = part.size() + 1;  // the 0x0F that says: no time stamps
    out += std::string("\x00\x00\x01\xE0", 4) + char(length >> 8) + char(length & 0xFF) + '\x0F' + part;
  }
  return out + std::string("\x00\x00\x01\xB9", 4);
}

// A small RIFF writer: chunks and lists, with pad bytes after odd chunks.
class Riff {
 public:
  static std::string U32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
  static std::string U16(uint16_t v) { return std::string{char(v), char(v >> 8)}; }
  static std::string Chunk(const std::string& id, const std::string& data) {
    return id + U32(uint32_t(data.size())) + data + (data.size() & 1 ? std::string(1, '\0') : "");
  }
  static std::string List(const std::string& type, const std::string& body) {
    return "LIST" + U32(uint32_t(body.size() + 4)) + type + body;
  }
  static std::string File(const std::string& body, const std::string& form = "AVI ") {
    return "RIFF" + U32(uint32_t(body.size() + 4)) + form + body;
  }
  // A 56-byte main header.
  static std::string Avih(uint32_t microSecPerFrame, uint32_t streams, uint32_t w, uint32_t h) {
    std::string s(56, '\0');
    memcpy(&s[0], U32(microSecPerFrame).data(), 4);
    memcpy(&s[24], U32(streams).data(), 4);
    memcpy(&s[32], U32(w).data(), 4);
    memcpy(&s[36], U32(h).data(), 4);
    return Chunk("avih", s);
  }
  // A 56-byte stream header of the type with its suggested buffer size.
  static std::string Strh(const std::string& type, uint32_t suggested) {
    std::string s(56, '\0');
    memcpy(&s[0], type.data(), 4);
    memcpy(&s[36], U32(suggested).data(), 4);
    return Chunk("strh", s);
  }
  static std::string VideoFormat(int32_t w, int32_t h, const std::string& fourcc) {
    std::string s(40, '\0');
    memcpy(&s[0], U32(40).data(), 4);
    memcpy(&s[4], U32(uint32_t(w)).data(), 4);
    memcpy(&s[8], U32(uint32_t(h)).data(), 4);
    memcpy(&s[16], fourcc.data(), 4);
    return Chunk("strf", s);
  }
  // A 16-byte PCM format (no cbSize), as ffmpeg writes it.
  static std::string AudioFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    uint16_t align = uint16_t(channels * bits / 8);
    return Chunk("strf", U16(tag) + U16(channels) + U32(rate) + U32(rate * align) + U16(align) + U16(bits));
  }
};

// Offset of the first occurrence of text at or after `from`; npos when absent.
inline size_t Find(const std::string& bytes, const std::string& text, size_t from = 0) {
  return bytes.find(text, from);
}
inline void Patch32(std::string& bytes, size_t at, uint32_t v) { memcpy(&bytes[at], Riff::U32(v).data(), 4); }

}  // namespace testmedia
