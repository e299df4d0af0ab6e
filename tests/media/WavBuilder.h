// Builds RIFF WAVE bytes for tests: a header, a 16-byte format chunk, optional chunks before
// "data" (odd ones padded, as writers do), then the data chunk.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class WavBuilder {
 public:
  WavBuilder(int channels, int rate, int bits) : channels_(channels), rate_(rate), bits_(bits) {}

  WavBuilder& Chunk(const char* id, const std::vector<uint8_t>& body) {
    extra_.insert(extra_.end(), id, id + 4);
    Put32(extra_, static_cast<uint32_t>(body.size()));
    extra_.insert(extra_.end(), body.begin(), body.end());
    if (body.size() % 2) extra_.push_back(0);  // the pad byte RIFF writers add
    return *this;
  }
  WavBuilder& Samples(const std::vector<uint8_t>& bytes) {
    data_ = bytes;
    return *this;
  }
  template <typename T>
  WavBuilder& Samples(const std::vector<T>& s) {
    data_.resize(s.size() * sizeof(T));
    memcpy(data_.data(), s.data(), data_.size());
    return *this;
  }
  // The declared data size, when it should differ from the bytes given.
  WavBuilder& DeclaredDataSize(uint32_t n) {
    declared_ = n;
    hasDeclared_ = true;
    return *this;
  }
  WavBuilder& NoData() {
    noData_ = true;
    return *this;
  }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b;
    Put(b, "RIFF");
    Put32(b, 0);  // patched below
    Put(b, "WAVE");
    Put(b, "fmt ");
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, static_cast<uint16_t>(channels_));
    Put32(b, static_cast<uint32_t>(rate_));
    Put32(b, static_cast<uint32_t>(rate_ * channels_ * bits_ / 8));
    Put16(b, static_cast<uint16_t>(channels_ * bits_ / 8));
    Put16(b, static_cast<uint16_t>(bits_));
    b.insert(b.end(), extra_.begin(), extra_.end());
    if (!noData_) {
      Put(b, "data");
      Put32(b, hasDeclared_ ? declared_ : static_cast<uint32_t>(data_.size()));
      b.insert(b.end(), data_.begin(), data_.end());
    }
    uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    memcpy(&b[4], &riff, 4);
    return b;
  }

  static void Put(std::vector<uint8_t>& b, const char* four) { b.insert(b.end(), four, four + 4); }
  static void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  }
  static void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }

 private:
  int channels_, rate_, bits_;
  std::vector<uint8_t> extra_, data_;
  uint32_t declared_ = 0;
  bool hasDeclared_ = false;
  bool noData_ = false;
};
