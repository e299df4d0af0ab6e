// The engine's log records (g_LogHook) while it lives, as a list of texts for the render tests.
#pragma once

#include <string>
#include <vector>

#include "tests/support/LogCapture.h"

class RenderLog : public LogCapture {
 public:
  // Texts only, in order; what was read is not returned again.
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
};
