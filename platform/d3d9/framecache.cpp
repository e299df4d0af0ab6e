// Frames the device need not draw again. The player draws its whole skin and presents at every
// refresh, changed or not; on a software rasteriser that is most of its work. So a frame's clears
// and draws are recorded with the states, objects and contents they use, and executed when
// something needs their results or at Present; at Present, a frame whose record equals the frame
// before's is not executed, as long as every surface it writes still holds what that frame left
// in it; else its last run of draws into one target (the picture shown, after the passes that made
// its inputs) is compared with the frame before's alone, and not executed when it repeats it, or
// executed clipped to where a few 2D draws that differ drew and draw; and a back buffer whose content was already copied to an intact window is
// not copied again (of a clipped frame, only its rectangle where GLX can). Whatever reads or changes GL's objects goes through MakeCurrent (or the upload unit), so
// it executes what is recorded first; an object about to lose its last reference does too.
// Contents are told apart by versions (internal.h: Content): a texture, surface or buffer gets a
// new one whenever it may have changed. A command that reads a content written earlier in the same
// frame names the command that wrote it instead, so that a frame of render-to-texture passes over
// unchanged inputs compares equal too. A target a command draws into is an input of it (blending,
// pixels it leaves), unless a clear of the whole of it comes first in the frame.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/resources.h"
#include "platform/win32/sdlwindow.h"

namespace ktd3d9 {

namespace {
std::atomic<uint64_t> g_versions{0};

bool SameLayout(const VertexLayout& a, const VertexLayout& b) {
  if (a.rhw != b.rhw || a.stride != b.stride || a.texSizes != b.texSizes || a.mask != b.mask ||
      a.attribs.size() != b.attribs.size())
    return false;
  for (size_t i = 0; i < a.attribs.size(); ++i) {
    const VertexAttrib &x = a.attribs[i], &y = b.attribs[i];
    if (x.loc != y.loc || x.size != y.size || x.type != y.type || x.offset != y.offset) return false;
  }
  return true;
}

bool SameFloats(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

bool SameLights(const std::vector<FrameLight>& a, const std::vector<FrameLight>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(FrameLight)) == 0);
}

bool SameSnapshot(const FrameSnapshot& a, const FrameSnapshot& b) {
  return std::memcmp(&a.states, &b.states, sizeof a.states) == 0 && SameLights(a.lights, b.lights) &&
         SameLayout(a.layout, b.layout) && SameFloats(a.vsConst, b.vsConst) && SameFloats(a.psConst, b.psConst);
}

void CaptureStates(const Device& d, FrameStates* s) {
  static_assert(sizeof(FrameStates) == sizeof(DeviceStates) + sizeof s->planes + 3 * sizeof(DWORD),
                "compared as bytes: no padding");
  *static_cast<DeviceStates*>(s) = static_cast<const DeviceStates&>(d);
  std::memcpy(s->planes, d.planes, sizeof s->planes);
  s->fvf = d.fvf;
  s->streamOffset = d.streamOffset;
  s->streamStride = d.streamStride;
}

FrameLight LightOf(const std::pair<const DWORD, LightRec>& l) {
  FrameLight f;
  std::memset(&f, 0, sizeof f);
  f.index = l.first;
  f.light = l.second.light;
  f.enabled = l.second.enabled ? TRUE : FALSE;
  return f;
}

std::vector<FrameLight> CaptureLights(const Device& d) {
  std::vector<FrameLight> out;
  out.reserve(d.lights.size());
  for (const auto& l : d.lights) out.push_back(LightOf(l));
  return out;
}

// Whether the device's lights are those captured, without copying them (asked at every draw).
bool LightsAre(const std::vector<FrameLight>& captured, const Device& d) {
  if (captured.size() != d.lights.size()) return false;
  size_t i = 0;
  for (const auto& l : d.lights) {
    const FrameLight f = LightOf(l);
    if (std::memcmp(&f, &captured[i++], sizeof f) != 0) return false;
  }
  return true;
}

std::vector<float> Registers(const float* file) { return std::vector<float>(file, file + 256 * 4); }

// The states in force, in a snapshot: reuses the frame's last one when they are its states.
uint32_t Snapshot(Device& d) {
  std::vector<FrameSnapshot>& snaps = d.frames.cur.snapshots;
  FrameStates now;
  std::memset(&now, 0, sizeof now);
  CaptureStates(d, &now);
  if (!snaps.empty()) {
    const FrameSnapshot& last = snaps.back();
    const bool vsSame = d.vs ? last.vsConst.size() == 1024 && std::memcmp(last.vsConst.data(), d.vsConst, sizeof d.vsConst) == 0
                             : last.vsConst.empty();
    const bool psSame = d.ps ? last.psConst.size() == 1024 && std::memcmp(last.psConst.data(), d.psConst, sizeof d.psConst) == 0
                             : last.psConst.empty();
    if (vsSame && psSame && std::memcmp(&last.states, &now, sizeof now) == 0 && SameLayout(last.layout, d.layout) &&
        LightsAre(last.lights, d))
      return uint32_t(snaps.size() - 1);
  }
  snaps.emplace_back();
  FrameSnapshot& s = snaps.back();
  s.states = now;
  s.lights = CaptureLights(d);
  s.layout = d.layout;
  if (d.vs) s.vsConst = Registers(d.vsConst);
  if (d.ps) s.psConst = Registers(d.psConst);
  return uint32_t(snaps.size() - 1);
}

// What a command reads of a content: written earlier in this frame, by which command; or its version.
uint64_t Key(const Device& d, const Content& c) { return c.frame == d.frames.serial ? kMadeHere | c.cmd : c.version; }

// Command `cmd` writes the content.
void Wrote(Device& d, Content& c, uint32_t cmd) {
  if (c.frame != d.frames.serial) d.frames.cur.written.push_back({&c, c.version, 0});
  c.version = NextVersion();
  c.frame = d.frames.serial;
  c.cmd = cmd;
}

// The objects bound now, into a command.
void TakeObjects(const Device& d, FrameCommand* c) {
  for (int i = 0; i < 8; ++i) c->textures[i] = d.textures[i];
  for (int i = 0; i < 4; ++i) c->rt[i] = d.rt[i];
  c->ds = d.ds;
  c->stream = d.stream;
  c->indices = d.indexBuffer;
  c->decl = d.decl;
  c->vs = d.vs;
  c->ps = d.ps;
}

// A new command with the states and objects in force.
FrameCommand& NewCommand(Device& d, FrameCommand::Kind kind, D3DPRIMITIVETYPE type) {
  const uint32_t snapshot = Snapshot(d);
  d.frames.cur.commands.emplace_back();
  FrameCommand& c = d.frames.cur.commands.back();
  std::memset(&c, 0, sizeof c);
  c.kind = kind;
  c.type = type;
  c.snapshot = snapshot;
  TakeObjects(d, &c);
  c.keys[15] = d.vs ? static_cast<VertexShader*>(d.vs)->code->serial : 0;
  c.keys[16] = d.ps ? static_cast<PixelShader*>(d.ps)->code->serial : 0;
  return c;
}

// A draw's inputs and outputs: the textures of every stage, the targets it draws into (their
// pixels are inputs too), the depth-stencil surface when tested.
void DrawContents(Device& d, FrameCommand& c, uint32_t cmd) {
  for (int i = 0; i < 8; ++i) {
    c.keys[i] = d.texImpl[i] ? Key(d, d.texImpl[i]->content) : 0;
    c.seen[i] = d.texImpl[i] ? d.texImpl[i]->content.version : 0;
    if (d.texImpl[i] && !d.texImpl[i]->fmt->hasAlpha) c.alphaless |= uint8_t(1u << i);
  }
  for (int i = 0; i < 4; ++i)
    if (d.rt[i]) {
      c.keys[8 + i] = Key(d, ContentOf(d.rt[i]));
      Wrote(d, ContentOf(d.rt[i]), cmd);
    }
  const bool depth = d.rs[D3DRS_ZENABLE] != D3DZB_FALSE, stencil = d.rs[D3DRS_STENCILENABLE] != 0;
  if (d.ds && (depth || stencil)) {
    c.keys[12] = Key(d, ContentOf(d.ds));
    if ((depth && d.rs[D3DRS_ZWRITEENABLE]) || stencil) Wrote(d, ContentOf(d.ds), cmd);
  }
}

// Appends bytes to the record, 8-aligned (indices and rectangles are read in place).
size_t Append(Device& d, const void* data, size_t bytes) {
  std::vector<uint8_t>& b = d.frames.cur.bytes;
  const size_t at = (b.size() + 7) & ~size_t(7);
  b.resize(at + bytes);
  if (bytes) std::memcpy(b.data() + at, data, bytes);
  return at;
}

// Past the bounds, what is recorded runs and the rest of the frame goes to GL as it comes.
HRESULT Bound(Device& d) {
  if (d.frames.cur.commands.size() > kMaxFrameCommands || d.frames.cur.bytes.size() > kMaxFrameBytes) {
    d.ExecutePending();
    d.frames.overflow = true;
  }
  return D3D_OK;
}

// Gives the device the states and objects of a command through its own setters, which work out
// what GL must be given again. `states`: the snapshot differs from the one installed last.
void Install(Device& d, const FrameCommand& c, const FrameSnapshot& s, bool states) {
  for (DWORD i = 0; i < 4; ++i)
    if (d.rt[i] != c.rt[i]) {
      d.SetRenderTarget(i, c.rt[i]);
      states = true;  // target 0 resets the viewport
    }
  d.SetDepthStencilSurface(c.ds);
  if (states) {
    const FrameStates& f = s.states;
    if (std::memcmp(&d.viewport, &f.viewport, sizeof f.viewport) != 0) d.SetViewport(&f.viewport);
    for (DWORD i = 0; i < 256; ++i)
      if (d.rs[i] != f.rs[i] && FAILED(d.SetRenderState(D3DRENDERSTATETYPE(i), f.rs[i]))) {
        d.rs[i] = f.rs[i];  // a value no setter takes (never recorded from one): every state again
        d.dirty = kDirtyAll;
      }
    for (DWORD t = 0; t < 8; ++t) {
      for (DWORD k = 0; k < 33; ++k)
        if (d.tss[t][k] != f.tss[t][k]) d.SetTextureStageState(t, D3DTEXTURESTAGESTATETYPE(k), f.tss[t][k]);
      for (DWORD k = 0; k < 14; ++k)
        if (d.ss[t][k] != f.ss[t][k]) d.SetSamplerState(t, D3DSAMPLERSTATETYPE(k), f.ss[t][k]);
      d.SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + t), &f.texm[t]);
    }
    d.SetTransform(D3DTS_WORLD, &f.world);
    d.SetTransform(D3DTS_VIEW, &f.view);
    d.SetTransform(D3DTS_PROJECTION, &f.proj);
    d.SetMaterial(&f.material);
    for (DWORD i = 0; i < 6; ++i) d.SetClipPlane(i, f.planes[i]);
    if (!SameLights(CaptureLights(d), s.lights)) {
      d.lights.clear();
      for (const FrameLight& l : s.lights) d.lights[l.index] = LightRec{l.light, l.enabled != 0};
      d.dirty |= kDirtyVKey | kDirtyLights | kDirtyBlock;
    }
    if (!s.vsConst.empty()) d.SetVertexShaderConstantF(0, s.vsConst.data(), 256);
    if (!s.psConst.empty()) d.SetPixelShaderConstantF(0, s.psConst.data(), 256);
  }
  for (DWORD i = 0; i < 8; ++i) d.SetTexture(i, c.textures[i]);
  if (d.stream != c.stream || d.streamOffset != s.states.streamOffset || d.streamStride != s.states.streamStride)
    d.SetStreamSource(0, c.stream, s.states.streamOffset, s.states.streamStride);
  if (d.indexBuffer != c.indices) d.SetIndices(c.indices);
  if (c.decl) d.SetVertexDeclaration(c.decl);
  else d.SetFVF(s.states.fvf);
  d.SetVertexShader(c.vs);
  d.SetPixelShader(c.ps);
}

