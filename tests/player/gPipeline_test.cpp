// The pass chains as calls on the render-device interface: which target each pass draws into,
// what it reads, which program and constants it gets, and when a chain must not run at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ktIFace.h"
#include "player/gPipeline.h"
#include "render/ktHWShader.h"
#include "render/ktRDevice.h"
#include "tests/render/RecordingDevice.h"

namespace {

// A shader that records what the pipeline does with it into the device's call list.
class RecordingShader : public ktHWShader {
 public:
  // The shader borrows the device's list, so its binds and constants land between the device's own
  // calls in the order they happen. The list must outlive the shader.
  explicit RecordingShader(std::vector<std::string>* calls) : calls_(calls) {}
  // Stays "(empty)" until a compile succeeds, which is how a test tells a bound shader without a
  // program from one that has its program.
  std::string entry = "(empty)";

  void Bind() override { Rec("Bind " + entry); }
  void Unbind() override { Rec("Unbind " + entry); }
  // %g keeps six significant digits, so the expected strings in the tests are rounded: 0.5/12 is
  // written as 0.0416667.
  void SetFloat(const char* n, float v) override { Rec(Fmt("SetFloat %s %g", n, v)); }
  // Calls that leave no record are invisible to the tests, even to those that compare the whole
  // sequence.
  void SetInt(const char*, int) override {}
  void SetVector(const char* n, const float* v) override {
    Rec(Fmt("SetVector %s %g %g %g %g", n, v[0], v[1], v[2], v[3]));
  }
  void SetMatrix(const char*, const KTMATRIX*) override {}
  void SetFloatArray(const char*, const float*, int) override {}
  // Records the first and last steps and the first weight.
  void SetVectorArray(const char* n, const float* v, int count) override {
    // A step is four floats, so with a count of 7 the last one starts at v + 24. The count must be
    // at least 1.
    const float* last = v + 4 * (count - 1);
    Rec(Fmt("SetVectorArray %s %d %g %g %g %g %g", n, count, v[0], v[1], v[2], last[0], last[1]));
  }
  void SetMatrixArray(const char*, const KTMATRIX*, int) override {}
  void SetIntArray(const char*, const int*, int) override {}
  void Release() override {}
  void AssemblePixelShader(const char*) override {}
  void AssembleVertexShader(const char*) override {}
  // Entries whose compile fails.
  static std::vector<std::string> failing;
  // The attempt is recorded before it is judged, so an entry listed in `failing` still shows up
  // among the compile calls. The result is false for an empty source or a listed entry.
  bool Compile(const char* source, const char* e, const char* profile) override {
    Rec(Fmt("Compile %s %s", e, profile));
    if (!source || !*source) return false;
    for (const std::string& f : failing)
      if (f == e) return false;
    // Set after the checks, so a failed compile leaves the former name in place.
    entry = e;
    return true;
  }
  bool Load(const char*, const char*, const char*) override { return false; }
  void SetValue(const char*, const void*, uint32_t) override {}

