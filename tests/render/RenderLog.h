// Captures the engine's log records (g_LogHook) while it lives: colour and text of each.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/ktIFace.h"

class RenderLog {
 public:
  RenderLog() {
    std::lock_guard<std::mutex> hold(Lock());
    Records().clear();
    g_LogHook = Hook;
  }
  ~RenderLog() { g_LogHook = nullptr; }
  RenderLog(const RenderLog&) = delete;
  RenderLog& operator=(const RenderLog&) = delete;

  std::vector<std::pair<uint32_t, std::string>> Take() {
    std::lock_guard<std::mutex> hold(Lock());
    auto out = Records();
    Records().clear();
    return out;
  }
  // Texts only, in order.
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (auto& r : Take()) out.push_back(r.second);
    return out;
  }
  static bool Has(const std::vector<std::string>& texts, const std::string& text) {
    for (auto& t : texts)
      if (t == text) return true;
    return false;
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
