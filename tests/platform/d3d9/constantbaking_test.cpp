// Which pixel programs may have their constants written in, and the source that gets compiled:
// the declarations found in the text, comments and odd spellings included, with no GL at all.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/d3d9/internal.h"

namespace {

ktd3d9::ShaderUniform Uniform(const char* name, GLenum type, int elements, UINT firstReg) {
  ktd3d9::ShaderUniform u;
  u.name = name;
  u.type = type;
  u.elements = elements;
  u.regsPerElement = 1;
  u.firstReg = firstReg;
  u.regCount = UINT(elements);
  u.hasDefault = false;
  return u;
}

// A pixel program reading `a` (float, register 0) and `v[2]` (vec4, registers 1 and 2).
ktd3d9::ShaderCode* Code(const std::string& body) {
  auto* c = new ktd3d9::ShaderCode;
  c->pixel = true;
  c->body = body;
  c->uniforms = {Uniform("a", GL_FLOAT, 1, 0), Uniform("v", GL_FLOAT_VEC4, 2, 1)};
  ktd3d9::PrepareSpecialisation(c);
  return c;
}

}  // namespace

TEST(Specialise, DeclarationsAreFoundInTheCodeAndNowhereElse) {
  struct Case {
    const char* why;
    const char* body;
    bool specialisable;
  } cases[] = {
      {"one to a line", "uniform float a;\nuniform vec4 v[2];\nvec4 f(vec2 t) { return v[1] * a; }\n", true},
      {"after a sampler and with odd spacing",
       "layout(binding = 0) uniform sampler2D s;\n  uniform   float a ;uniform vec4 v [ 2 ] ;\n", true},
      {"a commented copy does not count",
       "// uniform float a;\n/* uniform vec4 v[2]; */\nuniform float a;\nuniform vec4 v[2];\n", true},
      {"a name that only contains the word", "uniform float a;\nuniform vec4 v[2];\nfloat uniformity;\n", true},
      {"declared twice", "uniform float a;\nuniform float a;\nuniform vec4 v[2];\n", false},
      {"one missing", "uniform float a;\n", false},
      {"two names in one declaration", "uniform float a, b;\nuniform vec4 v[2];\n", false},
      {"an initialiser", "uniform float a = 1.0;\nuniform vec4 v[2];\n", false},
      {"a type the table does not give", "uniform vec3 a;\nuniform vec4 v[2];\n", false},
      {"an array without brackets", "uniform float a;\nuniform vec4 v;\n", false},
      {"unterminated bracket at the end", "uniform float a;\nuniform vec4 v[2", false},
      {"declaration cut short", "uniform float a;\nuniform vec4", false},
      {"unterminated comment", "uniform float a;\nuniform vec4 v[2];\n/* uniform", true},
      {"inside an expression", "uniform float a;\nuniform vec4 v[2];\nfloat x = 1.0 + uniform;\n", true},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    ktd3d9::ShaderCode* code = Code(c.body);
    EXPECT_EQ(code->specialisable, c.specialisable) << c.why;
    delete code;
  }
  // Programs with an integer or a matrix constant, or none, keep their uniforms.
  auto* c = new ktd3d9::ShaderCode;
  c->body = "uniform int n;\n";
  c->uniforms = {Uniform("n", GL_INT, 1, 0)};
  ktd3d9::PrepareSpecialisation(c);
  EXPECT_FALSE(c->specialisable);
  c->uniforms.clear();
  ktd3d9::PrepareSpecialisation(c);
  EXPECT_FALSE(c->specialisable);
  delete c;
}

TEST(Specialise, ValuesAreWrittenSoTheyReadBackAsTheSameFloats) {
  ktd3d9::ShaderCode* c =
      Code("uniform float a;  // gain\nuniform vec4 v[2];\nvec4 f(vec2 t) { return v[1] * a; }\n");
  ASSERT_TRUE(c->specialisable);
  // The declarations become constants in place, the rest of the text as it was.
  const float plain[12] = {0.5f, 9, 9, 9, 1, 2, 3, 4, -1, -2, 0.25f, 8};
  EXPECT_EQ(ktd3d9::SpecialBody(c, plain),
            "const float a = 5.000000000e-01;  // gain\n"
            "const vec4 v[] = vec4[](vec4(1.000000000e+00, 2.000000000e+00, 3.000000000e+00, 4.000000000e+00), "
            "vec4(-1.000000000e+00, -2.000000000e+00, 2.500000000e-01, 8.000000000e+00));\n"
            "vec4 f(vec2 t) { return v[1] * a; }\n");

  // Values a short decimal would not carry read back bit for bit.
  // (The last needs all nine digits.)
  const float odd[12] = {0.1f, 9, 9, 9, 1.0f / 3.0f, -0.0f, 3.0e38f, 16777217.0f,
                         std::numeric_limits<float>::min(), -2.5e-7f, 1e-30f, 0.11583821475505829f};
  std::string body = ktd3d9::SpecialBody(c, odd);
  std::vector<float> read;
  for (size_t i = 0; (i = body.find_first_of("-0123456789", i)) != std::string::npos;) {
    if (i > 0 && (std::isalnum(static_cast<unsigned char>(body[i - 1])) || body[i - 1] == '.')) {
      ++i;  // a digit inside a name ("vec4") or a number already read
      continue;
    }
    char* end = nullptr;
    read.push_back(std::strtof(body.c_str() + i, &end));
    i = size_t(end - body.c_str());
  }
  const float want[9] = {odd[0], odd[4], odd[5], odd[6], odd[7], odd[8], odd[9], odd[10], odd[11]};
  ASSERT_EQ(read.size(), 10u) << body;  // and the 1 of "v[1]"
  for (int k = 0; k < 9; ++k) EXPECT_EQ(std::memcmp(&read[k], &want[k], 4), 0) << k << ": " << body;

  // A value no literal carries leaves the program with its uniforms.
  for (float bad : {std::numeric_limits<float>::infinity(), std::nanf(""), std::numeric_limits<float>::denorm_min()}) {
    float r[12] = {0};
    r[7] = bad;
    EXPECT_EQ(ktd3d9::SpecialBody(c, r), "") << bad;
  }
  delete c;
}