 private:
  // The function is static, so there is no hidden object argument and the format string is
  // argument 1. Text beyond 255 characters is cut by vsnprintf.
  static std::string Fmt(const char* f, ...) __attribute__((format(printf, 1, 2))) {
    char b[256];
    va_list ap;
    va_start(ap, f);
    vsnprintf(b, sizeof b, f, ap);
    va_end(ap);
    return b;
  }
  void Rec(const std::string& s) { calls_->push_back(s); }
  std::vector<std::string>* calls_;
};

// Shared by every shader in the program, which is why the fixture's SetUp empties it before each
// test.
std::vector<std::string> RecordingShader::failing;

class ShaderDevice : public RecordingDevice {
 public:
  // When false, CreateShader still records the request but returns null, like a device without
  // shader support.
  bool makeShaders = true;
  ktHWShader* CreateShader() override {
    calls.push_back("CreateShader");
    return makeShaders ? new RecordingShader(&calls) : nullptr;
  }
};

// The pack's shader files from the source tree; names in `missing` are not found.
std::vector<std::string> g_missing;
// Installed as the file-opening hook while a test runs. It returns a new open file, or null both
// for a name in g_missing and for a file that cannot be opened; in the latter case the object is
// deleted here first.
ktFile* OpenContent(const char* name, const char*) {
  for (const std::string& m : g_missing)
    if (m == name) return nullptr;
  ktFile* f = new ktFile;
  if (!f->Open((std::string(KT_SOURCE_DIR) + "/content/" + name).c_str())) {
    delete f;
    return nullptr;
  }
  return f;
}

struct ProbeRecord {
  std::vector<std::string>* calls;
};
// The pipeline reports a pass here after the pass has drawn. The line goes into the same list as
// the device calls, so the probes cut that list into passes, and PassCalls relies on this.
void Probe(void* user, int pass, int target) {
  static_cast<ProbeRecord*>(user)->calls->push_back(std::string("probe ") + PassName(pass) + " " +
                                                    std::to_string(target));
}

class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    g_missing.clear();
    RecordingShader::failing.clear();
    // Kept so that TearDown can put back the hook that was in force before the test.
    saved_ = g_FileOpenHook;
    g_FileOpenHook = OpenContent;
    g_RDevice.device = &dev;
    probe_.calls = &dev.calls;
    pipe.probe = Probe;
    pipe.probeUser = &probe_;
  }
  void TearDown() override {
    // The shaders go first, while the device is still set and the call list they write to still
    // exists.
    pipe.ReleaseShaders();
    g_RDevice.device = nullptr;
    g_FileOpenHook = saved_;
  }
  // Opens a 16 x 12 movie: shaders, targets 1..4 (luminance, gradient, result, temporary).
  void Open(int shift = 0) {
    // The list is cleared last, so a test sees just what its own calls cause. At shift 0 a fifth
    // target for the luminance rows follows the four.
    pipe.CompileShaders();
    pipe.CreateTargets(16, 12, shift);
    pipe.ComputeKernels();
    dev.calls.clear();
  }
  // The calls from the first that starts with `from` (inclusive) up to the next probe (inclusive).
  std::vector<std::string> PassCalls(const std::string& probe) {
    // Finds the first line equal to the probe, then walks back to just after the previous probe,
    // or to the start of the list. The first pass of a chain therefore also contains the calls
    // that set up the frame. Clear the list between two runs, or the earlier run's pass is found.
    std::vector<std::string> out;
    size_t end = 0;
    while (end < dev.calls.size() && dev.calls[end] != probe) ++end;
    // A pass that did not run gives this one line, so a later Has on the result fails instead of
    // reading past the end.
    if (end == dev.calls.size()) return {"no " + probe};
    size_t begin = end;
    while (begin > 0 && dev.calls[begin - 1].rfind("probe", 0) != 0) --begin;
    return std::vector<std::string>(dev.calls.begin() + long(begin), dev.calls.begin() + long(end) + 1);
  }
  // Compares whole lines, so "Bind gradient" does not match "Bind gradient2pass". It tells nothing
  // about order or count.
  bool Has(const std::vector<std::string>& v, const std::string& s) {
    for (const auto& x : v)
      if (x == s) return true;
    return false;
  }
  std::vector<std::string> Probes() { return dev.Calls("probe"); }

  // Declared before the pipeline, so it is destroyed after it.
  ShaderDevice dev;
  gPipeline pipe;
  ProbeRecord probe_;
  ktFileOpenHook saved_ = nullptr;
};

TEST_F(Pipeline, CompilesTheEntriesInOrderWithTheirProfiles) {
  pipe.CompileShaders();
  std::vector<std::string> expect = {
      "Compile rgb2lumn ps_2_0",     "Compile gradient ps_3_0",   "Compile gauss ps_3_0",
      "Compile bilateral ps_3_0",    "Compile gradient2pass ps_2_0", "Compile gauss2pass ps_2_0",
      "Compile bilateral2pass ps_2_0", "Compile edge ps_2_0",     "Compile quant ps_2_0",
      "Compile rgb2lumnRow ps_3_0",  "Compile gradientRow ps_3_0"};
  EXPECT_EQ(dev.Calls("Compile"), expect);
  // The count is of shaders kept, and here the eleven entries compile.
  EXPECT_EQ(pipe.shaders.count, 11);
}

