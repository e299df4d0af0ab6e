/*
 * Checks how packs are opened and read, from a numbered resource and from a file on disk: name
 * lookup, the block codec, and packs whose records or trailer do not match their bytes. A pack is
 * a 12-byte magic, the blocks, a directory, and a trailer of two 4-byte numbers giving the
 * directory's offset and size; a compressed block begins with its uncompressed size. BuildPack
 * makes the well-formed packs, while HandMadePack puts chosen offsets and sizes into the records.
 * Most tests go through Found, which turns a lookup into one text to compare.
 */
#include "core/ktPack.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PackBuilder.h"

namespace {

std::string Text(const ktFile& f) {
  return f.base ? std::string(reinterpret_cast<char*>(f.base), f.size) : "<empty>";
}

// Joins the contents and the stored name, as in "FONT|font01.fon", so one comparison also shows
// which record answered. It reads the byte just past the data, which must exist and be zero so
// that text files can be used as C strings.
std::string Found(ktPack& pack, const char* name) {
  ktFile f;
  if (!pack.Find(name, &f)) return "<not found>";
  EXPECT_EQ(f.base[f.size], 0) << name << ": no zero after the data";
  return Text(f) + "|" + f.name.text;
}

// Overwrites four bytes in place without a check, so at + 4 must not exceed the size. memcpy
// allows any alignment.
void PutU32(std::string* s, size_t at, uint32_t v) { memcpy(&(*s)[at], &v, 4); }
uint32_t GetU32(const std::string& s, size_t at) {
  uint32_t v;
  memcpy(&v, s.data() + at, 4);
  return v;
}

TEST(ktPack, FindTable) {
  RegisterPack(201, BuildPack({{"font01.fon", "FONT"},
                               {"empty.txt", ""},
                               {"raw.bin", "not zlib at all", true},
                               {"dup.txt", "first"},
                               {"Dup.TXT", "second"}}));
  RegisterPack(202, BuildPack({{"a.txt", "A"}}, "NotAPack!!!", std::string("\x01\x02\x03", 3)));
  ktPack pack;
  ASSERT_TRUE(pack.OpenResource(201));
  struct {
    const char* name;
    const char* want;
  } const cases[] = {
      {"Data/Font01.FON", "FONT|font01.fon"},
      {"font01.fon", "FONT|font01.fon"},
      {"C:\\x\\FONT01.fon", "FONT|font01.fon"},
      {"missing.fon", "<not found>"},
      {"empty.txt", "<not found>"},  // an empty entry is never handed out
      {"raw.bin", "not zlib at all|raw.bin"},
      {"dup.txt", "second|Dup.TXT"},  // the later record wins
      {"Data/", "<not found>"},
      {nullptr, "<not found>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Found(pack, c.name), c.want) << (c.name ? c.name : "NULL");
  // The records keep every entry, while the lookup by lower-cased name leads to the last one
  // stored under it.
  EXPECT_EQ(pack.files.count, 5) << "both duplicates stay in the records";
  ASSERT_EQ(pack.paths.count, 1);
  EXPECT_STREQ(pack.paths[0]->name.text, "Data");

  ktPack odd;
  ASSERT_TRUE(odd.OpenResource(202)) << "wrong magic and extra directory bytes still open";
  EXPECT_EQ(Found(odd, "A.TXT"), "A|a.txt");
  ktPack none;
  EXPECT_FALSE(none.OpenResource(299)) << "no such resource";
}

TEST(ktPack, BlockCodecEdges) {
  uint8_t* block = nullptr;
  uint32_t blockSize = 0;
  ASSERT_EQ(PackCompress(nullptr, 0, &block, &blockSize), 0);
  uint8_t* data = nullptr;
  // Starts at 99 so that the 0 expected below proves the size was written.
  uint32_t size = 99;
  ASSERT_EQ(PackUncompress(block, blockSize, &data, &size), 0);
  EXPECT_EQ(size, 0u) << "0 bytes round-trip";
  // Even an empty result is a real block with its ending zero, and the caller has to free it like
  // any other.
  EXPECT_EQ(data[0], 0);
  ktFile::FreeBlock(data);
  ktFile::FreeBlock(block);

  std::string big(4497, 'z');
  ASSERT_EQ(PackCompress(reinterpret_cast<const uint8_t*>(big.data()), 4497, &block, &blockSize), 0);
  // The first four bytes of a block hold the size before compression.
  EXPECT_EQ(GetU32(std::string(reinterpret_cast<char*>(block), 4), 0), 4497u);
  EXPECT_LT(blockSize, 100u) << "compressed";
  // A header promising less than the stream holds keeps what fitted.
  uint32_t fewer = 100;
  // The header now promises 100 of the 4497 bytes. Unpacking must stop when the 100 are filled and
  // treat that as success.
  memcpy(block, &fewer, 4);
  ASSERT_EQ(PackUncompress(block, blockSize, &data, &size), 0);
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), big.substr(0, 100));
  ktFile::FreeBlock(data);
  ktFile::FreeBlock(block);

  const uint8_t tiny[3] = {1, 0, 0};
  EXPECT_NE(PackUncompress(tiny, 3, &data, &size), 0) << "stored size under 4";
  const uint8_t huge[8] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};
  // One more byte for the ending zero would wrap this size to 0 in 32 bits.
  EXPECT_NE(PackUncompress(huge, 8, &data, &size), 0) << "header 0xFFFFFFFF";
  const uint8_t liar[8] = {0x00, 0x00, 0x10, 0x00, 1, 2, 3, 4};  // 1 MiB from 4 bytes
  // Deflate expands at most about 1032 to 1, so four bytes can never yield the 1048576 promised.
  // The block can be refused before that much memory is requested.
  EXPECT_NE(PackUncompress(liar, 8, &data, &size), 0) << "a header zlib cannot reach";
}

