// build/bin/ktshader on the HLSL programs of the pipelines, an effect file, and files it must
// refuse: what it prints and its exit status.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/ToolRun.h"

namespace {

// The arguments are passed on as one string, so the tests put the quotes around paths themselves.
ToolRun Shader(const std::string& args) { return RunTool("ktshader", args); }

std::string Src(const char* path) { return std::string(KT_SOURCE_DIR) + "/" + path; }

// The process id goes after the name, giving for example "bad.ps.1234", so the file does not end
// in its usual extension and the mode has to come from the options. The temporary stream closes at
// the end of its statement, which puts the text on disk before the tool starts.
std::string TmpFile(const char* name, const std::string& text) {
  std::string path = std::string(KT_TEST_TMP) + "/" + name + "." + std::to_string(getpid());
  std::ofstream(path) << text;
  return path;
}

}  // namespace

// Each printed line is name, type, first register and register count. In gradient.ps, offsetw
// takes 7 registers from 0, so offseth starts at 7, offset at 7 + 7 = 14 and w at 15. Samplers
// count from 0 in their own space, yet the heading includes them: four float4 lines and one
// sampler make "constants 5".
TEST(KtShader, PrintsEachProgramsConstantTable) {
  // Constants the entry reads, packed in declaration order from c0; samplers at their s register.
  struct Case {
    const char* file;
    const char* entry;
    const char* profile;
    const char* lines;  // the table, as printed
  } cases[] = {
      {"tests/player/hlsl/yuv2rgb.ps", "rgb2lumn", "ps_2_0", "constants 2\noffset float4 0 1\ntex0 sampler 0 1\n"},
      {"tests/player/hlsl/gradient.ps", "gradient", "ps_3_0",
       "constants 5\noffsetw float4 0 7\noffseth float4 7 7\noffset float4 14 1\nw float4 15 1\ntex0 sampler 0 1\n"},
      {"tests/player/hlsl/gauss.ps", "bilateral2pass", "ps_2_0",
       "constants 4\nOffsetw float4 0 7\noffset float4 7 1\ntex0 sampler 0 1\ngrad sampler 1 1\n"},
      {"tests/player/hlsl/cartoon.ps", "quant", "ps_2_0",
       "constants 7\noffset float4 0 1\nquantd float4 1 1\nquantd2 float4 2 1\ncolormul float4 3 1\n"
       "colorpow float4 4 1\ntex0 sampler 0 1\ntex1 sampler 1 1\n"},
      // The pack's own GLSL, through the same tool.
      {"content/yuv2rgb.ps", "rgb2lumn", "ps_2_0", "constants 2\noffset float4 0 1\ntex0 sampler 0 1\n"},
  };
  for (const Case& c : cases) {
    ToolRun r = Shader("'" + Src(c.file) + "' --entry " + c.entry + " --profile " + c.profile);
    EXPECT_EQ(r.status, 0) << c.file << " " << c.entry << ": " << r.err;
    EXPECT_EQ(r.out, c.lines) << c.file << " " << c.entry;
  }
}

TEST(KtShader, PrintsAnAssembledProgramsConstantsByRegister) {
  // c0 is defined in the program, so only c3 and the sampler are the caller's to set.
  const std::string file = TmpFile("table.asm",
                                   "ps_2_0\ndef c0, 1, 0, 0, 1\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\n"
                                   "mul r0, r0, c3\nadd r0, r0, c0\nmov oC0, r0\n");
  ToolRun r = Shader("'" + file + "' --asm");
  EXPECT_EQ(r.status, 0) << r.err;
  // Assembly gives its constants no names, so the register itself stands in the name column.
  EXPECT_EQ(r.out, "constants 2\nc3 float4 3 1\ns0 sampler 0 1\n");
}

TEST(KtShader, PrintsAnEffectsParametersTechniquesAndPasses) {
  ToolRun r = Shader("'" + Src("tests/tools/ktshader/glow.fx") + "' --effect");
  EXPECT_EQ(r.status, 0) << r.err;
  // The whole output is compared, so order and indentation count too. Annotations follow their
  // parameter or technique, indented by two spaces, and the sampler counts as one of the four
  // parameters.
  EXPECT_EQ(r.out,
            "parameters 4\n"
            "wvp float 4x4 : WorldViewProjection\n"
            "  <UIName = \"placement\">\n"
            "glow float 1x4\n"
            "  <UIName = \"Glow\">\n"
            "  <UIMax = 4>\n"
            "picture texture 1x1 : Texture0\n"
            "pictureSampler sampler2D 1x1\n"
            "techniques 2\n"
            "technique Glow passes 1\n"
            "  <Mode = \"bright\">\n"
            "  pass P0\n"
            "technique Plain passes 1\n"
            "  pass P0\n");
}

// The temporary files are written while the table is being built, so they exist before the first
// run. Line numbers start at 1: in bad.fx the unknown value MAYBE stands on the third line. The
// usage cases name an effect file that other tests read successfully, so the options alone cause
// the refusal.
TEST(KtShader, RefusalsGiveTheLineAndExitOne) {
  struct Case {
    const char* why;
    std::string args;
    const char* inErr;
  } cases[] = {
      {"an HLSL error on line 2", "'" + TmpFile("bad.ps", "float4 a;\nfloat4 main() : COLOR0 { return b; }\n") +
                                      "' --entry main --profile ps_2_0",
       ":2:"},
      {"an effect-file error on line 3",
       "'" + TmpFile("bad.fx", "float4 a;\ntechnique T {\n pass { ZEnable = MAYBE; }\n}\n") + "' --effect", "line 3:"},
      {"assembly that is no assembly", "'" + TmpFile("bad.asm", "ps_2_0\nnonsense r0\n") + "' --asm", "line 2: nonsense"},
      {"a file that is not there", "/nonexistent/shader.ps --effect", "cannot read"},
      {"no mode", "'" + Src("tests/tools/ktshader/glow.fx") + "'", "usage"},
      {"an entry without a profile", "'" + Src("tests/tools/ktshader/glow.fx") + "' --entry ps", "usage"},
  };
  for (const Case& c : cases) {
    ToolRun r = Shader(c.args);
    // The status must be exactly 1, so a tool that ended with some other failure code does not
    // count as having refused.
    EXPECT_EQ(r.status, 1) << c.why << ": " << r.out;
    EXPECT_FALSE(r.err.empty()) << c.why;
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << c.why << ": " << r.err;
  }
}