TEST_F(Pipeline, TargetsAreMadeAtTheFullAndTheClampedReducedSize) {
  // Shift 40 is far too large for this size and is clamped to 3, the last that leaves both sides
  // at least 1: 16 >> 3 is 2 and 12 >> 3 is 1, while 12 >> 4 would be 0. The second target, the
  // gradient, is the one that is reduced.
  pipe.CreateTargets(16, 12, 40);
  std::vector<std::string> expect = {"CreateRenderTarget 16 12 48 0 22", "CreateRenderTarget 2 1 48 0 114",
                                     "CreateRenderTarget 16 12 48 0 22", "CreateRenderTarget 16 12 48 0 22"};
  EXPECT_EQ(dev.Calls("CreateRenderTarget"), expect);
  pipe.ReleaseTargets();
  // Four releases for four targets, as there is no row target at a reduced size.
  EXPECT_EQ(dev.Calls("ReleaseTexture").size(), 4u);
  EXPECT_EQ(pipe.resultTarget, 0);
}

TEST_F(Pipeline, EachPipelineDrawsItsPassesIntoTheirTargets) {
  // Targets: 1 luminance, 2 gradient, 3 result, 4 temporary; the movie is texture 9.
  struct {
    // The three chains end in the result target, 3, and no pass may draw into a target it reads.
    // So pipeline 1 smooths through 4 into 3, while pipeline 2 smooths through 3 into 4, puts the
    // edges into 2 and is then free to quantise from 4 and 2 into 3.
    int pipeline;
    std::vector<std::string> probes;
  } cases[] = {
      {0, {"probe L 1", "probe G 2", "probe S1 3"}},
      {1, {"probe L 1", "probe G 2", "probe H 4", "probe V 3"}},
      {2, {"probe L 1", "probe G 2", "probe H 3", "probe V 4", "probe E 2", "probe Q 3"}},
  };
  Open();
  for (auto& c : cases) {
    dev.calls.clear();
    pipe.pipeline = c.pipeline;
    // An assertion, because the tail check below steps back four calls from the end and a chain
    // that did not run records none.
    ASSERT_TRUE(pipe.Run(9)) << "pipeline " << c.pipeline;
    EXPECT_EQ(Probes(), c.probes) << "pipeline " << c.pipeline;
    for (const std::string& d : dev.Calls("DrawRect"))
      EXPECT_EQ(d, "DrawRect 0 0 1 1") << "every pass covers its target with the unit quad";
    // The chain ends on the back buffer with stages 1 and 2 empty and plain coordinates.
    std::vector<std::string> tail(dev.calls.end() - 4, dev.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"SetRenderTarget 0 0 0", "SetTexture 0 1",
                                              "SetTexture 0 2", "ResetQuadUV 0"}))
        << "pipeline " << c.pipeline;
  }
}

// One program serves both separable passes: bound once before the first pass's targets and
// unbound once after the second pass has drawn, every call in the order the chain makes it.
TEST_F(Pipeline, TheSeparablePassesShareOneBinding) {
  Open(1);  // targets 1 luminance, 2 gradient, 3 result, 4 temporary; no row target
  pipe.pipeline = kChainTwoPass;
  pipe.Run(9);
  // With the view left at its default the smoothing program is the bilateral one.
  auto from = std::find(dev.calls.begin(), dev.calls.end(), "Bind bilateral2pass");
  // The search starts at the bind, so an unbind before it does not count. Without a bind both
  // iterators are the end, and the assertion catches that case too.
  auto to = std::find(from, dev.calls.end(), "Unbind bilateral2pass");
  ASSERT_NE(to, dev.calls.end());
  // The seven taps lie half a texel off the whole steps -3 to 3: across, -2.5/16 is -0.15625 and
  // 3.5/16 is 0.21875; down, -2.5/12 is -0.208333 and 3.5/12 is 0.291667. The offset is half a
  // texel, 0.5/16 and 0.5/12. The second pass replaces the texture of stage 0 alone, since the
  // gradient and luminance stay bound on stages 1 and 2.
  std::vector<std::string> expect = {"Bind bilateral2pass",
                                     "SetRenderTarget 4 0 0",
                                     "SetTexture 9 0",
                                     "SetTexture 2 1",
                                     "SetTexture 1 2",
                                     "SetVectorArray Offsetw 7 -0.15625 0 0.0647588 0.21875 0",
                                     "SetVector offset 0.03125 0.0416667 0 0",
                                     "DrawRect 0 0 1 1",
                                     "probe H 4",
                                     "SetRenderTarget 3 0 0",
                                     "SetTexture 4 0",
                                     "SetVectorArray Offsetw 7 0 -0.208333 0.0647588 0 0.291667",
                                     "SetVector offset 0.03125 0.0416667 0 0",
                                     "DrawRect 0 0 1 1",
                                     "probe V 3",
                                     "Unbind bilateral2pass"};
  // One past the unbind, so that the unbind itself is compared.
  EXPECT_EQ(std::vector<std::string>(from, to + 1), expect);
  for (const char* other : {"rgb2lumn", "gradient"}) {
    EXPECT_EQ(dev.Calls(std::string("Bind ") + other).size(), 1u) << other;
    EXPECT_EQ(dev.Calls(std::string("Unbind ") + other).size(), 1u) << other;
  }
}

