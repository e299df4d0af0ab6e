// Shader assembly on the device: one table of programs, every instruction family and modifier of
// vs_1_1 to vs_3_0 and ps_1_1 to ps_3_0, each drawn over a small float target and held against
// the value worked out by hand from the inputs below; and the constant table of an assembled
// program, by register.
#include <array>
#include <cstdlib>
#include <fstream>

#include "tests/platform/d3d9/fixture.h"

using d3dtest::Gl;

namespace {

// The inputs every case sees.
// - Stages 0 to 3 hold one 2x2 texture, point-sampled: top row (0.2, 0.4, 0.8, 1) and
//   (1, 0, 0, 128/255), bottom row (1, 128/255, 0, 128/255) and white.
// - Texture coordinate sets (u, v, w, 1): t0 (0.25, 0.75, 0), t1 (0.5, 0.25, 0),
//   t2 (0.75, 0.5, 0), t3 (-0.5, 0.5, 0.25). t0 reads the bottom-left texel.
// - The diffuse colour (0.6, 0.4, 0.2, 0.8).
// - The target is 4x4 and cleared to 0x20406080; the probe is pixel (2, 1).
// - Every vertex program finds the pixel-to-clip matrix in c0..c3 (set by register).
const float kHalf = 128.0f / 255.0f;
const float kBottomLeft[4] = {1, kHalf, 0, kHalf};
// The clear colour 0x20406080 is alpha first, so its bytes are reordered here and 0x20 comes last.
const float kClear[4] = {0x40 / 255.0f, 0x60 / 255.0f, 0x80 / 255.0f, 0x20 / 255.0f};

// A register set before the draw: stage 'v' or 'p', file 'c', 'i' or 'b'.
struct Reg {
  char stage, file;
  UINT index;
  // Floats serve all three files. For 'i' they are cut to integers, and for 'b' only v[0] counts,
  // where nonzero means true.
  float v[4];
};

// One row of the table: the programs to assemble, the registers to set before drawing, and the
// colour expected. A row with vs alone shows its oD0 through the fixed-function pixel stage.
struct AsmCase {
  const char* what;
  const char* vs;  // NULL: the fixed-function vertex stage
  const char* ps;  // NULL: the fixed-function pixel stage (diffuse)
  // Written after the matrix in c0..c3, so a vertex row that names one of those registers would
  // replace part of its own transform.
  std::vector<Reg> regs;
  std::array<float, 4> expect;  // r, g, b, a at the probe
};

// Needs at least four floats behind the pointer; lets a row name a constant array as its expected
// colour.
std::array<float, 4> Of(const float* v) { return {v[0], v[1], v[2], v[3]}; }

// Builds the table on the first call and hands out the same rows afterwards. An expected value is
// the program worked through on the fixed inputs. In the first row t0 reads the bottom-left texel
// (1, 0.502, 0, 0.502), and times the diffuse colour (0.6, 0.4, 0.2, 0.8) that gives (0.6, 0.201,
// 0, 0.402).
const std::vector<AsmCase>& Cases() {
  // Some rows worked out: _bx2 is 2x - 1, so (0.75, 0.5, 1) and (1, 0.5, 0.5) become (0.5, 0, 1)
  // and (1, 0, 0), whose dot product is 0.5. The rep with a break adds 0.1 until the sum passes
  // 0.35, which the fourth pass does at 0.4. The aL loop with i0 = 3, 1, 1 makes three passes from
  // aL = 1 and sums c1 to c3. The mova row rounds 2.4 to 2, so c[a0.x + 5] is c7.
  static const std::vector<AsmCase> cases = {
      // ---- ps_1_1 to ps_1_4
      {"ps_1_1 tex, mul by the diffuse colour", nullptr, "ps_1_1\ntex t0\nmul r0, t0, v0\n", {},
       {0.6f, kHalf * 0.4f, 0.0f, kHalf * 0.8f}},
      {"ps_1_1 _x2 and a co-issued complement", nullptr,
       "ps_1_1\ndef c0, 0.25, 0.5, 0.75, 0.25\nmov_x2 r0.rgb, c0\n+mov r0.a, 1-c0\n", {}, {0.5f, 1.0f, 1.5f, 0.75f}},
      {"ps_1_1 _bx2 sources into dp3", nullptr,
       "ps_1_1\ndef c0, 0.75, 0.5, 1.0, 0.5\ndef c1, 1.0, 0.5, 0.5, 1.0\ndp3 r0, c0_bx2, c1_bx2\n", {},
       {0.5f, 0.5f, 0.5f, 0.5f}},
      {"ps_1_1 a negated _bias source, _d2", nullptr,
       "ps_1_1\ndef c0, 0.75, 0.5, 1.0, 0.5\ndef c1, 1.0, 0.5, 0.5, 1.0\nsub_d2 r0, c1, -c0_bias\n", {},
       {0.625f, 0.25f, 0.5f, 0.5f}},
      {"ps_1_1 cnd on r0.a", nullptr,
       "ps_1_1\ndef c0, 0, 0, 0, 0.7\ndef c1, 1, 0, 0, 1\ndef c2, 0, 0, 1, 1\nmov r0, c0\ncnd r0, r0.a, c1, c2\n", {},
       {1, 0, 0, 1}},
      {"ps_1_1 lrp", nullptr,
       "ps_1_1\ndef c0, 0.25, 0.25, 0.25, 0.25\ndef c1, 1, 0, 0, 1\ndef c2, 0, 0, 1, 1\nlrp r0, c0, c1, c2\n", {},
       {0.25f, 0, 0.75f, 1}},
      {"ps_1_1 texcoord clamps to 0..1", nullptr, "ps_1_1\ntexcoord t3\nmov r0, t3\n", {}, {0, 0.5f, 0.25f, 1}},
      {"ps_1_1 texkill keeps a pixel whose coordinates are not negative", nullptr,
       "ps_1_1\ntexkill t0\nmov r0, v0\n", {}, {0.6f, 0.4f, 0.2f, 0.8f}},
      {"ps_1_1 texkill drops a pixel with a negative coordinate", nullptr, "ps_1_1\ntexkill t3\nmov r0, v0\n", {},
       Of(kClear)},
      {"ps_1_1 texreg2gb reads stage 1 at t0's green and blue", nullptr,
       "ps_1_1\ntex t0\ntexreg2gb t1, t0\nmov r0, t1\n", {}, {1, 0, 0, kHalf}},
      {"ps_1_1 texm3x2pad, texm3x2tex", nullptr,
       "ps_1_1\ntexcoord t0\ntexm3x2pad t1, t0\ntexm3x2tex t2, t0\nmov r0, t2\n", {}, Of(kBottomLeft)},
      {"ps_1_2 cmp", nullptr,
       "ps_1_2\ndef c0, -1, 0, 1, -0.5\ndef c1, 0.2, 0.2, 0.2, 0.2\ndef c2, 0.9, 0.9, 0.9, 0.9\ncmp r0, c0, c1, c2\n",
       {}, {0.9f, 0.2f, 0.2f, 0.9f}},
      {"ps_1_2 dp4", nullptr, "ps_1_2\ndef c0, 0.5, 0.25, 0.125, 1\ndef c1, 0.2, 0.4, 0.8, 0.1\ndp4 r0, c0, c1\n", {},
       {0.4f, 0.4f, 0.4f, 0.4f}},
      {"ps_1_2 texdp3", nullptr, "ps_1_2\ntexcoord t0\ntexdp3 t1, t0\nmov r0, t1\n", {},
       {0.3125f, 0.3125f, 0.3125f, 0.3125f}},
      {"ps_1_3 texm3x3pad, texm3x3", nullptr,
       "ps_1_3\ntexcoord t0\ntexm3x3pad t1, t0\ntexm3x3pad t2, t0\ntexm3x3 t3, t0\nmov r0, t3\n", {},
       {0.3125f, 0.5625f, 0.25f, 1}},
      {"ps_1_4 texld, texcrd", nullptr, "ps_1_4\ntexld r0, t0\ntexcrd r1.rgb, t1\nmul r0.rgb, r0, r1\n", {},
       {0.5f, kHalf * 0.25f, 0, kHalf}},
      {"ps_1_4 phase, _x8", nullptr,
       "ps_1_4\ndef c0, 0.1, 0.05, 0.025, 0.125\ndef c1, 0.5, 0.5, 0.5, 0.5\ntexcrd r1.rgb, t1\nphase\n"
       "mul_x8 r0, c0, c1\n",
       {}, {0.4f, 0.2f, 0.1f, 0.5f}},
      // ---- ps_2_0, ps_2_x
      {"ps_2_0 texld, a source swizzle, v0", nullptr,
       "ps_2_0\ndcl t0.xy\ndcl v0\ndcl_2d s0\ntexld r0, t0, s0\nmul r1, r0.zyxw, v0\nmov oC0, r1\n", {},
       {0, kHalf * 0.4f, 0.2f, kHalf * 0.8f}},
      {"ps_2_0 write masks, negation", nullptr,
       "ps_2_0\ndef c0, 0.1, 0.2, 0.3, 0.4\ndef c1, -0.5, -0.6, -0.7, -0.8\nmov r0, c0\nmov r0.yw, -c1\nmov oC0, r0\n",
       {}, {0.1f, 0.6f, 0.3f, 0.8f}},
      {"ps_2_0 rcp, rsq, exp, log", nullptr,
       "ps_2_0\ndef c0, 4, 1.5, 2.5, -1.75\nrcp r0.x, c0.x\nrsq r0.y, c0.x\nexp r0.z, c0.w\nlog r0.w, c0.y\n"
       "mov oC0, r0\n",
       {}, {0.25f, 0.5f, 0.29730178f, 0.5849625f}},
      {"ps_2_0 pow, frc, max, abs, min", nullptr,
       "ps_2_0\ndef c0, 0.25, 2.0, 2.75, -0.4\npow r0.x, c0.x, c0.y\nfrc r0.y, c0.z\nmax r0.z, c0.w, -c0.w\n"
       "abs r1, c0.w\nmin r0.w, r1.w, c0.x\nmov oC0, r0\n",
       {}, {0.0625f, 0.75f, 0.4f, 0.25f}},
      {"ps_2_0 nrm, crs", nullptr,
       "ps_2_0\ndef c0, 3, 0, 4, 0\ndef c1, 1, 0, 0, 0\ndef c2, 0, 1, 0, 0\nnrm r0, c0\ncrs r1.xyz, c1, c2\n"
       "mov r0.w, r1.z\nmov oC0, r0\n",
       {}, {0.6f, 0, 0.8f, 1}},
      {"ps_2_0 sincos, dp2add", nullptr,
       "ps_2_0\ndef c0, 0.5, 0, 0, 1\ndef c3, 0.5, 0.25, 0, 0\ndef c4, 0.4, 0.4, 0, 0\ndef c5, 0.1, 0, 0, 0\n"
       "mov r0, c0\nsincos r0.xy, c0.x, c1, c2\ndp2add r0.z, c3, c4, c5.x\nmov oC0, r0\n",
       {}, {0.87758256f, 0.47942554f, 0.4f, 1}},
      {"ps_2_0 m4x4", nullptr,
       "ps_2_0\ndef c0, 0.5, 0.25, 1, 1\ndef c1, 0.5, 0, 0, 0\ndef c2, 0, 1, 0, 0\ndef c3, 0, 0, 0.5, 0.25\n"
       "def c4, 0.25, 0.25, 0.25, 0.25\nm4x4 r0, c0, c1\nmov oC0, r0\n",
       {}, {0.25f, 0.25f, 0.75f, 0.6875f}},
      {"ps_2_0 m3x2 leaves z and w", nullptr,
       "ps_2_0\ndef c0, 0.5, 0.25, 1, 1\ndef c1, 0.5, 0, 0, 9\ndef c2, 0, 1, 0.5, 9\ndef c3, 0, 0, 0, 1\n"
       "mov r0, c3\nm3x2 r0.xy, c0, c1\nmov oC0, r0\n",
       {}, {0.25f, 0.75f, 0, 1}},
      {"ps_2_0 texldp divides by w", nullptr,
       "ps_2_0\ndef c0, 0.5, 1.5, 0, 2\ndcl_2d s0\ntexldp r0, c0, s0\nmov oC0, r0\n", {}, Of(kBottomLeft)},
      {"ps_2_0 texldb samples at the coordinates", nullptr,
       "ps_2_0\ndef c0, 0.25, 0.75, 0, 0.5\ndcl_2d s0\ntexldb r0, c0, s0\nmov oC0, r0\n", {}, Of(kBottomLeft)},
      {"ps_2_0 texkill drops a pixel with a negative component", nullptr,
       "ps_2_0\ndef c0, 0.5, 0.5, 0.5, -0.1\nmov r0, c0\ntexkill r0\nmov oC0, c0\n", {}, Of(kClear)},
      {"ps_2_0 def-free constants at their own registers", nullptr, "ps_2_0\nmul r0, c2, c7\nmov oC0, r0\n",
       {{'p', 'c', 2, {0.5f, 0.5f, 1, 1}}, {'p', 'c', 7, {0.5f, 1, 0.25f, 0.75f}}}, {0.25f, 0.5f, 0.25f, 0.75f}},
      {"ps_2_x setp, predicated instructions", nullptr,
       "ps_2_x\ndef c0, 1, -1, 1, -1\ndef c1, 0.25, 0.25, 0.25, 0.25\nmov r0, c1\nsetp_gt p0, c0, c1\n"
       "(p0) add r0, r0, c1\n(!p0) mul r0, r0, c1\nmov oC0, r0\n",
       {}, {0.5f, 0.0625f, 0.5f, 0.0625f}},
      {"ps_2_x rep, if_gt, break", nullptr,
       "ps_2_x\ndefi i0, 5, 0, 0, 0\ndef c0, 0.1, 0, 0, 0\ndef c1, 0.35, 0, 0, 0\ndef c2, 0, 0, 0, 1\nmov r0, c2\n"
       "rep i0\n  add r0.x, r0.x, c0.x\n  if_gt r0.x, c1.x\n    break\n  endif\nendrep\nmov oC0, r0\n",
       {}, {0.4f, 0, 0, 1}},
      {"ps_2_x rep counted by an int register set by register", nullptr,
       "ps_2_x\ndef c0, 0.1, 0, 0, 0\ndef c2, 0, 0, 0, 1\nmov r0, c2\nrep i3\n  add r0.x, r0.x, c0.x\nendrep\n"
       "mov oC0, r0\n",
       {{'p', 'i', 3, {3, 0, 0, 0}}}, {0.3f, 0, 0, 1}},
      {"ps_2_x texldd samples at the coordinates", nullptr,
       "ps_2_x\ndef c0, 0.25, 0.75, 0, 0\ndef c1, 0, 0, 0, 0\ndcl_2d s0\ntexldd r0, c0, s0, c1, c1\nmov oC0, r0\n",
       {}, Of(kBottomLeft)},
      // ---- ps_3_0
      {"ps_3_0 inputs by usage", nullptr,
       "ps_3_0\ndcl_texcoord1 v0.xy\ndcl_color0 v1\nmov r0.xy, v0\nmov r0.zw, v1.yyxw\nmov oC0, r0\n", {},
       {0.5f, 0.25f, 0.6f, 0.8f}},
      {"ps_3_0 vPos is the pixel's integer position", nullptr,
       "ps_3_0\ndcl vPos.xy\ndef c0, 0.25, 0.25, 0.25, 0.25\ndef c1, 0, 0, 0, 1\nmov r0, c1\nmul r0.xy, vPos, c0\n"
       "mov oC0, r0\n",
       {}, {0.5f, 0.25f, 0, 1}},
      {"ps_3_0 dsx, dsy of the position", nullptr,
       "ps_3_0\ndcl vPos.xy\ndef c0, 0.5, 0.5, 0.5, 0.5\ndef c1, 0.25, 0.25, 0.25, 0.25\ndef c2, 0, 0, 0, 1\n"
       "dsx r0, vPos.xyxx\ndsy r1, vPos.xyxx\nmul r0, r0, c0\nmad r0, r1, c1, r0\nmov r0.zw, c2\nmov oC0, r0\n",
       {}, {0.5f, 0.25f, 0, 1}},
      {"ps_3_0 loop aL over relatively addressed constants", nullptr,
       "ps_3_0\ndefi i0, 3, 1, 1, 0\ndef c0, 0, 0, 0, 0\ndef c1, 0.1, 0, 0, 0\ndef c2, 0, 0.2, 0, 0\n"
       "def c3, 0, 0, 0.3, 0.5\nmov r0, c0\nloop aL, i0\n  add r0, r0, c0[aL]\nendloop\nmov oC0, r0\n",
       {}, {0.1f, 0.2f, 0.3f, 0.5f}},
      {"ps_3_0 if on a defb, else, _abs", nullptr,
       "ps_3_0\ndefb b0, false\ndef c0, -0.25, -0.5, -0.75, -1\nif b0\n  mov oC0, c0\nelse\n  mov oC0, c0_abs\nendif\n",
       {}, {0.25f, 0.5f, 0.75f, 1}},
      {"ps_3_0 callnz on a bool register set by register, label, ret", nullptr,
       "ps_3_0\ndef c0, 0.5, 0.5, 0.5, 1\nmov r0, c0\ncallnz l1, b1\nmov oC0, r0\nret\nlabel l1\nmul r0, r0, c0\nret\n",
       {{'p', 'b', 1, {1, 0, 0, 0}}}, {0.25f, 0.25f, 0.25f, 1}},
      {"ps_3_0 setp and breakp end a loop", nullptr,
       "ps_3_0\ndefi i0, 10, 0, 1, 0\ndef c0, 0.125, 0, 0, 0\ndef c1, 0.5, 0, 0, 0\ndef c2, 0, 0, 0, 1\nmov r0, c2\n"
       "loop aL, i0\n  add r0.x, r0.x, c0.x\n  setp_ge p0.x, r0.x, c1.x\n  breakp p0.x\nendloop\nmov oC0, r0\n",
       {}, {0.5f, 0, 0, 1}},
      {"ps_3_0 texldl", nullptr, "ps_3_0\ndef c0, 0.25, 0.75, 0, 0\ndcl_2d s0\ntexldl r0, c0, s0\nmov oC0, r0\n", {},
       Of(kBottomLeft)},
      // ---- vertex programs (the fixed-function pixel stage shows oD0)
      {"vs_1_1 m4x4 by def-free registers, dcl_position, dcl_color",
       "vs_1_1\ndcl_position v0\ndcl_color v1\nm4x4 oPos, v0, c0\nmul oD0, v1, c4\n", nullptr,
       {{'v', 'c', 4, {0.5f, 1, 1, 0.5f}}}, {0.3f, 0.4f, 0.2f, 0.4f}},
      {"vs_1_1 sge, slt, frc, expp",
       "vs_1_1\ndcl_position v0\ndef c5, 0.5, 0.25, 1.5, 1.75\nm4x4 oPos, v0, c0\nsge r0.x, c5.x, c5.y\n"
       "slt r0.y, c5.x, c5.y\nfrc r1.xy, c5.z\nmov r0.z, r1.x\nexpp r2, c5.w\nmov r0.w, r2.y\nmov oD0, r0\n",
       nullptr, {}, {1, 0, 0.5f, 0.75f}},
      {"vs_1_1 dst, lit, rcp, rsq, max",
       "vs_1_1\ndcl_position v0\ndef c5, 1, 0.5, 0.25, 9\ndef c6, 9, 0.5, 9, 0.75\ndef c7, 0.5, 0.5, 0, 2\n"
       "def c8, 4, 0, 0, 0\nm4x4 oPos, v0, c0\ndst r0, c5, c6\nlit r1, c7\nmov r2.x, r1.z\nrcp r2.y, c8.x\n"
       "rsq r2.z, c8.x\nmax r2.w, r0.y, r0.w\nmov oD0, r2\n",
       nullptr, {}, {0.25f, 0.25f, 0.5f, 0.75f}},
      {"vs_2_0 mova and relative addressing",
       "vs_2_0\ndcl_position v0\ndef c10, 2.4, 0, 0, 0\ndef c7, 0.1, 0.2, 0.3, 0.4\nm4x4 oPos, v0, c0\n"
       "mova a0.x, c10.x\nmov oD0, c[a0.x + 5]\n",
       nullptr, {}, {0.1f, 0.2f, 0.3f, 0.4f}},
      {"vs_2_0 rep, if on a bool register set by register, call",
       "vs_2_0\ndefi i0, 3, 0, 0, 0\ndef c8, 0.1, 0, 0, 0\ndef c9, 0, 0, 0, 1\ndef c10, 0.5, 0, 0, 0\n"
       "dcl_position v0\nm4x4 oPos, v0, c0\nmov r0, c9\nrep i0\n  add r0.x, r0.x, c8.x\nendrep\nif b4\n"
       "  mov r0.y, c10.x\nendif\ncall l0\nmov oD0, r0\nret\nlabel l0\nmov r0.z, c10.x\nret\n",
       nullptr, {{'v', 'b', 4, {1, 0, 0, 0}}}, {0.3f, 0.5f, 0.5f, 1}},
      {"vs_2_0 sincos, lrp",
       "vs_2_0\ndcl_position v0\ndef c4, 0.5, 0, 0, 0\ndef c7, 0.5, 0.5, 0.5, 0.5\ndef c8, 1, 1, 1, 1\n"
       "def c9, 0, 0, 0, 0\nm4x4 oPos, v0, c0\nsincos r0.xy, c4.x, c5, c6\nlrp r0.zw, c7, c8, c9\nmov oD0, r0\n",
       nullptr, {}, {0.87758256f, 0.47942554f, 0.5f, 0.5f}},
      {"vs_3_0 outputs by usage into ps_3_0, a predicated mov",
       "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord2 o1\ndef c4, 0.25, 0.5, 0.75, 1\n"
       "def c5, 0.5, 0.5, 0.5, 0.5\nm4x4 o0, v0, c0\nsetp_lt p0, c4, c5\nmov o1, c5\n(p0) mov o1, c4\n",
       "ps_3_0\ndcl_texcoord2 v0\nmov oC0, v0\n", {}, {0.25f, 0.5f, 0.5f, 0.5f}},
  };
  return cases;
}

// The members must stay in the order that kFVF implies: position, diffuse colour, then four
// coordinate sets, 64 bytes in all. The draw call passes this size as the stride.
struct CaseVertex {
  float x, y, z;
  DWORD color;
  float t[4][3];
};
// The shifted ones declare three floats for each of the sets 0 to 3, two bits per set from bit 16
// up. Without them a set would count as two floats, and the sets after the first would be read
// from the wrong place.
const DWORD kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | (4 << D3DFVF_TEXCOUNT_SHIFT) | (1 << 16) | (1 << 18) | (1 << 20) |
                   (1 << 22);

// Owns the float target and the texture that the rows share, and turns one row into the colours
// read at the probe pixel. SetUp prepares the fixed state, Draw uses Assemble for each program of
// a row, and the tests compare the results.
class Assembly : public Gl {
 protected:
  void SetUp() override {
    // The base comes first because the lines below already use dev.
    Gl::SetUp();
    // A float format keeps values above 1, such as the 1.5 of the _x2 row, and avoids rounding to
    // 8 bits.
    target = MakeTarget(4, 4, D3DFMT_A32B32G32R32F, &surface);
    ASSERT_NE(surface, nullptr);
    dev->SetRenderTarget(0, surface);
    Setup2D(4, 4);
    // Stage 0 would by default multiply the diffuse colour by the bound texture. Selecting the
    // diffuse argument alone lets rows without a pixel program show the vertex colour unchanged.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // Alpha first, top row then bottom row: 0xFF3366CC is (0.2, 0.4, 0.8, 1).
    const uint32_t texels[4] = {0xFF3366CC, 0x80FF0000, 0x80FF8000, 0xFFFFFFFF};
    texture = MakeTexture(2, 2, D3DFMT_A8R8G8B8, texels, 4);
    // The same texture on all four stages lets a program sample any of them. Point filtering
    // returns a whole texel: (0.25, 0.75) is the centre of the bottom-left one, so no neighbour
    // mixes in.
    for (DWORD s = 0; s < 4; ++s) {
      dev->SetTexture(s, texture);
      dev->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
      dev->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    }
  }
  // Unbinds before releasing and leaves the base, which the device calls here rely on, for last.
  // The null checks matter because gtest runs TearDown even when an assertion in SetUp has failed.
  void TearDown() override {
    dev->SetVertexShader(nullptr);
    dev->SetPixelShader(nullptr);
    for (DWORD s = 0; s < 4; ++s) dev->SetTexture(s, nullptr);
    if (texture) texture->Release();
    if (surface) surface->Release();
    if (target) target->Release();
    Gl::TearDown();
  }
  // Assembles; on failure records the text and returns NULL.
  ID3DXBuffer* Assemble(const char* src) {
    // Both start as null, so the message and the release below can test them whatever the
    // assembler fills in.
    ID3DXBuffer *code = nullptr, *err = nullptr;
    HRESULT hr = D3DXAssembleShader(src, (UINT)std::strlen(src), nullptr, nullptr, 0, &code, &err);
    // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(hr, D3D_OK) << (err ? static_cast<const char*>(err->GetBufferPointer()) : "") << "\n" << src;
    if (err) err->Release();
    // The caller owns the buffer and must release it.
    return code;
  }
  // Draws one case over the whole target and returns the probe's value after the first draw
  // and after the third (by then a pixel program drawn with the same constants twice runs
  // with them written in).
  std::array<std::array<float, 4>, 2> Draw(const AsmCase& c) {
    // Zeros are what the caller gets when assembly fails; the failure itself has been recorded by
    // then.
    std::array<std::array<float, 4>, 2> seen = {};
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    if (c.vs) {
      ID3DXBuffer* code = Assemble(c.vs);
      if (!code) return seen;
      EXPECT_EQ(dev->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &vs), D3D_OK);
      // The shader has been created from these tokens, so the buffer is no longer needed.
      code->Release();
      // Pixels to clip space, row by row: x / 2 - 1, 1 - y / 2.
      const float m[16] = {0.5f, 0, 0, -1, 0, -0.5f, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
      // Four registers, one row each, which m4x4 dots with the position. The corner (4, 0) gives x
      // = 4 / 2 - 1 = 1 and y = 1 - 0 = 1, the top right of clip space.
      dev->SetVertexShaderConstantF(0, m, 4);
    }
    if (c.ps) {
      ID3DXBuffer* code = Assemble(c.ps);
      if (!code) {
        // The vertex shader already exists at this point and would leak on the early return.
        if (vs) vs->Release();
        return seen;
      }
      EXPECT_EQ(dev->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &ps), D3D_OK);
      code->Release();
    }
    // Constants belong to the device, not to a shader, so they can be set before either is bound.
    // They also stay set for the rows that follow: a row must define or set each register it reads
    // and not count on zero.
    for (const Reg& r : c.regs) {
      const INT iv[4] = {(INT)r.v[0], (INT)r.v[1], (INT)r.v[2], (INT)r.v[3]};
      // BOOL is an int, and the call takes a pointer, so the flag needs a variable of that type.
      const BOOL bv = r.v[0] != 0;
      if (r.stage == 'p' && r.file == 'c') dev->SetPixelShaderConstantF(r.index, r.v, 1);
      if (r.stage == 'p' && r.file == 'i') dev->SetPixelShaderConstantI(r.index, iv, 1);
      if (r.stage == 'p' && r.file == 'b') dev->SetPixelShaderConstantB(r.index, &bv, 1);
      if (r.stage == 'v' && r.file == 'c') dev->SetVertexShaderConstantF(r.index, r.v, 1);
      if (r.stage == 'v' && r.file == 'i') dev->SetVertexShaderConstantI(r.index, iv, 1);
      if (r.stage == 'v' && r.file == 'b') dev->SetVertexShaderConstantB(r.index, &bv, 1);
    }
    // A null here selects the fixed-function stage, which is how rows without a vertex or pixel
    // program are drawn.
    dev->SetVertexShader(vs);
    dev->SetPixelShader(ps);
    // The same sets go to all four vertices, so interpolation yields these exact values at the
    // probe. t3 holds the negative coordinate that the texkill and clamping rows need.
    const float sets[4][3] = {{0.25f, 0.75f, 0}, {0.5f, 0.25f, 0}, {0.75f, 0.5f, 0}, {-0.5f, 0.5f, 0.25f}};
    CaseVertex v[4] = {};
    // The corners of the whole target in pixels, in fan order from the top left: right, down,
    // left.
    const float xs[4] = {0, 4, 4, 0}, ys[4] = {0, 0, 4, 4};
    for (int i = 0; i < 4; ++i) {
      v[i].x = xs[i];
      v[i].y = ys[i];
      // Alpha first again: 0x99, 0x66, 0x33 and 0xCC over 255 are 0.6, 0.4, 0.2 and 0.8.
      v[i].color = 0xCC996633;
      std::memcpy(v[i].t, sets, sizeof sets);
    }
    dev->SetFVF(kFVF);
    for (int draw = 0; draw < 3; ++draw) {
      // Cleared before each draw, so a killed pixel shows the clear colour and not the result of
      // the draw before.
      dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x20406080, 1.0f, 0);
      EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(CaseVertex)), D3D_OK);
      // The second draw only repeats the constants; its pixels are not read.
      if (draw == 1) continue;
      std::vector<float> px = ktd3d9::ReadSurfaceFloat(surface);
      // Pixel (2, 1) is number 1 * 4 + 2 = 6, so its four channels are floats 24 to 27. Draw 0
      // fills seen[0] and draw 2 fills seen[1].
      std::copy(px.begin() + 4 * (1 * 4 + 2), px.begin() + 4 * (1 * 4 + 3), seen[draw ? 1 : 0].begin());
    }
    // The device lets go of the shaders before their last references are released, and the next
    // row starts with neither stage bound.
    dev->SetVertexShader(nullptr);
    dev->SetPixelShader(nullptr);
    if (vs) vs->Release();
    if (ps) ps->Release();
    return seen;
  }

  // Null until SetUp fills them, which is what the checks in TearDown test.
  IDirect3DTexture9* target = nullptr;
  IDirect3DSurface9* surface = nullptr;
  IDirect3DTexture9* texture = nullptr;
};

