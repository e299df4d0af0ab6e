// The pack's shader files compile, every entry of every file, the way the shader compiler wraps
// them (prelude, "#line 1", the file, a main calling the entry), and each entry's active uniforms
// are those the pipelines set.
#include <gtest/gtest.h>

#include <SDL.h>
#include <GL/glcorearb.h>

#include <set>
#include <string>

#include "tests/support/ReadAll.h"

namespace {

// The suite opens one hidden GL 3.3 core context, fetches the GL calls it needs by name into this
// table, and shares both among its tests. For each file and entry pair, one test builds a complete
// program around the file's text, asks the linked program which uniforms stayed active and
// compares them with a table of expected names. Another test searches the raw text for lines that
// would clash with that wrapping. Nothing is drawn: compiling and linking give all the answers.
struct GLFuncs {
  PFNGLCREATESHADERPROC CreateShader;
  PFNGLSHADERSOURCEPROC ShaderSource;
  PFNGLCOMPILESHADERPROC CompileShader;
  PFNGLGETSHADERIVPROC GetShaderiv;
  PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog;
  PFNGLCREATEPROGRAMPROC CreateProgram;
  PFNGLATTACHSHADERPROC AttachShader;
  PFNGLLINKPROGRAMPROC LinkProgram;
  PFNGLGETPROGRAMIVPROC GetProgramiv;
  PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog;
  PFNGLGETACTIVEUNIFORMPROC GetActiveUniform;
  PFNGLDELETESHADERPROC DeleteShader;
  PFNGLDELETEPROGRAMPROC DeleteProgram;
};

// F is deduced from the table's field, so the untyped address gets that field's exact signature.
// Needs a current context, since on some platforms the addresses belong to it.
template <typename F>
void Load(F& f, const char* name) {
  f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

const char kPrelude[] =
    "#version 330 core\n#extension GL_ARB_shading_language_420pack : require\n#line 1\n";
// Its output kt_t must match the fragment shader's input in name and type, or the link fails. It
// has no uniforms, so those found in a program come from the shader file.
const char kVertex[] =
    "#version 330 core\nlayout(location = 0) in vec4 p;\nlayout(location = 1) in vec2 uv0;\n"
    "out vec2 kt_t;\nvoid main() { kt_t = uv0; gl_Position = p; }\n";

std::string ReadContent(const std::string& file) {
  return ReadAll(std::string(KT_SOURCE_DIR) + "/content/" + file);
}

class Shaders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // The attributes must be set before the window is created, because SDL picks the window's
    // pixel format from them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window_ = SDL_CreateWindow("shaders", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    context_ = SDL_GL_CreateContext(window_);
    ASSERT_NE(context_, nullptr) << SDL_GetError();
    Load(gl_.CreateShader, "glCreateShader");
    Load(gl_.ShaderSource, "glShaderSource");
    Load(gl_.CompileShader, "glCompileShader");
    Load(gl_.GetShaderiv, "glGetShaderiv");
    Load(gl_.GetShaderInfoLog, "glGetShaderInfoLog");
    Load(gl_.CreateProgram, "glCreateProgram");
    Load(gl_.AttachShader, "glAttachShader");
    Load(gl_.LinkProgram, "glLinkProgram");
    Load(gl_.GetProgramiv, "glGetProgramiv");
    Load(gl_.GetProgramInfoLog, "glGetProgramInfoLog");
    Load(gl_.GetActiveUniform, "glGetActiveUniform");
    Load(gl_.DeleteShader, "glDeleteShader");
    Load(gl_.DeleteProgram, "glDeleteProgram");
  }
  // The null checks cover a set-up that stopped at a failed assertion. The context goes before its
  // window, and both before SDL quits.
  static void TearDownTestSuite() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // Compiles and links `entry` of `source`; returns the program or 0 with the GL log in `log`.
  static GLuint Build(const std::string& source, const std::string& entry, std::string* log) {
    // The generated main comes last, so the entry is already defined: "edge" gives "kt_color =
    // edge(kt_t);". The leading newline keeps it off the file's last line, which may be a //
    // comment without a line end.
    std::string fs = kPrelude + source + "\nin vec2 kt_t;\nout vec4 kt_color;\nvoid main() { kt_color = " +
                     entry + "(kt_t); }\n";
    // Both shaders are compiled before either is checked, so the log gathers the errors of both.
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertex, log);
    GLuint ps = Compile(GL_FRAGMENT_SHADER, fs.c_str(), log);
    if (!vs || !ps) return 0;
    GLuint prog = gl_.CreateProgram();
    gl_.AttachShader(prog, vs);
    gl_.AttachShader(prog, ps);
    gl_.LinkProgram(prog);
    // An attached shader is only marked for deletion here; GL frees it when the program is
    // deleted.
    gl_.DeleteShader(vs);
    gl_.DeleteShader(ps);
    GLint ok = 0;
    gl_.GetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
      char buf[4096] = "";
      gl_.GetProgramInfoLog(prog, sizeof buf, nullptr, buf);
      *log += buf;
      gl_.DeleteProgram(prog);
      return 0;
    }
    return prog;
  }
  static GLuint Compile(GLenum kind, const char* text, std::string* log) {
    GLuint s = gl_.CreateShader(kind);
    gl_.ShaderSource(s, 1, &text, nullptr);
    gl_.CompileShader(s);
    GLint ok = 0;
    gl_.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char buf[4096] = "";
      gl_.GetShaderInfoLog(s, sizeof buf, nullptr, buf);
      *log += buf;
      gl_.DeleteShader(s);
      return 0;
    }
    return s;
  }
  // "name" or "name[7]" for arrays (reported as "name[0]").
  static std::set<std::string> ActiveUniforms(GLuint prog) {
    // Linking drops uniforms that cannot affect the result, so one that is declared but unused by
    // this entry does not appear.
    std::set<std::string> out;
    GLint n = 0;
    gl_.GetProgramiv(prog, GL_ACTIVE_UNIFORMS, &n);
    for (GLint i = 0; i < n; ++i) {
      char name[256];
      GLint size = 0;
      GLenum type = 0;
      gl_.GetActiveUniform(prog, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
      std::string s = name;
      // "offsetw[0]" with size 7 becomes "offsetw[7]". The length test keeps the subtraction from
      // wrapping on short names.
      if (s.size() > 3 && s.compare(s.size() - 3, 3, "[0]") == 0)
        s = s.substr(0, s.size() - 3) + "[" + std::to_string(size) + "]";
      out.insert(s);
    }
    return out;
  }

  // Static because gtest makes a new fixture object for each test, while the context lasts for the
  // whole suite.
  static SDL_Window* window_;
  static SDL_GLContext context_;
  static GLFuncs gl_;
};
SDL_Window* Shaders::window_ = nullptr;
SDL_GLContext Shaders::context_ = nullptr;
GLFuncs Shaders::gl_;

