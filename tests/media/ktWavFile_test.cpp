// WAV parsing over well-formed, odd and hostile files. Each file sits in a heap block of
// exactly its size, so the sanitizer build catches any read past it.
#include "media/ktWavFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/media/WavBuilder.h"

namespace {

// Makes n stereo 16-bit frames of 4 bytes each, so Frames(10) is 40 bytes running 1, 8, 15, 22 and
// on, modulo 256.
std::vector<uint8_t> Frames(int n) {
  std::vector<uint8_t> s(static_cast<size_t>(n) * 4);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>(i * 7 + 1);
  return s;
}

TEST(ktWavFile, Table) {
  auto plain = WavBuilder(2, 44100, 16).Samples(std::vector<uint8_t>{}).Bytes();
  auto oneFrame = WavBuilder(2, 44100, 16).Samples(Frames(1)).Bytes();
  // The LIST chunk takes 8 + 26 bytes from offset 36 and the data header 8 more, which puts the
  // samples at 78.
  auto withList = WavBuilder(2, 22050, 16).Chunk("LIST", std::vector<uint8_t>(26, 'x')).Samples(Frames(10)).Bytes();
  auto oddChunk = WavBuilder(2, 22050, 16).Chunk("junk", std::vector<uint8_t>(3, 'x')).Samples(Frames(10)).Bytes();
  auto noData = WavBuilder(1, 8000, 8).Chunk("LIST", std::vector<uint8_t>(40, 'x')).NoData().Bytes();
  // 400 sample bytes are built and the next line removes 2, so 398 are present although 100000 are
  // declared. Whole frames of 4 bytes leave 396.
  auto truncated = WavBuilder(2, 44100, 16).Samples(Frames(100)).DeclaredDataSize(100000).Bytes();
  truncated.resize(truncated.size() - 2);  // half a frame missing at the end too
  auto short43 = oneFrame;
  short43.resize(43);
  auto endless = WavBuilder(2, 44100, 16).Chunk("pad ", {}).Samples(Frames(4)).Bytes();
  // The pad chunk starts at 36 with its size at 40. Taken as signed the size is -8, which cancels
  // the 8-byte chunk header: a 32-bit walk would stay on this chunk for good.
  endless[40] = 0xF8, endless[41] = 0xFF, endless[42] = 0xFF, endless[43] = 0xFF;  // pad size 0xFFFFFFF8
  auto backwards = endless;
  // As signed, -16 plus the 8-byte header is a step of -8, from 36 to 28.
  backwards[40] = 0xF0;  // 0xFFFFFFF0: a 32-bit walk would step back
  auto hugeFmt = oneFrame;
  hugeFmt[16] = 0xFF, hugeFmt[17] = 0xFF, hugeFmt[18] = 0xFF, hugeFmt[19] = 0x7F;
  // 64 bytes are declared and none are there, so the expected result is success with size 0 and a
  // data pointer just past the last byte.
  auto dataHeaderAtTheEnd = WavBuilder(2, 44100, 16).Samples(std::vector<uint8_t>{}).DeclaredDataSize(64).Bytes();

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
    int channels, rate, bits, dataSize;
    int dataAt;
  } const cases[] = {
      {"plain 44 bytes, empty data", plain, true, 2, 44100, 16, 0, 44},
      {"one frame", oneFrame, true, 2, 44100, 16, 4, 44},
      {"LIST before data is skipped", withList, true, 2, 22050, 16, 40, 78},
      {"odd-sized chunk before data: no pad, so data is not found", oddChunk, false, 0, 0, 0, 0, 0},
      {"no data chunk", noData, false, 0, 0, 0, 0, 0},
      {"truncated data is cut to whole frames present", truncated, true, 2, 44100, 16, 396, 44},
      {"43 bytes", short43, false, 0, 0, 0, 0, 0},
      {"chunk size 0xFFFFFFF8 ends the walk", endless, false, 0, 0, 0, 0, 0},
      {"chunk size 0xFFFFFFF0 does not walk back", backwards, false, 0, 0, 0, 0, 0},
      {"format chunk past the end", hugeFmt, false, 0, 0, 0, 0, 0},
      {"data header is the last thing", dataHeaderAtTheEnd, true, 2, 44100, 16, 0, 44},
  };
  for (const auto& c : cases) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size()]);
    memcpy(exact.get(), c.bytes.data(), c.bytes.size());
    ktWavFile wav;
    EXPECT_EQ(wav.Parse(exact.get(), static_cast<int>(c.bytes.size())), c.ok) << c.name;
    // A refused file is checked for a null data pointer; the numbers in its row are not compared.
    if (!c.ok) {
      EXPECT_EQ(wav.data, nullptr) << c.name;
      continue;
    }
    EXPECT_EQ(wav.channels, c.channels) << c.name;
    EXPECT_EQ(wav.sampleRate, c.rate) << c.name;
    EXPECT_EQ(wav.bitsPerSample, c.bits) << c.name;
    EXPECT_EQ(wav.dataSize, c.dataSize) << c.name;
    // The samples are not copied: data points into the block given to Parse, so that block must
    // outlive its use.
    EXPECT_EQ(wav.data - exact.get(), c.dataAt) << c.name;
  }
  ktWavFile none;
  EXPECT_FALSE(none.Parse(nullptr, 100));
  EXPECT_FALSE(none.Parse(plain.data(), -1));
}

}  // namespace