// A pack made by hand: the magic, `body` as the blocks, then a directory of `files` records
// {offset, stored size, name} (`fileCount` may claim more than there are).
std::string HandMadePack(const std::string& body,
                         const std::vector<std::tuple<uint32_t, uint32_t, std::string>>& files,
                         uint32_t fileCount) {
  std::string dir;
  auto u32 = [&](uint32_t v) { dir.append(reinterpret_cast<char*>(&v), 4); };
  // The directory starts with one path, "Data", whose length of 5 includes its zero, followed by
  // the number of files claimed.
  u32(1), u32(0), dir.append("Data", 5), u32(fileCount);
  for (const auto& f : files) {
    u32(0), u32(std::get<0>(f)), u32(std::get<1>(f));
    dir.append(std::get<2>(f).c_str(), std::get<2>(f).size() + 1);
  }
  FILE* out = tmpfile();
  fwrite(kPackMagic, 12, 1, out);
  fwrite(body.data(), body.size(), 1, out);
  ktPack writer;
  // The class's own writer packs the directory and adds the trailer, so only the records passed in
  // are out of the ordinary.
  writer.WriteDirectory(reinterpret_cast<const uint8_t*>(dir.data()), uint32_t(dir.size()), out);
  std::string bytes = ReadAll(out);
  fclose(out);
  return bytes;
}

// Corrupt packs must fail to mount or hide the bad entry, without reading out of bounds.
TEST(ktPack, MalformedPacksFailCleanly) {
  const std::string good = BuildPack({{"a.txt", "AAAA"}, {"b.txt", "BBBB"}});
  uint8_t* block = nullptr;
  uint32_t blockSize = 0;
  PackCompress(reinterpret_cast<const uint8_t*>("fine"), 4, &block, &blockSize);
  const std::string fine(reinterpret_cast<char*>(block), blockSize);
  ktFile::FreeBlock(block);
  // The literal is split because "abcd" would otherwise be read as more hex digits of the last
  // \xFF.
  const std::string huge("\xFF\xFF\xFF\xFF" "abcd", 8);

  struct Case {
    const char* why;
    std::string bytes;
    bool mounts;
  };
  // A damaged trailer or file count must stop the mount. A single bad record must only hide x.txt.
  // The block of ok.txt starts at 12, right after the magic, and 0x7FFFFFF0 + 16 is 2^31, which no
  // longer fits a signed 32-bit number.
  std::vector<Case> cases = {
      {"truncated trailer", good.substr(0, 15), false},
      {"trailer cut by three bytes", good.substr(0, good.size() - 3), false},
      {"file count 0x7FFFFFFF", HandMadePack(fine, {{12, blockSize, "ok.txt"}}, 0x7FFFFFFF), false},
      {"record past the end",
       HandMadePack(fine, {{12, blockSize, "ok.txt"}, {0x7FFFFFF0u, 16, "x.txt"}}, 2), true},
      {"header 0xFFFFFFFF",
       HandMadePack(fine + huge, {{12, blockSize, "ok.txt"}, {12 + blockSize, 8, "x.txt"}}, 2), true},
      {"stored size 2", HandMadePack(fine, {{12, blockSize, "ok.txt"}, {12, 2, "x.txt"}}, 2), true},
  };
  std::string s = good;
  // The last eight bytes are the directory's offset and then its size; here the offset points 100
  // bytes past the end.
  PutU32(&s, s.size() - 8, static_cast<uint32_t>(s.size()) + 100);
  cases.push_back({"directory offset past the end", s, false});
  s = good;
  // Added to the offset in 32 bits this size wraps round to 16 below the offset, so a check of the
  // sum alone would accept it.
  PutU32(&s, s.size() - 4, 0xFFFFFFF0u);
  cases.push_back({"directory size past the end", s, false});

  int id = 210;
  for (const Case& c : cases) {
    RegisterPack(id, c.bytes);
    ktPack pack;
    EXPECT_EQ(pack.OpenResource(id), c.mounts) << c.why;
    if (c.mounts) {
      EXPECT_EQ(Found(pack, "x.txt"), "<not found>") << c.why;
      // The sound entry beside the bad one must still read in full.
      EXPECT_EQ(Found(pack, "ok.txt"), "fine|ok.txt") << c.why;
    }
    // Each case gets a number of its own, so none opens the pack of another.
    ++id;
  }
}