struct EntryCase {
  const char* file;
  const char* entry;
  std::set<std::string> uniforms;  // what the pipelines set on it, and nothing else is read
};

// One row per entry, so a file recurs with different uniforms. Case counts: "offsetw" and
// "Offsetw" are different uniforms.
const EntryCase kEntries[] = {
    {"yuv2rgb.ps", "rgb2lumn", {"tex0", "offset"}},
    {"yuv2rgb.ps", "rgb2yuv", {"tex0", "offset"}},
    {"gradient.ps", "gradient", {"tex0", "offsetw[7]", "offseth[7]", "offset", "w"}},
    {"gradient.ps", "gradient2pass", {"tex0", "offsetw[7]", "offset", "w"}},
    {"gauss.ps", "gauss", {"tex0", "Offsetw[7]", "Offseth[7]"}},
    {"gauss.ps", "bilateral", {"tex0", "grad", "Offsetw[7]", "Offseth[7]", "offset"}},
    {"gauss.ps", "gauss2pass", {"tex0", "Offsetw[7]"}},
    {"gauss.ps", "bilateral2pass", {"tex0", "grad", "Offsetw[7]", "offset"}},
    {"cartoon.ps", "edge", {"tex0", "uv", "offset", "edgeWeight"}},
    {"cartoon.ps", "quant", {"tex0", "tex1", "offset", "quantd", "quantd2", "colormul", "colorpow"}},
    {"yuv2rgb.ps", "rgb2lumnRow", {"tex0", "offset"}},
    {"gradient.ps", "gradientRow", {"tex0", "offsetw[7]", "offseth[7]", "w"}},
    {"interp.ps", "Interpolate", {"f", "tex0", "tex1"}},
};

// The set is sorted, so the order in the table does not matter: {"tex0", "offset"} gives "offset
// tex0 ". As strings, a mismatch prints both lists whole.
std::string Join(const std::set<std::string>& s) {
  std::string out;
  for (const std::string& x : s) out += x + " ";
  return out;
}

TEST_F(Shaders, EveryEntryCompilesAndReadsOnlyItsOwnConstants) {
  for (const EntryCase& c : kEntries) {
    std::string source = ReadContent(c.file);
    ASSERT_FALSE(source.empty()) << c.file << " missing from content/";
    std::string log;
    GLuint prog = Build(source, c.entry, &log);
    // A failed build ends the whole test, while a uniform mismatch below lets the remaining
    // entries run.
    ASSERT_NE(prog, 0u) << c.file << " " << c.entry << ":\n" << log;
    EXPECT_EQ(Join(ActiveUniforms(prog)), Join(c.uniforms)) << c.file << " " << c.entry;
    gl_.DeleteProgram(prog);
  }
}

// GLSL wants #version ahead of everything but comments and blanks, and the prelude already
// supplies it; a second main would clash with the generated one. The search is plain text, so a
// mention in a comment fails too.
TEST_F(Shaders, FilesHoldNoVersionLineAndNoMain) {
  for (const char* f : {"yuv2rgb.ps", "gradient.ps", "gauss.ps", "cartoon.ps", "interp.ps"}) {
    std::string source = ReadContent(f);
    EXPECT_EQ(source.find("#version"), std::string::npos) << f;
    EXPECT_EQ(source.find("main("), std::string::npos) << f;
  }
}

}  // namespace
