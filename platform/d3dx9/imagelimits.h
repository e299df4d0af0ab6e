// Inside the d3dx9 layer, and shared with the engine's own image readers: what a compressed
// picture's header may claim before anything is allocated for it. A header of a few bytes can
// name any size; these bounds hold it to what the bytes present can honestly carry.
#pragma once

#include <cstdint>
#include <cstdio>
// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

struct png_struct_def;  // libpng's reader

namespace ktd3dx9 {

// The largest side of a picture any reader takes, as for textures.
constexpr int64_t kMaxImageSide = 16384;

// Whether size bytes of a file can hold a w x h picture that needs at least leastBytes of them,
// with both sides in 1..kMaxImageSide. Pure; the callers log their refusal.
bool ImagePlausible(int64_t w, int64_t h, uint64_t leastBytes, uint64_t size);

// The fewest bytes of a JPEG of w x h: Huffman coding spends at least one bit on each 8 x 8
// block of the full-resolution plane (a progressive DC scan, one bit a block; baseline, two).
uint64_t JpegLeastBytes(int64_t w, int64_t h);
// The fewest bytes a deflate stream of n bytes can take: it expands at most about 1032:1.
uint64_t DeflateLeastBytes(uint64_t n);
// The bytes of a PNG's unpacked rows, each with its filter byte, as the file's depth and
// channels give them (before any expansion).
uint64_t PngRowsBytes(uint64_t w, uint64_t h, int depth, int channels);
// The fewest bytes of run-length packets for n pixels of px bytes: one 128-pixel run a packet.
uint64_t RlePacketLeastBytes(uint64_t n, int px);

// Bounds a libpng reader before it reads the header: the ancillary chunks libpng would buffer
// whole (text, profiles, suggested palettes), which a chunk header of a few bytes may claim to be
// gigabytes long, are skipped unread, and no other chunk is buffered past a few megabytes. (The
// picture's sides are the caller's to check, with its own log line.)
void LimitPngReader(::png_struct_def* png);

// An emit_message for libjpeg that turns the warnings meaning "the data ended before the
// picture did" into errors (through the caller's error_exit), so that no rows are invented from
// nothing. Other warnings stay silent.
void JpegStopAtDataEnd(j_common_ptr cinfo, int level);

}  // namespace ktd3dx9