void Run(Device& d, const FrameCommand& c, const uint8_t* bytes) {
  const uint32_t* a = c.args;
  switch (c.kind) {
    case FrameCommand::kClear: {
      float z;
      std::memcpy(&z, &a[3], 4);
      d.Clear(a[0], a[0] ? reinterpret_cast<const D3DRECT*>(bytes + c.dataAt) : nullptr, a[1], a[2], z, a[4]);
      break;
    }
    case FrameCommand::kDrawUP: {
      const size_t vbytes = size_t(a[1]) * a[2];
      const size_t iat = (c.dataAt + vbytes + 7) & ~size_t(7);
      d.DrawStreamed(c.type, a[0], bytes + c.dataAt, a[1], a[2], a[3] ? bytes + iat : nullptr, a[3], a[4], 0);
      break;
    }
    case FrameCommand::kDraw:
      d.DrawArraysNow(c.type, a[0], a[1]);
      break;
    case FrameCommand::kDrawIndexed:
      d.DrawElementsNow(c.type, INT(a[0]), a[1], a[2], a[3]);
      break;
  }
}

bool SameCommand(const FrameCommand& a, const FrameCommand& b) {
  return a.kind == b.kind && a.type == b.type && a.snapshot == b.snapshot &&
         std::memcmp(a.args, b.args, sizeof a.args) == 0 && a.dataAt == b.dataAt && a.dataBytes == b.dataBytes &&
         std::memcmp(a.keys, b.keys, sizeof a.keys) == 0;
}

