// The assembler's refusals: each names the line (comments and blank lines counted) and the
// instruction, and says what is wrong. What it accepts is drawn in the d3d9 gl tests.
#include <gtest/gtest.h>

#include <string>

#include "platform/d3dx9/assembler.h"

namespace {

// Turns a translation into one string to compare: the error text, or "(accepted)" when the program
// assembled. A program that should have been refused thus fails its comparison with a readable
// word instead of an empty string.
std::string Refusal(const std::string& text) {
  ktd3d9::AsmProgram p;
  std::string error;
  if (ktd3d9::TranslateAssembly(text.c_str(), text.size(), &p, &error)) return "(accepted)";
  return error;
}

// Builds the long programs for the limit cases below; a count of 0 or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string o;
  for (int i = 0; i < n; ++i) o += s;
  return o;
}

// Each program is refused for one reason, and the whole message is compared, so a change of
// wording in the assembler has to be made here too. Faults in a line are told at that line. Faults
// of the whole program, such as an output that is not written, are told at its last instruction,
// but an unclosed `if` at the `if` and a recursive subroutine at the first call leading into it.
TEST(Assembler, ErrorsNameTheLineAndTheInstruction) {
  const struct {
    const char* why;
    std::string text;
    std::string error;
  } cases[] = {
      {"no version", "mov r0, c0\n",
       "line 1: the program must start with its version (vs_1_1, vs_2_0, vs_2_x, vs_3_0, ps_1_1 to ps_1_4, ps_2_0, "
       "ps_2_x, ps_3_0), not \"mov\""},
      {"a version this layer does not run", "ps_4_0\n",
       "line 1: the program must start with its version (vs_1_1, vs_2_0, vs_2_x, vs_3_0, ps_1_1 to ps_1_4, ps_2_0, "
       "ps_2_x, ps_3_0), not \"ps_4_0\""},
      {"nothing but comments", "// nothing\n; still nothing\n/* and\n nothing */\n",
       "line 1: empty program: the version (vs_1_1 ... ps_3_0) is missing"},
      {"a second version", "ps_2_0\nvs_2_0\n", "line 2: vs_2_0: a second version line"},
      {"lines counted through comments", "ps_2_0\n/* two\nlines */\n// and one\nfoo r0\n",
       "line 5: foo: unknown instruction"},
      {"an instruction of a later version", "ps_1_1\ntexld r0, t0\n", "line 2: texld: not an instruction of ps_1_1"},
      {"a vertex instruction in a pixel program", "ps_3_0\nlit r0, c0\n", "line 2: lit: not an instruction of ps_3_0"},
      {"operand count", "vs_1_1\ndcl_position v0\nmad r0, v0, c0\n", "line 3: mad: needs 4 operands, got 3"},
      {"a missing operand", "ps_2_0\nadd r0, , c0\n", "line 2: add: an operand is missing"},
      {"a register past the file", "ps_2_0\nmov oC0, c32\n",
       "line 2: mov: c32: register out of range (ps_2_0 has 32)"},
      {"a register the version lacks", "ps_1_1\nmov r0, i0\n", "line 2: mov: i0: no such register in ps_1_1"},
      {"not a register", "ps_2_0\nmov oC0, q0\n", "line 2: mov: q0: not a register"},
      {"a sampler never declared", "ps_2_0\ndcl t0\ntexld r0, t0, s0\nmov oC0, r0\n",
       "line 3: texld: s0: not declared (dcl_2d, dcl_cube or dcl_volume)"},
      {"a texture coordinate never declared", "ps_2_0\nmov oC0, t0\n", "line 2: mov: t0: not declared (dcl t0)"},
      {"a vertex input never declared", "vs_2_0\nmov oPos, v0\n", "line 2: mov: v0: not declared (dcl_usage v0)"},
      {"a swizzle letter", "ps_2_0\nmov oC0, c0.xq\n", "line 2: mov: c0.xq: bad swizzle or mask"},
      {"a mask out of order", "ps_2_0\nmov oC0.yx, c0\n",
       "line 2: mov: oC0.yx: mask components must be in order x, y, z, w"},
      {"writing an input", "ps_2_0\ndcl v0\nmov v0, c0\n", "line 3: mov: v0: cannot be written"},
      {"reading an output", "ps_2_0\nmov r0, oC0\n", "line 2: mov: oC0: output registers cannot be read"},
      {"a scalar source without a replicate swizzle", "ps_2_0\nrcp r0, c0\n",
       "line 2: rcp: c0: needs a replicate swizzle (.x, .y, .z or .w)"},
      {"a 1_x modifier in ps_2_0", "ps_2_0\nmov_x2 oC0, c0\n", "line 2: mov_x2: modifier _x2 does not exist here"},
      {"a 1_x source modifier in ps_2_0", "ps_2_0\nmov oC0, c0_bx2\n",
       "line 2: mov: c0_bx2: modifier _bx2 does not exist in ps_2_0"},
      {"co-issue outside ps_1_x", "ps_2_0\nmov r0, c0\n+mov r0.a, c1\n",
       "line 3: mov: co-issue (+) exists only in ps_1_x"},
      {"a predicate before 2_x", "ps_2_0\n(p0) mov oC0, c0\n", "line 2: mov: predicates need version 2_x or 3_0"},
      {"def with a word for a number", "ps_2_0\ndef c0, 1, x, 0, 0\n", "line 2: def: x: not a number"},
      {"def of a constant already read", "ps_2_0\nmov oC0, c0\ndef c0, 1, 1, 1, 1\n",
       "line 3: def: c0: defined after it was read"},
      {"def with three values", "ps_2_0\ndef c0, 1, 1, 1\n", "line 2: def: four values are needed"},
      {"def with an infinite value", "ps_2_0\ndef c0, 1, inf, 0, 0\n", "line 2: def: inf: not a number"},
      {"defi with a fraction", "vs_2_0\ndefi i0, 1, 2.5, 0, 0\n", "line 2: defi: 2.5: not an integer"},
      {"defi past 32 bits", "vs_2_0\ndefi i0, 1, 4294967296, 0, 0\n", "line 2: defi: 4294967296: not an integer"},
      {"defi with five values", "vs_2_0\ndefi i0, 1, 2, 3, 4, 5\n", "line 2: defi: four integers are needed"},
      {"defi of a constant already read", "vs_2_0\ndcl_position v0\nrep i0\nendrep\nmov oPos, v0\ndefi i0, 1, 0, 0, 0\n",
       "line 6: defi: i0: defined after it was read"},
      {"defb with a number", "ps_3_0\ndefb b0, 1\n", "line 2: defb: 1: true or false is needed"},
      {"a usage in ps_2_0", "ps_2_0\ndcl_texcoord0 t0\n",
       "line 2: dcl_texcoord0: ps_2_0 declares t# and v# without a usage"},
      {"a pixel input no vertex stage hands on", "ps_3_0\ndcl_normal v0\n",
       "line 2: dcl_normal: pixel programs read texcoord0-7, color0-1 and fog here"},
      {"a vertex texture", "vs_3_0\ndcl_2d s0\n", "line 2: dcl_2d: vertex textures are not supported by this layer"},
      {"bump-environment mapping", "ps_1_1\ntex t0\ntexbem t1, t0\n",
       "line 3: texbem: bump-environment-map instructions are not supported by this layer"},
      {"the address register as a value", "vs_2_0\ndcl_position v0\nmova a0.x, v0.x\nmin oPos, a0, v0\n",
       "line 4: min: a0: read through relative addressing only (c[a0.x])"},
      {"relative addressing in a pixel program before 3_0", "ps_2_0\nmov oC0, c[a0.x]\n",
       "line 2: mov: c[a0.x]: no relative addressing through a0.x in ps_2_0"},
      {"if without endif, told at the if", "ps_3_0\nif b0\nmov oC0, c0\n", "line 2: if: no endif"},
      {"endif without if", "ps_3_0\nmov oC0, c0\nendif\n", "line 3: endif: endif without if"},
      {"break outside a loop", "ps_3_0\nbreak\n", "line 2: break: break outside rep or loop"},
      {"rep counted by a float constant", "ps_3_0\nrep c0\n", "line 2: rep: c0: an integer constant (i#) is needed"},
      {"a call to a label nowhere", "vs_2_0\ndcl_position v0\ncall l2\nmov oPos, v0\n",
       "line 3: call: l2: no label defines it"},
      {"a subroutine calling itself through another",
       "vs_2_0\ndcl_position v0\nmov oPos, v0\ncall l1\nret\nlabel l1\ncall l2\nret\nlabel l2\ncall l1\nret\n",
       "line 4: call: l1: calls itself"},
      {"a pixel program without oC0", "ps_2_0\nmov r0, c0\n", "line 2: the program never writes oC0"},
      {"a vertex program without a position", "vs_1_1\ndcl_position v0\nmov oD0, v0\n",
       "line 3: the program never writes the position"},
      {"an int and a float constant on one register", "ps_2_x\nmov r0, c3\nrep i3\nadd r0, r0, c1\nendrep\nmov oC0, r0\n",
       "line 6: i3 and c3 share register 3 in this layer: give one of them a def or another register"},
      {"a control character", std::string("ps_2_0\nmov\x01 oC0, c0\n"), "line 2: unexpected control character"},
      {"blocks nested too deep", "ps_3_0\n" + Repeat("if b0\n", 25), "line 26: if: blocks nested deeper than 24"},
      {"too many instructions", "ps_2_0\n" + Repeat("mov oC0, c0\n", 4096),
       "line 4097: mov: more than 4096 instructions"},
      {"text past the limit", "ps_2_0\n" + std::string(ktd3d9::kAsmMaxSource, ' '), "line 1: the text is longer than 1048576 bytes"},
  };
  // The cases go on after a mismatch, so one run shows the messages that differ, each with its
  // description.
  for (const auto& c : cases) EXPECT_EQ(Refusal(c.text), c.error) << c.why;
}

