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

namespace testmedia {

inline std::string TmpDir() {
  std::string dir = std::string(KT_TEST_TMP) + "/media";
  mkdir(KT_TEST_TMP, 0777);
  mkdir(dir.c_str(), 0777);
  return dir;
}

inline std::string ReadAll(const std::string& path) {
  std::string s;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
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
  std::string name;  // file name without ".avi"
  std::string args;  // ffmpeg's arguments before the output
};

// The fixture table: XVID with 16-bit stereo, DIVX with 8-bit mono in odd chunks, DX50 with
// B-frames, the default FourCC at 162x122, two audio streams, audio only, and the three audio
// formats no decoder takes yet.
inline const std::vector<FixtureSpec>& Fixtures() {
  const std::string V = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 ";
  const std::string A = "-f lavfi -i \"sine=frequency=440:duration=1";
  const std::string M = " -c:v mpeg4 -q:v 4 -g 12 ";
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
  };
  return table;
}

// The fixture's path, made on first use; "" when ffmpeg failed.
inline std::string Fixture(const std::string& name) {
  for (const auto& f : Fixtures())
    if (name == f.name)
      return Make(TmpDir() + "/" + name + ".avi", std::string("ffmpeg -y -v error ") + f.args + " OUT");
  return "";
}

// ffmpeg's decode of a fixture's video stream as B, G, R, A pictures, one after the other.
inline std::string ReferencePictures(const std::string& name) {
  std::string out = Make(TmpDir() + "/" + name + ".bgra",
                         "ffmpeg -y -v error -i '" + Fixture(name) +
                             "' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt bgra OUT");
  return ReadAll(out);
}

// ffmpeg's decode of audio stream `index` in the fixture's own sample format.
inline std::string ReferenceSound(const std::string& name, int index, bool eightBit) {
  std::string fmt = eightBit ? "-f u8 -c:a pcm_u8" : "-f s16le -c:a pcm_s16le";
  std::string out = Make(TmpDir() + "/" + name + "." + std::to_string(index) + ".pcm",
                         "ffmpeg -y -v error -i '" + Fixture(name) + "' -map 0:a:" + std::to_string(index) + " " +
                             fmt + " OUT");
  return ReadAll(out);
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
