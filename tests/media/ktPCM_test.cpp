/*
 * Checks how ktPCM moves sound from RIFF chunks into a movie's ring buffer. The ring's size stands
 * for one second of sound, and the tests set movie.Time by hand as the clock, so small rings give
 * byte counts that can be worked out on paper. Init comes before decoding; Decode then reads a
 * chunk if needed, copies what the clock asks for and holds the rest for later calls.
 */
#include "media/ktPCM.h"

#include <gtest/gtest.h>

#include <string>

#include "core/ktFile.h"
#include "tests/media/MovieFixtures.h"
#include "tests/media/RingMovie.h"

using testmedia::Riff;

namespace {

class PcmProbe : public ktPCM {
 public:
  using ktPCM::chunk;
  using ktPCM::chunkPos;
  using ktPCM::GetBytesNeeded;
  using ktPCM::ktPCM;
  using ktPCM::ReadChunk;
  using ktPCM::ringPos;
};

// An in-memory file holding bytes.
void Load(ktFile& f, const std::string& bytes) {
  uint8_t* block = ktFile::AllocBlock(int64_t(bytes.size()));
  memcpy(block, bytes.data(), bytes.size());
  // ASSERT_TRUE returns only from Load, so after a failure here the calling test still runs on.
  ASSERT_TRUE(f.SetMemory("chunks", block, int(bytes.size())));
}

// Built with an explicit length, because the ring may hold zero bytes that would end a C string
// early.
std::string Ring(RingMovie& m) { return std::string(m.AudioRing.data, m.AudioRing.count); }

TEST(PCM, AsksForHalfARingAheadOfTheClock) {
  RingMovie movie(176400);  // 44.1 kHz, 16-bit stereo
  PcmProbe pcm(&movie);
  pcm.Init(nullptr);
  EXPECT_EQ(pcm.GetBytesNeeded(), 88200);
  movie.Time = 0.04;
  // The need is Time in bytes plus half a ring, less what was written: 0.04 * 176400 = 7056 on top
  // of 88200.
  EXPECT_EQ(pcm.GetBytesNeeded(), 88200 + 7056) << "one 25 fps frame of sound more";
  RingMovie silent(0);
  PcmProbe none(&silent);
  none.Init(nullptr);
  EXPECT_EQ(none.GetBytesNeeded(), 0) << "no ring: nothing is asked";
}

TEST(PCM, AWriteAcrossTheRingEndSplits) {
  RingMovie movie(10);
  PcmProbe pcm(&movie);
  pcm.Init(nullptr);
  EXPECT_EQ(pcm.DecodeData("abcdefgh", 8, movie.AudioRing.data), 8);
  EXPECT_EQ(pcm.DecodeData("XYZUV", 5, movie.AudioRing.data), 2) << "only what fits up to the end";
  // Position 8 plus 2 bytes reaches the end of the 10-byte ring and wraps to 0; the caller must
  // pass the remaining "ZUV" again itself.
  EXPECT_EQ(pcm.ringPos, 0);
  EXPECT_EQ(pcm.DecodeData("ZUV", 3, movie.AudioRing.data), 3) << "the rest goes to the start";
  EXPECT_EQ(Ring(movie), std::string("ZUVdefghXY"));
  EXPECT_EQ(pcm.GetBytesWritten(), 13);
}

TEST(PCM, NothingNeededReadsNothing) {
  RingMovie movie(8);
  PcmProbe pcm(&movie);
  pcm.Init(nullptr);
  ktFile f;
  Load(f, Riff::Chunk("01wb", "abcd") + Riff::Chunk("01wb", "efgh"));
  EXPECT_EQ(pcm.Decode(&f, movie.AudioRing.data), KTCODEC_USED) << "half a ring from the first chunk";
  EXPECT_EQ(Ring(movie), std::string("abcd\0\0\0\0", 8));
  int at = f.Tell();
  EXPECT_EQ(pcm.Decode(&f, movie.AudioRing.data), KTCODEC_IDLE) << "the ring is half a ring ahead";
  EXPECT_EQ(f.Tell(), at) << "and the file was not read";
  movie.Time = 0.5;  // half a second on: 4 more bytes, which need the next chunk
  EXPECT_EQ(pcm.Decode(&f, movie.AudioRing.data), KTCODEC_USED);
  EXPECT_EQ(Ring(movie), "abcdefgh");
}

TEST(PCM, MoreIsAskedWhenAChunkIsNotEnough) {
  RingMovie movie(20);
  PcmProbe pcm(&movie);
  pcm.Init(nullptr);
  ktFile f;
  Load(f, Riff::Chunk("01wb", "abc") + Riff::Chunk("01wb", "defghijk"));
  EXPECT_EQ(pcm.Decode(&f, movie.AudioRing.data), KTCODEC_MORE) << "3 of 10 bytes";
  // 8 bytes of chunk header, 3 of data and 1 of padding.
  EXPECT_EQ(f.Tell(), 12) << "the odd chunk's pad byte is skipped";
  EXPECT_EQ(pcm.Decode(&f, movie.AudioRing.data), KTCODEC_USED);
  EXPECT_EQ(Ring(movie).substr(0, 10), "abcdefghij");
  EXPECT_EQ(pcm.GetBytesHeld(), 1) << "\"k\" waits for the next call";
}

TEST(PCM, PastTheLastChunkWhatIsHeldStillGoesOut) {
  RingMovie movie(20);
  PcmProbe pcm(&movie);
  pcm.Init(nullptr);
  ktFile f;
  Load(f, Riff::Chunk("01wb", "abcdefghijklmn"));
  EXPECT_EQ(pcm.Decode(&f, movie.AudioRing.data), KTCODEC_USED);
  EXPECT_EQ(pcm.GetBytesHeld(), 4) << "10 of 14 bytes went to the ring";
  EXPECT_EQ(pcm.Decode(nullptr, movie.AudioRing.data), KTCODEC_USED) << "nothing needed yet, 4 bytes held";
  movie.Time = 0.1;  // 2 bytes more
  EXPECT_EQ(pcm.Decode(nullptr, movie.AudioRing.data), KTCODEC_USED);
  EXPECT_EQ(pcm.GetBytesHeld(), 2);
  // Now 20 + 10 - 12 = 18 bytes are due but only 2 are held. This call writes those 2, and the
  // next fills the other 16 with silence from position 14, wrapping over the first 10 bytes.
  movie.Time = 1;
  EXPECT_EQ(pcm.Decode(nullptr, movie.AudioRing.data), KTCODEC_USED);
  EXPECT_EQ(Ring(movie).substr(0, 14), "abcdefghijklmn");
  EXPECT_EQ(pcm.Decode(nullptr, movie.AudioRing.data), KTCODEC_IDLE) << "nothing held: the stream is over";
  // From then on what is asked for is silence, so a looping buffer does not play the end again.
  EXPECT_EQ(pcm.GetSilenceBytes(), 16);
  EXPECT_EQ(pcm.GetBytesWritten(), 14) << "silence is not the stream's sound";
  EXPECT_EQ(Ring(movie), std::string(10, '\0') + "klmn" + std::string(6, '\0'));
}

TEST(PCM, ShortChunksCountOnlyWhatWasRead) {
  RingMovie movie(100);
  PcmProbe pcm(&movie);
  pcm.Init(nullptr);
  ktFile f;
  Load(f, Riff::Chunk("01wb", "abcdef") + "01wb" + Riff::U32(1000) + "xyz");
  EXPECT_EQ(pcm.ReadChunk(&f), 6);
  // Set by hand as if a decode had used "abcd"; ReadChunk must move "ef" to the front before it
  // appends.
  pcm.chunkPos = 4;  // "ef" not used yet
  EXPECT_EQ(pcm.ReadChunk(&f), 3) << "1000 bytes declared, 3 in the file";
  EXPECT_EQ(std::string(pcm.chunk.data, pcm.chunk.count), "efxyz") << "the unused tail stays in front";
  EXPECT_EQ(pcm.chunkPos, 0);
  // The count fell from 6 to 5, so the first padding byte is at the index where "f" stood after
  // the first read: old data must not show through.
  for (int i = 0; i < ktPCM::kChunkPad; ++i) EXPECT_EQ(pcm.chunk.data[pcm.chunk.count + i], 0) << "padding byte " << i;
}

}  // namespace