// Whether `cur` does what `prev` did over the same contents, and what `prev` left in the surfaces
// it writes is still there.
bool SameFrame(const FrameRecord& cur, const FrameRecord& prev) {
  if (cur.commands.size() != prev.commands.size() || cur.snapshots.size() != prev.snapshots.size() ||
      cur.bytes.size() != prev.bytes.size() || cur.written.size() != prev.written.size())
    return false;
  for (size_t i = 0; i < cur.written.size(); ++i)
    if (cur.written[i].before != prev.written[i].after) return false;
  for (size_t i = 0; i < cur.commands.size(); ++i)
    if (!SameCommand(cur.commands[i], prev.commands[i])) return false;
  for (size_t i = 0; i < cur.snapshots.size(); ++i)
    if (!SameSnapshot(cur.snapshots[i], prev.snapshots[i])) return false;
  return cur.bytes.empty() || std::memcmp(cur.bytes.data(), prev.bytes.data(), cur.bytes.size()) == 0;
}

void Unite(RECT* r, const RECT& a) {
  if (a.left >= a.right || a.top >= a.bottom) return;
  if (r->left >= r->right || r->top >= r->bottom) {
    *r = a;
    return;
  }
  r->left = std::min(r->left, a.left);
  r->top = std::min(r->top, a.top);
  r->right = std::max(r->right, a.right);
  r->bottom = std::max(r->bottom, a.bottom);
}