TEST(ktPack, PackFilesOnDiskReadTheSameWay) {
  std::string path = std::string(KT_TEST_TMP) + "/disk." + std::to_string(getpid()) + ".pack";
  std::string bytes = BuildPack({{"font01.fon", "FONT"}, {"raw.bin", "raw bytes", true}});
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), bytes.size(), 1, f);
  fclose(f);
  ktPack pack;
  ASSERT_TRUE(pack.OpenFile(path.c_str()));
  EXPECT_STREQ(pack.fileName.text, path.c_str());
  EXPECT_EQ(Found(pack, "FONT01.FON"), "FONT|font01.fon");
  EXPECT_EQ(Found(pack, "raw.bin"), "raw bytes|raw.bin");
  unlink(path.c_str());
  // Entries are read from the file at each lookup and not kept in memory, so the directory still
  // knows the name but the data is gone.
  EXPECT_EQ(Found(pack, "font01.fon"), "<not found>") << "the pack file is gone";
  ktPack missing;
  EXPECT_FALSE(missing.OpenFile(path.c_str()));
}

// A disk pack whose entries lie about their blocks: each is refused with its log line when the
// pack opens, and reading it costs nothing (64 MB of address space to spare); the honest entry
// still reads. An entry that the file no longer backs (it shrank after opening) is refused too.
TEST(ktPack, DiskEntriesThatLieAboutTheirSizeAreRefusedCheaply) {
  uint8_t* block = nullptr;
  uint32_t blockSize = 0;
  PackCompress(reinterpret_cast<const uint8_t*>("fine"), 4, &block, &blockSize);
  const std::string fine(reinterpret_cast<char*>(block), blockSize);
  ktFile::FreeBlock(block);
  // 12 + 0xFFFFFFFF wraps to 11 in 32 bits and would look like a place inside the file, so max.txt
  // tests more than a merely large size.
  const std::string bytes = HandMadePack(fine, {{12, blockSize, "ok.txt"},
                                                {12, 0x7FFFFFF0u, "huge.txt"},
                                                {12, 0xFFFFFFFFu, "max.txt"},
                                                {0xFFFFFF00u, 16, "far.txt"}},
                                         4);
  const std::string path = std::string(KT_TEST_TMP) + "/liar." + std::to_string(getpid()) + ".pack";
  // The assertion leaves only this lambda when it fails, not the test that calls it.
  auto write = [&](const std::string& b) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(b.data(), b.size(), 1, f);
    fclose(f);
  };
  write(bytes);
  // The body reports through its return value, one bit for each kind of failure, so several can
  // show at once: 10 would mean 2 and 8.
  int result = WithAddressSpaceLimit(64 << 20, [&] {
    LogCapture log;
    ktPack pack;
    int bad = pack.OpenFile(path.c_str()) ? 0 : 1;
    for (const char* name : {"huge.txt", "max.txt", "far.txt"}) {
      // Checked before the lookup of the same name, so the line must have been logged when the
      // pack was opened.
      if (log.Texts().find(std::string("entry \"") + name + "\"") == std::string::npos) bad |= 2;
      if (Found(pack, name) != "<not found>") bad |= 4;
    }
    if (Found(pack, "ok.txt") != "fine|ok.txt") bad |= 8;
    if (bad) fprintf(stderr, "logged:\n%s", log.Texts().c_str());
    return bad;
  });
  EXPECT_EQ(result, 0) << "-1: died within 64 MB; 1: not opened; 2: a refusal not logged; 4: a lying entry read; "
                          "8: the honest entry lost";

  LogCapture log;
  ktPack pack;
  ASSERT_TRUE(pack.OpenFile(path.c_str()));
  // 14 bytes leave the magic and two bytes of the block. The directory was read while the file was
  // whole, so the lookup has to check the record against the file as it is now.
  write(bytes.substr(0, 14));  // ok.txt's block now runs past the end of the file
  EXPECT_EQ(Found(pack, "ok.txt"), "<not found>");
  EXPECT_NE(log.Texts().find("entry \"ok.txt\""), std::string::npos) << log.Texts();
  unlink(path.c_str());
}

}  // namespace
