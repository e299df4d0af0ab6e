// D3DXCompileShader with the layer's GLSL conventions: success, the failures that must return
// the GL log, profiles, constant tables.
#include "tests/platform/d3d9/fixture.h"

using d3dtest::Gl;
using d3dtest::Hex;

namespace {

// Feeds small shader sources to the D3DX compiler and assembler and checks what comes back: result
// code, code buffer, message text and constant table. The two compile tests go through Compile,
// which reduces each call to an Outcome that holds no COM pointers; the assembler test makes its
// call directly. This source has two entry functions, so one text can be compiled under either
// name.
const char* kFile =
    "layout(binding = 0) uniform sampler2D tex0;\n"
    "uniform vec4 offset;\n"
    "uniform float gain = 2.0;\n"
    "vec4 rgb2lumn(vec2 t) {\n"
    "  vec3 c = texture(tex0, t + offset.xy).rgb;\n"
    "  float l = dot(c, vec3(0.299, 0.587, 0.114));\n"
    "  return vec4(l, l, l, 1.0);\n"
    "}\n"
    "vec4 bright(vec2 t) { return vec4(texture(tex0, t).rgb * gain, 1.0); }\n";

struct Outcome {
  HRESULT hr;
  std::string text;
  // Only whether each object came back, since Compile releases both before it returns.
  bool code, table;
};

Outcome Compile(const char* src, const char* entry, const char* profile) {
  ID3DXBuffer *code = nullptr, *err = nullptr;
  ID3DXConstantTable* table = nullptr;
  Outcome o;
  o.hr = D3DXCompileShader(src, (UINT)std::strlen(src), nullptr, nullptr, entry, profile, 0, &code, &err, &table);
  // Copied into the string while the buffer is still held. A null error buffer reads as empty
  // text, which the success cases accept.
  o.text = err ? static_cast<const char*>(err->GetBufferPointer()) : "";
  o.code = code != nullptr;
  o.table = table != nullptr;
  if (code) code->Release();
  if (err) err->Release();
  if (table) table->Release();
  return o;
}

}  // namespace

TEST_F(Gl, CompileSucceedsForEveryEntryAndProfileSpelling) {
  struct Case {
    const char* why;
    const char* entry;
    const char* profile;
  } cases[] = {
      {"the luminance entry, ps_2_0", "rgb2lumn", "ps_2_0"},
      {"a second entry of the same file", "bright", "ps_3_0"},
      {"the profile's letters in any case", "rgb2lumn", "PS_3_0"},
  };
  for (const Case& c : cases) {
    Outcome o = Compile(kFile, c.entry, c.profile);
    EXPECT_EQ(o.hr, D3D_OK) << c.why << ": " << o.text;
    EXPECT_TRUE(o.code && o.table) << c.why;
    EXPECT_TRUE(o.text.empty()) << c.why;
  }
}

// A failing HRESULT alone is not enough: the returned text must also contain the row's inLog
// piece, such as the name of the missing entry or of the undefined helper.
TEST_F(Gl, CompileFailuresReturnTheGlLogAndNoTable) {
  struct Case {
    const char* why;
    const char* src;
    const char* entry;
    const char* profile;
    const char* inLog;  // a piece of the text that must come back
  } cases[] = {
      {"unknown entry", kFile, "nosuchentry", "ps_2_0", "nosuchentry"},
      {"syntax error", "vec4 broken(vec2 t) { return vec4(1.0) }\n", "broken", "ps_2_0", "error"},
      // A function declared and never defined compiles, and fails when the program links.
      {"link error", "vec4 helper(vec2 t);\nvec4 f(vec2 t) { return helper(t); }\n", "f", "ps_2_0", "helper"},
      {"a profile that is neither ps nor vs", kFile, "rgb2lumn", "tx_1_0", "profile"},
  };
  for (const Case& c : cases) {
    Outcome o = Compile(c.src, c.entry, c.profile);
    EXPECT_TRUE(FAILED(o.hr)) << c.why;
    EXPECT_FALSE(o.code) << c.why << ": no code";
    EXPECT_FALSE(o.table) << c.why << ": no table";
    EXPECT_NE(o.text.find(c.inLog), std::string::npos) << c.why << ": log was \"" << o.text << "\"";
  }
}

TEST_F(Gl, AssemblyErrorsComeBackWithTheirLineAndNoCode) {
  const char* src = "ps_2_0\nmov oC0, c0\nfoo r0, c1\n";
  ID3DXBuffer *code = nullptr, *err = nullptr;
  EXPECT_EQ(D3DXAssembleShader(src, (UINT)std::strlen(src), nullptr, nullptr, 0, &code, &err), D3DXERR_INVALIDDATA);
  EXPECT_EQ(code, nullptr);
  // Ends the test on null, because the next check reads through err.
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(static_cast<const char*>(err->GetBufferPointer()), "line 3: foo: unknown instruction");
  err->Release();
}
