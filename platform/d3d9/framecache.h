// Inside the d3d9 layer: the record of a frame's clears and draws (framecache.cpp). A frame is
// everything between one Present and the next. Its commands are recorded with the states and the
// inputs they use and executed once something needs their results (a read-back, an upload, an
// object's end, Present); at Present, a frame whose record equals the frame before's, over the same
// contents, is not executed at all: its pictures are already in its targets.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/d3d9/internal.h"

namespace ktd3d9 {

class VertexBuffer;
class IndexBuffer;
class VertexDecl;

// The render, stage and sampler states, transforms, viewport and material as the device keeps
// them (Device derives from this), so that a frame's record copies them in one go.
struct DeviceStates {
  DWORD rs[256];
  DWORD tss[8][33];
  DWORD ss[8][14];
  D3DMATRIX world, view, proj, texm[8];
  D3DVIEWPORT9 viewport;
  D3DMATERIAL9 material;
};

// The states a clear or a draw depends on, objects apart. Plain values only: compared as bytes.
struct FrameStates : DeviceStates {
  float planes[6][4];
  DWORD fvf;
  UINT streamOffset, streamStride;
};

struct FrameLight {
  DWORD index;
  D3DLIGHT9 light;
  BOOL enabled;
};

// The states of one or more consecutive commands.
struct FrameSnapshot {
  FrameStates states;
  std::vector<FrameLight> lights;
  VertexLayout layout;
  std::vector<float> vsConst, psConst;  // only while a program of that kind is set
};

struct FrameCommand {
  enum Kind : uint8_t { kClear, kDrawUP, kDraw, kDrawIndexed } kind;
  D3DPRIMITIVETYPE type;
  uint32_t snapshot;
  // kClear: rectangles, flags, colour, z's bits, stencil. kDrawUP: primitives, vertices, stride,
  // index bytes (0: none), indices. kDraw: start vertex, vertices. kDrawIndexed: base vertex,
  // start index, indices, index bytes.
  uint32_t args[5];
  size_t dataAt, dataBytes;  // in the record's bytes: clear rectangles; UP vertices then indices
  // The objects, to execute it.
  IDirect3DBaseTexture9* textures[8];
  Surface* rt[4];
  Surface* ds;
  VertexBuffer* stream;
  IndexBuffer* indices;
  VertexDecl* decl;
  IDirect3DVertexShader9* vs;
  IDirect3DPixelShader9* ps;
  // What each contributes, to compare: a content's version, or kMadeHere | the command of this
  // frame that wrote it; for a target this command clears whole, the target's id; 0 for none.
  // Textures 0-7, targets 8-11, depth-stencil 12, stream 13, indices 14, programs 15-16.
  uint64_t keys[17];
  // The versions of the textures it reads, wherever they were written (0 for none): what a run
  // of commands is compared by when the commands before it in the two frames differ.
  uint64_t seen[8];
  uint8_t alphaless;  // bit per stage whose texture's format has no alpha (it reads 1)
};
constexpr uint64_t kMadeHere = 1ull << 63;
// What FrameCache::hidden says of a command.
enum : uint8_t { kRun = 0, kHidden = 1, kUnblended = 2 };

struct FrameRecord {
  std::vector<FrameCommand> commands;
  std::vector<FrameSnapshot> snapshots;
  std::vector<uint8_t> bytes;
  // The contents the frame wrote, in the order it first wrote them: their versions before it and
  // after it.
  struct Written {
    Content* content;
    uint64_t before, after;
  };
  std::vector<Written> written;
  bool comparable = false;  // recorded whole and executed (or skipped) as a whole at Present
  // Its last run of commands into one target, as found at Present (FindTail), in values only: the
  // objects may be gone when the next frame compares with it.
  struct TailOf {
    bool found = false;
    size_t start = 0;
    uint64_t target = 0;  // the target's content id
    uint64_t after = 0;   // the target's version after the frame
  } tail;
  void Clear() {
    commands.clear();
    snapshots.clear();
    bytes.clear();
    written.clear();
    comparable = false;
    tail = TailOf();
  }
};

// Bounds of a record: a frame with more commands or bytes is executed as it comes.
constexpr size_t kMaxFrameCommands = 4096, kMaxFrameBytes = 8u << 20;

struct FrameCache {
  bool on = true;          // KT_D3D9_SKIP=0 or a test hook turns it off
  bool replaying = false;  // commands are being executed: draws and clears go to GL
  bool overflow = false;   // past the bounds: this frame is executed as it comes
  bool executed = false;   // part of this frame ran before Present: the rest must too
  size_t done = 0;         // commands of `cur` executed so far
  uint64_t serial = 0;     // this frame's (a version value: unique)
  FrameRecord cur, prev;
  // Commands of `cur` whose pixels later commands of the same target overwrite, or that draw
  // outside the rectangle a clipped frame is executed in: not executed (kHidden); blended draws
  // that replace what they cover drawn unblended (kUnblended); clears cut down to the rectangles
  // left (`cuts`, at most four each). Empty when there are none.
  std::vector<uint8_t> hidden;
  struct Cut {
    size_t cmd;
    DWORD count;
    D3DRECT rects[4];
  };
  std::vector<Cut> cuts;
  // While executing a frame that differs from the one before only inside `clip` (a rectangle of
  // its one target): draws and clears are clipped to it.
  bool clipping = false;
  RECT clip = {0, 0, 0, 0};
  // The window's pixels may not be the last copy's (exposed, shown, resized): the next Present
  // copies. Set from SDL's event watch.
  std::atomic<bool> windowStale{true};
  uint64_t shownVersion = 0;  // the back buffer's content last copied to the window
  // What the last frame changed, when executed clipped: the rectangle, over which content.
  RECT part = {0, 0, 0, 0};
  uint64_t partOf = 0;
  // Frames not executed, executed clipped; frames whose last run into one target (the picture
  // shown) was not executed; draws not executed as hidden; copies to the window, of a part only
  // (test hooks).
  int skipped = 0, clipped = 0, skippedTails = 0, hiddenDraws = 0, copies = 0, partCopies = 0;
};

}  // namespace ktd3d9