// At full size the luminance pass also writes the row target (target 5) as the second target,
// and the gradient reads it with its row program; at a reduced size, or when a row program does
// not compile, both passes take the plain programs.
TEST_F(Pipeline, AtFullSizeTheGradientReadsTheLuminanceRows) {
  Open(0);
  // The row target is made after the other four and so gets the next handle.
  EXPECT_EQ(pipe.rowTarget, 5);
  pipe.Run(9);
  std::vector<std::string> L = PassCalls("probe L 1");
  for (const char* c : {"SetRenderTarget 1 0 0", "SetRenderTarget 5 0 1", "Bind rgb2lumnRow",
                        "SetVector offset 0.03125 0.0416667 0 0"})
    EXPECT_TRUE(Has(L, c)) << c;
  std::vector<std::string> G = PassCalls("probe G 2");
  // Gives the position of a call in the gradient pass, or the length of the list when it is
  // absent. An absent detach call therefore fails the order check below.
  auto at = [&](const char* c) { return std::find(G.begin(), G.end(), c) - G.begin(); };
  EXPECT_LT(at("SetRenderTarget 0 0 1"), at("SetTexture 5 0")) << "the rows are no target while the gradient reads them";
  for (const char* c : {"SetTexture 5 0", "Bind gradientRow", "SetFloat w 12"}) EXPECT_TRUE(Has(G, c)) << c;
  // rfind with position 0 matches at the start of the line only, so this is a prefix test.
  for (const std::string& c : G) EXPECT_NE(c.rfind("SetVector offset", 0), 0u) << "the row program reads no offset";
  pipe.ReleaseTargets();
  EXPECT_EQ(dev.Calls("ReleaseTexture").size(), 5u);

  // Targets are numbered on from the released ones: find the passes by the handles.
  auto plain = [&](const std::string& what) {
    // Each use follows a fresh Open, which empties the list, so the run here is the only one that
    // PassCalls can find. The last figure of a SetRenderTarget line is the target index; even a
    // detach of index 1 would be reported.
    pipe.Run(9);
    EXPECT_TRUE(Has(PassCalls("probe L " + std::to_string(pipe.luminanceTarget)), "Bind rgb2lumn")) << what;
    EXPECT_TRUE(Has(PassCalls("probe G " + std::to_string(pipe.gradientTarget)), "Bind gradient")) << what;
    for (const std::string& c : dev.calls)
      EXPECT_FALSE(c.rfind("SetRenderTarget", 0) == 0 && c.back() == '1') << what << ": no second target, " << c;
  };
  Open(1);
  EXPECT_EQ(pipe.rowTarget, 0);
  plain("at shift 1");

  pipe.ReleaseShaders();
  // One failing row program is enough: the luminance pass must also go back to rgb2lumn, although
  // rgb2lumnRow itself compiles.
  RecordingShader::failing = {"gradientRow"};
  Open(0);
  EXPECT_EQ(pipe.shaders.count, 10) << "a row program that failed is dropped";
  EXPECT_EQ(pipe.gradientRow, nullptr);
  plain("without the row gradient");
}

