/*
 * Checks two ways of reading a file: ktFile, which holds the contents in memory, and ktFileStream,
 * which works on a stdio stream and can also write. Each test writes a small file with known bytes
 * through the helpers, opens it and compares positions, counts and values. Reads at or past the
 * end are the main concern: they must give zeros, an identity matrix or a short count. The rest
 * covers what must be refused, who owns a memory block, and how many bytes each write produces.
 */
#include "core/ktFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/ktFileStream.h"

namespace {

// Returns a path without creating the file. The process id keeps parallel runs apart, and mkdir's
// result is ignored because the folder already exists from the second call on.
std::string TempPath(const std::string& leaf) {
  std::string dir = std::string(KT_TEST_TMP) + "/files." + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  return dir + "/" + leaf;
}

std::string WriteTemp(const std::string& leaf, const std::string& bytes) {
  std::string p = TempPath(leaf);
  FILE* f = fopen(p.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return p;
}

// 20 bytes: 0, 1, 2, ... 19.
std::string Counting() {
  // Each byte equals its own offset, so the value read tells where it was read from: 16 can only
  // come from offset 16.
  std::string s;
  for (int i = 0; i < 20; ++i) s += char(i);
  return s;
}

struct SeekReadCase {
  const char* why;
  // Modes 0, 1 and 2 count from the start, the cursor and the end. Mode 9 is none of these and
  // must leave the cursor alone.
  int offset, mode;
  int askFor;
  int wantTell;   // after the seek
  int wantCount;  // copied by Read
  int firstByte;  // -1: nothing copied
};

TEST(ktFile, SeekThenReadTable) {
  const SeekReadCase cases[] = {
      {"end", 0, 2, 4, 20, 0, -1},
      {"four before the end", -4, 2, 10, 16, 4, 16},
      {"absolute", 10, 0, 3, 10, 3, 10},
      {"relative from 10", 6, 1, 2, 16, 2, 16},
      {"past the end copies nothing", 25, 0, 4, 25, 0, -1},
      {"before the start copies nothing", -3, 0, 4, -3, 0, -1},
      {"unknown mode keeps the cursor", 7, 9, 1, 10, 1, 10},
  };
  ktFile f;
  ASSERT_TRUE(f.Open(WriteTemp("counting.bin", Counting()).c_str()));
  EXPECT_EQ(f.GetSize(), 20);
  // One byte beyond the size is readable and zero, so text files can be used as C strings.
  EXPECT_EQ(f.base[20], 0) << "no zero after the data";
  for (const SeekReadCase& c : cases) {
    // Only these two rows depend on where the cursor was, so they start from 10: relative 6 gives
    // 16, and the unknown mode stays at 10. This also undoes the -3 left by the row before.
    if (c.mode == 1 || c.mode == 9) f.Seek(10, 0);
    f.Seek(c.offset, c.mode);
    EXPECT_EQ(f.Tell(), c.wantTell) << c.why;
    unsigned char got[32];
    // 0xEE does not occur in the data, whose bytes run from 0 to 19, so a byte that still holds it
    // was not written. That shows both an empty read and the end of a short one.
    memset(got, 0xEE, sizeof(got));
    EXPECT_EQ(f.Read(got, c.askFor), c.wantCount) << c.why;
    EXPECT_EQ(c.firstByte < 0 ? 0xEE : c.firstByte, got[0]) << c.why;
    EXPECT_EQ(got[c.wantCount], 0xEE) << c.why << ": copied more than it reported";
  }
}

TEST(ktFile, TypedReadsAreLittleEndianAndZeroPastTheEnd) {
  ktFile f;
  ASSERT_TRUE(f.Open(WriteTemp("typed.bin", std::string("\x01\x02\x03\x04\x05\x06", 6)).c_str()));
  // From offset 1 the word takes 02 03, and the int takes 04 05 06 and one missing byte as zero.
  // The cursor goes 1, 3, 7, which is already past the size of 6, and the next read still moves it
  // to 11.
  f.Seek(1, 0);  // unaligned on purpose
  EXPECT_EQ(f.ReadWord(), 0x0302);
  EXPECT_EQ(f.ReadInt(), 0x060504) << "three bytes exist, the last reads as zero";
  EXPECT_EQ(f.Tell(), 7) << "a typed read advances by its size even at the end";
  EXPECT_EQ(f.ReadLong(), 0);
  EXPECT_EQ(f.Tell(), 11);
  f.Seek(0, 0);
  // A long has 8 bytes on 64-bit Linux, so the width has to be fixed at 4 and not taken from the
  // type.
  EXPECT_EQ(f.ReadLong(), 0x04030201) << "ReadLong reads 4 bytes";
}

TEST(ktFile, EmptyFileHasSizeZeroAndAZeroByte) {
  ktFile f;
  ASSERT_TRUE(f.Open(WriteTemp("empty.bin", "").c_str()));
  EXPECT_EQ(f.GetSize(), 0);
  ASSERT_NE(f.base, nullptr);
  EXPECT_EQ(f.base[0], 0);
  char c = 'x';
  EXPECT_EQ(f.Read(&c, 1), 0);
  EXPECT_STREQ(f.name.text, TempPath("empty.bin").c_str());
}

TEST(ktFile, FoldersFifosAndMissingFilesAreRefusedWithoutBlocking) {
  std::string fifo = TempPath("fifo");
  // A FIFO left by an earlier run with the same process id would make mkfifo fail.
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string folder = TempPath("folder");
  mkdir(folder.c_str(), 0755);
  // Opening a FIFO for reading normally waits for a writer, and there is none here. An Open that
  // did not avoid this would hang the test, not fail it.
  for (const std::string& p : {fifo, folder, TempPath("missing")}) {
    ktFile f;
    EXPECT_FALSE(f.Open(p.c_str())) << p;
    ktFileStream s;
    EXPECT_FALSE(s.Open(p.c_str())) << p;
  }
  ktFile f;
  EXPECT_FALSE(f.Open(nullptr));
}

TEST(ktFile, FailedOpenKeepsThePreviousData) {
  ktFile f;
  ASSERT_TRUE(f.Open(WriteTemp("keep.bin", "abc").c_str()));
  EXPECT_FALSE(f.Open(TempPath("missing").c_str()));
  // The old block may be dropped only once the new file has been read. Comparing as a string
  // relies on the zero after the data.
  EXPECT_STREQ(reinterpret_cast<char*>(f.base), "abc");
}

TEST(ktFile, SetMemoryRefusesNothingAndTakesOwnership) {
  ktFile f;
  uint8_t* block = ktFile::AllocBlock(3);
  memcpy(block, "xyz", 3);
  // A refused block stays with the caller. The same block is offered three times, and only the
  // accepted call may take it over; a refusal that freed it would lead to a double free.
  EXPECT_FALSE(f.SetMemory("a", block, 0));
  EXPECT_FALSE(f.SetMemory(nullptr, block, 3));
  ASSERT_TRUE(f.SetMemory("a", block, 3));  // freed by the destructor (ASan checks the pair)
  uint8_t* other = ktFile::AllocBlock(1);
  EXPECT_FALSE(f.SetMemory("b", other, 0));
  EXPECT_EQ(f.base, block) << "a refused SetMemory dropped the previous data";
  // The refused block was never taken, so the test frees it, with the function that matches
  // AllocBlock.
  ktFile::FreeBlock(other);
}

TEST(ktFileStream, GetSizeKeepsThePositionAndMatrixAtTheEndIsIdentity) {
  ktFileStream s;
  ASSERT_TRUE(s.Open(WriteTemp("stream.bin", Counting()).c_str()));
  s.Seek(5, 0);
  EXPECT_EQ(s.GetSize(), 20);
  EXPECT_EQ(s.Tell(), 5);
  // The byte's value is its offset, so this confirms the real stream position and not just what
  // Tell reports.
  EXPECT_EQ(s.ReadByte(), 5);
  // 20 - 8 = 12, so the matrix gets bytes 12 to 19, which fill m[0] and m[1]. Elements 5 and 15
  // lie on the diagonal and keep their 1, element 4 its 0.
  s.Seek(-8, 2);
  KTMATRIX m = s.ReadMatrix();  // 8 bytes present: two floats, then the identity's rest
  float two[2];
  memcpy(two, Counting().data() + 12, 8);
  EXPECT_EQ(memcmp(&m.m[0], two, 8), 0);
  EXPECT_EQ(m.m[5], 1.0f);
  EXPECT_EQ(m.m[15], 1.0f);
  EXPECT_EQ(m.m[4], 0.0f);
  KTMATRIX atEnd = s.ReadMatrix();
  KTMATRIX identity;
  EXPECT_EQ(memcmp(atEnd.m, identity.m, sizeof(identity.m)), 0);
  KTVEC3 v = s.ReadVec3();
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(s.Close(), 0);
  EXPECT_EQ(s.Close(), 0) << "closing twice";
}

TEST(ktFileStream, EachWriteOverloadWritesItsSlotsSize) {
  std::string p = TempPath("writes.bin");
  ktFileStream s;
  ASSERT_NE(s.OpenMode(p.c_str(), "wb"), nullptr);
  // Each write returns 1 for success whatever its size, so the byte count is taken from the stream
  // position. The plain text overload writes 5 bytes for "abcde"; WriteString adds the closing
  // zero and writes 6.
  struct {
    const char* what;
    int (*write)(ktFileStream&);
    long size;
  } const cases[] = {
      {"KTMATRIX", [](ktFileStream& w) { return w.Write(KTMATRIX()); }, 64},
      {"KTMATRIX3", [](ktFileStream& w) { return w.Write(KTMATRIX3{}); }, 36},
      {"KTVEC4", [](ktFileStream& w) { return w.Write(KTVEC4()); }, 16},
      {"KTVEC3", [](ktFileStream& w) { return w.Write(KTVEC3()); }, 12},
      {"KTVEC2", [](ktFileStream& w) { return w.Write(KTVEC2()); }, 8},
      {"text", [](ktFileStream& w) { return w.Write("abcde"); }, 5},
      {"WriteString", [](ktFileStream& w) { return w.WriteString("abcde"); }, 6},
      {"int64", [](ktFileStream& w) { return w.Write(int64_t(1)); }, 8},
      {"uint64", [](ktFileStream& w) { return w.Write(uint64_t(1)); }, 8},
      {"double", [](ktFileStream& w) { return w.Write(1.0); }, 8},
      {"int32", [](ktFileStream& w) { return w.Write(int32_t(1)); }, 4},
      {"uint32", [](ktFileStream& w) { return w.Write(uint32_t(1)); }, 4},
      {"float", [](ktFileStream& w) { return w.Write(1.0f); }, 4},
      {"int16", [](ktFileStream& w) { return w.Write(int16_t(1)); }, 2},
      {"uint16", [](ktFileStream& w) { return w.Write(uint16_t(1)); }, 2},
      {"int8", [](ktFileStream& w) { return w.Write(int8_t(1)); }, 1},
      {"uint8", [](ktFileStream& w) { return w.Write(uint8_t(1)); }, 1},
      {"block", [](ktFileStream& w) { return w.Write("0123456789", 7); }, 7},
  };
  for (const auto& c : cases) {
    // ftell counts bytes still in the stdio buffer, so no flush is needed between the cases.
    long before = ftell(s.stream);
    EXPECT_EQ(c.write(s), 1) << c.what;
    EXPECT_EQ(ftell(s.stream) - before, c.size) << c.what;
  }
}

TEST(ktFileStream, FilesOf2GiBOrMoreAreRefused) {
  std::string p = TempPath("sparse.bin");
  int fd = open(p.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // 3 GiB is 3221225472 bytes, more than a signed 32-bit size can hold. The LL matters, since 3 <<
  // 30 does not fit an int.
  ASSERT_EQ(ftruncate(fd, 3LL << 30), 0);  // sparse: no disk space used
  close(fd);
  ktFileStream s;
  EXPECT_FALSE(s.Open(p.c_str()));
  ktFile f;
  EXPECT_FALSE(f.Open(p.c_str()));
  unlink(p.c_str());
}

}  // namespace
