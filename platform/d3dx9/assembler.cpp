// Shader assembly to GLSL. Each instruction becomes a statement or two over GLSL variables named
// like the registers (r0, c5, oC0, ...): temporaries and outputs are vec4 globals, def constants
// are `const`s, def-free constants are uniforms of their register's name, each sampler a uniform
// bound to its stage. The entry function runs the main body and hands the outputs to the
// wrapper (pixel: the returned colour; vertex: gl_Position and the varyings of the generated
// stages). Subroutines (label) are functions over the same globals.
#include "platform/d3dx9/assembler.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <type_traits>

#include "platform/d3d9/bridge.h"

namespace ktd3d9 {

namespace {

// Reads shader assembly line by line and writes a GLSL program, with a table of the constants and
// samplers it needs. Run blanks the comments and passes each line to Instruction, which parses the
// operands and lets Instr build the GLSL, while sets on the side note which registers were read,
// written or defined. Computed values wait in two pending lists until the next instruction that is
// not co-issued, so Flush must run before the body, block or indentation changes. After the last
// line Run checks the program as a whole and Declarations puts the text together. Errors are
// thrown as AsmError and caught in Run.
struct AsmError {
  std::string text;
};

// Versions as numbers: 1.1 -> 11, 2_x -> 21, 3.0 -> 30.
enum : int { V11 = 11, V12 = 12, V13 = 13, V14 = 14, V20 = 20, V21 = 21, V30 = 30 };

std::string Lower(std::string s) {
  // The cast keeps bytes above 127 from reaching tolower as negative numbers, for which the C
  // library defines no result.
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace((unsigned char)s[b])) ++b;
  while (e > b && std::isspace((unsigned char)s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool StartsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

// A float literal that reads back as exactly v (nine significant digits after the first).
std::string FloatLit(float v) {
  char buf[40];
  // The exponent form contains a decimal point, so GLSL takes even a whole number for a float: 2
  // is written as 2.000000000e+00.
  std::snprintf(buf, sizeof buf, "%.9e", (double)v);
  return buf;
}

std::string Vec4Lit(const float* v) {
  return "vec4(" + FloatLit(v[0]) + ", " + FloatLit(v[1]) + ", " + FloatLit(v[2]) + ", " + FloatLit(v[3]) + ")";
}

// Components as indices 0..3 from "xyzw"/"rgba" letters; -1 for anything else.
int Comp(char c) {
  switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
  }
}
const char kXYZW[] = "xyzw";

// An operand as written: register, index, relative index, swizzle or mask, modifiers.
struct Operand {
  std::string text;   // as written, for messages
  std::string kind;   // r c v t s i b a0 aL p oC oD oT oPos oFog oPts oDepth o vPos vFace l
  int index = 0;
  bool relative = false;
  std::string relBase;  // "a0.x" or "aL"
  // Also holds the number written before the bracket, so c5[a0.x+3] has relOffset 8 and index 0.
  int relOffset = 0;
  std::string swizzle = "xyzw";  // four letters of xyzw (sources)
  std::string mask = "xyzw";     // written components in order (destinations)
  bool hasSwizzle = false;
  bool neg = false, abs = false, comp = false, bias = false, bx2 = false, x2 = false, notFlag = false;
  int divide = 0;  // ps_1_4 texld/texcrd: 3 = _dz, 4 = _dw
};

enum class SamplerType { none, tex2d, cube, volume };

struct Usage {
  std::string name;  // position, normal, color, texcoord, ...
  int index = 0;
};

class Translator {
 public:
  bool Run(const char* text, size_t length, AsmProgram* out, std::string* error);

 private:
  // ---- text
  [[noreturn]] void Fail(const std::string& msg) {
    throw AsmError{"line " + std::to_string(line_) + ": " + (op_.empty() ? std::string() : op_ + ": ") + msg};
  }
  void ParseVersion(const std::string& tok);
  void Instruction(std::string text);
  // The role decides how letters after a dot are read, as a swizzle or as a mask, and whether the
  // register must be readable or writable. kDecl reads a mask but skips the check that the
  // register can be written.
  enum Role { kSource, kDest, kDecl };
  Operand ParseOperand(const std::string& s, Role role);
  std::vector<std::string> SplitOperands(const std::string& s);

  // ---- registers
  int Limit(const std::string& kind) const;
  void CheckRegister(const Operand& o, Role role);
  std::string Base(const Operand& o);  // the register's value as a vec4 expression
  std::string Modified(const Operand& o, const std::string& swizzle);
  std::string Src(const Operand& o);   // with swizzle and modifiers
  std::string Scalar(const Operand& o);
  std::string Bool(const Operand& o);  // b# or p0.c, with '!'
  std::string Store(const Operand& d, const std::string& value);
  std::string ConstantUse(const Operand& o);
  std::string Sampler(int stage, SamplerType t);
  std::string Sample(int stage, SamplerType t, const std::string& coord, const char* how);
  std::string Compare(const std::string& cmp, const std::string& a, const std::string& b, bool vector);

  // ---- emission
  void Emit(const std::string& s) { Body() += std::string(2 + 2 * depth_, ' ') + s + "\n"; }
  // The body being written is the one named by current_: "main" until the first label, then that
  // label's function.
  std::string& Body() { return functions_[current_]; }
  void Flush();
  void Open(char kind) {
    // Every block that opens passes through here, so this one test bounds the nesting. blocks_ and
    // blockLines_ grow and shrink together, which lets an unclosed block be reported at the line
    // that opened it.
    if ((int)blocks_.size() >= kAsmMaxNesting) Fail("blocks nested deeper than " + std::to_string(kAsmMaxNesting));
    blocks_.push_back(kind);
    blockLines_.push_back(line_);
  }
  void Close() {
    blocks_.pop_back();
    blockLines_.pop_back();
  }
  void Declarations(AsmProgram* out);
  // One instruction: its name, comparison (if_gt: "gt"), modifiers ("_sat_pp"), operands (the
  // destination first) and predicate (a bvec4 expression, or empty).
  void Instr(const std::string& name, const std::string& cmp, const std::string& mods, const std::vector<Operand>& ops,
             const std::string& pred);
  void Dcl(const std::string& usageText, const std::vector<std::string>& args);
  void Def(const std::string& name, const std::vector<std::string>& args);

  bool pixel_ = true;
  int ver_ = 0;
  int line_ = 0;
  int lastLine_ = 0;  // of the last instruction
  // The word of the instruction in hand as it was written, for messages only. It is cleared at the
  // start of each line so that an error there does not name the instruction before.
  std::string op_;
  int instructions_ = 0;
  int depth_ = 0;               // GLSL indentation
  std::vector<char> blocks_;    // 'i' if, 'e' else, 'r' rep, 'l' loop
  std::vector<int> blockLines_;  // where each opened
  std::string current_ = "main";
  std::map<std::string, std::string> functions_;  // "main" or label name -> body
  // Function names in the order their labels appear, which is also the order they are written out.
  // The map above sorts by name and would lose it.
  std::vector<std::string> order_{"main"};
  // Keeps the place of the first call to each label, so that a missing or recursive label can be
  // reported where it is called.
  std::map<std::string, std::pair<int, std::string>> called_;  // label function -> line, op
  std::map<std::string, std::set<std::string>> calls_;         // function -> the labels it calls
  // The statements of one instruction, or of a group joined by "+". Reading and computing goes
  // into the first list and writing into the second, and Flush prints the first list before the
  // second.
  std::vector<std::string> pendingCompute_, pendingStore_;

  // what the program declares and uses
  std::map<int, std::vector<float>> defC_;
  std::map<int, std::vector<int>> defI_;
  std::map<int, bool> defB_;
  // Registers read by number that had no def at that point. These become uniforms, and a def that
  // arrives later for one of them is an error.
  std::set<int> usedC_, usedI_, usedB_;
  // Set as soon as one c register is read through an address register. The whole constant file
  // then becomes a single uniform array.
  bool relativeC_ = false;
  std::map<int, SamplerType> samplers_;
  std::map<int, Usage> inputs_;   // v# (vs, ps_3_0)
  std::set<int> declaredT_, declaredV_;  // ps_2_x t# and v#
  bool vPos_ = false, vFace_ = false;
  std::map<int, Usage> outputs_;  // vs_3_0 o#
  std::set<std::string> temps_;   // r#, t# (1.x), o*: declared as vec4 globals
  // Names of registers that some instruction writes. The final checks for a colour or a position
  // use it, and so does the copying of outputs in Declarations.
  std::set<std::string> written_;
  bool usesA0_ = false, usesAL_ = false, usesP0_ = false, usesPad_ = false;
  // Holds the stage numbers of the pads, because texm3x3vspec needs the coordinate sets of the two
  // before it.
  std::vector<int> pads_;  // ps_1_x texm3x2pad/texm3x3pad registers since the last matrix op
};

// ------------------------------------------------------------------ version and registers

void Translator::ParseVersion(const std::string& tok) {
  std::string t = Lower(tok);
  // Dots become underscores, so "ps.2.0" and "PS_2_0" name the same version.
  for (char& c : t)
    if (c == '.') c = '_';
  static const struct {
    const char* name;
    bool pixel;
    int ver;
  } versions[] = {{"vs_1_1", false, V11}, {"vs_2_0", false, V20}, {"vs_2_x", false, V21}, {"vs_3_0", false, V30},
                  {"ps_1_1", true, V11},  {"ps_1_2", true, V12},  {"ps_1_3", true, V13},  {"ps_1_4", true, V14},
                  {"ps_2_0", true, V20},  {"ps_2_x", true, V21},  {"ps_3_0", true, V30}};
  for (const auto& v : versions)
    if (t == v.name) {
      pixel_ = v.pixel;
      ver_ = v.ver;
      return;
    }
  // op_ holds the rejected word at this point, and the message quotes it anyway, so it is cleared
  // to keep it from appearing twice.
  op_.clear();
  Fail("the program must start with its version (vs_1_1, vs_2_0, vs_2_x, vs_3_0, ps_1_1 to ps_1_4, ps_2_0, "
       "ps_2_x, ps_3_0), not \"" + tok + "\"");
}

int Translator::Limit(const std::string& k) const {
  // The 1.x pixel versions have limits of their own. In ps_1_1 to ps_1_3, for example, there are 2
  // temporaries and 4 texture registers, while ps_1_4 has 6 of each.
  const bool ps1 = pixel_ && ver_ < V20;
  if (k == "r") return pixel_ ? (ver_ <= V13 ? 2 : ver_ == V14 ? 6 : ver_ == V20 ? 12 : 32) : (ver_ <= V20 ? 12 : 32);
  if (k == "c") return pixel_ ? (ps1 ? 8 : ver_ < V30 ? 32 : 224) : 256;
  if (k == "i" || k == "b") return (pixel_ ? ver_ >= V21 : ver_ >= V20) ? 16 : 0;
  if (k == "s") return pixel_ ? (ver_ >= V20 ? 16 : 0) : ver_ >= V30 ? 4 : 0;  // vertex samplers are refused at dcl
  if (k == "t") return !pixel_ || ver_ >= V30 ? 0 : ver_ <= V13 ? 4 : ver_ == V14 ? 6 : 8;
  if (k == "v") return pixel_ ? (ver_ < V30 ? 2 : 10) : 16;
  if (k == "oC") return pixel_ && ver_ >= V20 ? 4 : 0;
  if (k == "oD") return pixel_ || ver_ >= V30 ? 0 : 2;
  if (k == "oT") return pixel_ || ver_ >= V30 ? 0 : 8;
  if (k == "o") return !pixel_ && ver_ >= V30 ? 12 : 0;
  if (k == "oPos" || k == "oFog" || k == "oPts") return !pixel_ && ver_ < V30 ? 1 : 0;
  if (k == "oDepth") return pixel_ && ver_ >= V20 ? 1 : 0;
  if (k == "a0") return pixel_ ? 0 : 1;
  if (k == "aL") return (pixel_ ? ver_ >= V30 : ver_ >= V20) ? 1 : 0;
  if (k == "p") return ver_ >= V21 ? 1 : 0;
  if (k == "vPos" || k == "vFace") return pixel_ && ver_ >= V30 ? 1 : 0;
  // Subroutines begin with vs_2_0 for vertex programs but only with ps_2_x for pixel programs, so
  // ps_2_0 gets 0 labels.
  if (k == "l") return ver_ >= V20 && (!pixel_ || ver_ >= V21) ? 2048 : 0;
  return 0;
}

std::string VersionName(bool pixel, int ver) {
  std::string v = pixel ? "ps_" : "vs_";
  // 2_x is stored as 21 and would otherwise print as 2_1. The other versions split into their two
  // digits, 14 into 1_4.
  if (ver == V21) return v + "2_x";
  return v + std::to_string(ver / 10) + "_" + std::to_string(ver % 10);
}

void Translator::CheckRegister(const Operand& o, Role role) {
  int n = Limit(o.kind);
  if (n == 0) Fail(o.text + ": no such register in " + VersionName(pixel_, ver_));
  // A relative operand has index 0 here, so this test lets it through. Its real index is known
  // only when the shader runs, and kt_C clamps it then.
  if (o.index < 0 || o.index >= n)
    Fail(o.text + ": register out of range (" + VersionName(pixel_, ver_) + " has " + std::to_string(n) + ")");
  if (o.relative && o.kind != "c") Fail(o.text + ": only constants are addressed relatively here");
  // relBase holds a component too ("a0.x"), so it is reduced to the plain register name that Limit
  // knows.
  if (o.relative && Limit(o.relBase == "aL" ? "aL" : "a0") == 0)
    Fail(o.text + ": no relative addressing through " + o.relBase + " in " + VersionName(pixel_, ver_));
  // A declaration only needs the register to exist. Whether the kind can be declared at all is
  // decided in Dcl and Def.
  if (role == kDecl) return;
  if (role == kDest) {
    static const char* const writable[] = {"r", "oC", "oD", "oT", "oPos", "oFog", "oPts", "oDepth", "o", "a0", "p"};
    bool ok = std::find(std::begin(writable), std::end(writable), o.kind) != std::end(writable);
    // In these versions t# is a register that the texture instructions fill. From ps_1_4 on it
    // stands for an incoming coordinate and cannot be written.
    if (o.kind == "t" && pixel_ && ver_ <= V13) ok = true;  // ps_1_1..1_3 texture registers
    if (!ok) Fail(o.text + ": cannot be written");
  } else if (o.kind == "oC" || o.kind == "oD" || o.kind == "oT" || o.kind == "oPos" || o.kind == "oFog" ||
             o.kind == "oPts" || o.kind == "oDepth" || o.kind == "o") {
    Fail(o.text + ": output registers cannot be read");
  }
}

// ------------------------------------------------------------------ operands

std::vector<std::string> Translator::SplitOperands(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  int bracket = 0;
  for (char c : s) {
    // Commas inside brackets belong to the relative address and do not split the operand.
    if (c == '[') ++bracket;
    if (c == ']') --bracket;
    if (c == ',' && bracket == 0) {
      out.push_back(Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  // A last piece that is empty is kept if there were others before it, so "r0," ends in an empty
  // operand and is refused below, while text that is wholly blank gives an empty list.
  if (!Trim(cur).empty() || !out.empty()) out.push_back(Trim(cur));
  for (const std::string& o : out)
    if (o.empty()) Fail("an operand is missing");
  return out;
}

Operand Translator::ParseOperand(const std::string& s, Role role) {
  const bool dest = role != kSource;  // declarations name a register with a mask, as a destination does
  Operand o;
  o.text = s;
  size_t i = 0;
  auto blanks = [&] {
    while (i < s.size() && std::isspace((unsigned char)s[i])) ++i;
  };
  blanks();
  if (!dest && i < s.size() && s[i] == '!') {
    o.notFlag = true;
    ++i;
  }
  // A leading minus negates, and "1-" gives the complement. If no minus follows the 1, i stays on
  // the digit, no letters are found and the operand is refused as not a register.
  if (!dest && i < s.size() && s[i] == '-') {
    o.neg = true;
    ++i;
  } else if (!dest && i + 1 < s.size() && s[i] == '1') {
    size_t j = i + 1;
    while (j < s.size() && std::isspace((unsigned char)s[j])) ++j;
    if (j < s.size() && s[j] == '-') {
      o.comp = true;
      i = j + 1;
    }
  }
  blanks();
  // A name is a run of letters and then a run of digits: "oC0" splits into "oC" and 0, and "a0"
  // into "a" and 0. "oPos" and "aL" have no number.
  size_t nameStart = i;
  while (i < s.size() && std::isalpha((unsigned char)s[i])) ++i;
  std::string letters = s.substr(nameStart, i - nameStart);
  size_t digitStart = i;
  while (i < s.size() && std::isdigit((unsigned char)s[i])) ++i;
  std::string digits = s.substr(digitStart, i - digitStart);
  if (letters.empty()) Fail(s + ": not a register");
  std::string lw = Lower(letters);
  // Names are matched in lower case and mapped to the spelling that the rest of the class compares
  // with, so "OPOS" and "oPos" are the same register.
  static const struct {
    const char* name;
    const char* kind;
    bool numbered;
  } names[] = {{"r", "r", true},     {"c", "c", true},       {"v", "v", true},         {"t", "t", true},
               {"s", "s", true},     {"i", "i", true},       {"b", "b", true},         {"a", "a0", true},
               {"al", "aL", false},  {"p", "p", true},       {"oc", "oC", true},       {"od", "oD", true},
               {"ot", "oT", true},   {"opos", "oPos", false}, {"ofog", "oFog", false}, {"opts", "oPts", false},
               {"odepth", "oDepth", false}, {"o", "o", true}, {"vpos", "vPos", false}, {"vface", "vFace", false},
               {"l", "l", true}};
  bool found = false;
  for (const auto& n : names)
    if (lw == n.name) {
      o.kind = n.kind;
      found = true;
      // Numbered registers need their number, except that c may be followed directly by a bracket,
      // as in c[a0.x].
      if (n.numbered && digits.empty() && !(o.kind == "c" && i < s.size() && s[i] == '[')) Fail(s + ": register number missing");
      if (!n.numbered && !digits.empty()) Fail(s + ": not a register");
      break;
    }
  if (!found) Fail(s + ": not a register");
  // Five digits at most keeps atoi well inside the range of int. CheckRegister then applies the
  // real limit.
  if (digits.size() > 5) Fail(s + ": register out of range");
  o.index = digits.empty() ? 0 : std::atoi(digits.c_str());
  // Suffixes in any order: [relative], .swizzle, _modifier.
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace((unsigned char)c)) {
      ++i;
    } else if (c == '[') {
      size_t close = s.find(']', i);
      // A second bracket on the same operand is refused, as is one that is never closed.
      if (close == std::string::npos || o.relative) Fail(s + ": bad relative address");
      std::string inner = Lower(s.substr(i + 1, close - i - 1));
      inner.erase(std::remove_if(inner.begin(), inner.end(), [](char ch) { return std::isspace((unsigned char)ch); }),
                  inner.end());
      i = close + 1;
      // a0.x, a0.x+N, N+a0.x, aL, aL+N
      size_t plus = inner.find('+');
      std::string reg = inner, num;
      if (plus != std::string::npos) {
        reg = inner.substr(0, plus);
        num = inner.substr(plus + 1);
        // The offset may stand on either side. In "3+a0.x" the part before the plus starts with a
        // digit, so the two parts are swapped and the register ends up in reg.
        if (!reg.empty() && std::isdigit((unsigned char)reg[0])) std::swap(reg, num);
      }
      if (reg == "al") {
        o.relBase = "aL";
        usesAL_ = true;
      } else if (reg.size() == 4 && StartsWith(reg, "a0.") && Comp(reg[3]) >= 0) {
        o.relBase = std::string("a0.") + kXYZW[Comp(reg[3])];
        usesA0_ = true;
      } else {
        Fail(s + ": bad relative address");
      }
      if (!num.empty()) {
        if (num.size() > 5 || num.find_first_not_of("0123456789") != std::string::npos) Fail(s + ": bad relative address");
        o.relOffset = std::atoi(num.c_str());
      }
      // Both numbers are folded into the offset, and index is set to 0 so that the range check in
      // CheckRegister does not apply to it.
      o.relOffset += o.index;
      o.index = 0;
      o.relative = true;
    } else if (c == '.') {
      size_t j = i + 1;
      std::string sw;
      while (j < s.size() && std::isalpha((unsigned char)s[j])) sw += (char)std::tolower((unsigned char)s[j++]);
      // Between one and four letters are allowed, and only one swizzle or mask for each operand.
      if (sw.empty() || sw.size() > 4 || o.hasSwizzle) Fail(s + ": bad swizzle or mask");
      for (char ch : sw)
        if (Comp(ch) < 0) Fail(s + ": bad swizzle or mask");
      o.hasSwizzle = true;
      if (dest) {
        o.mask.clear();
        int last = -1;
        for (char ch : sw) {
          // Comparing with the last index demands rising order, which also rules out repeats: "xz"
          // passes, while "zx" and "xx" fail.
          if (Comp(ch) <= last) Fail(s + ": mask components must be in order x, y, z, w");
          last = Comp(ch);
          o.mask += kXYZW[last];
        }
      } else {
        o.swizzle.clear();
        // A short swizzle repeats its last letter: "x" becomes "xxxx" and "xy" becomes "xyyy".
        // Code further on can therefore count on four letters.
        for (size_t k = 0; k < 4; ++k) o.swizzle += kXYZW[Comp(sw[std::min(k, sw.size() - 1)])];
      }
      i = j;
    } else if (c == '_') {
      size_t j = i + 1;
      while (j < s.size() && std::isalnum((unsigned char)s[j])) ++j;
      std::string m = Lower(s.substr(i + 1, j - i - 1));
      i = j;
      const bool ps1 = pixel_ && ver_ < V20;
      if (dest) Fail(s + ": modifiers of a destination go on the instruction");
      // Which modifiers exist depends on the version: _abs from 3.0 on, _bias and _bx2 in 1.x
      // pixel programs, and _x2, _dz and _dw in ps_1_4 alone. The last two only record the
      // component to divide by, which texld and texcrd apply themselves.
      if (m == "abs" && ver_ >= V30) o.abs = true;
      else if (m == "bias" && ps1) o.bias = true;
      else if (m == "bx2" && ps1) o.bx2 = true;
      else if (m == "x2" && ps1 && ver_ == V14) o.x2 = true;
      else if ((m == "dz" || m == "db") && ps1 && ver_ == V14) o.divide = 3;
      else if ((m == "dw" || m == "da") && ps1 && ver_ == V14) o.divide = 4;
      else Fail(s + ": modifier _" + m + " does not exist in " + VersionName(pixel_, ver_));
    } else {
      Fail(s + ": unexpected \"" + std::string(1, c) + "\"");
    }
  }
  if (o.notFlag && o.kind != "b" && o.kind != "p") Fail(s + ": '!' applies to b# and p0 only");
  // Runs after the suffixes are parsed, because the check needs to know whether the operand is
  // relative and through which register.
  CheckRegister(o, role);
  if (o.kind == "a0" && !pixel_ && ver_ < V20 && dest && o.mask != "x") Fail(s + ": vs_1_1 writes a0.x only");
  return o;
}

// ------------------------------------------------------------------ register values

std::string Translator::ConstantUse(const Operand& o) {
  if (o.relative) {
    relativeC_ = true;
    // c5[a0.x+3] becomes kt_C((a0.x + 8)). Declarations writes kt_C once relativeC_ is set.
    std::string idx = "(" + o.relBase + (o.relOffset ? " + " + std::to_string(o.relOffset) : std::string()) + ")";
    return "kt_C(" + idx + ")";
  }
  // A register with a def is written as a GLSL const and needs no uniform, so it is left out of
  // the used set.
  if (!defC_.count(o.index)) usedC_.insert(o.index);
  return "c" + std::to_string(o.index);
}

// Besides returning the expression, this notes the use, so that Declarations later declares the
// register or its uniform. Kinds that have no value of their own end in an error that says where
// they can be used.
std::string Translator::Base(const Operand& o) {
  const std::string n = std::to_string(o.index);
  const std::string& k = o.kind;
  if (k == "c") return ConstantUse(o);
  if (k == "r") {
    // Reading alone is enough to have the register declared. One that was never written then reads
    // as zero instead of being an unknown name in GLSL.
    temps_.insert("r" + n);
    return "r" + n;
  }
  if (k == "i") {
    if (!defI_.count(o.index)) usedI_.insert(o.index);
    return "vec4(i" + n + ")";
  }
  if (k == "b") Fail(o.text + ": boolean constants are read by if and callnz only");
  if (k == "aL" || k == "a0") Fail(o.text + ": read through relative addressing only (c[" + k + (k == "a0" ? ".x" : "") + "])");
  if (k == "p") Fail(o.text + ": the predicate is read by predicated instructions, if and breakp only");
  if (k == "s" || k == "l") Fail(o.text + ": not a value");
  if (k == "vPos") {
    if (!vPos_) Fail(o.text + ": not declared (dcl vPos)");
    // Pixel centres sit on integers here, as on Direct3D 9: the top-left pixel is (0, 0).
    return "vec4(gl_FragCoord.xy - 0.5, 0.0, 0.0)";
  }
  if (k == "vFace") {
    if (!vFace_) Fail(o.text + ": not declared (dcl vFace)");
    // The sign tells the side: 1 for front faces and -1 for back faces, the same in each
    // component.
    return "vec4(gl_FrontFacing ? 1.0 : -1.0)";
  }
  if (k == "t") {
    // Up to ps_1_3, t# is a global that a texture instruction has filled. Later versions read the
    // interpolated coordinate set directly, and from ps_2_0 on it must have been declared.
    if (ver_ <= V13) {
      temps_.insert("t" + n);
      return "t" + n;
    }
    if (ver_ >= V20 && !declaredT_.count(o.index)) Fail(o.text + ": not declared (dcl t" + n + ")");
    return "kt_TexCoord[" + n + "]";
  }
  if (k == "v") {
    if (!pixel_ || ver_ >= V30) {
      auto it = inputs_.find(o.index);
      if (it == inputs_.end()) Fail(o.text + ": not declared (dcl_usage v" + n + ")");
      return "v" + n;
    }
    if (ver_ >= V20 && !declaredV_.count(o.index)) Fail(o.text + ": not declared (dcl v" + n + ")");
    // Before 3.0 the two colours are read limited to 0..1. Versions 1.x need no declaration for
    // them, so the test above starts at 2.0.
    return o.index == 0 ? "clamp(kt_Diffuse, 0.0, 1.0)" : "clamp(kt_Specular, 0.0, 1.0)";
  }
  Fail(o.text + ": cannot be read");
}

// The register's value, swizzled, then the source modifiers in Direct3D's order.
std::string Translator::Modified(const Operand& o, const std::string& swizzle) {
  std::string e = Base(o);
  // A plain name takes the swizzle directly, as in r0.xxxx. Anything with a bracket or a blank is
  // wrapped first, so that the swizzle applies to the whole expression.
  bool simple = e.find_first_of("( ") == std::string::npos;
  if (swizzle != "xyzw") e = (simple ? e : "(" + e + ")") + "." + swizzle;
  // Each step wraps the one before, so the order of these lines is the order of evaluation.
  // -r0_bx2 gives (-(2.0 * r0 - 1.0)), with the negation last.
  if (o.abs) e = "abs(" + e + ")";
  if (o.bias) e = "(" + e + " - 0.5)";
  if (o.bx2) e = "(2.0 * " + e + " - 1.0)";
  if (o.x2) e = "(2.0 * " + e + ")";
  if (o.comp) e = "(1.0 - " + e + ")";
  if (o.neg) e = "(-" + e + ")";
  return e;
}

std::string Translator::Src(const Operand& o) { return Modified(o, o.swizzle); }

// One component of a source: the replicate swizzle's (vs_1_1 reads w when none is given).
std::string Translator::Scalar(const Operand& o) {
  bool replicate = o.hasSwizzle && o.swizzle[0] == o.swizzle[1] && o.swizzle[1] == o.swizzle[2] &&
                   o.swizzle[2] == o.swizzle[3];
  // A swizzle that mixes components is refused in any version. A missing one is refused from 2.0
  // on, and before that it means w.
  if (!replicate && (o.hasSwizzle || ver_ >= V20)) Fail(o.text + ": needs a replicate swizzle (.x, .y, .z or .w)");
  // Passing a single letter makes the result a float instead of a vec4, which the scalar helper
  // functions need.
  return Modified(o, replicate ? o.swizzle.substr(0, 1) : "w");
}

std::string Translator::Bool(const Operand& o) {
  std::string e;
  if (o.kind == "b") {
    if (o.hasSwizzle) Fail(o.text + ": b# takes no swizzle");
    if (!defB_.count(o.index)) usedB_.insert(o.index);
    e = "b" + std::to_string(o.index);
  } else if (o.kind == "p") {
    // An operand without a swizzle holds "xyzw", which is not a replicate, so a bare p0 is refused
    // here as well.
    bool replicate = o.swizzle[0] == o.swizzle[1] && o.swizzle[1] == o.swizzle[2] && o.swizzle[2] == o.swizzle[3];
    if (!replicate || !o.hasSwizzle) Fail(o.text + ": needs one component (p0.x ...)");
    usesP0_ = true;
    e = std::string("p0.") + o.swizzle[0];
  } else {
    Fail(o.text + ": a boolean register (b#) or the predicate (p0.c) is needed");
  }
  return o.notFlag ? "!" + e : e;
}

std::string Translator::Sampler(int stage, SamplerType t) {
  auto it = samplers_.find(stage);
  // The first use fixes the kind of texture. The 1.x versions may have no declaration for it, so
  // the instruction that reads the stage settles it, and a later read as another kind is an error.
  if (it == samplers_.end()) samplers_[stage] = t;
  else if (it->second != t) Fail("s" + std::to_string(stage) + ": read as two kinds of texture");
  return "s" + std::to_string(stage);
}

// A texture read at `coord` (a vec4 expression); how: "" plain, "proj", "bias", "lod".
std::string Translator::Sample(int stage, SamplerType t, const std::string& coord, const char* how) {
  std::string s = Sampler(stage, t);
  // 2D textures use two coordinates, cube and volume textures three. The fourth component stays
  // free for the divisor, the bias or the level.
  std::string c = t == SamplerType::tex2d ? "(" + coord + ").xy" : "(" + coord + ").xyz";
  std::string w = "(" + coord + ").w";
  if (!std::strcmp(how, "proj")) return "texture(" + s + ", " + c + " / " + w + ")";
  if (!std::strcmp(how, "bias")) return "texture(" + s + ", " + c + ", " + w + ")";
  if (!std::strcmp(how, "lod")) return "textureLod(" + s + ", " + c + ", " + w + ")";
  return "texture(" + s + ", " + c + ")";
}

// With vector set, the result is a bvec4 from GLSL's comparison functions, as setp needs.
// Otherwise it is one bool in brackets, ready to follow "if".
std::string Translator::Compare(const std::string& cmp, const std::string& a, const std::string& b, bool vector) {
  static const struct {
    const char* name;
    const char* scalar;
    const char* vector;
  } ops[] = {{"gt", ">", "greaterThan"}, {"lt", "<", "lessThan"}, {"ge", ">=", "greaterThanEqual"},
             {"le", "<=", "lessThanEqual"}, {"eq", "==", "equal"}, {"ne", "!=", "notEqual"}};
  for (const auto& o : ops)
    if (cmp == o.name) return vector ? std::string(o.vector) + "(" + a + ", " + b + ")" : "(" + a + " " + o.scalar + " " + b + ")";
  Fail("unknown comparison _" + cmp);
}

// The statement writing `value` (a vec4 expression, modifiers applied) into d's masked components.
std::string Translator::Store(const Operand& d, const std::string& value) {
  std::string m = d.mask == "xyzw" ? "" : "." + d.mask;
  // Adding 0.5 and taking the floor sends halves upward: 2.5 becomes 3 and -2.5 becomes -2.
  if (d.kind == "a0") {
    usesA0_ = true;
    // The address register takes the nearest integer.
    return "a0" + m + " = ivec4(floor(" + value + " + 0.5))" + m + ";";
  }
  std::string name = d.kind;
  // Registers that exist only once carry no number in GLSL. The others get theirs appended, so oC
  // with index 1 becomes oC1.
  if (d.kind != "oPos" && d.kind != "oFog" && d.kind != "oPts" && d.kind != "oDepth") name += std::to_string(d.index);
  if (d.kind == "o" && !outputs_.count(d.index)) Fail(d.text + ": not declared (dcl_usage " + name + ")");
  temps_.insert(name);
  written_.insert(name);
  if (m.empty()) return name + " = " + value + ";";
  // The value is masked like the target, so each component keeps its place: writing r0.xz takes x
  // and z of the value, not its first two components.
  return name + m + " = (" + value + ")" + m + ";";
}

void Translator::Flush() {
  // Only the compute list is tested. An instruction that has nothing to compute must therefore
  // still push an empty string there, or its store would be left waiting.
  if (pendingCompute_.empty()) return;
  // The braces give the kt_v names a scope of their own, so the next instruction can use the same
  // names again.
  std::string s = "{ ";
  for (const std::string& c : pendingCompute_) s += c + " ";
  for (const std::string& w : pendingStore_) s += w + " ";
  s += "}";
  Emit(s);
  pendingCompute_.clear();
  pendingStore_.clear();
}

// ------------------------------------------------------------------ declarations

void Translator::Def(const std::string& name, const std::vector<std::string>& args) {
  if (args.empty()) Fail("a register and its values are needed");
  Operand r = ParseOperand(args[0], kDecl);
  // A def names one whole register, so a mask, a sign or a relative address on it makes no sense.
  if (r.hasSwizzle || r.neg || r.relative) Fail(args[0] + ": a plain register is needed");
  // def and defi: four values after the register, each read whole by `read` (false: not a value
  // of the kind), then the register's constant, unless the program read the register before.
  auto four = [&](const char* needed, const char* notOne, auto read, const std::set<int>& used, auto& defs) {
    if (args.size() != 5) Fail(needed);
    // The value type comes from the map that is passed in, so the same lambda builds vectors of
    // floats for def and of ints for defi.
    typename std::decay_t<decltype(defs)>::mapped_type v(4);
    for (size_t k = 1; k < 5; ++k) {
      const char* p = args[k].c_str();
      char* end = nullptr;
      // The whole text must be used up. "1.0f" stops at the f and is refused, and so is an empty
      // value, where end never moves.
      if (!read(p, &end, &v[k - 1]) || end == p || *end != '\0') Fail(args[k] + notOne);
    }
    // An earlier read has already put the register among the uniforms. Accepting the def now would
    // declare the same name twice in GLSL.
    if (used.count(r.index)) Fail(args[0] + ": defined after it was read");
    defs[r.index] = v;
  };
  if (name == "def") {
    if (r.kind != "c") Fail(args[0] + ": def sets a c register");
    four("four values are needed", ": not a number", [](const char* p, char** end, float* f) {
      *f = std::strtof(p, end);
      // strtof also reads "inf" and "nan", and turns a number that is too large into infinity.
      // None of these can be written as a GLSL literal, so they are refused.
      return std::isfinite(*f);
    }, usedC_, defC_);
  } else if (name == "defi") {
    if (r.kind != "i") Fail(args[0] + ": defi sets an i register");
    four("four integers are needed", ": not an integer", [](const char* p, char** end, int* i) {
      long x = std::strtol(p, end, 10);
      *i = (int)x;
      return x >= -2147483647L && x <= 2147483647L;
    }, usedI_, defI_);
  } else {
    if (r.kind != "b") Fail(args[0] + ": defb sets a b register");
    if (args.size() != 2) Fail("one value (true or false) is needed");
    std::string v = Lower(args[1]);
    if (v != "true" && v != "false") Fail(args[1] + ": true or false is needed");
    if (usedB_.count(r.index)) Fail(args[0] + ": defined after it was read");
    defB_[r.index] = v == "true";
  }
}

void Translator::Dcl(const std::string& usageText, const std::vector<std::string>& args) {
  if (args.size() != 1) Fail("one register is needed");
  // Strip _centroid / _pp, which change nothing here.
  std::string u = Lower(usageText);
  for (const char* drop : {"_centroid", "_pp"}) {
    // The text still has its leading underscore, so "_texcoord0_centroid" becomes "_texcoord0"
    // here and "texcoord0" below. A plain dcl leaves it empty.
    size_t at = u.find(drop);
    if (at != std::string::npos) u.erase(at, std::strlen(drop));
  }
  if (!u.empty() && u[0] == '_') u.erase(0, 1);
  std::string regText = args[0];
  Operand r = ParseOperand(regText, kDecl);
  if (u == "2d" || u == "cube" || u == "volume") {
    if (r.kind != "s") Fail(regText + ": a sampler (s#) is needed");
    if (!pixel_) Fail("vertex textures are not supported by this layer");
    // The kind given here decides the GLSL sampler type and how many coordinates a read uses.
    // Sampler later refuses a read that does not agree with it.
    SamplerType t = u == "2d" ? SamplerType::tex2d : u == "cube" ? SamplerType::cube : SamplerType::volume;
    if (samplers_.count(r.index)) Fail(regText + ": declared twice");
    samplers_[r.index] = t;
    return;
  }
  if (r.kind == "s") Fail(regText + ": a sampler is declared as dcl_2d, dcl_cube or dcl_volume");
  // Before 3.0 the register itself says what it carries, t# a coordinate set and v# a colour, so a
  // usage is not accepted.
  if (pixel_ && ver_ < V30) {
    if (!u.empty()) Fail("" + VersionName(pixel_, ver_) + " declares t# and v# without a usage");
    if (r.kind == "t") declaredT_.insert(r.index);
    else if (r.kind == "v") declaredV_.insert(r.index);
    else Fail(regText + ": only t# and v# are declared in " + VersionName(pixel_, ver_));
    return;
  }
  if (pixel_ && (r.kind == "vPos" || r.kind == "vFace")) {
    if (!u.empty()) Fail(regText + ": takes no usage");
    (r.kind == "vPos" ? vPos_ : vFace_) = true;
    return;
  }
  if (u.empty()) Fail(regText + ": a usage is needed (dcl_texcoord0, dcl_color0, ...)");
  Usage usage;
  // Splits the name from its index: "texcoord3" gives "texcoord" and 3. Without a digit the whole
  // text is the name and the index stays 0.
  size_t d = u.find_first_of("0123456789");
  usage.name = u.substr(0, d);
  if (d != std::string::npos) {
    // At most two digits, and nothing after them.
    if (u.size() - d > 2 || u.find_first_not_of("0123456789", d) != std::string::npos) Fail("bad usage index");
    usage.index = std::atoi(u.c_str() + d);
  }
  static const char* const known[] = {"position", "blendweight", "blendindices", "normal", "psize", "texcoord",
                                      "tangent", "binormal", "tessfactor", "positiont", "color", "fog", "depth",
                                      "sample"};
  if (std::find(std::begin(known), std::end(known), usage.name) == std::end(known)) Fail("unknown usage");
  if (r.kind == "v") {
    // Pixel inputs are limited to what the vertex stage passes on. The list for vertex inputs
    // below is limited to the attributes that Declarations can map to a kt_ name.
    if (pixel_) {
      // What reaches a pixel program here: the texture coordinates, the two colours and fog.
      bool ok = (usage.name == "texcoord" && usage.index < 8) || (usage.name == "color" && usage.index < 2) ||
                (usage.name == "fog" && usage.index == 0);
      if (!ok) Fail("pixel programs read texcoord0-7, color0-1 and fog here");
    } else {
      bool ok = (usage.name == "position" && usage.index == 0) || (usage.name == "normal" && usage.index == 0) ||
                (usage.name == "psize" && usage.index == 0) || (usage.name == "color" && usage.index < 2) ||
                (usage.name == "texcoord" && usage.index < 8) || (usage.name == "tangent" && usage.index == 0) ||
                (usage.name == "binormal" && usage.index == 0);
      if (!ok) Fail("vertex inputs here are position, normal, psize, color0-1, texcoord0-7, tangent "
                    "and binormal");
    }
    if (inputs_.count(r.index)) Fail(regText + ": declared twice");
    inputs_[r.index] = usage;
    return;
  }
  // Limit gives 0 for this kind in other versions, so only vs_3_0 gets this far.
  if (r.kind == "o") {
    bool ok = (usage.name == "position" && usage.index == 0) || (usage.name == "color" && usage.index < 2) ||
              (usage.name == "texcoord" && usage.index < 8) || (usage.name == "fog" && usage.index == 0) ||
              (usage.name == "psize" && usage.index == 0);
    if (!ok) Fail("vertex outputs here are position, color0-1, texcoord0-7, fog and psize");
    if (outputs_.count(r.index)) Fail(regText + ": declared twice");
    outputs_[r.index] = usage;
    return;
  }
  Fail(regText + ": cannot be declared with a usage");
}

// ------------------------------------------------------------------ instructions

struct OpInfo {
  const char* name;
  // The counts are those of the usual form. Instruction corrects the sources of sincos before 3.0
  // and of texld in ps_1_4.
  int dst, src;            // operand counts
  // First and last version, both included, separately for vertex and pixel programs. {"dp4", 1, 2,
  // V11, V30, V12, V30} is there in every vertex version but in pixel programs only from 1.2 on.
  int vsMin, vsMax, psMin, psMax;  // 0: not in that kind
};

// Adding an entry is not enough for a new instruction. Instr needs a branch of the same name, or
// it ends in its unknown instruction error.
const OpInfo kOps[] = {
    {"nop", 0, 0, V11, V30, V11, V30},      {"mov", 1, 1, V11, V30, V11, V30},
    {"add", 1, 2, V11, V30, V11, V30},      {"sub", 1, 2, V11, V30, V11, V30},
    {"mul", 1, 2, V11, V30, V11, V30},      {"mad", 1, 3, V11, V30, V11, V30},
    {"dp3", 1, 2, V11, V30, V11, V30},      {"dp4", 1, 2, V11, V30, V12, V30},
    {"rcp", 1, 1, V11, V30, V20, V30},      {"rsq", 1, 1, V11, V30, V20, V30},
    {"min", 1, 2, V11, V30, V20, V30},      {"max", 1, 2, V11, V30, V20, V30},
    {"slt", 1, 2, V11, V30, 0, 0},          {"sge", 1, 2, V11, V30, 0, 0},
    {"exp", 1, 1, V11, V30, V20, V30},      {"log", 1, 1, V11, V30, V20, V30},
    {"expp", 1, 1, V11, V30, 0, 0},         {"logp", 1, 1, V11, V30, 0, 0},
    {"lit", 1, 1, V11, V30, 0, 0},          {"dst", 1, 2, V11, V30, 0, 0},
    {"frc", 1, 1, V11, V30, V20, V30},      {"m4x4", 1, 2, V11, V30, V20, V30},
    {"m4x3", 1, 2, V11, V30, V20, V30},     {"m3x4", 1, 2, V11, V30, V20, V30},
    {"m3x3", 1, 2, V11, V30, V20, V30},     {"m3x2", 1, 2, V11, V30, V20, V30},
    {"abs", 1, 1, V20, V30, V20, V30},      {"nrm", 1, 1, V20, V30, V20, V30},
    {"pow", 1, 2, V20, V30, V20, V30},      {"crs", 1, 2, V20, V30, V20, V30},
    {"sgn", 1, 3, V20, V30, 0, 0},          {"sincos", 1, 1, V20, V30, V20, V30},
    {"lrp", 1, 3, V20, V30, V11, V30},      {"cmp", 1, 3, 0, 0, V12, V30},
    {"cnd", 1, 3, 0, 0, V11, V14},          {"dp2add", 1, 3, 0, 0, V20, V30},
    {"mova", 1, 1, V20, V30, 0, 0},         {"dsx", 1, 1, 0, 0, V21, V30},
    {"dsy", 1, 1, 0, 0, V21, V30},          {"setp", 1, 2, V21, V30, V21, V30},
    {"tex", 1, 0, 0, 0, V11, V13},          {"texcoord", 1, 0, 0, 0, V11, V13},
    {"texkill", 0, 1, 0, 0, V11, V30},      {"texreg2ar", 1, 1, 0, 0, V11, V13},
    {"texreg2gb", 1, 1, 0, 0, V11, V13},    {"texreg2rgb", 1, 1, 0, 0, V12, V13},
    {"texm3x2pad", 1, 1, 0, 0, V11, V13},   {"texm3x2tex", 1, 1, 0, 0, V11, V13},
    {"texm3x3pad", 1, 1, 0, 0, V11, V13},   {"texm3x3tex", 1, 1, 0, 0, V11, V13},
    {"texm3x3spec", 1, 2, 0, 0, V11, V13},  {"texm3x3vspec", 1, 1, 0, 0, V11, V13},
    {"texm3x3", 1, 1, 0, 0, V12, V13},      {"texdp3", 1, 1, 0, 0, V12, V13},
    {"texdp3tex", 1, 1, 0, 0, V12, V13},    {"texm3x2depth", 1, 1, 0, 0, V13, V13},
    {"texld", 1, 2, 0, 0, V14, V30},        {"texcrd", 1, 1, 0, 0, V14, V14},
    {"texdepth", 1, 0, 0, 0, V14, V14},     {"phase", 0, 0, 0, 0, V14, V14},
    {"texldp", 1, 2, 0, 0, V20, V30},       {"texldb", 1, 2, 0, 0, V20, V30},
    {"texldd", 1, 4, 0, 0, V21, V30},       {"texldl", 1, 2, 0, 0, V30, V30},
    {"if", 0, 1, V20, V30, V21, V30},       {"ifc", 0, 2, V21, V30, V21, V30},
    {"else", 0, 0, V20, V30, V21, V30},     {"endif", 0, 0, V20, V30, V21, V30},
    {"rep", 0, 1, V20, V30, V21, V30},      {"endrep", 0, 0, V20, V30, V21, V30},
    {"loop", 0, 2, V20, V30, V30, V30},     {"endloop", 0, 0, V20, V30, V30, V30},
    {"break", 0, 0, V21, V30, V21, V30},    {"breakc", 0, 2, V21, V30, V21, V30},
    {"breakp", 0, 1, V21, V30, V21, V30},   {"call", 0, 1, V20, V30, V21, V30},
    {"callnz", 0, 2, V20, V30, V21, V30},   {"label", 0, 1, V20, V30, V21, V30},
    {"ret", 0, 0, V20, V30, V21, V30},
};

const OpInfo* FindOp(const std::string& name) {
  for (const OpInfo& o : kOps)
    if (name == o.name) return &o;
  return nullptr;
}

// Takes a line apart from the left: co-issue sign, predicate, instruction word, operands. The
// version, declarations and definitions are dealt with here, and the rest is checked against the
// table and handed to Instr.
void Translator::Instruction(std::string text) {
  bool coissue = false;
  if (!text.empty() && text[0] == '+') {
    coissue = true;
    text = Trim(text.substr(1));
  }
  std::string predText;
  bool predicated = false;
  if (!text.empty() && text[0] == '(') {
    size_t close = text.find(')');
    if (close == std::string::npos) Fail("unclosed predicate");
    predText = Trim(text.substr(1, close - 1));
    text = Trim(text.substr(close + 1));
    predicated = true;
  }
  size_t sp = 0;
  while (sp < text.size() && !std::isspace((unsigned char)text[sp])) ++sp;
  std::string opword = text.substr(0, sp);
  std::string rest = Trim(text.substr(sp));
  std::string lw = Lower(opword);
  op_ = opword;
  // The version line and the declarations count towards this limit too.
  if (++instructions_ > kAsmMaxInstructions) Fail("more than " + std::to_string(kAsmMaxInstructions) + " instructions");
  // The version is the first instruction.
  if (ver_ == 0) {
    ParseVersion(opword);
    if (!rest.empty() || predicated || coissue) Fail("the version stands alone on its line");
    return;
  }
  std::string pred;
  if (predicated) {
    if (ver_ < V21) Fail("predicates need version 2_x or 3_0");
    Operand po = ParseOperand(predText, kSource);
    if (po.kind != "p") Fail(predText + ": the predicate register p0 is needed");
    usesP0_ = true;
    pred = "p0";
    // A predicate swizzle has four letters by now, so pred stays a bvec4, which the mix in Instr
    // needs to choose by component.
    if (po.swizzle != "xyzw") pred += "." + po.swizzle;
    if (po.notFlag) pred = "not(" + pred + ")";
  }
  // name[_usage|_comparison][_modifiers]
  std::string name = lw, mods;
  size_t us = lw.find('_');
  if (us != std::string::npos) {
    // Only the first underscore splits: "mul_x2_sat" gives the name "mul" and the modifiers
    // "_x2_sat". The underscore stays in front so that each modifier starts the same way.
    name = lw.substr(0, us);
    mods = lw.substr(us);
  }
  if (name == "ps" || name == "vs") Fail("a second version line");
  std::vector<std::string> args = rest.empty() ? std::vector<std::string>() : SplitOperands(rest);
  if (coissue) {
    if (!(pixel_ && ver_ < V20)) Fail("co-issue (+) exists only in ps_1_x");
    // Nothing is pending after the version, a declaration or flow control, so there is no
    // instruction to join.
    if (pendingCompute_.empty()) Fail("co-issue (+) needs an instruction before it");
  } else {
    // Prints the instruction before this one. It has to happen ahead of flow control and labels,
    // which write to the body directly and change the indentation or the current function.
    Flush();
  }
  if (name == "dcl") {
    if (!pred.empty() || coissue) Fail("a declaration takes no predicate");
    Dcl(mods, args);
    return;
  }
  if (name == "def" || name == "defi" || name == "defb") {
    if (!mods.empty()) Fail("takes no modifier");
    Def(name, args);
    return;
  }
  // Comparisons are part of the name: if_gt, break_lt, setp_ge.
  std::string cmp;
  // For these names the first suffix is the comparison: "if_gt" gives cmp "gt" and no modifiers.
  // The renaming to ifc and breakc separates the comparing forms from the plain if and break,
  // which take other operands.
  if ((name == "if" || name == "break" || name == "setp") && !mods.empty()) {
    size_t next = mods.find('_', 1);
    cmp = mods.substr(1, next == std::string::npos ? std::string::npos : next - 1);
    mods = next == std::string::npos ? "" : mods.substr(next);
    if (name == "if") name = "ifc";
    if (name == "break") name = "breakc";
  }
  if (name == "setp" && cmp.empty()) Fail("needs a comparison (setp_gt, setp_lt, ...)");
  const OpInfo* info = FindOp(name);
  if (!info) {
    if (name == "texbem" || name == "texbeml" || name == "bem")
      Fail("bump-environment-map instructions are not supported by this layer");
    Fail("unknown instruction");
  }
  int lo = pixel_ ? info->psMin : info->vsMin, hi = pixel_ ? info->psMax : info->vsMax;
  // A minimum of 0 means that this kind of program does not have the instruction, so it is tested
  // before the range.
  if (lo == 0 || ver_ < lo || ver_ > hi) Fail("not an instruction of " + VersionName(pixel_, ver_));
  int srcCount = info->src;
  if (name == "sincos" && ver_ < V30) srcCount = 3;  // the two constants of 2.0 are not needed
  // In ps_1_4 the destination's number names the stage, as in "texld r0, t0", so there is no
  // sampler operand.
  if (name == "texld" && ver_ == V14) srcCount = 1;
  if ((int)args.size() != info->dst + srcCount)
    Fail("needs " + std::to_string(info->dst + srcCount) + " operands, got " + std::to_string(args.size()));
  std::vector<Operand> ops;
  for (size_t k = 0; k < args.size(); ++k) {
    // The table's destination count is 0 or 1, so at most the first operand is parsed as a target.
    // The others must be readable.
    ops.push_back(ParseOperand(args[k], (int)k < info->dst ? kDest : kSource));
  }
  Instr(name, cmp, mods, ops, pred);
}

// ------------------------------------------------------------------ the instructions' GLSL

void Translator::Instr(const std::string& name, const std::string& cmp, const std::string& modText,
                       const std::vector<Operand>& ops, const std::string& pred) {
  // Instruction modifiers.
  bool sat = false;
  float scale = 1.0f;
  for (size_t at = 0; at < modText.size();) {
    size_t next = modText.find('_', at + 1);
    std::string m = modText.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    at = next == std::string::npos ? modText.size() : next;
    const bool ps1 = pixel_ && ver_ < V20;
    if (m == "sat") sat = true;
    else if (m == "pp") {
    } else if (ps1 && (m == "x2" || m == "x4" || m == "d2" || (ver_ == V14 && (m == "x8" || m == "d4" || m == "d8")))) {
      // The digit is the factor for x and the divisor for d: _x4 scales by 4 and _d2 by 0.5.
      // Several of them multiply together.
      float f = (float)(m[1] - '0');
      scale *= m[0] == 'x' ? f : 1.0f / f;
    } else {
      Fail("modifier _" + m + " does not exist here");
    }
  }
  // The lookup cannot give null here, as Instruction has already found the name. d is null for
  // instructions without a destination.
  const Operand* d = FindOp(name)->dst == 1 ? &ops[0] : nullptr;
  // Operands by position, the destination first.
  auto src = [&](size_t k) { return Src(ops.at(k)); };
  auto scalar = [&](size_t k) { return Scalar(ops.at(k)); };
  // A register plus k, for the matrix instructions.
  auto row = [&](size_t k, int plus) {
    // Works on a copy, so the operand keeps its first row. With c4 as the matrix of an m4x4, the
    // rows are c4 to c7. A relative operand moves its offset instead, since its index must stay 0.
    Operand o = ops.at(k);
    if (o.relative) o.relOffset += plus;
    else o.index += plus;
    if (!o.relative && o.index >= Limit(o.kind)) Fail(o.text + ": the matrix runs past the last register");
    return Src(o);
  };
  // Flow statements are printed as they stand, so a predicate or a modifier would be lost without
  // notice. It is refused instead.
  auto flowOnly = [&] {
    if (!pred.empty()) Fail("flow control takes no predicate");
    if (sat || scale != 1.0f) Fail("flow control takes no modifier");
  };

  // ---- flow control
  if (name == "if") {
    flowOnly();
    Emit("if (" + Bool(ops[0]) + ") {");
    Open('i');
    ++depth_;
    return;
  }
  if (name == "ifc") {
    flowOnly();
    Emit("if " + Compare(cmp, scalar(0), scalar(1), false) + " {");
    Open('i');
    ++depth_;
    return;
  }
  if (name == "else") {
    flowOnly();
    if (blocks_.empty() || blocks_.back() != 'i') Fail("else without if");
    // Changing the mark to 'e' makes a second else in the same block fail the test above, while
    // endif accepts either mark.
    blocks_.back() = 'e';
    --depth_;
    Emit("} else {");
    ++depth_;
    return;
  }
  if (name == "endif") {
    flowOnly();
    if (blocks_.empty() || (blocks_.back() != 'i' && blocks_.back() != 'e')) Fail("endif without if");
    Close();
    --depth_;
    Emit("}");
    return;
  }
  if (name == "rep" || name == "loop") {
    flowOnly();
    // rep has the count as its only operand. loop names aL first and the count second.
    const Operand& count = ops[name == "rep" ? 0 : 1];
    if (name == "loop" && ops[0].kind != "aL") Fail(ops[0].text + ": loop counts with aL");
    if (count.kind != "i" || count.hasSwizzle || count.neg) Fail(count.text + ": an integer constant (i#) is needed");
    if (!defI_.count(count.index)) usedI_.insert(count.index);
    std::string i = "i" + std::to_string(count.index);
    // The nesting depth is part of the name, so a loop inside another gets a counter of its own:
    // kt_n0 outside and kt_n1 inside.
    std::string n = "kt_n" + std::to_string(blocks_.size());
    // Counts are clamped as on Direct3D 9 (at most 255 iterations), so no program spins.
    std::string limit = "clamp(" + i + ".x, 0, " + std::to_string(kAsmMaxIterations) + ")";
    if (name == "rep") {
      Emit("for (int " + n + " = 0; " + n + " < " + limit + "; ++" + n + ") {");
    } else {
      usesAL_ = true;
      // aL is one global, so loop saves its value and endloop puts it back. The outer loop then
      // goes on with its own count. With i0 = (3, 4, 2, 0) the body runs three times, with aL at
      // 4, 6 and 8.
      std::string keep = "kt_aL" + std::to_string(blocks_.size());
      Emit("{ int " + keep + " = aL; aL = " + i + ".y;");
      Emit("for (int " + n + " = 0; " + n + " < " + limit + "; ++" + n + ", aL += " + i + ".z) {");
    }
    Open(name == "rep" ? 'r' : 'l');
    ++depth_;
    return;
  }
  if (name == "endrep" || name == "endloop") {
    flowOnly();
    char want = name == "endrep" ? 'r' : 'l';
    if (blocks_.empty() || blocks_.back() != want) Fail(name == "endrep" ? "endrep without rep" : "endloop without loop");
    // After Close the depth is again what it was when the loop opened, so the name built below
    // matches the saved kt_aL variable. Building it before Close would give a number one too high.
    Close();
    --depth_;
    if (want == 'r') Emit("}");
    else Emit("} aL = kt_aL" + std::to_string(blocks_.size()) + "; }");
    return;
  }
  if (name == "break" || name == "breakc" || name == "breakp") {
    flowOnly();
    // Looks through all open blocks and not just the innermost, because a break usually stands in
    // an if inside the loop.
    bool inLoop = std::find_if(blocks_.begin(), blocks_.end(), [](char b) { return b == 'r' || b == 'l'; }) != blocks_.end();
    if (!inLoop) Fail("break outside rep or loop");
    if (name == "break") Emit("break;");
    else if (name == "breakp") Emit("if (" + Bool(ops[0]) + ") break;");
    else Emit("if " + Compare(cmp, scalar(0), scalar(1), false) + " break;");
    return;
  }
  if (name == "call" || name == "callnz") {
    flowOnly();
    if (ops[0].kind != "l") Fail(ops[0].text + ": a label (l#) is needed");
    std::string f = "kt_l" + std::to_string(ops[0].index);
    // emplace leaves an existing entry alone, so the first call is the one that error messages
    // point to. The label may be defined further down, which is why its existence is checked only
    // at the end of Run.
    called_.emplace(f, std::make_pair(line_, op_));
    calls_[current_].insert(f);
    if (name == "call") Emit(f + "();");
    else Emit("if (" + Bool(ops[1]) + ") " + f + "();");
    return;
  }
  if (name == "label") {
    flowOnly();
    if (ops[0].kind != "l") Fail(ops[0].text + ": a label (l#) is needed");
    // A label ends the function before it, and an open block would leave that function's braces
    // unbalanced.
    if (!blocks_.empty()) Fail("a label inside a block (line " + std::to_string(blockLines_.back()) + " is not closed)");
    std::string f = "kt_l" + std::to_string(ops[0].index);
    if (functions_.count(f)) Fail(ops[0].text + ": defined twice");
    current_ = f;
    // Creates the entry even if no instruction follows, so an empty subroutine still counts as
    // defined.
    functions_[f];
    order_.push_back(f);
    return;
  }
  if (name == "ret") {
    flowOnly();
    // In the main body this leaves kt_main only. The entry function around it still copies the
    // outputs afterwards.
    Emit("return;");
    return;
  }
  if (name == "nop" || name == "phase") return;

  // ---- texkill: discards, writes nothing
  if (name == "texkill") {
    if (!pred.empty()) Fail("takes no predicate");
    const Operand& o = ops[0];
    std::string v;
    if (pixel_ && ver_ <= V13) {
      if (o.kind != "t") Fail(o.text + ": a texture register is needed");
      // Up to ps_1_3 the test is on the incoming coordinate of that stage, not on the value that a
      // texture instruction left in t#.
      v = "kt_TexCoord[" + std::to_string(o.index) + "]";
    } else {
      v = Src(o);
    }
    // Any of the first three components below zero drops the pixel (all four from 2.0 on).
    if (ver_ >= V20) Emit("if (any(lessThan(" + v + ", vec4(0.0)))) discard;");
    else Emit("if (any(lessThan((" + v + ").xyz, vec3(0.0)))) discard;");
    return;
  }

  // ---- everything else computes one vec4 and writes it
  std::string v;
  const int dn = d ? d->index : 0;
  // In ps_1_1 to ps_1_3 the destination's number also picks the coordinate set, so t2 as a
  // destination reads kt_TexCoord[2].
  const std::string tc = "kt_TexCoord[" + std::to_string(dn) + "]";
  auto needT = [&](const Operand& o) {
    if (o.kind != "t") Fail(o.text + ": a texture register is needed");
  };
  // One row of a texture matrix: the coordinate set of the destination's stage is the row, and it
  // is multiplied with the source's first three components.
  auto padDot = [&](const Operand& s) {
    needT(s);
    return "dot(" + tc + ".xyz, " + Src(s) + ".xyz)";
  };
  if (name == "mov") v = src(1);
  else if (name == "add") v = src(1) + " + " + src(2);
  else if (name == "sub") v = src(1) + " - " + src(2);
  else if (name == "mul") v = src(1) + " * " + src(2);
  else if (name == "mad") v = src(1) + " * " + src(2) + " + " + src(3);
  else if (name == "dp3") v = "vec4(dot((" + src(1) + ").xyz, (" + src(2) + ").xyz))";
  else if (name == "dp4") v = "vec4(dot(" + src(1) + ", " + src(2) + "))";
  else if (name == "rcp") v = "vec4(kt_rcp(" + scalar(1) + "))";
  else if (name == "rsq") v = "vec4(kt_rsq(" + scalar(1) + "))";
  else if (name == "min") v = "min(" + src(1) + ", " + src(2) + ")";
  else if (name == "max") v = "max(" + src(1) + ", " + src(2) + ")";
  else if (name == "slt") v = "vec4(lessThan(" + src(1) + ", " + src(2) + "))";
  else if (name == "sge") v = "vec4(greaterThanEqual(" + src(1) + ", " + src(2) + "))";
  else if (name == "exp") v = "vec4(exp2(" + scalar(1) + "))";
  else if (name == "log") v = "vec4(kt_log(" + scalar(1) + "))";
  else if (name == "expp") v = ver_ < V20 ? "kt_expp(" + scalar(1) + ")" : "vec4(exp2(" + scalar(1) + "))";
  else if (name == "logp") v = ver_ < V20 ? "kt_logp(" + scalar(1) + ")" : "vec4(kt_log(" + scalar(1) + "))";
  else if (name == "lit") v = "kt_lit(" + src(1) + ")";
  else if (name == "dst") v = "kt_dst(" + src(1) + ", " + src(2) + ")";
  else if (name == "frc") v = "fract(" + src(1) + ")";
  else if (name == "m4x4" || name == "m4x3" || name == "m3x4" || name == "m3x3" || name == "m3x2") {
    // The name spells the size: m4x3 takes four-component dot products over 3 rows. Components
    // without a row stay 0.0.
    const bool four = name[1] == '4';
    const int rows = name[3] - '0';
    std::string comps[4] = {"0.0", "0.0", "0.0", "0.0"};
    std::string a = src(1);
    for (int k = 0; k < rows; ++k)
      comps[k] = four ? "dot(" + a + ", " + row(2, k) + ")" : "dot((" + a + ").xyz, (" + row(2, k) + ").xyz)";
    v = "vec4(" + comps[0] + ", " + comps[1] + ", " + comps[2] + ", " + comps[3] + ")";
  } else if (name == "abs") v = "abs(" + src(1) + ")";
  else if (name == "nrm") v = "kt_nrm(" + src(1) + ")";
  else if (name == "pow") v = "vec4(kt_pow(" + scalar(1) + ", " + scalar(2) + "))";
  else if (name == "crs") v = "vec4(cross((" + src(1) + ").xyz, (" + src(2) + ").xyz), 0.0)";
  else if (name == "sgn") v = "sign(" + src(1) + ")";
  else if (name == "sincos") {
    // Cosine goes to x and sine to y. The operand is evaluated as text twice, which is harmless
    // because it has no side effects.
    std::string x = scalar(1);
    v = "vec4(cos(" + x + "), sin(" + x + "), 0.0, 0.0)";
  } else if (name == "lrp") v = "mix(" + src(3) + ", " + src(2) + ", " + src(1) + ")";
  else if (name == "cmp") v = "mix(" + src(3) + ", " + src(2) + ", greaterThanEqual(" + src(1) + ", vec4(0.0)))";
  else if (name == "cnd") v = "mix(" + src(3) + ", " + src(2) + ", greaterThan(" + src(1) + ", vec4(0.5)))";
  else if (name == "dp2add") v = "vec4(dot((" + src(1) + ").xy, (" + src(2) + ").xy) + " + scalar(3) + ")";
  else if (name == "mova") v = src(1);
  else if (name == "dsx") v = "dFdx(" + src(1) + ")";
  else if (name == "dsy") v = "dFdy(" + src(1) + ")";
  else if (name == "setp") {
    if (d->kind != "p") Fail(d->text + ": setp writes p0");
    usesP0_ = true;
    std::string m = d->mask == "xyzw" ? "" : "." + d->mask;
    std::string c = Compare(cmp, src(1), src(2), true);
    std::string s = "p0" + m + " = " + c + m + ";";
    if (!pred.empty()) Fail("setp takes no predicate");
    // The empty entry is there for Flush, which does nothing while the compute list is empty.
    pendingCompute_.push_back("");
    pendingStore_.push_back(s);
    return;
  }
  // ps_1_1 to ps_1_3 texture addressing: the destination register names the stage and the
  // texture coordinate set.
  else if (name == "tex") {
    needT(*d);
    v = Sample(dn, SamplerType::tex2d, tc, "");
  } else if (name == "texcoord") {
    needT(*d);
    v = "vec4(clamp(" + tc + ".xyz, 0.0, 1.0), 1.0)";
  } else if (name == "texreg2ar" || name == "texreg2gb" || name == "texreg2rgb") {
    needT(*d);
    needT(ops[1]);
    std::string s = Src(ops[1]);
    // Only the first two components reach a 2D read, so .wxxx looks up with alpha and red, and
    // .yzzz with green and blue. The rgb form passes the value unchanged.
    std::string c = name == "texreg2ar" ? s + ".wxxx" : name == "texreg2gb" ? s + ".yzzz" : s;
    v = Sample(dn, SamplerType::tex2d, c, "");
  } else if (name == "texm3x2pad" || name == "texm3x3pad") {
    needT(*d);
    // A 3x2 matrix has one pad and a 3x3 matrix two, and the final instruction supplies the last
    // row.
    if ((name == "texm3x2pad" && !pads_.empty()) || pads_.size() >= 2) Fail("too many pad instructions in a row");
    usesPad_ = true;
    // The number of pads so far picks the component, so the first product goes to kt_pad.x and the
    // second to kt_pad.y. pads_ grows only after that.
    std::string s = "kt_pad." + std::string(1, kXYZW[pads_.size()]) + " = " + padDot(ops[1]) + ";";
    pads_.push_back(dn);
    pendingCompute_.push_back("");
    pendingStore_.push_back(s);
    return;
  } else if (name == "texm3x2tex" || name == "texm3x2depth") {
    needT(*d);
    if (pads_.size() != 1) Fail("needs one texm3x2pad before it");
    pads_.clear();
    // The stored first row and this instruction's own row make up the pair (u, v).
    std::string uv = "vec4(kt_pad.x, " + padDot(ops[1]) + ", 0.0, 1.0)";
    if (name == "texm3x2tex") {
      v = Sample(dn, SamplerType::tex2d, uv, "");
    } else {
      // z / w into the depth; w = 0 gives 1.
      temps_.insert("oDepth");
      written_.insert("oDepth");
      pendingCompute_.push_back("vec4 kt_z = " + uv + ";");
      pendingStore_.push_back("oDepth = vec4(kt_z.y == 0.0 ? 1.0 : kt_z.x / kt_z.y);");
      return;
    }
  } else if (name == "texm3x3tex" || name == "texm3x3spec" || name == "texm3x3vspec" || name == "texm3x3") {
    needT(*d);
    if (pads_.size() != 2) Fail("needs two texm3x3pad before it");
    // The third row joins the two stored ones to make a direction, which is used as it is, looked
    // up in a cube map, or used as the normal of a reflection.
    std::string n = "vec3(kt_pad.xy, " + padDot(ops[1]) + ")";
    std::string e;
    if (name == "texm3x3spec") e = "(" + Src(ops[2]) + ").xyz";
    // The eye vector is spread over the w components of the three coordinate sets. It has to be
    // built before pads_ is cleared, since the first two stage numbers are kept there.
    if (name == "texm3x3vspec")
      e = "vec3(kt_TexCoord[" + std::to_string(pads_[0]) + "].w, kt_TexCoord[" + std::to_string(pads_[1]) + "].w, " + tc + ".w)";
    pads_.clear();
    if (name == "texm3x3") v = "vec4(" + n + ", 1.0)";
    else if (name == "texm3x3tex") v = Sample(dn, SamplerType::cube, "vec4(" + n + ", 1.0)", "");
    else v = Sample(dn, SamplerType::cube, "vec4(kt_reflect(" + n + ", " + e + "), 1.0)", "");
  } else if (name == "texdp3" || name == "texdp3tex") {
    needT(*d);
    std::string u = padDot(ops[1]);
    v = name == "texdp3" ? "vec4(" + u + ")" : Sample(dn, SamplerType::tex2d, "vec4(" + u + ", 0.0, 0.0, 1.0)", "");
  }
  // ps_1_4: the destination register names the stage; t# are the coordinates.
  else if (name == "texld" && ver_ == V14) {
    if (d->kind != "r") Fail(d->text + ": texld writes a temporary register (r#)");
    const Operand& s = ops[1];
    if (s.kind != "t" && s.kind != "r") Fail(s.text + ": a texture coordinate or temporary register is needed");
    std::string c = Base(s);
    std::string div = s.divide == 3 ? "(" + c + ").z" : s.divide == 4 ? "(" + c + ").w" : "";
    // The division is done here, because the read itself is a plain 2D one. With _dz, (2, 4, 2)
    // looks up at (1, 2).
    if (!div.empty()) c = "vec4((" + c + ").xy / " + div + ", 0.0, 1.0)";
    v = Sample(dn, SamplerType::tex2d, c, "");
  } else if (name == "texcrd") {
    if (d->kind != "r") Fail(d->text + ": texcrd writes a temporary register (r#)");
    const Operand& s = ops[1];
    if (s.kind != "t") Fail(s.text + ": a texture coordinate register is needed");
    std::string c = Base(s);
    std::string div = s.divide == 3 ? "(" + c + ").z" : s.divide == 4 ? "(" + c + ").w" : "";
    // Without a divisor the three components pass through with w set to 1. With one, x and y are
    // divided and the other two become 1.
    v = div.empty() ? "vec4((" + c + ").xyz, 1.0)" : "vec4((" + c + ").xy / " + div + ", 1.0, 1.0)";
  } else if (name == "texdepth") {
    if (d->kind != "r" || d->index != 5) Fail(d->text + ": texdepth reads r5");
    temps_.insert("r5");
    temps_.insert("oDepth");
    written_.insert("oDepth");
    pendingCompute_.push_back("");
    // r5.x / r5.y is the new depth, and a zero divisor gives 1. Only x is copied to gl_FragDepth
    // later.
    pendingStore_.push_back("oDepth = vec4(r5.y == 0.0 ? 1.0 : r5.x / r5.y);");
    return;
  }
  // ps_2_0 and later: texld dst, coordinate, sampler.
  else if (name == "texld" || name == "texldp" || name == "texldb" || name == "texldl" || name == "texldd") {
    const Operand& s = ops[2];
    if (s.kind != "s" || s.hasSwizzle || s.neg) Fail(s.text + ": a sampler (s#) is needed");
    auto it = samplers_.find(s.index);
    if (it == samplers_.end()) Fail(s.text + ": not declared (dcl_2d, dcl_cube or dcl_volume)");
    std::string c = src(1);
    if (name == "texldd") {
      std::string s2 = Sampler(s.index, it->second);
      // The derivatives must have as many components as the coordinate, so one suffix serves all
      // three.
      const char* sw = it->second == SamplerType::tex2d ? ".xy" : ".xyz";
      v = "textureGrad(" + s2 + ", (" + c + ")" + sw + ", (" + src(3) + ")" + sw + ", (" + src(4) + ")" + sw + ")";
    } else {
      const char* how = name == "texldp" ? "proj" : name == "texldb" ? "bias" : name == "texldl" ? "lod" : "";
      v = Sample(s.index, it->second, c, how);
    }
  } else {
    Fail("unknown instruction");
  }
  if (!d) Fail("needs a destination");
  if (d->kind == "p") Fail(d->text + ": only setp writes the predicate");
  // Before 2.0 there is no mova, and mov writes the address register instead.
  if (d->kind == "a0" && name != "mova" && !(name == "mov" && ver_ < V20)) Fail(d->text + ": the address register is written by mova");
  if (name == "mova" && d->kind != "a0") Fail(d->text + ": mova writes a0");
  // Scaling comes before the clamp: with _x2_sat, 0.7 becomes 1.4 and then 1. The other order
  // would let values above 1 through.
  if (scale != 1.0f) v = "(" + v + ") * " + FloatLit(scale);
  if (sat) v = "clamp(" + v + ", 0.0, 1.0)";
  // Co-issued instructions (ps_1_x "+") compute both values before either is written.
  std::string tv = "kt_v" + std::to_string(pendingCompute_.size());
  pendingCompute_.push_back("vec4 " + tv + " = " + v + ";");
  std::string value = tv;
  if (!pred.empty()) {
    // Only the components the predicate allows change.
    std::string cur = d->kind == "a0" ? "vec4(a0)"
                      : (d->kind == "oPos" || d->kind == "oFog" || d->kind == "oPts" || d->kind == "oDepth")
                          ? d->kind
                          : d->kind + std::to_string(dn);
    if (d->kind == "r") temps_.insert(cur);
    // mix with a bvec4 picks by component: the new value where the predicate is true, the current
    // one where it is false. The mask is still applied by Store afterwards.
    value = "mix(" + cur + ", " + tv + ", " + pred + ")";
  }
  pendingStore_.push_back(Store(*d, value));
  // Any instruction that gets here ends a run of pads, so pads must stand directly before the
  // matrix instruction that uses them.
  pads_.clear();
}

// ------------------------------------------------------------------ the program

const char* kHelpers =
    "float kt_rcp(float x) { return x == 1.0 ? 1.0 : x == 0.0 ? uintBitsToFloat(0x7F800000u) : 1.0 / x; }\n"
    "float kt_rsq(float x) { x = abs(x); return x == 1.0 ? 1.0 : x == 0.0 ? uintBitsToFloat(0x7F800000u) : inversesqrt(x); }\n"
    "float kt_log(float x) { x = abs(x); return x == 0.0 ? -uintBitsToFloat(0x7F7FFFFFu) : log2(x); }\n"
    "float kt_pow(float x, float y) { return exp2(y * kt_log(x)); }\n"
    "vec4 kt_nrm(vec4 v) { return v * inversesqrt(dot(v.xyz, v.xyz)); }\n"
    "vec4 kt_lit(vec4 s) {\n"
    "  vec4 d = vec4(1.0, 0.0, 0.0, 1.0);\n"
    "  if (s.x > 0.0) { d.y = s.x; if (s.y > 0.0) d.z = pow(s.y, clamp(s.w, -127.9961, 127.9961)); }\n"
    "  return d;\n"
    "}\n"
    "vec4 kt_dst(vec4 a, vec4 b) { return vec4(1.0, a.y * b.y, a.z, b.w); }\n"
    "vec4 kt_expp(float x) { float f = floor(x); return vec4(exp2(f), x - f, exp2(x), 1.0); }\n"
    "vec4 kt_logp(float x) {\n"
    "  float a = abs(x);\n"
    "  if (a == 0.0) return vec4(-uintBitsToFloat(0x7F7FFFFFu), 1.0, -uintBitsToFloat(0x7F7FFFFFu), 1.0);\n"
    "  float e = floor(log2(a));\n"
    "  return vec4(e, a / exp2(e), log2(a), 1.0);\n"
    "}\n"
    "vec3 kt_reflect(vec3 n, vec3 e) { return 2.0 * n * dot(n, e) / dot(n, n) - e; }\n";

// Returns false with a message in *error, if one was given, and leaves *out alone, as it is filled
// only after the last check. The object keeps its state from the run, so each text needs a new
// Translator.
bool Translator::Run(const char* text, size_t length, AsmProgram* out, std::string* error) {
  try {
    line_ = 1;
    if (!text) Fail("no text");
    // length is an upper limit: the text ends earlier at a zero byte.
    length = strnlen(text, length);
    if (length > kAsmMaxSource) Fail("the text is longer than " + std::to_string(kAsmMaxSource) + " bytes");
    // Comments become blanks (line breaks kept): //, ; and /* */.
    std::string s(text, length);
    // Comments are overwritten in place, so positions and line numbers stay the same for the
    // messages.
    for (size_t i = 0; i < s.size();) {
      if (s.compare(i, 2, "//") == 0 || s[i] == ';') {
        while (i < s.size() && s[i] != '\n') s[i++] = ' ';
      } else if (s.compare(i, 2, "/*") == 0) {
        size_t end = s.find("*/", i + 2);
        // A block comment that is never closed runs to the end of the text and is not an error by
        // itself.
        end = end == std::string::npos ? s.size() : end + 2;
        for (; i < end; ++i)
          if (s[i] != '\n') s[i] = ' ';
      } else {
        ++i;
      }
    }
    size_t at = 0;
    line_ = 0;
    // The test includes the end position, so a last line without a line break is still read. The
    // step past the final position ends the loop.
    while (at <= s.size()) {
      size_t nl = s.find('\n', at);
      if (nl == std::string::npos) nl = s.size();
      ++line_;
      std::string ln = Trim(s.substr(at, nl - at));
      at = nl + 1;
      op_.clear();
      if (ln.empty()) continue;
      for (char c : ln)
        if ((unsigned char)c < 0x20 && c != '\t' && c != '\r') Fail("unexpected control character");
      Instruction(ln);
      // Blank lines do not get here, so errors about the whole program point to real text and not
      // to the empty end of the file.
      lastLine_ = line_;
    }
    // What is wrong with the program as a whole is told at its last instruction.
    line_ = std::max(lastLine_, 1);
    // The last instruction is still pending, as nothing has followed to print it.
    Flush();
    op_.clear();
    if (ver_ == 0) Fail("empty program: the version (vs_1_1 ... ps_3_0) is missing");
    if (!blocks_.empty()) {
      char b = blocks_.back();
      // Points to the line that opened the block, which helps more than the end of the program
      // would.
      line_ = blockLines_.back();
      op_ = b == 'r' ? "rep" : b == 'l' ? "loop" : b == 'e' ? "else" : "if";
      Fail(b == 'r' ? "no endrep" : b == 'l' ? "no endloop" : "no endif");
    }
    for (const auto& f : called_)
      if (!functions_.count(f.first)) {
        line_ = f.second.first;
        op_ = f.second.second;
        // Cutting the four characters of "kt_l" turns the function name back into the label as it
        // was written: kt_l3 is reported as l3.
        Fail("l" + f.first.substr(4) + ": no label defines it");
      }
    // Subroutines may not call themselves, directly or through others (GLSL cannot either).
    for (const auto& f : called_) {
      // Follows calls outward from f and fails if f turns up again, so both l1 calling itself and
      // l1 calling l2 calling l1 are found. seen visits each function once, which ends the search
      // even when it enters a cycle that f is not part of.
      std::set<std::string> seen;
      std::vector<std::string> todo(calls_[f.first].begin(), calls_[f.first].end());
      while (!todo.empty()) {
        std::string g = todo.back();
        todo.pop_back();
        if (g == f.first) {
          line_ = f.second.first;
          op_ = f.second.second;
          Fail("l" + f.first.substr(4) + ": calls itself");
        }
        if (seen.insert(g).second) todo.insert(todo.end(), calls_[g].begin(), calls_[g].end());
      }
    }
    // Register files shared here: int and bool constants live in the float file.
    for (int i : usedI_)
      if (usedC_.count(i) || (relativeC_))
        Fail("i" + std::to_string(i) + " and c" + std::to_string(i) + " share register " + std::to_string(i) +
             " in this layer: give one of them a def or another register");
    // Relative addressing claims the whole constant file as one array, so it clashes with any
    // index. Registers with a def take no place in the file, which is why only the used sets are
    // compared.
    for (int b : usedB_)
      if (usedC_.count(b) || usedI_.count(b) || relativeC_)
        Fail("b" + std::to_string(b) + " shares register " + std::to_string(b) +
             " with c" + std::to_string(b) + " or i" + std::to_string(b) + " in this layer");
    if (pixel_ && ver_ >= V20 && !written_.count("oC0")) Fail("the program never writes oC0");
    if (!pixel_) {
      // oPos serves the versions before 3.0. In vs_3_0 the position is whichever o# was declared
      // with that usage, and it must also have been written.
      bool pos = written_.count("oPos") != 0;
      for (const auto& o : outputs_)
        if (o.second.name == "position" && written_.count("o" + std::to_string(o.first))) pos = true;
      if (!pos) Fail("the program never writes the position");
    }
    Declarations(out);
    out->pixel = pixel_;
    // 30 splits into 3 and 0, and 2_x, held as 21, into 2 and 1.
    out->major = ver_ / 10;
    out->minor = ver_ % 10;
    return true;
  } catch (const AsmError& e) {
    if (error) *error = e.text;
    return false;
  }
}

// The order of the parts matters, since GLSL needs a name declared before it is used: helpers,
// constants, registers, prototypes, bodies and last the entry function.
void Translator::Declarations(AsmProgram* out) {
  std::string g;
  g += kHelpers;
  // Constants: defs as consts, the rest as uniforms named after their registers, one a line.
  for (const auto& c : defC_) g += "const vec4 c" + std::to_string(c.first) + " = " + Vec4Lit(c.second.data()) + ";\n";
  for (const auto& c : defI_)
    g += "const ivec4 i" + std::to_string(c.first) + " = ivec4(" + std::to_string(c.second[0]) + ", " +
         std::to_string(c.second[1]) + ", " + std::to_string(c.second[2]) + ", " + std::to_string(c.second[3]) + ");\n";
  for (const auto& b : defB_) g += "const bool b" + std::to_string(b.first) + " = " + (b.second ? "true" : "false") + ";\n";
  std::vector<AsmConstant> table;
  const int file = Limit("c");
  if (relativeC_) {
    // The array covers the whole file, 256 registers in a vertex program, because the index is
    // known only when the shader runs.
    g += "uniform vec4 c[" + std::to_string(file) + "];\n";
    table.push_back({'c', 0, file, "c"});
    std::string f = "vec4 kt_C(int i) {\n  i = clamp(i, 0, " + std::to_string(file - 1) + ");\n";
    // Defined constants are not part of the uploaded array, so kt_C compares the index with each
    // of them first and reads the array only if none fits. The clamp before that keeps the index
    // inside the file.
    for (const auto& c : defC_) f += "  if (i == " + std::to_string(c.first) + ") return c" + std::to_string(c.first) + ";\n";
    f += "  return c[i];\n}\n";
    g += f;
  }
  for (int c : usedC_) {
    if (relativeC_) {
      // The bodies already say c5 when a later line turns out to use relative addressing. The
      // macro redirects that name to the array, and the table needs no entry, as the one for the
      // array covers it.
      g += "#define c" + std::to_string(c) + " c[" + std::to_string(c) + "]\n";
      continue;
    }
    g += "uniform vec4 c" + std::to_string(c) + ";\n";
    table.push_back({'c', c, 1, "c" + std::to_string(c)});
  }
  for (int i : usedI_) {
    g += "uniform ivec4 i" + std::to_string(i) + ";\n";
    table.push_back({'i', i, 1, "i" + std::to_string(i)});
  }
  for (int b : usedB_) {
    g += "uniform bool b" + std::to_string(b) + ";\n";
    table.push_back({'b', b, 1, "b" + std::to_string(b)});
  }
  for (const auto& s : samplers_) {
    const char* type = s.second == SamplerType::cube ? "samplerCube" : s.second == SamplerType::volume ? "sampler3D" : "sampler2D";
    // The binding is fixed to the stage number in the text, so s2 reads from texture unit 2.
    g += "layout(binding = " + std::to_string(s.first) + ") uniform " + type + " s" + std::to_string(s.first) + ";\n";
    table.push_back({'s', s.first, 1, "s" + std::to_string(s.first)});
  }
  // Registers: vec4 globals.
  std::set<std::string> regs = temps_;
  for (const auto& in : inputs_) regs.insert("v" + std::to_string(in.first));
  for (const auto& o : outputs_) regs.insert("o" + std::to_string(o.first));
  // The entry function returns this register, so it must be declared even if no instruction
  // mentions it. ps_1_x programs need the same for r0 and have no earlier check that it was
  // written.
  if (pixel_ && ver_ >= V20) regs.insert("oC0");
  if (pixel_ && ver_ < V20) regs.insert("r0");
  // Each register starts at zero, so a component that the program never writes has a defined
  // value.
  for (const std::string& r : regs) g += "vec4 " + r + " = vec4(0.0);\n";
  if (usesA0_) g += "ivec4 a0 = ivec4(0);\n";
  if (usesAL_) g += "int aL = 0;\n";
  if (usesP0_) g += "bvec4 p0 = bvec4(false);\n";
  if (usesPad_) g += "vec4 kt_pad = vec4(0.0);\n";
  // oC0 is missing here because the entry function returns it. The other targets are outputs with
  // fixed locations and are declared only if they are written.
  for (int k = 1; k < 4; ++k)
    if (written_.count("oC" + std::to_string(k)))
      g += "layout(location = " + std::to_string(k) + ") out vec4 kt_oC" + std::to_string(k) + ";\n";
  // Prototypes come first, because the main body calls functions that follow it, and they may call
  // one another in any order.
  for (const std::string& f : order_)
    if (f != "main") g += "void " + f + "();\n";
  g += "void kt_main() {\n" + functions_["main"] + "}\n";
  for (const std::string& f : order_)
    if (f != "main") g += "void " + f + "() {\n" + functions_[f] + "}\n";
  // The entry: inputs in, the body, outputs out.
  std::string in, outs;
  // Only 3.0 copies its inputs into v# variables. Older pixel versions read the incoming values
  // directly through Base.
  if (pixel_ && ver_ >= V30) {
    for (const auto& i : inputs_) {
      const Usage& u = i.second;
      std::string src = u.name == "texcoord" ? "kt_TexCoord[" + std::to_string(u.index) + "]"
                        : u.name == "color"  ? (u.index == 0 ? "kt_Diffuse" : "kt_Specular")
                                             : "vec4(kt_Fog, 0.0, 0.0, 1.0)";
      in += "  v" + std::to_string(i.first) + " = " + src + ";\n";
    }
  }
  if (!pixel_) {
    for (const auto& i : inputs_) {
      const Usage& u = i.second;
      // Attributes with fewer than four components are filled up: a normal gets w = 1, and a point
      // size becomes (size, 0, 0, 1).
      std::string src = u.name == "position"   ? "kt_Position"
                        : u.name == "normal"   ? "vec4(kt_Normal, 1.0)"
                        : u.name == "psize"    ? "vec4(kt_PSize, 0.0, 0.0, 1.0)"
                        : u.name == "color"    ? "kt_Color" + std::to_string(u.index)
                        : u.name == "texcoord" ? "kt_Tex" + std::to_string(u.index)
                        : u.name == "tangent"  ? "vec4(kt_Tangent, 1.0)"
                                               : "vec4(kt_Binormal, 1.0)";
      in += "  v" + std::to_string(i.first) + " = " + src + ";\n";
    }
    // Before 3.0 the two colours leave the vertex stage limited to 0..1. In 3.0 they pass
    // unchanged.
    auto colour = [&](const std::string& v) { return ver_ >= V30 ? v : "clamp(" + v + ", 0.0, 1.0)"; };
    // Only outputs that the program writes are copied. For the others nothing is assigned here, so
    // the zero its register started with does not replace what the wrapper may have set.
    if (written_.count("oPos")) outs += "  gl_Position = oPos;\n";
    for (int k = 0; k < 2; ++k)
      if (written_.count("oD" + std::to_string(k)))
        outs += std::string("  ") + (k ? "kt_Specular" : "kt_Diffuse") + " = " + colour("oD" + std::to_string(k)) + ";\n";
    for (int k = 0; k < 8; ++k)
      if (written_.count("oT" + std::to_string(k))) outs += "  kt_TexCoord[" + std::to_string(k) + "] = oT" + std::to_string(k) + ";\n";
    if (written_.count("oFog")) outs += "  kt_Fog = oFog.x;\n";
    for (const auto& o : outputs_) {
      std::string r = "o" + std::to_string(o.first);
      // A declared output that is never written is left out, in the same way as the older
      // registers above.
      if (!written_.count(r)) continue;
      const Usage& u = o.second;
      if (u.name == "position") outs += "  gl_Position = " + r + ";\n";
      else if (u.name == "color") outs += std::string("  ") + (u.index ? "kt_Specular" : "kt_Diffuse") + " = " + r + ";\n";
      else if (u.name == "texcoord") outs += "  kt_TexCoord[" + std::to_string(u.index) + "] = " + r + ";\n";
      else if (u.name == "fog") outs += "  kt_Fog = " + r + ".x;\n";
    }
    g += "void kt_asm() {\n" + in + "  kt_main();\n" + outs + "}\n";
  } else {
    for (int k = 1; k < 4; ++k)
      if (written_.count("oC" + std::to_string(k))) outs += "  kt_oC" + std::to_string(k) + " = oC" + std::to_string(k) + ";\n";
    if (written_.count("oDepth")) outs += "  gl_FragDepth = oDepth.x;\n";
    // The colour comes from oC0, or in the 1.x versions from r0, which doubles as their output
    // register.
    g += "vec4 kt_asm(vec2 kt_t) {\n" + in + "  kt_main();\n" + outs + "  return " + (ver_ >= V20 ? "oC0" : "r0") + ";\n}\n";
  }
  out->body = g;
  out->entry = "kt_asm";
  out->constants = table;
}

}  // namespace

bool TranslateAssembly(const char* text, size_t length, AsmProgram* out, std::string* error) {
  Translator t;
  // Works on a local result, so *out changes only on success. A null out is allowed, for a caller
  // that only wants to know whether the text is valid.
  AsmProgram p;
  if (!t.Run(text, length, &p, error)) return false;
  if (out) *out = p;
  return true;
}

ShaderCode* AssembleShaderCode(Device* device, const char* text, size_t length, std::string* error) {
  AsmProgram p;
  if (!TranslateAssembly(text, length, &p, error)) return nullptr;
  std::string log;
  // Gets the version and the entry name from the translation. Returning null covers both failures,
  // and the message tells a fault in the text from a refusal by the GL compiler.
  ShaderCode* c = CompileShaderCode(device, p.pixel, p.major, p.body, p.entry, &log);
  if (!c) {
    // The translation is ours: a program it accepts should compile. Say so with the GL log.
    if (error) *error = "the translated program failed to compile: " + log;
    return nullptr;
  }
  // GL listed the constants in an order of its own: each goes to its register.
  for (ShaderUniform& u : c->uniforms)
    for (const AsmConstant& k : p.constants)
      if (k.name == u.name) u.firstReg = (UINT)k.index;
  PrepareSpecialisation(c);  // its key covers the registers as now placed
  return c;
}

}  // namespace ktd3d9
