// Captures the log records this process sends, through g_LogHook, while it exists.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/ktIFace.h"

class LogCapture {
 public:
  LogCapture() {
    std::lock_guard<std::mutex> hold(Lock());
    Records().clear();
    g_LogHook = Hook;
  }
  ~LogCapture() { g_LogHook = nullptr; }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The texts logged so far, one a line, in order.
  std::string Texts() {
    std::lock_guard<std::mutex> hold(Lock());
    std::string all;
    for (auto& r : Records()) all += r.second + "\n";
    return all;
  }
  int Count(const std::string& text) {
    std::lock_guard<std::mutex> hold(Lock());
    int n = 0;
    for (auto& r : Records()) n += r.second == text;
    return n;
  }
  // Every record so far, colour and text, in order; the capture then starts empty again.
  std::vector<std::pair<uint32_t, std::string>> Take() {
    std::lock_guard<std::mutex> hold(Lock());
    auto out = Records();
    Records().clear();
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(Lock());
    Records().clear();
  }

 private:
  static std::mutex& Lock() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::pair<uint32_t, std::string>>& Records() {
    static std::vector<std::pair<uint32_t, std::string>> r;
    return r;
  }
  static void Hook(const void* record) {
    uint32_t colour;
    memcpy(&colour, record, 4);
    std::lock_guard<std::mutex> hold(Lock());
    Records().emplace_back(colour, static_cast<const char*>(record) + 4);
  }
};