TEST_F(Pipeline, FrameIsAUnitProjectionWithQuarterTexelCoordinates) {
  Open();
  pipe.Run(9);
  EXPECT_TRUE(Has(dev.calls, "SetOrtho2D 1 1 0 1"));
  // A quarter texel is 0.25/16 = 0.015625 across and 0.25/12 = 0.0208333 down, added to both
  // corners of the unit rectangle.
  EXPECT_TRUE(Has(dev.calls, "SetQuadUVRect 0.015625 0.0208333 1.01562 1.02083 0"));
  for (int s = 0; s < 3; ++s) EXPECT_TRUE(Has(dev.calls, "SetTexFilter 0 " + std::to_string(s)));
  EXPECT_TRUE(Has(dev.calls, "SetDepthTest 0"));
  EXPECT_TRUE(Has(dev.calls, "SetBlend 5 6"));
}

// Blending would only replace (every program writes alpha 1) at the cost of reading the
// target, so the passes draw unblended; the chain hands the 2D blending back at its end.
TEST_F(Pipeline, PassesDrawUnblendedAndTheChainEndsWithTheBlendingOn) {
  Open();
  for (int pipeline : {0, 1, 2}) {
    dev.calls.clear();
    pipe.pipeline = pipeline;
    pipe.Run(9);
    // The loop replays the blending calls and checks the state at each draw. Starting from "none"
    // makes a draw fail if no call had settled the blending before it.
    std::string blend = "none";  // the blending in force
    int draws = 0;
    for (const std::string& c : dev.calls) {
      // Setting the blend factors counts as turning blending on, so an "EnableBlend 0" has to come
      // after it and before the first draw.
      if (c.rfind("SetBlend", 0) == 0) blend = "on";
      if (c == "EnableBlend 0") blend = "off";
      if (c == "EnableBlend 1") blend = "on";
      if (c.rfind("DrawRect", 0) == 0) {
        ++draws;
        EXPECT_EQ(blend, "off") << "pipeline " << pipeline << ", draw " << draws;
      }
    }
    // The shortest chain has three passes, so this guards against a loop that checked no draws.
    EXPECT_GT(draws, 2) << "pipeline " << pipeline;
    EXPECT_EQ(blend, "on") << "pipeline " << pipeline << " leaves the 2D blending off";
  }
}

