// A codec that records the chunks the container hands it and answers with programmed results,
// and an AVI container that uses it for every stream: for tests of the container's walks and
// protocol on synthetic files.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/ktFile.h"
#include "media/ktAVI.h"
#include "media/ktCodec.h"

class FakeCodec : public ktCodec {
 public:
  explicit FakeCodec(const std::string& name, std::vector<std::string>* log) : name(name), log(log) {}

  int Init(void*) override { return 0; }
  // Reads the chunk at the file position, records "<name>:<payload>", answers the next result
  // (KTCODEC_USED once they run out). KTCODEC_IDLE reads nothing. Past the last chunk it holds
  // nothing.
  int Decode(ktFile* file, void*) override {
    if (!file) return KTCODEC_IDLE;  // holds nothing once the chunks run out
    int r = KTCODEC_USED;
    if (!results.empty()) {
      r = results.front();
      results.pop_front();
    }
    if (r == KTCODEC_IDLE) {
      log->push_back(name + ":idle");
      return r;
    }
    file->ReadDword();
    uint32_t size = file->ReadDword();
    std::string payload(size < 4096 ? size : 4096, '\0');
    int got = payload.empty() ? 0 : file->Read(&payload[0], int(payload.size()));
    payload.resize(got > 0 ? got : 0);
    log->push_back(name + ":" + payload);
    return r;
  }
  int DecodeData(const void*, int size, void*) override { return size; }

  std::string name;
  std::vector<std::string>* log;
  std::deque<int> results;
};

class FakeAVI : public ktAVI {
 public:
  FakeAVI() { Options = KTMOVIE_NODEVICE; }
  ktCodec* CreateVideoCodec(uint32_t) override { return videoCodec = new FakeCodec("v", &chunks); }
  ktCodec* CreateAudioCodec(uint16_t) override { return audioCodec = new FakeCodec("a", &chunks); }

  std::vector<std::string> chunks;
  FakeCodec* videoCodec = nullptr;  // owned by the container
  FakeCodec* audioCodec = nullptr;
};