TEST_F(Assembly, EachInstructionFamilyDrawsItsHandWorkedValue) {
  for (const AsmCase& c : Cases()) {
    // Adds the row's name to each failure below, as all rows share the same lines.
    SCOPED_TRACE(c.what);
    auto seen = Draw(c);
    // Both readings must match the same value: writing the constants into a program may change how
    // it runs, not what it draws.
    for (int draw = 0; draw < 2; ++draw)
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(seen[draw][k], c.expect[k], 1e-3f)
            << "channel " << "rgba"[k] << (draw ? " (constants written in)" : " (first draw)");
  }
  // The programs of the table are the assembler fuzz target's seeds: KT_ASM_SEEDS=folder writes
  // them there (tests/fuzz/corpus/make-seeds.sh).
  if (const char* dir = std::getenv("KT_ASM_SEEDS")) {
    // The number counts programs, not rows: a row with two gives two files and a missing stage
    // uses none up. A row inserted in the middle renumbers the files after it. The folder must
    // already exist, as ofstream creates none.
    int n = 0;
    for (const AsmCase& c : Cases())
      for (const char* src : {c.vs, c.ps})
        if (src) std::ofstream(std::string(dir) + "/case" + std::to_string(n++) + ".asm") << src;
  }
}

// An assembled program's constant table names its def-free registers, each at its own index:
// a constant set through the table is the register the device reads.
TEST_F(Assembly, TheConstantTableListsDefFreeRegistersByIndex) {
  // c0 is given by a def, while c5, c7, i3 and b1 are left for the caller, so the table should
  // name those four and not c0. The gaps in the numbering show that an entry keeps its register
  // and is not packed.
  const char* src =
      "ps_2_x\ndef c0, 1, 1, 1, 1\ndcl_2d s2\ndcl t0\nmul r0, c0, c7\nrep i3\n  add r0, r0, c5\nendrep\n"
      "if b1\n  texld r1, t0, s2\n  add r0, r0, r1\nendif\nmov oC0, r0\n";
  ID3DXBuffer* code = Assemble(src);
  ASSERT_NE(code, nullptr);
  ID3DXConstantTable* table = nullptr;
  ASSERT_EQ(D3DXGetShaderConstantTable(static_cast<const DWORD*>(code->GetBufferPointer()), &table), D3D_OK);
  ASSERT_NE(table, nullptr);
  const struct {
    const char* name;
    UINT first;
  } regs[] = {{"c5", 5}, {"c7", 7}, {"i3", 3}, {"b1", 1}};
  for (const auto& r : regs) {
    // 99 is none of the expected registers and 0 is not the expected count, so values left
    // untouched by the call fail the checks.
    UINT first = 99, count = 0;
    EXPECT_EQ(table->GetRegisters(r.name, &first, &count), D3D_OK) << r.name;
    EXPECT_EQ(first, r.first) << r.name;
    EXPECT_EQ(count, 1u) << r.name;
  }
  EXPECT_NE(table->GetRegisters("c0", nullptr, nullptr), D3D_OK) << "a def is no constant of the table";
  // Fractions of powers of two are exact as floats, so the bytes can be compared directly. The 2
  // shows that nothing is clamped to 1 on the way.
  const D3DXVECTOR4 v = {0.5f, 0.25f, 0.125f, 2};
  // The table writes straight to the device's pixel constants; no shader has to be created or
  // bound for it.
  EXPECT_EQ(table->SetVector(dev, "c7", &v), D3D_OK);
  float back[4] = {};
  dev->GetPixelShaderConstantF(7, back, 1);
  EXPECT_EQ(std::memcmp(back, &v, 16), 0) << "the table writes register 7";
  table->Release();
  code->Release();
  // A null program must give an error code. The table was released above, so its pointer serves
  // only as the place for a result and must not be used after this.
  EXPECT_NE(D3DXGetShaderConstantTable(nullptr, &table), D3D_OK);
}

}  // namespace