TEST_F(Pipeline, PassesReadTheirInputsWithTheirProgramsAndConstants) {
  Open(1);
  pipe.pipeline = 2;
  pipe.view = 1;
  pipe.Run(9);
  std::vector<std::string> L = PassCalls("probe L 1");
  EXPECT_TRUE(Has(L, "SetTexture 9 0")) << "luminance reads the movie";
  EXPECT_TRUE(Has(L, "Bind rgb2lumn"));
  EXPECT_TRUE(Has(L, "SetVector offset 0.03125 0.0416667 0 0"));
  std::vector<std::string> G = PassCalls("probe G 2");
  EXPECT_TRUE(Has(G, "SetTexture 1 0"));
  EXPECT_TRUE(Has(G, "Bind gradient"));
  // Half a texel of the gradient's own size: 0.5/8 and 0.5/6.
  EXPECT_TRUE(Has(G, "SetVector offset 0.0625 0.0833333 0 0")) << "the reduced (8 x 6) offset";
  // On the 8 x 6 target the seven steps run from -4/8 to 2/8 across and from -3/6 to 3/6 down.
  // Both span six texels, but the horizontal ones are not centred.
  EXPECT_TRUE(Has(G, "SetVectorArray offsetw 7 -0.5 0 0.0497386 0.25 0"));
  EXPECT_TRUE(Has(G, "SetVectorArray offseth 7 0 -0.5 0.0497386 0 0.5"));
  EXPECT_TRUE(Has(G, "SetFloat w 12"));
  std::vector<std::string> H = PassCalls("probe H 3");
  EXPECT_TRUE(Has(H, "Bind gauss2pass")) << "view 1 smooths with the Gaussian";
  EXPECT_TRUE(Has(H, "SetTexture 9 0") && Has(H, "SetTexture 2 1") && Has(H, "SetTexture 1 2"));
  EXPECT_TRUE(Has(H, "SetVectorArray Offsetw 7 -0.15625 0 0.0647588 0.21875 0"));
  std::vector<std::string> V = PassCalls("probe V 4");
  EXPECT_TRUE(Has(V, "SetTexture 3 0")) << "the vertical pass reads the horizontal one";
  EXPECT_TRUE(Has(V, "SetVectorArray Offsetw 7 0 -0.208333 0.0647588 0 0.291667"))
      << "the vertical taps go to Offsetw";
  std::vector<std::string> E = PassCalls("probe E 2");
  // This pass draws into target 2, which the smoothing passes had on stage 1, so stage 1 must be
  // emptied first.
  EXPECT_TRUE(Has(E, "SetTexture 1 0") && Has(E, "SetTexture 0 1")) << "gradient unbound before E";
  EXPECT_TRUE(Has(E, "Bind edge"));
  // One whole texel at full size, 1/16 and 1/12, with the horizontal step in the first component
  // and the vertical one in the last.
  EXPECT_TRUE(Has(E, "SetVector uv 0.0625 0 0 0.0833333"));
  EXPECT_TRUE(Has(E, "SetFloat edgeWeight 1.5"));
  std::vector<std::string> Q = PassCalls("probe Q 3");
  EXPECT_TRUE(Has(Q, "SetTexture 4 0") && Has(Q, "SetTexture 2 1"));
  // The second step is half the first: 1/32 and 1/64.
  for (const char* s : {"Bind quant", "SetFloat quantd 0.03125", "SetFloat quantd2 0.015625",
                        "SetFloat colormul 2", "SetFloat colorpow 1.5"})
    EXPECT_TRUE(Has(Q, s)) << s;

  // Without this PassCalls would search the first chain's calls again.
  dev.calls.clear();
  pipe.view = 0;
  pipe.pipeline = 0;
  pipe.Run(9);
  std::vector<std::string> S1 = PassCalls("probe S1 3");
  EXPECT_TRUE(Has(S1, "Bind bilateral"));
  EXPECT_TRUE(Has(S1, "SetTexture 9 0") && Has(S1, "SetTexture 2 1") && Has(S1, "SetTexture 1 2"));
  // The single pass takes the vertical taps through Offseth, unlike the separable program, which
  // gets both directions through Offsetw.
  EXPECT_TRUE(Has(S1, "SetVectorArray Offseth 7 0 -0.208333 0.0647588 0 0.291667"));
}

TEST_F(Pipeline, NoChainWithoutAPictureOrTargets) {
  // Shaders and targets exist, so the refusal that follows can come from the texture alone.
  Open();
  EXPECT_FALSE(pipe.Run(0)) << "texture 0: a picture after Stop";
  EXPECT_TRUE(dev.calls.empty());
  dev.failCreate = true;
  pipe.CreateTargets(0, 0, 0);  // a sound-only movie
  // Drops what CreateTargets recorded, so the empty list below speaks for Run alone.
  dev.calls.clear();
  EXPECT_FALSE(pipe.Run(9));
  EXPECT_TRUE(dev.calls.empty());
  g_RDevice.device = nullptr;
  EXPECT_FALSE(pipe.Run(9));
}

TEST_F(Pipeline, WithoutProgramsEveryPassStillDrawsFixedFunction) {
  // The shaders are created but their source is not found, so Compile is not even called for the
  // edge entry and they keep the name "(empty)".
  g_missing = {"cartoon.ps"};
  pipe.CompileShaders();
  EXPECT_EQ(pipe.shaders.count, 11) << "a missing file leaves an empty shader";
  EXPECT_EQ(dev.Calls("Compile edge").size(), 0u);
  pipe.CreateTargets(16, 12, 0);
  pipe.pipeline = 2;
  dev.calls.clear();
  ASSERT_TRUE(pipe.Run(9));
  EXPECT_EQ(Probes().size(), 6u);
  EXPECT_TRUE(Has(dev.calls, "Bind (empty)"));

  pipe.ReleaseShaders();
  // Now there are no shader objects either. The targets made above are still there, so the same
  // six passes must run with no program to bind.
  dev.makeShaders = false;  // a device that makes no shader at all
  pipe.CompileShaders();
  EXPECT_EQ(pipe.shaders.count, 0);
  dev.calls.clear();
  ASSERT_TRUE(pipe.Run(9));
  EXPECT_EQ(Probes().size(), 6u);
}

}  // namespace
