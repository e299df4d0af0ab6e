// Cursor and icon files made by the tests: ".cur" and ".ico" through the icon writer the player's
// icon is made with, animated ".ani" as RIFF forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/media/MovieFixtures.h"
#include "tools/skinmaker/IconFile.h"

namespace testcursor {

using testmedia::Riff;

// A w x h 32-bit picture every pixel of which differs: 0xFF000000 | index x 0x010203 + base.
inline std::vector<uint32_t> Distinct(int w, int h, uint32_t base = 0x102030) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | ((base + uint32_t(i) * 0x010203u) & 0xFFFFFF);
  return px;
}

// A cursor file of one 32-bit picture with its hotspot.
inline std::string Cur32(int w, int h, int hotX, int hotY, const std::vector<uint32_t>& px) {
  return iconfile::Directory(2, {{w, h, hotX, hotY, iconfile::Dib(w, h, 32, px)}});
}

struct Ani {
  std::vector<std::string> frames;  // each a ".cur" or ".ico" file
  std::vector<uint32_t> sequence;   // empty: no "seq " chunk
  std::vector<uint32_t> rates;      // empty: no "rate" chunk
  uint32_t rate = 6;                // the header's rate, jiffies
  uint32_t steps = 0;               // 0: the sequence's length, or the frames' count
  uint32_t frameCount = 0;          // 0: frames.size()
  uint32_t flags = 0;               // 0: icons (1), plus 2 with a sequence
};

inline std::string U32s(const std::vector<uint32_t>& v) {
  std::string s;
  for (uint32_t x : v) s += Riff::U32(x);
  return s;
}

inline std::string AniFile(const Ani& a) {
  const uint32_t frames = a.frameCount ? a.frameCount : uint32_t(a.frames.size());
  const uint32_t steps = a.steps ? a.steps : a.sequence.empty() ? frames : uint32_t(a.sequence.size());
  const uint32_t flags = a.flags ? a.flags : 1u | (a.sequence.empty() ? 0u : 2u);
  std::string body = Riff::Chunk("anih", U32s({36, frames, steps, 0, 0, 0, 0, a.rate, flags}));
  if (!a.rates.empty()) body += Riff::Chunk("rate", U32s(a.rates));
  if (!a.sequence.empty()) body += Riff::Chunk("seq ", U32s(a.sequence));
  std::string icons;
  for (const std::string& f : a.frames) icons += Riff::Chunk("icon", f);
  body += Riff::List("fram", icons);
  return Riff::File(body, "ACON");
}

}  // namespace testcursor