// The pixels a command may touch, a little wide; false when that is not known cheaply (buffered
// vertices, programs, points and lines).
bool Bounds(const FrameRecord& r, const FrameCommand& c, RECT* out) {
  const FrameSnapshot& s = r.snapshots[c.snapshot];
  const D3DVIEWPORT9& vp = s.states.viewport;
  const RECT view = {LONG(vp.X), LONG(vp.Y), LONG(vp.X + vp.Width), LONG(vp.Y + vp.Height)};
  *out = RECT{0, 0, 0, 0};
  if (c.kind == FrameCommand::kClear) {
    if (c.args[0] == 0) {
      *out = view;
      return true;
    }
    const D3DRECT* rects = reinterpret_cast<const D3DRECT*>(r.bytes.data() + c.dataAt);
    for (uint32_t i = 0; i < c.args[0]; ++i)
      Unite(out, RECT{std::max<LONG>(rects[i].x1, view.left), std::max<LONG>(rects[i].y1, view.top),
                      std::min<LONG>(rects[i].x2, view.right), std::min<LONG>(rects[i].y2, view.bottom)});
    return true;
  }
  if (c.kind != FrameCommand::kDrawUP || c.vs ||
      (c.type != D3DPT_TRIANGLELIST && c.type != D3DPT_TRIANGLESTRIP && c.type != D3DPT_TRIANGLEFAN))
    return false;
  const VertexAttrib* pos = nullptr;
  for (const VertexAttrib& a : s.layout.attribs)
    if (a.loc == kAttrPosition) pos = &a;
  if (!pos || (pos->type != D3DDECLTYPE_FLOAT3 && pos->type != D3DDECLTYPE_FLOAT4)) return false;
  const bool screen = s.layout.rhw;
  D3DMATRIX wv, wvp;
  MatMul(s.states.world, s.states.view, &wv);
  MatMul(wv, s.states.proj, &wvp);
  const UINT stride = c.args[2];
  if (size_t(pos->offset) + 12 > stride) return false;
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (uint32_t i = 0; i < c.args[1]; ++i) {
    float p[3];
    std::memcpy(p, r.bytes.data() + c.dataAt + size_t(i) * stride + pos->offset, 12);
    float x = p[0], y = p[1];
    if (!screen) {
      const float* m[4] = {wvp.m[0], wvp.m[1], wvp.m[2], wvp.m[3]};
      const float cx = p[0] * m[0][0] + p[1] * m[1][0] + p[2] * m[2][0] + m[3][0];
      const float cy = p[0] * m[0][1] + p[1] * m[1][1] + p[2] * m[2][1] + m[3][1];
      const float cw = p[0] * m[0][3] + p[1] * m[1][3] + p[2] * m[2][3] + m[3][3];
      if (!(cw > 1e-6f)) return false;  // behind the eye: clipped, and not cheaply bounded
      x = float(vp.X) + (cx / cw + 1) * 0.5f * float(vp.Width);
      y = float(vp.Y) + (1 - cy / cw) * 0.5f * float(vp.Height);
    }
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  if (x0 > x1) return true;  // no vertices
  const float big = 1e7f;
  if (x0 < -big || y0 < -big || x1 > big || y1 > big) return false;
  *out = RECT{std::max<LONG>(LONG(std::floor(x0)) - 2, view.left), std::max<LONG>(LONG(std::floor(y0)) - 2, view.top),
              std::min<LONG>(LONG(std::ceil(x1)) + 2, view.right), std::min<LONG>(LONG(std::ceil(y1)) + 2, view.bottom)};
  if (out->left >= out->right || out->top >= out->bottom) *out = RECT{0, 0, 0, 0};
  return true;
}

// A frame's last run of commands into one target: the picture the frame shows, drawn after the
// passes that made its inputs. When nothing before the run writes that target and the run writes
// nothing else, it can be compared with the frame before's run alone: the passes of a new movie
// picture come and go, the skin around it stays.
struct Tail {
  size_t start = 0;
  Surface* target = nullptr;
  const FrameRecord::Written* written = nullptr;  // the target's versions before and after the frame
};

bool SameBindings(const FrameCommand& a, const FrameCommand& b) {
  return std::memcmp(a.rt, b.rt, sizeof a.rt) == 0 && a.ds == b.ds;
}

bool FindTail(const FrameRecord& r, Tail* t) {
  if (r.commands.empty()) return false;
  const FrameCommand& last = r.commands.back();
  if (!last.rt[0] || last.rt[1] || last.rt[2] || last.rt[3]) return false;
  size_t i = r.commands.size();
  while (i > 0 && SameBindings(r.commands[i - 1], last)) --i;
  const Content* target = &ContentOf(last.rt[0]);
  for (size_t k = 0; k < i; ++k)
    for (Surface* s : r.commands[k].rt)
      if (s && &ContentOf(s) == target) return false;  // the target is drawn before the run too
  for (size_t k = i; k < r.commands.size(); ++k)
    if (r.commands[k].keys[12]) return false;  // the depth-stencil surface is used: an input or an output
  t->start = i;
  t->target = last.rt[0];
  t->written = nullptr;
  for (const FrameRecord::Written& w : r.written)
    if (w.content == target) t->written = &w;
  return t->written != nullptr;
}

// A tail command's target key, counted from the tail's start when a command of the tail drew
// what it draws over; the target's id (cleared whole) or version (what the frame found there,
// which differs from what the frame before found) as they are.
uint64_t TailTargetKey(uint64_t key, size_t start) {
  return key & kMadeHere ? kMadeHere | ((key & ~kMadeHere) - start) : key;
}

// A clear depends on no state but the viewport (Device::Clear): the states the draws before it
// left do not make it another.
bool SameClearStates(const FrameSnapshot& a, const FrameSnapshot& b) {
  return std::memcmp(&a.states.viewport, &b.states.viewport, sizeof a.states.viewport) == 0;
}

// A draw's states, but for the sampler states of stages with no texture, which nothing reads: the
// passes before a tail leave theirs on stages the tail's draws do not use.
bool SameDrawStates(const FrameSnapshot& a, const FrameSnapshot& b, const FrameCommand& x) {
  const FrameStates &s = a.states, &t = b.states;
  const auto bytes = [](const FrameStates& f) { return reinterpret_cast<const uint8_t*>(&f); };
  constexpr size_t samplers = offsetof(DeviceStates, ss), after = samplers + sizeof s.ss;
  if (std::memcmp(&s, &t, samplers) != 0 || std::memcmp(bytes(s) + after, bytes(t) + after, sizeof s - after) != 0)
    return false;
  for (int i = 0; i < 8; ++i)
    if (x.textures[i] && std::memcmp(s.ss[i], t.ss[i], sizeof s.ss[i]) != 0) return false;
  return SameLights(a.lights, b.lights) && SameLayout(a.layout, b.layout) && SameFloats(a.vsConst, b.vsConst) &&
         SameFloats(a.psConst, b.psConst);
}

// Whether command x of tail a (starting at command `sa`) does what command y of tail b (at `sb`)
// did, over the same contents.
bool SameTailCommand(const FrameRecord& ra, const FrameCommand& x, size_t sa, const FrameRecord& rb,
                     const FrameCommand& y, size_t sb) {
  return x.kind == y.kind && x.type == y.type && std::memcmp(x.args, y.args, sizeof x.args) == 0 &&
         x.dataBytes == y.dataBytes && std::memcmp(x.seen, y.seen, sizeof x.seen) == 0 &&
         std::memcmp(x.keys + 13, y.keys + 13, 4 * sizeof x.keys[0]) == 0 &&
         TailTargetKey(x.keys[8], sa) == TailTargetKey(y.keys[8], sb) &&
         (x.kind == FrameCommand::kClear ? SameClearStates(ra.snapshots[x.snapshot], rb.snapshots[y.snapshot])
                                         : SameDrawStates(ra.snapshots[x.snapshot], rb.snapshots[y.snapshot], x)) &&
         (!x.dataBytes || std::memcmp(ra.bytes.data() + x.dataAt, rb.bytes.data() + y.dataAt, x.dataBytes) == 0);
}

enum class TailChange { kNone, kPart, kWhole };

// Compares the tails of two frames into the same target, the target holding what the frame
// before left in it. kNone: the tail draws what it drew. kPart: only a few commands differ and
// `damage` bounds where they drew and draw; elsewhere the target already holds the same pixels.
// kWhole: the tail must be executed whole.
TailChange CompareTails(const FrameRecord& cur, const Tail& a, const FrameRecord& prev, RECT* damage) {
  const FrameRecord::TailOf& b = prev.tail;
  const size_t n = cur.commands.size() - a.start;
  if (!b.found || ContentOf(a.target).id != b.target || a.written->before != b.after ||
      n != prev.commands.size() - b.start)
    return TailChange::kWhole;
  RECT r = {0, 0, 0, 0};
  bool differs = false;
  for (size_t i = 0; i < n; ++i) {
    const FrameCommand &x = cur.commands[a.start + i], &y = prev.commands[b.start + i];
    if (SameTailCommand(cur, x, a.start, prev, y, b.start)) continue;
    differs = true;
    RECT p, q;
    if (!Bounds(cur, x, &p) || !Bounds(prev, y, &q)) return TailChange::kWhole;
    Unite(&r, p);
    Unite(&r, q);
  }
  if (!differs) return TailChange::kNone;
  // Clipped, the pixels outside `damage` keep what the frame before left; they are what this
  // frame draws there only if it draws them from the same start, a clear of the whole target.
  if (cur.commands[a.start].keys[8] != ContentOf(a.target).id) return TailChange::kWhole;
  // Clipped to all of the target, nothing is saved.
  if (r.left <= 0 && r.top <= 0 && r.right >= LONG(a.target->width) && r.bottom >= LONG(a.target->height))
    return TailChange::kWhole;
  *damage = r;
  return TailChange::kPart;
}

// Whether a matrix only scales and moves (x, y and z each from their own coordinate alone): then a
// rectangle's corners keep their order wherever the matrix takes them, in GL's arithmetic too.
bool ScalesAndMoves(const D3DMATRIX& m) {
  return m.m[0][1] == 0 && m.m[0][2] == 0 && m.m[0][3] == 0 && m.m[1][0] == 0 && m.m[1][2] == 0 && m.m[1][3] == 0 &&
         m.m[2][0] == 0 && m.m[2][1] == 0 && m.m[2][3] == 0 && m.m[3][3] == 1;
}

// A draw of a rectangle of the target: two triangles tiling it (a strip, a fan or a list, through
// indices or not), of pretransformed vertices or of vertices whose transforms only scale and move,
// every vertex between the depth planes.
struct Quad {
  float r[4];     // left, top, right, bottom: in pixels when pretransformed, else in the vertices' space
  bool screen;    // pretransformed
  RECT inner;     // pixels it certainly covers (one pixel in from where it lands, as worked out here)
  bool unclipped; // no clip plane in force comes near it
};

bool QuadOf(const FrameRecord& rec, const FrameCommand& c, Quad* q) {
  if (c.kind != FrameCommand::kDrawUP || c.vs || c.args[0] != 2) return false;
  const FrameSnapshot& s = rec.snapshots[c.snapshot];
  const FrameStates& st = s.states;
  const UINT n = c.args[1], stride = c.args[2], indexBytes = c.args[3], numIndices = c.args[4];
  const bool list = c.type == D3DPT_TRIANGLELIST;
  if (!list && c.type != D3DPT_TRIANGLESTRIP && c.type != D3DPT_TRIANGLEFAN) return false;
  const UINT used = list ? 6 : 4;  // vertices the two triangles name
  if (indexBytes ? numIndices != used : n != used) return false;
  const VertexAttrib* pos = nullptr;
  for (const VertexAttrib& a : s.layout.attribs)
    if (a.loc == kAttrPosition) pos = &a;
  q->screen = s.layout.rhw;
  q->unclipped = true;
  if (!pos || pos->type != (q->screen ? D3DDECLTYPE_FLOAT4 : D3DDECLTYPE_FLOAT3) ||
      size_t(pos->offset) + (q->screen ? 16 : 12) > stride)
    return false;
  if (!q->screen && !(ScalesAndMoves(st.world) && ScalesAndMoves(st.view) && ScalesAndMoves(st.proj))) return false;
  D3DMATRIX wv, wvp;
  MatMul(st.world, st.view, &wv);
  MatMul(wv, st.proj, &wvp);
  const D3DVIEWPORT9& vp = st.viewport;
  // The vertex each corner of the two triangles names, and where the vertices land in pixels.
  UINT at[6];
  const size_t vbytes = size_t(n) * stride, iat = (c.dataAt + vbytes + 7) & ~size_t(7);
  for (UINT k = 0; k < used; ++k) {
    if (indexBytes == 2) {
      uint16_t v;
      std::memcpy(&v, rec.bytes.data() + iat + 2 * k, 2);
      at[k] = v;
    } else if (indexBytes == 4) {
      uint32_t v;
      std::memcpy(&v, rec.bytes.data() + iat + 4 * k, 4);
      at[k] = v;
    } else {
      at[k] = k;
    }
    if (at[k] >= n) return false;
  }
  float v[6][2], px[6][2];
  for (UINT k = 0; k < used; ++k) {
    float p[4] = {0, 0, 0, 1};
    std::memcpy(p, rec.bytes.data() + c.dataAt + size_t(at[k]) * stride + pos->offset, q->screen ? 16 : 12);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return false;
    v[k][0] = p[0], v[k][1] = p[1];
    if (q->screen) {
      if (!(p[2] >= 0 && p[2] <= 1) || !(p[3] > 0 && std::isfinite(p[3]))) return false;
      if (st.rs[D3DRS_CLIPPLANEENABLE]) q->unclipped = false;
      px[k][0] = p[0], px[k][1] = p[1];
    } else {
      const float cz = p[2] * wvp.m[2][2] + wvp.m[3][2];  // w is 1: the matrices only scale and move
      if (!(cz >= 0 && cz <= 1)) return false;
      // Clip planes are in world space; each must keep the vertex inside by more than rounding.
      const float w[3] = {p[0] * st.world.m[0][0] + st.world.m[3][0], p[1] * st.world.m[1][1] + st.world.m[3][1],
                          p[2] * st.world.m[2][2] + st.world.m[3][2]};
      for (int i = 0; i < 6; ++i)
        if (st.rs[D3DRS_CLIPPLANEENABLE] & (1u << i)) {
          const float* pl = st.planes[i];
          const float d = pl[0] * w[0] + pl[1] * w[1] + pl[2] * w[2] + pl[3];
          const float scale = std::fabs(pl[0] * w[0]) + std::fabs(pl[1] * w[1]) + std::fabs(pl[2] * w[2]) + std::fabs(pl[3]);
          if (!(d > 1e-3f * scale)) q->unclipped = false;
        }
      px[k][0] = float(vp.X) + (p[0] * wvp.m[0][0] + wvp.m[3][0] + 1) * 0.5f * float(vp.Width);
      px[k][1] = float(vp.Y) + (1 - (p[1] * wvp.m[1][1] + wvp.m[3][1])) * 0.5f * float(vp.Height);
      if (!std::isfinite(px[k][0]) || !std::isfinite(px[k][1])) return false;
    }
  }
  float* r = q->r;
  float pr[4] = {px[0][0], px[0][1], px[0][0], px[0][1]};
  r[0] = r[2] = v[0][0], r[1] = r[3] = v[0][1];
  for (UINT k = 1; k < used; ++k) {
    r[0] = std::min(r[0], v[k][0]), r[2] = std::max(r[2], v[k][0]);
    r[1] = std::min(r[1], v[k][1]), r[3] = std::max(r[3], v[k][1]);
    pr[0] = std::min(pr[0], px[k][0]), pr[2] = std::max(pr[2], px[k][0]);
    pr[1] = std::min(pr[1], px[k][1]), pr[3] = std::max(pr[3], px[k][1]);
  }
  if (!(r[0] < r[2] && r[1] < r[3])) return false;
  // Each vertex a corner (bit 0: right, bit 1: bottom); two triangles of three corners each tile
  // the rectangle when the corners they leave out are opposite ones.
  int corner[6];
  for (UINT k = 0; k < used; ++k) {
    const bool x0 = v[k][0] == r[0], x1 = v[k][0] == r[2], y0 = v[k][1] == r[1], y1 = v[k][1] == r[3];
    if (!(x0 || x1) || !(y0 || y1)) return false;
    corner[k] = (x1 ? 1 : 0) | (y1 ? 2 : 0);
  }
  static const int kStrip[2][3] = {{0, 1, 2}, {1, 2, 3}}, kFan[2][3] = {{0, 1, 2}, {0, 2, 3}},
                   kList[2][3] = {{0, 1, 2}, {3, 4, 5}};
  const int(*tri)[3] = c.type == D3DPT_TRIANGLESTRIP ? kStrip : c.type == D3DPT_TRIANGLEFAN ? kFan : kList;
  int missing[2];
  for (int t = 0; t < 2; ++t) {
    const int a = corner[tri[t][0]], b = corner[tri[t][1]], d = corner[tri[t][2]];
    if (a == b || b == d || a == d) return false;
    missing[t] = 6 - a - b - d;
  }
  if ((missing[0] ^ missing[1]) != 3) return false;
  const float big = 1e7f;
  if (pr[0] < -big || pr[1] < -big || pr[2] > big || pr[3] > big) return false;
  q->inner = RECT{std::max<LONG>(LONG(std::ceil(pr[0])) + 1, LONG(vp.X)), std::max<LONG>(LONG(std::ceil(pr[1])) + 1, LONG(vp.Y)),
                  std::min<LONG>(LONG(std::floor(pr[2])) - 1, LONG(vp.X + vp.Width)),
                  std::min<LONG>(LONG(std::floor(pr[3])) - 1, LONG(vp.Y + vp.Height))};
  return true;
}

// Whether a quad's pixels are all among another's: pretransformed both, or drawn through the same
// transforms and viewport (which keep the order of coordinates), one rectangle inside the other.
bool Inside(const Quad& a, const FrameStates& sa, const Quad& b, const FrameStates& sb) {
  if (a.screen != b.screen) return false;
  if (!a.screen && (std::memcmp(&sa.world, &sb.world, sizeof sa.world) != 0 ||
                    std::memcmp(&sa.view, &sb.view, sizeof sa.view) != 0 ||
                    std::memcmp(&sa.proj, &sb.proj, sizeof sa.proj) != 0 ||
                    std::memcmp(&sa.viewport, &sb.viewport, sizeof sa.viewport) != 0))
    return false;
  return a.r[0] >= b.r[0] && a.r[1] >= b.r[1] && a.r[2] <= b.r[2] && a.r[3] <= b.r[3];
}

// Whether the alpha stage 0 gives every pixel of a fixed-function draw is exactly 1 (texture
// formats without alpha read 1; a vertex colour's alpha is its fourth byte; no vertex colour is white).
bool AlphaIsOne(const FrameRecord& rec, const FrameCommand& c) {
  const FrameSnapshot& s = rec.snapshots[c.snapshot];
  const FrameStates& st = s.states;
  const DWORD op = st.tss[0][D3DTSS_ALPHAOP];
  if (st.tss[0][D3DTSS_RESULTARG] != D3DTA_CURRENT || st.tss[1][D3DTSS_COLOROP] != D3DTOP_DISABLE) return false;
  DWORD args[2];
  int count = 0;
  if (op == D3DTOP_SELECTARG1 || op == D3DTOP_MODULATE) args[count++] = st.tss[0][D3DTSS_ALPHAARG1];
  if (op == D3DTOP_SELECTARG2 || op == D3DTOP_MODULATE) args[count++] = st.tss[0][D3DTSS_ALPHAARG2];
  if (!count) return false;
  for (int i = 0; i < count; ++i) {
    switch (args[i]) {
      case D3DTA_TEXTURE:
        if (c.textures[0] && (!(c.alphaless & 1) || st.ss[0][D3DSAMP_ADDRESSU] == D3DTADDRESS_BORDER ||
                              st.ss[0][D3DSAMP_ADDRESSV] == D3DTADDRESS_BORDER))
          return false;
        break;
      case D3DTA_TFACTOR:
        if (st.rs[D3DRS_TEXTUREFACTOR] >> 24 != 0xFF) return false;
        break;
      case D3DTA_DIFFUSE:
      case D3DTA_CURRENT: {  // stage 0's current is the diffuse colour
        if (!s.layout.rhw && st.rs[D3DRS_LIGHTING]) return false;
        const VertexAttrib* colour = nullptr;
        for (const VertexAttrib& a : s.layout.attribs)
          if (a.loc == kAttrColor0) colour = &a;
        if (!colour) break;
        if (colour->type != D3DDECLTYPE_D3DCOLOR || size_t(colour->offset) + 4 > c.args[2]) return false;
        for (UINT k = 0; k < c.args[1]; ++k)
          if (rec.bytes[c.dataAt + size_t(k) * c.args[2] + colour->offset + 3] != 0xFF) return false;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// Whether a quad replaces every pixel it covers whatever was there: no blending (or blending that
// keeps the source whole, its alpha 1), alpha test, stencil, scissor or pixel program, no clip
// plane cutting it, every channel written, nothing culled.
bool Opaque(const FrameRecord& rec, const FrameCommand& c, const Quad& q) {
  const DWORD* rs = rec.snapshots[c.snapshot].states.rs;
  if (c.ps || rs[D3DRS_ALPHATESTENABLE] || rs[D3DRS_STENCILENABLE] || rs[D3DRS_SCISSORTESTENABLE] ||
      !q.unclipped || (rs[D3DRS_COLORWRITEENABLE] & 0xF) != 0xF || rs[D3DRS_FILLMODE] != D3DFILL_SOLID ||
      rs[D3DRS_CULLMODE] != D3DCULL_NONE)
    return false;
  if (!rs[D3DRS_ALPHABLENDENABLE]) return true;
  // A separate alpha blend would keep something of the target's alpha.
  if (rs[D3DRS_BLENDOP] != D3DBLENDOP_ADD || rs[D3DRS_SEPARATEALPHABLENDENABLE]) return false;
  if (rs[D3DRS_SRCBLEND] == D3DBLEND_ONE && rs[D3DRS_DESTBLEND] == D3DBLEND_ZERO) return true;
  return rs[D3DRS_SRCBLEND] == D3DBLEND_SRCALPHA && rs[D3DRS_DESTBLEND] == D3DBLEND_INVSRCALPHA && AlphaIsOne(rec, c);
}

// Which commands of a tail later ones hide. Walking back from its end, each opaque rectangle hides
// the rectangles before it that lie inside it (their pixels are its pixels); a clear of the whole
// viewport is cut to the parts around the largest rectangle drawn over it (whose pixels, a ring of
// one pixel apart, are certainly drawn).
void PlanHidden(const FrameRecord& rec, size_t start, FrameCache* f) {
  f->hidden.assign(rec.commands.size(), 0);
  f->cuts.clear();
  struct Cover {
    Quad quad;
    const FrameStates* states;
  };
  std::vector<Cover> covers;
  for (size_t i = rec.commands.size(); i-- > start;) {
    const FrameCommand& c = rec.commands[i];
    const FrameStates& states = rec.snapshots[c.snapshot].states;
    Quad q = {};
    const bool quad = QuadOf(rec, c, &q);
    if (quad)
      for (const Cover& k : covers)
        if (Inside(q, states, k.quad, *k.states)) {
          f->hidden[i] = kHidden;
          break;
        }
    if (f->hidden[i]) continue;
    if (c.kind == FrameCommand::kClear && c.args[0] == 0 && !covers.empty()) {
      const D3DVIEWPORT9& vp = states.viewport;
      const RECT v = {LONG(vp.X), LONG(vp.Y), LONG(vp.X + vp.Width), LONG(vp.Y + vp.Height)};
      RECT in = {0, 0, 0, 0};
      long most = 0;
      for (const Cover& k : covers) {
        const RECT r = {std::max(k.quad.inner.left, v.left), std::max(k.quad.inner.top, v.top),
                        std::min(k.quad.inner.right, v.right), std::min(k.quad.inner.bottom, v.bottom)};
        const long area = r.left < r.right && r.top < r.bottom ? long(r.right - r.left) * long(r.bottom - r.top) : 0;
        if (area > most) in = r, most = area;
      }
      if (most) {
        FrameCache::Cut cut = {i, 0, {}};
        const RECT parts[4] = {{v.left, v.top, v.right, in.top},
                               {v.left, in.bottom, v.right, v.bottom},
                               {v.left, in.top, in.left, in.bottom},
                               {in.right, in.top, v.right, in.bottom}};
        for (const RECT& p : parts)
          if (p.left < p.right && p.top < p.bottom) cut.rects[cut.count++] = D3DRECT{p.left, p.top, p.right, p.bottom};
        f->cuts.push_back(cut);
      }
    }
    if (quad && Opaque(rec, c, q)) {
      // Blended with an alpha of 1, it is drawn unblended: the same pixels, without reading the target's.
      if (states.rs[D3DRS_ALPHABLENDENABLE]) f->hidden[i] = kUnblended;
      if (covers.size() < 8) covers.push_back(Cover{q, &states});
    }
  }
}

int WindowEvents(void* data, SDL_Event* e) {
  if (e->type != SDL_WINDOWEVENT) return 0;
  switch (e->window.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: {
      Device* d = static_cast<Device*>(data);
      if (d->window && e->window.windowID == SDL_GetWindowID(d->window)) d->frames.windowStale = true;
      return 0;
    }
    default:
      return 0;
  }
}
}  // namespace

uint64_t NextVersion() { return ++g_versions; }

void BeforeLastRelease() {
  for (Device* d : LiveDevices()) d->ExecutePending();
}

void Device::StartFrames() {
  const char* env = std::getenv("KT_D3D9_SKIP");
  frames.on = !(env && std::strcmp(env, "0") == 0);
  frames.serial = NextVersion();
  SDL_AddEventWatch(WindowEvents, this);
}

void Device::StopFrames() { SDL_DelEventWatch(WindowEvents, this); }

void Device::SetSkipping(bool on) {
  MakeCurrent();
  frames.on = on;
  frames.prev.comparable = false;
  frames.windowStale = true;
}

HRESULT Device::RecordClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  if (!rt[0] || !rt[0]->name) return D3DERR_INVALIDCALL;  // as the framebuffer would refuse it
  const uint32_t cmd = uint32_t(frames.cur.commands.size());
  FrameCommand& c = NewCommand(*this, FrameCommand::kClear, D3DPT_POINTLIST);
  DWORD zbits;
  std::memcpy(&zbits, &z, 4);
  c.args[0] = count;
  c.args[1] = flags;
  c.args[2] = color;
  c.args[3] = zbits;
  c.args[4] = stencil;
  if (count) {
    c.dataBytes = size_t(count) * sizeof(D3DRECT);
    c.dataAt = Append(*this, rects, c.dataBytes);
  }
  // A surface cleared whole: what it held is no input.
  auto whole = [&](const Surface* s) {
    return count == 0 && viewport.X == 0 && viewport.Y == 0 && viewport.Width >= s->width && viewport.Height >= s->height;
  };
  if (flags & D3DCLEAR_TARGET)
    for (int i = 0; i < 4; ++i)
      if (rt[i]) {
        c.keys[8 + i] = whole(rt[i]) ? ContentOf(rt[i]).id : Key(*this, ContentOf(rt[i]));
        Wrote(*this, ContentOf(rt[i]), cmd);
      }
  const bool depth = (flags & D3DCLEAR_ZBUFFER) != 0;
  const bool stencilToo = ds && ds->fmt->stencil && (flags & D3DCLEAR_STENCIL);
  if (ds && (depth || stencilToo)) {
    c.keys[12] = whole(ds) && depth && (stencilToo || !ds->fmt->stencil) ? ContentOf(ds).id : Key(*this, ContentOf(ds));
    Wrote(*this, ContentOf(ds), cmd);
  }
  return Bound(*this);
}

HRESULT Device::RecordDrawUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT numVertices, UINT stride,
                             const void* indices, UINT indexBytes, UINT numIndices, UINT minIndex) {
  const uint32_t cmd = uint32_t(frames.cur.commands.size());
  FrameCommand& c = NewCommand(*this, FrameCommand::kDrawUP, type);
  c.args[0] = count;
  c.args[1] = numVertices;
  c.args[2] = stride;
  c.args[3] = indices ? indexBytes : 0;
  c.args[4] = indices ? numIndices : 0;
  // The vertices used, and the indices counted from the first of them.
  const size_t vbytes = size_t(numVertices) * stride;
  c.dataAt = Append(*this, static_cast<const uint8_t*>(vertices) + size_t(minIndex) * stride, vbytes);
  c.dataBytes = vbytes;
  if (indices) {
    const size_t at = Append(*this, indices, size_t(numIndices) * indexBytes);
    uint8_t* p = frames.cur.bytes.data() + at;
    for (UINT i = 0; i < numIndices; ++i) {
      if (indexBytes == 2) {
        uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        v = uint16_t(v - minIndex);
        std::memcpy(p + 2 * i, &v, 2);
      } else {
        uint32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        v -= minIndex;
        std::memcpy(p + 4 * i, &v, 4);
      }
    }
    c.dataBytes = at + size_t(numIndices) * indexBytes - c.dataAt;
  }
  DrawContents(*this, c, cmd);
  return Bound(*this);
}

HRESULT Device::RecordDraw(D3DPRIMITIVETYPE type, UINT startVertex, UINT n) {
  const uint32_t cmd = uint32_t(frames.cur.commands.size());
  FrameCommand& c = NewCommand(*this, FrameCommand::kDraw, type);
  c.args[0] = startVertex;
  c.args[1] = n;
  c.keys[13] = stream->content.version;
  DrawContents(*this, c, cmd);
  return Bound(*this);
}

HRESULT Device::RecordDrawIndexed(D3DPRIMITIVETYPE type, INT baseVertex, UINT startIndex, UINT n, UINT indexBytes) {
  const uint32_t cmd = uint32_t(frames.cur.commands.size());
  FrameCommand& c = NewCommand(*this, FrameCommand::kDrawIndexed, type);
  c.args[0] = uint32_t(baseVertex);
  c.args[1] = startIndex;
  c.args[2] = n;
  c.args[3] = indexBytes;
  c.keys[13] = stream->content.version;
  c.keys[14] = indexBuffer->content.version;
  DrawContents(*this, c, cmd);
  return Bound(*this);
}

void Device::WroteDirectly(bool clear, DWORD flags) {
  if (!frames.on || frames.replaying) return;
  for (Surface* s : rt)
    if (s && (!clear || (flags & D3DCLEAR_TARGET))) ContentOf(s).Changed();
  if (ds) ContentOf(ds).Changed();
}

void Device::ExecutePending(size_t until) {
  FrameRecord& r = frames.cur;
  until = std::min(until, r.commands.size());
  if (frames.replaying || frames.done >= until) return;
  frames.replaying = true;
  frames.executed = true;
  // The states and objects the engine set, given back afterwards; the objects are held meanwhile,
  // as installing a command's releases what was bound.
  FrameSnapshot live;
  CaptureStates(*this, &live.states);
  live.lights = CaptureLights(*this);
  live.layout = layout;
  live.vsConst = Registers(vsConst);
  live.psConst = Registers(psConst);
  FrameCommand now;
  std::memset(&now, 0, sizeof now);
  TakeObjects(*this, &now);
  IDirect3DUnknown9* held[] = {now.textures[0], now.textures[1], now.textures[2], now.textures[3], now.textures[4],
                      now.textures[5], now.textures[6], now.textures[7], now.rt[0], now.rt[1], now.rt[2], now.rt[3],
                      now.ds, now.stream, now.indices, now.decl, now.vs, now.ps};
  for (IDirect3DUnknown9* o : held)
    if (o) o->AddRef();
  uint32_t installed = ~0u;
  for (; frames.done < until; ++frames.done) {
    const FrameCommand& c = r.commands[frames.done];
    const uint8_t plan = frames.hidden.empty() ? uint8_t(kRun) : frames.hidden[frames.done];
    if (plan == kHidden) {
      ++frames.hiddenDraws;
      continue;
    }
    Install(*this, c, r.snapshots[c.snapshot], c.snapshot != installed);
    installed = c.snapshot;
    const FrameCache::Cut* cut = nullptr;
    for (const FrameCache::Cut& k : frames.cuts)
      if (k.cmd == frames.done) cut = &k;
    if (cut) {
      float z;
      std::memcpy(&z, &c.args[3], 4);
      if (cut->count) Clear(cut->count, cut->rects, c.args[1], c.args[2], z, c.args[4]);
    } else if (plan == kUnblended) {
      SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
      Run(*this, c, r.bytes.data());
      SetRenderState(D3DRS_ALPHABLENDENABLE, r.snapshots[c.snapshot].states.rs[D3DRS_ALPHABLENDENABLE]);
    } else {
      Run(*this, c, r.bytes.data());
    }
  }
  FlushBatch();
  Install(*this, now, live, true);
  for (IDirect3DUnknown9* o : held)
    if (o) o->Release();
  frames.replaying = false;
}

void Device::EndFrame(bool maySkip) {
  FrameRecord& cur = frames.cur;
  const FrameRecord& prev = frames.prev;
  // Recorded whole, nothing of it run yet (so every object its commands name is still there: an
  // object about to go executes what is recorded first).
  const bool whole = frames.on && !frames.overflow && !frames.executed;
  const bool compare = maySkip && whole && prev.comparable;
  frames.part = RECT{0, 0, 0, 0};
  Tail tail;
  bool keepPrev = false, hasTail = false;
  if (compare && SameFrame(cur, prev)) {
    // Its pictures are in its targets already: they keep their contents' versions.
    for (FrameRecord::Written& w : cur.written) {
      w.content->version = w.after = w.before;
      w.content->frame = 0;
    }
    frames.done = cur.commands.size();
    ++frames.skipped;
    // The record of the frame before describes the contents as they are again; this one names
    // versions that were never drawn.
    keepPrev = true;
  } else {
    RECT damage;
    TailChange change = TailChange::kWhole;
    hasTail = whole && FindTail(cur, &tail);
    if (compare && hasTail) change = CompareTails(cur, tail, prev, &damage);
    if (hasTail && change != TailChange::kNone) PlanHidden(cur, tail.start, &frames);
    if (change == TailChange::kNone) {
      // What comes before the tail runs; the tail's picture is in its target already.
      ExecutePending(tail.start);
      Content& target = *tail.written->content;
      target.version = tail.written->before;
      target.frame = 0;
      frames.done = cur.commands.size();
      ++frames.skippedTails;
    } else if (change == TailChange::kPart) {
      // Clipped, a command that draws nowhere near the rectangle changes nothing.
      for (size_t i = tail.start; i < cur.commands.size(); ++i) {
        RECT b;
        if (Bounds(cur, cur.commands[i], &b) &&
            (b.right <= damage.left || b.left >= damage.right || b.bottom <= damage.top || b.top >= damage.bottom))
          frames.hidden[i] = kHidden;
      }
      ExecutePending(tail.start);
      frames.clipping = true;
      frames.clip = damage;
      ExecutePending();
      glDisable(GL_SCISSOR_TEST);
      frames.clipping = false;
      ++frames.clipped;
      frames.part = damage;
      frames.partOf = tail.written->before;
    } else {
      ExecutePending();
    }
    frames.hidden.clear();
    frames.cuts.clear();
  }
  if (whole) {
    for (FrameRecord::Written& w : cur.written) w.after = w.content->version;
    cur.tail = hasTail ? FrameRecord::TailOf{true, tail.start, tail.written->content->id, tail.written->after}
                       : FrameRecord::TailOf();
  }
  cur.comparable = whole && maySkip;
  if (!keepPrev) std::swap(frames.cur, frames.prev);
  frames.cur.Clear();
  frames.done = 0;
  frames.executed = frames.overflow = false;
  frames.serial = NextVersion();
}

namespace {
// GLX's copy of a rectangle of a window's back buffer to the window (GLX_MESA_copy_sub_buffer),
// when SDL's GL library is GLX's (loaded already: asked, never loaded) and has it.
struct SubBufferCopy {
  void* (*display)() = nullptr;
  unsigned long (*drawable)() = nullptr;
  void* (*context)() = nullptr;
  void (*copy)(void*, unsigned long, int, int, int, int) = nullptr;
  bool asked = false;
};

bool CopySubBuffer(int x, int y, int w, int h) {
  static SubBufferCopy g;
  if (!g.asked) {
    g.asked = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    void* gl = driver && std::strcmp(driver, "x11") == 0 ? dlopen("libGL.so.1", RTLD_NOW | RTLD_NOLOAD) : nullptr;
    void* x11 = gl ? dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD) : nullptr;
    if (gl && x11) {
      g.display = reinterpret_cast<void* (*)()>(dlsym(gl, "glXGetCurrentDisplay"));
      g.drawable = reinterpret_cast<unsigned long (*)()>(dlsym(gl, "glXGetCurrentDrawable"));
      g.context = reinterpret_cast<void* (*)()>(dlsym(gl, "glXGetCurrentContext"));
      auto query = reinterpret_cast<const char* (*)(void*, int)>(dlsym(gl, "glXQueryExtensionsString"));
      auto screen = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XDefaultScreen"));
      auto proc = reinterpret_cast<void* (*)(const unsigned char*)>(dlsym(gl, "glXGetProcAddressARB"));
      void* dpy = g.display && g.context && g.context() ? g.display() : nullptr;
      const char* extensions = dpy && query && screen ? query(dpy, screen(dpy)) : nullptr;
      if (extensions && std::strstr(extensions, "GLX_MESA_copy_sub_buffer") && proc && g.drawable)
        g.copy = reinterpret_cast<void (*)(void*, unsigned long, int, int, int, int)>(
            proc(reinterpret_cast<const unsigned char*>("glXCopySubBufferMESA")));
    }
    if (x11) dlclose(x11);
    if (gl) dlclose(gl);
  }
  if (!g.copy || !g.context()) return false;  // none, or the current context is not GLX's
  void* dpy = g.display();
  const unsigned long drawable = g.drawable();
  if (!dpy || !drawable) return false;
  g.copy(dpy, drawable, x, y, w, h);
  return true;
}

// Copies the rectangle `r` of the back buffer to the window, which shows the rest already: into
// the drawable's back buffer (rows flipped, as BlitToWindow does) and from there to the window.
// False when that cannot be done: the client is shown scaled, or GLX cannot copy a part.
bool CopyPartToWindow(Device& d, const RECT& r) {
  Surface* bb = d.backBuffer;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(d.window, &w, &h);
  const SDL_Rect v = ktwin32::ClientViewport(d.window, w, h);
  if (!bb || !bb->name || bb->samples != D3DMULTISAMPLE_NONE || v.x != 0 || v.y != 0 || v.w != w || v.h != h ||
      w != int(bb->width) || h != int(bb->height) || r.left < 0 || r.top < 0 || r.right > w || r.bottom > h)
    return false;
  d.ReadFBO(bb);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBlitFramebuffer(r.left, r.top, r.right, r.bottom, r.left, h - r.top, r.right, h - r.bottom, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  glFlush();
  const bool copied = CopySubBuffer(r.left, h - r.bottom, r.right - r.left, r.bottom - r.top);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, d.readFbo);
  glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
  d.dirty |= kDirtyColorMask;
  return copied;
}
}  // namespace

void Device::CopyToWindow() {
  const uint64_t shown = backBuffer ? ContentOf(backBuffer).version : 0;
  const bool stale = frames.windowStale.exchange(false) || !frames.on;
  const uint64_t before = frames.shownVersion;
  frames.shownVersion = shown;
  if (!stale && shown == before) return;
  ++frames.copies;
  // A frame executed clipped over the picture the window shows: only its rectangle is new.
  if (!stale && frames.partOf == before && frames.part.right > frames.part.left &&
      frames.part.bottom > frames.part.top && CopyPartToWindow(*this, frames.part)) {
    ++frames.partCopies;
    return;
  }
  BlitToWindow(this, backBuffer, window);
  SDL_GL_SwapWindow(window);
}

}  // namespace ktd3d9
