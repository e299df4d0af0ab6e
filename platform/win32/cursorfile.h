// Inside the window layer (and its tests and fuzz targets): cursor and icon files read into
// pictures. Pure: bytes in, pictures out, nothing shown.
//
// ".ico" and ".cur" are an icon directory: {u16 0, u16 type (1 icon, 2 cursor), u16 count}, then
// a 16-byte entry per image {u8 width, u8 height (0 = 256), u8 colours, u8 0, u16 planes or hot x,
// u16 bits or hot y, u32 bytes, u32 offset}; an image is a DIB without its file header (its
// height doubled: the colour rows, then a 1-bit AND mask) or a PNG file. ".ani" is a RIFF "ACON"
// form: "anih" {u32 size, frames, steps, width, height, bits, planes, rate, flags}, optional
// "rate" and "seq " (a u32 per step), and a LIST "fram" of "icon" chunks, each an icon directory.
// Rates are in jiffies (1/60 s).
//
// Every size is checked against the bytes present before anything is allocated; a refusal
// gives the reason, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ktwin32 {

// No cursor or icon image is larger than this on a side.
constexpr int kMaxCursorSide = 256;

// One picture: straight-alpha B, G, R, A bytes, rows top first; the hotspot in its pixels
// (icons have theirs in the centre).
struct CursorImage {
  int width = 0, height = 0;
  int hotX = 0, hotY = 0;
  std::vector<uint8_t> bgra;
};

// A still cursor or icon has one frame and no steps; an animated one shows
// frames[sequence[i]] for rates[i] jiffies, step after step, round and round.
struct CursorData {
  std::vector<CursorImage> frames;
  std::vector<uint32_t> sequence;
  std::vector<uint32_t> rates;
  bool Animated() const { return !sequence.empty(); }
};

// Reads a ".cur", ".ico" or ".ani" (by content), taking of each frame's images the one whose
// side is nearest `wantSide` (on a tie the larger, then the first). False, with why, for
// anything damaged, lying or unsupported.
bool ReadCursorFile(const void* data, size_t size, int wantSide, CursorData* out,
                    std::string* why);

// The step an animated cursor shows `elapsedMs` after it became current (0 for a still one).
size_t CursorStepAt(const CursorData& cursor, uint64_t elapsedMs);

}  // namespace ktwin32