// Text ends at its length or at a NUL, whichever comes first: what follows is never read.
TEST(Assembler, TextEndsAtItsLengthOrANul) {
  // The \0 stands inside the literal, so the array goes on behind it with text that would be
  // refused. It has to stay an array: a std::string built from this literal would stop at the NUL
  // and lose the rest.
  const char text[] = "ps_2_0\nmov oC0, c0\n\0garbage that would not assemble";
  // The program and the error string are shared by the three calls below, so the second call
  // translates into a program that has already been filled.
  ktd3d9::AsmProgram p;
  std::string error;
  // sizeof counts the text behind the NUL and the literal's own terminator, so the length allows
  // the garbage to be read; success shows that the NUL ended the text first.
  EXPECT_TRUE(ktd3d9::TranslateAssembly(text, sizeof text, &p, &error)) << error;
  // The reverse of the case above: no NUL before the unwanted word, so only the length can keep it
  // out.
  const std::string cut = "ps_2_0\nmov oC0, c0\nbogus";
  // The 5 is the number of letters in "bogus" and must follow any change to that word. The length
  // then ends just after the last newline, and a reader that went on to the terminator would meet
  // an unknown instruction.
  EXPECT_TRUE(ktd3d9::TranslateAssembly(cut.c_str(), cut.size() - 5, &p, &error)) << error;
  // A null text is refused even though the length claims 10 bytes, so the pointer is checked
  // before it is read. The effect reader differs here: its tests expect a null text to be accepted
  // as an empty effect.
  EXPECT_FALSE(ktd3d9::TranslateAssembly(nullptr, 10, &p, &error));
}

}  // namespace
