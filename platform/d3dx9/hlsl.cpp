// HLSL to the layer's GLSL: glslang (HLSL front end, Direct3D 9 compatibility) makes SPIR-V,
// SPIRV-Cross makes GLSL 3.30 of it; the constants of the global block become plain uniforms
// placed in Direct3D 9's registers, the entry's inputs and outputs the layer's varyings.
#include "platform/d3dx9/hlsl.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

namespace ktd3d9 {

namespace {

// The cast matters: isalnum is undefined for negative values, and plain char may be signed, so a
// byte above 127 would otherwise reach it negative.
bool IsIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The source with comments turned to spaces (newlines kept, so offsets and lines stay).
std::string WithoutComments(const std::string& s) {
  std::string o = s;
  for (size_t i = 0; i < o.size(); ++i) {
    if (o[i] == '/' && i + 1 < o.size() && o[i + 1] == '/') {
      while (i < o.size() && o[i] != '\n') o[i++] = ' ';
    } else if (o[i] == '/' && i + 1 < o.size() && o[i + 1] == '*') {
      size_t end = o.find("*/", i + 2);
      // A comment that is not closed runs to the end of the source.
      end = end == std::string::npos ? o.size() : end + 2;
      for (; i < end; ++i)
        if (o[i] != '\n') o[i] = ' ';
      // The inner loop stops just past the comment and the outer loop steps once more. Without
      // this step back, the character right after the comment would go unexamined.
      --i;
    }
  }
  return o;
}

// Whole-word search.
bool HasWord(const std::string& s, const char* w) {
  const size_t n = std::strlen(w);
  // A hit inside a longer identifier is rejected and the search resumes one character on. In
  // "myvec4 vec4", looking for vec4, the hit at 2 fails because of the 'y' before it, and the one
  // at 7 counts.
  for (size_t at = s.find(w); at != std::string::npos; at = s.find(w, at + 1)) {
    if (at > 0 && IsIdent(s[at - 1])) continue;
    if (at + n < s.size() && IsIdent(s[at + n])) continue;
    return true;
  }
  return false;
}

// A token of HLSL text: an identifier or number, a string, or one character.
struct Tok {
  std::string text;
  size_t at;  // offset in the source
  int line;
  // Is() and Closing() ignore such tokens, so a bracket or semicolon in quotes does not act as
  // structure.
  bool str = false;  // a "string" (text without the quotes)
};

// The tokens of the source, comments and preprocessor lines left out; `#define NAME NUMBER`
// lines go to *defines.
std::vector<Tok> Tokens(const std::string& s, std::map<std::string, int>* defines) {
  std::vector<Tok> out;
  int line = 1;
  // True until something other than blanks has been met on the line. A '#' after other text is
  // therefore an ordinary one-character token, while an indented directive is still recognised.
  bool lineStart = true;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
      lineStart = true;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '#' && lineStart) {  // to the end of the line, and its continuations
      const size_t from = i;
      while (i < s.size() && s[i] != '\n') i += s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\n' ? (++line, 2) : 1;
      // `#define NAME NUMBER`, read by hand (a hostile line may be any length).
      std::istringstream words(s.substr(from + 1, std::min<size_t>(i - from - 1, 256)));
      std::string define, name, value, more;
      words >> define >> name >> value;
      // Accepted only when exactly one number follows the name. "#define BONES 30" stores 30,
      // while "#define N (4)" and "#define N 4 + 1" store nothing. At most six digits pass, so
      // atoi cannot overflow. A later definition of the same name replaces the earlier one.
      if (define == "define" && !name.empty() && !value.empty() && value.size() < 7 &&
          value.find_first_not_of("0123456789") == std::string::npos && !(words >> more))
        (*defines)[name] = std::atoi(value.c_str());
      // The newline itself is left in place, so the branch above counts it and sets lineStart
      // again.
      continue;
    }
    lineStart = false;
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      size_t end = s.find("*/", i + 2);
      end = end == std::string::npos ? s.size() : end + 2;
      // Newlines inside the comment still count, or the tokens after it would report line numbers
      // that are too small.
      for (; i < end; ++i) line += s[i] == '\n';
      continue;
    }
    Tok t;
    t.at = i;
    t.line = line;
    if (c == '"') {
      // A string left open ends at the newline, which is not consumed, so an unmatched quote
      // spoils one line and not the rest of the source.
      size_t end = i + 1;
      while (end < s.size() && s[end] != '"' && s[end] != '\n') ++end;
      t.text = s.substr(i + 1, end - i - 1);
      t.str = true;
      i = end < s.size() && s[end] == '"' ? end + 1 : end;
    } else if (IsIdent(c) || (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      size_t end = i;
      // Dots are part of the token, so "1.5" and "a.xy" each come out whole. A sign joins only
      // after an 'e' in a token that starts with a digit: "1e-3" is one token, whereas "size-1"
      // becomes three.
      while (end < s.size() && (IsIdent(s[end]) || s[end] == '.' ||
                                ((s[end] == '-' || s[end] == '+') && end > i && (s[end - 1] == 'e' || s[end - 1] == 'E') &&
                                 std::isdigit(static_cast<unsigned char>(s[i])))))
        ++end;
      t.text = s.substr(i, end - i);
      i = end;
    } else {
      t.text = std::string(1, c);
      ++i;
    }
    out.push_back(t);
  }
  return out;
}

// The index past the bracket that closes the one at `open` (the end when none does).
size_t Closing(const std::vector<Tok>& t, size_t open, char o, char c) {
  // The token at `open` must be the opening bracket, as it is what raises the depth to 1. For "{ a
  // { b } c }" the depth goes 1, 2, 1, 0 and the index after the last brace is returned. With
  // `open` past the end the loop does not run and the token count comes back, so callers may pass
  // the result of a failed search.
  int depth = 0;
  for (size_t i = open; i < t.size(); ++i) {
    if (t[i].str) continue;
    if (t[i].text[0] == o && t[i].text.size() == 1) ++depth;
    if (t[i].text[0] == c && t[i].text.size() == 1 && --depth == 0) return i + 1;
  }
  return t.size();
}

bool Is(const Tok& t, const char* s) { return !t.str && t.text == s; }

}  // namespace

// Collects the literal numbers of an initialiser in the order they are written. "float4(1, -2, .5,
// true)" gives 1, -2, 0.5, 1: the type word and the punctuation are stepped over. False means the
// value depends on a name or on arithmetic, and *out may then hold the numbers read before that
// point, so it must not be used.
bool HlslNumbers(const std::string& init, std::vector<float>* out) {
  // Read by hand, not by regular expressions: a hostile initialiser may be any length.
  static const char* const kTypeWords[] = {"float", "half", "double", "int", "bool", "uint", "vector", "matrix"};
  out->clear();
  for (size_t i = 0; i < init.size();) {
    const char c = init[i];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t j = i;
      while (j < init.size() && IsIdent(init[j])) ++j;
      const std::string w = init.substr(i, j - i);
      if (w == "true" || w == "false") {
        out->push_back(w == "true" ? 1.0f : 0.0f);
      } else {
        bool type = false;
        for (const char* t : kTypeWords) {
          const size_t n = std::strlen(t);
          // The prefix alone is not enough: "interest" begins with "int", but its rest "erest" is
          // no size, so it is not taken for a type.
          if (w.compare(0, n, t) != 0) continue;
          const std::string rest = w.substr(n);  // "", "4", "4x4"
          type |= rest.empty() || (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') ||
                  (rest.size() == 3 && rest[0] >= '1' && rest[0] <= '4' && rest[1] == 'x' && rest[2] >= '1' && rest[2] <= '4');
        }
        // Any other word is a variable or function whose value cannot be read from this text.
        if (!type) return false;
      }
      i = j;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < init.size() && std::isdigit(static_cast<unsigned char>(init[i + 1])))) {
      // A sign just before belongs to the number.
      size_t from = i;
      // When the loop came to this sign it stepped over it, so it is taken up here for strtof to
      // read with the digits.
      if (from > 0 && (init[from - 1] == '-' || init[from - 1] == '+')) --from;
      char* end = nullptr;
      const float v = std::strtof(init.c_str() + from, &end);
      size_t j = end ? (size_t)(end - init.c_str()) : i + 1;
      // Guarantees progress even if strtof consumed nothing, since the loop has no other step in
      // this branch.
      if (j <= i) j = i + 1;
      out->push_back(v);
      while (j < init.size() && std::strchr("fFhHlL", init[j]) && init[j]) ++j;  // a suffix
      i = j;
    } else if (std::strchr("*/%?<>&|^!~", c)) {
      return false;  // arithmetic: a value only the program computes
    } else if (c == '-' || c == '+') {
      size_t k = i;
      while (k > 0 && std::isspace(static_cast<unsigned char>(init[k - 1]))) --k;
      // The last non-blank character before the sign decides. After an operand, as in "1-2" or
      // "(1) - 2", it is a subtraction. After a comma, an opening bracket or nothing, it is the
      // sign of the next number and is passed over for now.
      if (k > 0 && (IsIdent(init[k - 1]) || init[k - 1] == '.' || init[k - 1] == ')')) return false;  // a - b
      ++i;
    } else {
      ++i;
    }
  }
  return true;
}

// Walks the tokens one top-level statement per round, and each branch moves i past the statement
// it took. Bodies, annotations and state blocks are jumped over with Closing, so semicolons inside
// them do not end the declaration. Offsets and lines refer to `source` as passed in, comments
// included. Broken input is not reported: a bracket left open simply makes its declaration run to
// the end.
std::vector<HlslDecl> ReadHlslDeclarations(const std::string& source) {
  std::vector<HlslDecl> out;
  std::map<std::string, int> defines;
  const std::vector<Tok> t = Tokens(source, &defines);
  // Offset of a token, or the source's length once the tokens run out, so ranges cut off by the
  // end of the text stay valid.
  auto endOf = [&](size_t i) { return i < t.size() ? t[i].at : source.size(); };
  size_t i = 0;
  while (i < t.size()) {
    HlslDecl d;
    d.begin = t[i].at;
    d.line = t[i].line;
    if (Is(t[i], ";")) {
      ++i;
      continue;
    }
    if (Is(t[i], "technique") || Is(t[i], "technique9") || Is(t[i], "technique10")) {
      d.kind = HlslDecl::kTechnique;
      // Annotations between the name and the body are skipped whole, so that a brace inside them
      // is not taken for the body's.
      size_t j = i + 1;
      while (j < t.size() && !Is(t[j], "{")) j = Is(t[j], "<") ? Closing(t, j, '<', '>') : j + 1;
      j = Closing(t, j, '{', '}');
      // Ends right after the closing brace, unlike the other kinds, whose end is the start of the
      // next token and so takes in the blanks and comments between.
      d.end = j < t.size() ? t[j - 1].at + 1 : source.size();
      out.push_back(d);
      i = j;
      continue;
    }
    if (Is(t[i], "struct") || Is(t[i], "typedef") || Is(t[i], "cbuffer")) {
      d.kind = HlslDecl::kOther;
      size_t j = i;
      while (j < t.size() && !Is(t[j], ";") && !Is(t[j], "{")) ++j;
      // The members are skipped as a block, then the scan goes on to the semicolon after it, so
      // the variable in "struct S { ... } s;" belongs to this declaration and is not read as one
      // of its own.
      if (j < t.size() && Is(t[j], "{")) j = Closing(t, j, '{', '}');
      while (j < t.size() && !Is(t[j], ";")) ++j;
      d.end = endOf(j + 1);
      out.push_back(d);
      i = j + 1;
      continue;
    }
    // Words up to the name: storage classes, the type (vector<float, 4> and matrix<...> whole).
    size_t j = i;
    std::vector<std::string> words;
    while (j < t.size() && !t[j].str && IsIdent(t[j].text[0])) {
      words.push_back(t[j].text);
      ++j;
      if ((words.back() == "vector" || words.back() == "matrix") && j < t.size() && Is(t[j], "<")) {
        size_t close = Closing(t, j, '<', '>');
        // The pieces are joined without blanks: "vector<float, 4>" becomes the single word
        // "vector<float,4>". Left apart, the '<' would end the run of words before the variable's
        // name was reached.
        for (size_t k = j; k < close; ++k) words.back() += t[k].text;
        j = close;
      }
    }
    // Moving on is certain here: the first token is not a semicolon, which was handled above, so
    // the scan either passes it or, if it is a brace, jumps its whole block.
    if (words.empty()) {  // nothing this reader knows: skip to the next statement
      while (j < t.size() && !Is(t[j], ";") && !Is(t[j], "{")) ++j;
      if (j < t.size() && Is(t[j], "{")) j = Closing(t, j, '{', '}');
      i = j < t.size() && Is(t[j], ";") ? j + 1 : j;
      continue;
    }
    // The name is the last word before the punctuation. For "static const float4 tint" that leaves
    // static and const as storage and float4 as the type.
    d.name = words.back();
    words.pop_back();
    for (const std::string& w : words) {
      if (w == "static" || w == "const" || w == "uniform" || w == "extern" || w == "shared" || w == "volatile" ||
          w == "row_major" || w == "column_major" || w == "inline")
        d.storage.push_back(w);
      else
        d.type = w;
    }
    if (j < t.size() && Is(t[j], "(")) {  // a function: its parameters, semantic and body
      d.kind = HlslDecl::kFunction;
      j = Closing(t, j, '(', ')');
      while (j < t.size() && !Is(t[j], "{") && !Is(t[j], ";")) ++j;
      // placeholder
      if (j < t.size() && Is(t[j], "{")) j = Closing(t, j, '{', '}');
      else ++j;
      d.end = endOf(j);
      out.push_back(d);
      i = j;
      continue;
    }
    d.kind = HlslDecl::kVariable;
    if (j < t.size() && Is(t[j], "[")) {
      size_t close = Closing(t, j, '[', ']');
      const std::string size = j + 1 < t.size() ? t[j + 1].text : "";
      auto named = defines.find(size);
      // Either a name from a "#define NAME NUMBER" line or a literal. With "#define BONES 30",
      // "bones[BONES]" gets 30 elements. Only six characters go to atoi, which keeps the result in
      // range, and text that is no number gives 0 and so becomes -1 on the next line.
      d.elements = named != defines.end() ? named->second : std::atoi(size.substr(0, 6).c_str());
      if (d.elements <= 0) d.elements = -1;  // a size only the compiler works out
      j = close;
    }
    // Semantic, register, annotations and initialiser are accepted in whatever order they come,
    // and every branch advances j. A repeated part overwrites the earlier one.
    while (j < t.size() && !Is(t[j], ";")) {
      if (Is(t[j], ":")) {
        ++j;
        if (j < t.size() && Is(t[j], "register")) {
          size_t close = Closing(t, j + 1, '(', ')');
          // In "register(vs, c5)" the token "vs" is passed over because a comma follows it, and
          // "c5" gives kind 'c' and register 5. The bound k + 1 < close keeps t[k + 1] valid and
          // leaves out the closing bracket.
          for (size_t k = j + 2; k + 1 < close; ++k) {
            const std::string& r = t[k].text;
            if (Is(t[k + 1], ",")) continue;  // a profile before the register
            if (r.size() >= 2 && std::strchr("bcisBCIS", r[0]) && std::isdigit(static_cast<unsigned char>(r[1]))) {
              d.regKind = (char)std::tolower(static_cast<unsigned char>(r[0]));
              d.reg = std::atoi(r.c_str() + 1);
              // The capped value is still far beyond the 256 constants and 16 samplers
              // TranslateHlsl allows, so it is refused there.
              if (d.reg > 100000) d.reg = 100000;
            }
          }
          j = close;
        } else if (j < t.size() && Is(t[j], "packoffset")) {
          // The offset is read past and not kept.
          j = Closing(t, j + 1, '(', ')');
        } else if (j < t.size()) {
          d.semantic = t[j].text;
          ++j;
        }
      } else if (Is(t[j], "<")) {
        d.annBegin = t[j].at;
        d.annLine = t[j].line;
        j = Closing(t, j, '<', '>');
        // Closing returns the end of the tokens when nothing matches, so the last token taken has
        // to be looked at to tell a closed annotation from one that ran out.
        d.annClosed = Is(t[j - 1], ">") && j - 1 > 0 && t[j - 1].at > d.annBegin;
        d.annEnd = endOf(j - 1) + 1;
        // The text between the brackets. With '<' at 10 and '>' at 20, annEnd is 21 and the 9
        // characters from 11 to 19 are copied.
        d.annotations = source.substr(d.annBegin + 1, d.annEnd - d.annBegin - 2);
      } else if (Is(t[j], "=")) {
        const size_t eq = j;
        ++j;
        if (j < t.size() && (Is(t[j], "sampler_state") || Is(t[j], "compile"))) {
          // The range begins at the '=', not at the keyword, and stateEnd lies past the last token
          // before the semicolon. Together they cover the whole assignment, and the declaration
          // stays complete without it.
          d.stateBegin = t[eq].at;
          d.stateLine = t[j].line;
          if (Is(t[j], "sampler_state")) {
            size_t open = j + 1;
            j = Closing(t, open, '{', '}');
            // The text between the braces, without them. statesLine is the line of the opening
            // brace, so lines within this text can be counted from there.
            d.states = open < t.size() ? source.substr(t[open].at + 1, endOf(j - 1) - t[open].at - 1) : "";
            d.statesLine = open < t.size() ? t[open].line : d.stateLine;
          } else {
            while (j < t.size() && !Is(t[j], ";")) ++j;
          }
          d.stateEnd = endOf(j - 1) + (j - 1 < t.size() ? t[j - 1].text.size() : 0);
        } else {
          d.hasInit = true;
          size_t from = endOf(j);
          int depth = 0;
          // A semicolon ends the value only outside brackets. The text kept runs from the first
          // token after '=' up to, but not including, that semicolon.
          while (j < t.size() && !(depth == 0 && Is(t[j], ";"))) {
            if (Is(t[j], "{") || Is(t[j], "(")) ++depth;
            if (Is(t[j], "}") || Is(t[j], ")")) --depth;
            ++j;
          }
          d.init = source.substr(from, endOf(j) - from);
        }
      } else {
        ++j;
      }
    }
    // The start of the next token, so the range includes the semicolon and whatever blanks or
    // comments follow it.
    d.end = endOf(j + 1);
    if (j >= t.size()) d.end = source.size();
    out.push_back(d);
    i = j + 1;
  }
  return out;
}

namespace {

// Top-level declarations of the source by name: register(...) and start values.
struct TopDecl {
  char regKind = 0;  // 'c', 's', 'b', 'i' or 0
  // Stays -1 without a register(...), which the range checks in TranslateHlsl treat as invalid.
  int reg = -1;
  bool hasInit = false;
  std::vector<float> init;
};

std::map<std::string, TopDecl> TopLevel(const std::string& source) {
  std::map<std::string, TopDecl> out;
  for (const HlslDecl& h : ReadHlslDeclarations(source)) {
    if (h.kind != HlslDecl::kVariable) continue;
    TopDecl d;
    d.regKind = h.regKind;
    d.reg = h.reg;
    // True only if the whole initialiser could be read as numbers. When HlslNumbers gives up, init
    // may be partly filled, and this flag is what keeps it from being used.
    d.hasInit = h.hasInit && HlslNumbers(h.init, &d.init);
    // With two declarations of one name the later one counts.
    out[h.name] = d;
  }
  return out;
}

// glslang's set-up is process-wide and must happen once, even when several threads translate their
// first shader at the same time.
std::once_flag g_glslangInit;

// Owns the SPIRV-Cross context. Destroying it frees everything made from it, such as the parsed
// code, the compiler, the resource lists and the GLSL text, so those pointers hold only while this
// object lives. Its address is given to the error callback, so it must stay where it is after
// that.
struct SpvcContext {
  spvc_context ctx = nullptr;
  std::string error;
  ~SpvcContext() {
    if (ctx) spvc_context_destroy(ctx);
  }
};

void OnSpvcError(void* user, const char* text) { static_cast<SpvcContext*>(user)->error = text; }

// The HLSL semantic of a stage variable, upper case without a trailing 0 ("TEXCOORD0" and
// "TEXCOORD" are both "TEXCOORD" with index 0).
void SplitSemantic(const std::string& sem, std::string* base, int* index) {
  // "texcoord3" becomes "TEXCOORD" and 3, and "SV_Target" becomes "SV_TARGET" and 0. Upper case is
  // needed because HLSL semantics ignore case while the comparisons in TranslateHlsl do not.
  std::string s = sem;
  for (char& c : s) c = (char)std::toupper((unsigned char)c);
  size_t d = s.size();
  while (d > 0 && std::isdigit(static_cast<unsigned char>(s[d - 1]))) --d;
  *index = d < s.size() ? std::atoi(s.c_str() + d) : 0;
  *base = s.substr(0, d);
}

std::string GlType(spvc_basetype base, unsigned vec, unsigned cols) {
  std::string prefix = base == SPVC_BASETYPE_INT32 ? "i" : base == SPVC_BASETYPE_UINT32 ? "u" : base == SPVC_BASETYPE_BOOLEAN ? "b" : "";
  // GLSL names matrices columns first, so 4 columns of 3 components are "mat4x3". The base type
  // plays no part for matrices.
  if (cols > 1) return "mat" + std::to_string(cols) + (vec != cols ? "x" + std::to_string(vec) : "");
  if (vec == 1) return base == SPVC_BASETYPE_INT32 ? "int" : base == SPVC_BASETYPE_UINT32 ? "uint" : base == SPVC_BASETYPE_BOOLEAN ? "bool" : "float";
  return prefix + "vec" + std::to_string(vec);
}

// `v` of `width` components as a vec4: missing components 0, w 1.
std::string Widen(const std::string& v, unsigned width) {
  switch (width) {
    case 1: return "vec4(" + v + ", 0.0, 0.0, 1.0)";
    case 2: return "vec4(" + v + ", 0.0, 1.0)";
    case 3: return "vec4(" + v + ", 1.0)";
    default: return v;
  }
}
// Width 0 gives no swizzle, like width 4. TranslateHlsl uses that for scalar outputs, since GLSL
// 3.30 does not allow a swizzle on a float.
const char* Swizzle(unsigned width) { return width == 1 ? ".x" : width == 2 ? ".xy" : width == 3 ? ".xyz" : ""; }

// Each line (with its newline) replaced by what `edit` makes of it ("" drops it).
template <class F>
std::string EditLines(const std::string& s, F edit) {
  std::string o;
  size_t at = 0;
  while (at < s.size()) {
    size_t end = s.find('\n', at);
    // A last line without a newline is still handed to `edit`.
    end = end == std::string::npos ? s.size() : end + 1;
    o += edit(s.substr(at, end - at));
    at = end;
  }
  return o;
}

}  // namespace

namespace {

// Parsing and linking both use these flags, so the two steps judge the source by the same rules.
const EShMessages kMessages =
    EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible);

// glslang's HLSL front end over the source, for one entry of the shader's stage.
bool ParseHlsl(glslang::TShader& shader, const std::string& source, const std::string& entry, std::string* errors) {
  std::call_once(g_glslangInit, [] { glslang::InitializeProcess(); });
  // glslang keeps the pointers it is given instead of copying the text, so these locals and
  // `source` have to live until parse has run, which it does before this function returns.
  const char* text = source.c_str();
  const int length = (int)source.size();
  const char* name = "";
  shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
  shader.setEntryPoint(entry.c_str());
  shader.setSourceEntryPoint(entry.c_str());
  shader.setEnvInput(glslang::EShSourceHlsl, shader.getStage(), glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  // placeholder
  shader.setEnvTargetHlslFunctionality1();  // keeps the semantics in the SPIR-V
  if (shader.parse(GetDefaultResources(), 100, false, kMessages)) return true;
  // Filled only on failure, and the caller may pass null if it does not want the text.
  if (errors) *errors = std::string(shader.getInfoLog()) + shader.getInfoDebugLog();
  return false;
}

}  // namespace

// Parses the whole source for an entry that need not exist, as a missing entry does not make the
// parse fail. True therefore says that the text is accepted as HLSL, not that any function in it
// can be translated.
bool CheckHlsl(const std::string& source, std::string* errors) {
  glslang::TShader shader(EShLangFragment);
  return ParseHlsl(shader, source, "kt_NoEntry", errors);
}

bool IsGlslSource(const std::string& source) {
  // Comments are blanked first, so that a remark mentioning vec4 in an HLSL file does not decide
  // the answer. One matching word in the code is enough.
  const std::string s = WithoutComments(source);
  static const char* const kWords[] = {"vec2", "vec3", "vec4", "ivec2", "ivec3", "ivec4",
                                       "mat2", "mat3", "mat4", "layout", "gl_Position"};
  for (const char* w : kWords)
    if (HasWord(s, w)) return true;
  // The layer's own inputs and outputs (kt_Position, kt_Diffuse ...).
  for (size_t at = s.find("kt_"); at != std::string::npos; at = s.find("kt_", at + 1))
    if (at == 0 || !IsIdent(s[at - 1])) return true;
  return false;
}

// Compiles to SPIR-V, reflects it to place constants and samplers, renames the interface so the
// generated text can be searched, then edits that text and appends a wrapper. The order is
// binding: names and decorations must be set before SPIRV-Cross compiles, and the text edits look
// for exactly those names. *out is written only after the last check, so a failure leaves it as it
// was.
bool TranslateHlsl(const std::string& source, const std::string& entry, bool pixel, HlslProgram* out,
                   std::string* errors) {
  auto fail = [&](const std::string& e) {
    if (errors) *errors = e;
    return false;
  };
  if (entry.empty()) return fail("no entry point");

  // --- HLSL to SPIR-V
  const EShLanguage stage = pixel ? EShLangFragment : EShLangVertex;
  std::vector<unsigned> spirv;
  {
    // Declared before the program that refers to it, so it is destroyed after it. Only the SPIR-V
    // words leave this block.
    glslang::TShader shader(stage);
    if (!ParseHlsl(shader, source, entry, errors)) return false;
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(kMessages)) return fail(std::string(program.getInfoLog()) + program.getInfoDebugLog());
    // glslang only warns about a missing entry, and then makes an empty program.
    if (std::string(program.getInfoLog()).find("Entry point not found") != std::string::npos)
      return fail("entry point not found: " + entry);
    glslang::SpvOptions options;
    options.disableOptimizer = false;  // HLSL needs the legalisation passes
    options.validate = false;
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &logger, &options);
    if (spirv.empty()) return fail("no code: " + logger.getAllMessages());
  }

  // --- SPIR-V to GLSL
  SpvcContext sc;
  if (spvc_context_create(&sc.ctx) != SPVC_SUCCESS) return fail("SPIRV-Cross: no context");
  // Set before the first call that can fail on the input, so that sc.error has the reason for the
  // messages below.
  spvc_context_set_error_callback(sc.ctx, OnSpvcError, &sc);
  spvc_parsed_ir ir = nullptr;
  spvc_compiler comp = nullptr;
  // The compiler takes ownership of the parsed code, so `ir` is not to be used after this.
  if (spvc_context_parse_spirv(sc.ctx, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
      spvc_context_create_compiler(sc.ctx, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &comp) !=
          SPVC_SUCCESS)
    return fail("SPIRV-Cross: " + sc.error);
  spvc_compiler_options opts = nullptr;
  spvc_compiler_create_compiler_options(comp, &opts);
  spvc_compiler_options_set_uint(opts, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
  spvc_compiler_options_set_bool(opts, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
  // Makes SPIRV-Cross write the global block as a struct type and one uniform of that type, which
  // is the form the text edits further down look for.
  spvc_compiler_options_set_bool(opts, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
  spvc_compiler_install_compiler_options(comp, opts);

  spvc_set active = nullptr;
  // Only variables the entry really uses are listed, so a sampler that is declared but not read
  // takes no stage and does not count towards the limit of 16.
  spvc_compiler_get_active_interface_variables(comp, &active);
  spvc_resources res = nullptr;
  spvc_compiler_create_shader_resources_for_active_variables(comp, &res, active);

  // Registers and start values are read from the HLSL text and matched to the reflected constants
  // and samplers by name.
  const std::map<std::string, TopDecl> top = TopLevel(source);
  std::vector<HlslConstant> constants;

  // Constants: the members of the global block the program reads.
  struct Member {
    HlslConstant c;
    std::string declared;  // GLSL declaration text
  };
  std::vector<Member> members;
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;
  spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
  std::string blockVar, blockType;
  for (size_t r = 0; r < count; ++r) {
    // Only one block can be turned into plain uniforms under the fixed name, so a second one the
    // program reads ends the translation.
    if (!blockVar.empty()) return fail("constant buffers are not supported: " + std::string(list[r].name));
    blockVar = "kt_HlslConstants";
    blockType = "kt_HlslConstantsType";
    spvc_compiler_set_name(comp, list[r].id, blockVar.c_str());
    spvc_compiler_set_name(comp, list[r].base_type_id, blockType.c_str());
    const spvc_buffer_range* ranges = nullptr;
    size_t nRanges = 0;
    // Gives the members the program reads. The others are dropped and take up no registers.
    spvc_compiler_get_active_buffer_ranges(comp, list[r].id, &ranges, &nRanges);
    std::set<unsigned> used;
    for (size_t k = 0; k < nRanges; ++k) used.insert(ranges[k].index);
    spvc_type block = spvc_compiler_get_type_handle(comp, list[r].base_type_id);
    const unsigned n = spvc_type_get_num_member_types(block);
    for (unsigned k = 0; k < n; ++k) {
      if (!used.count(k)) continue;
      Member m;
      HlslConstant& c = m.c;
      c.name = spvc_compiler_get_member_name(comp, list[r].base_type_id, k);
      spvc_type_id tid = spvc_type_get_member_type(block, k);
      spvc_type t = spvc_compiler_get_type_handle(comp, tid);
      const spvc_basetype base = spvc_type_get_basetype(t);
      const unsigned vec = spvc_type_get_vector_size(t), cols = spvc_type_get_columns(t);
      const unsigned dims = spvc_type_get_num_array_dimensions(t);
      if (base == SPVC_BASETYPE_STRUCT) return fail("structure constants are not supported: " + c.name);
      if (dims > 1) return fail("arrays of arrays are not supported: " + c.name);
      if (cols > 1 && cols != vec) return fail("only square matrices are supported: " + c.name);
      // An array without a known length reports 0, which is raised to 1 so that the constant still
      // has a register and the division by elements below stays defined.
      c.elements = dims ? std::max(1u, (unsigned)spvc_type_get_array_dimension(t, 0)) : 1;
      c.type = base == SPVC_BASETYPE_FP32 ? D3DXPT_FLOAT : base == SPVC_BASETYPE_INT32 ? D3DXPT_INT : D3DXPT_BOOL;
      // glslang gives HLSL's row r as the SPIR-V matrix's column r.
      c.rows = cols > 1 ? cols : 1;
      c.columns = vec;
      // Because rows and columns change places, SPIR-V's row-major mark is found on the matrices
      // that HLSL stores by columns.
      c.columnMajor = cols > 1 && spvc_compiler_has_member_decoration(comp, list[r].base_type_id, k, SpvDecorationRowMajor);
      c.cls = cols > 1 ? (c.columnMajor ? D3DXPC_MATRIX_COLUMNS : D3DXPC_MATRIX_ROWS) : vec > 1 ? D3DXPC_VECTOR : D3DXPC_SCALAR;
      c.glType = GlType(base, vec, cols);
      // Integers and booleans share the float registers: the device keeps one file of them.
      c.set = D3DXRS_FLOAT4;
      // Each vector, or each scalar of an array, fills a register of its own. A float4x4 with 3
      // elements takes 3 * 4 = 12, and a float array of 5 takes 5, not 2.
      c.count = c.elements * (cols > 1 ? (c.columnMajor ? c.columns : c.rows) : 1);
      m.declared = c.glType;
      members.push_back(m);
    }
  }

  // Registers: those `register(cN)` names first, then the rest in declaration order in the
  // first free run, as D3DX places them.
  std::vector<bool> taken(256, false);
  auto place = [&](HlslConstant& c, int at) {
    // Does no checking: the run from `at` must lie inside the 256 registers and be free, which
    // both loops below establish first.
    for (UINT i = 0; i < c.count; ++i) taken[at + i] = true;
    c.index = (UINT)at;
  };
  std::vector<bool> placed(members.size(), false);
  for (size_t i = 0; i < members.size(); ++i) {
    auto d = top.find(members[i].c.name);
    if (d == top.end() || d->second.regKind != 'c') continue;
    // The last register counts too: 8 registers from c250 would end at 258, so they are refused.
    // The test for a negative register comes first, as the sum is unsigned.
    if (d->second.reg < 0 || d->second.reg + members[i].c.count > 256) return fail("register out of range: " + members[i].c.name);
    for (UINT k = 0; k < members[i].c.count; ++k)
      if (taken[d->second.reg + k]) return fail("register overlaps another constant: " + members[i].c.name);
    place(members[i].c, d->second.reg);
    placed[i] = true;
  }
  // Must wait until the loop above is finished, or a constant without a register could take one
  // that a later constant asks for by number.
  for (size_t i = 0; i < members.size(); ++i) {
    if (placed[i]) continue;
    int at = -1;
    // The lowest start that fits wins, so gaps are filled. With only c2 taken, a 4-register matrix
    // fails at 0, 1 and 2 and goes to c3, and a single vector after it still gets c0.
    for (int s = 0; s + (int)members[i].c.count <= 256 && at < 0; ++s) {
      bool free = true;
      for (UINT k = 0; k < members[i].c.count && free; ++k) free = !taken[s + k];
      if (free) at = s;
    }
    if (at < 0) return fail("too many constants: " + members[i].c.name);
    place(members[i].c, at);
  }

  // Start values: the initialiser's numbers, in HLSL's row order, into the registers.
  for (Member& m : members) {
    HlslConstant& c = m.c;
    auto d = top.find(c.name);
    // Without readable numbers the defaults stay empty, which sets such a constant apart from one
    // that starts at zero.
    if (d == top.end() || !d->second.hasInit || d->second.init.empty()) continue;
    const std::vector<float>& v = d->second.init;
    c.defaults.assign(c.count * 4, 0.0f);
    // Numbers per array element, while regsPer below is registers per element. For a float array
    // {1, 2, 3} both are 1, and the values land at defaults 0, 4 and 8, the x of three registers.
    const UINT per = c.rows * c.columns;
    for (UINT e = 0; e < c.elements; ++e)
      for (UINT row = 0; row < c.rows; ++row)
        for (UINT col = 0; col < c.columns; ++col) {
          size_t from = e * per + row * c.columns + col;
          if (from >= v.size()) continue;
          UINT regsPer = c.count / c.elements;
          // For a 2x2 matrix {1, 2, 3, 4}, the 2 is row 0, column 1. Stored by columns it goes to
          // register 1, component 0, which is defaults[4]. Stored by rows it goes to register 0,
          // component 1, which is defaults[1].
          UINT reg = c.rows > 1 && c.columnMajor ? col : row, comp = c.rows > 1 && c.columnMajor ? row : col;
          c.defaults[(e * regsPer + reg) * 4 + comp] = v[from];
        }
  }

  // Samplers: `register(sN)` first, then the first free stages in declaration order.
  std::vector<HlslConstant> samplers;
  std::vector<spvc_variable_id> samplerIds;
  for (spvc_resource_type kind : {SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS}) {
    spvc_resources_get_resource_list_for_type(res, kind, &list, &count);
    for (size_t r = 0; r < count; ++r) {
      // Reached only if the list of separate samplers is not empty. Combined ones are all a
      // Direct3D 9 sampler maps to here.
      if (kind == SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS) return fail("separate samplers are not supported: " + std::string(list[r].name));
      HlslConstant c;
      c.name = list[r].name;
      c.set = D3DXRS_SAMPLER;
      c.cls = D3DXPC_OBJECT;
      c.count = 1;
      spvc_type t = spvc_compiler_get_type_handle(comp, list[r].type_id);
      switch (spvc_type_get_image_dimension(t)) {
        case SpvDim1D: c.type = D3DXPT_SAMPLER1D; break;
        case SpvDim3D: c.type = D3DXPT_SAMPLER3D; break;
        case SpvDimCube: c.type = D3DXPT_SAMPLERCUBE; break;
        default: c.type = D3DXPT_SAMPLER2D; break;
      }
      samplers.push_back(c);
      samplerIds.push_back(list[r].id);
    }
  }
  bool stageTaken[16] = {};
  std::vector<bool> samplerPlaced(samplers.size(), false);
  for (size_t i = 0; i < samplers.size(); ++i) {
    auto d = top.find(samplers[i].name);
    if (d == top.end() || d->second.regKind != 's') continue;
    if (d->second.reg < 0 || d->second.reg >= 16) return fail("sampler register out of range: " + samplers[i].name);
    samplers[i].index = (UINT)d->second.reg;
    stageTaken[d->second.reg] = true;
    samplerPlaced[i] = true;
  }
  // As with the constants, the numbered samplers have all marked their stages by now, so the free
  // ones are handed out around them.
  for (size_t i = 0; i < samplers.size(); ++i) {
    if (samplerPlaced[i]) continue;
    int s = 0;
    while (s < 16 && stageTaken[s]) ++s;
    if (s == 16) return fail("too many samplers: " + samplers[i].name);
    samplers[i].index = (UINT)s;
    stageTaken[s] = true;
  }
  for (size_t i = 0; i < samplers.size(); ++i) {
    spvc_compiler_unset_decoration(comp, samplerIds[i], SpvDecorationDescriptorSet);
    // The binding carries the Direct3D stage into the GLSL, and the descriptor set is removed
    // because OpenGL has no such thing. Both must be done before the compile below.
    spvc_compiler_set_decoration(comp, samplerIds[i], SpvDecorationBinding, samplers[i].index);
    // The number is the position in the list before sorting, not the stage.
    std::string glName = "kt_HlslSampler" + std::to_string(i);
    spvc_compiler_set_name(comp, samplerIds[i], glName.c_str());
  }

  // Stage inputs and outputs: named for the wrapper, which copies them from and to the layer's
  // varyings.
  struct Io {
    std::string var, type;
    unsigned width;
    std::string base;
    int index;
  };
  std::vector<Io> ins, outs;
  for (int dir = 0; dir < 2; ++dir) {
    spvc_resources_get_resource_list_for_type(res, dir ? SPVC_RESOURCE_TYPE_STAGE_OUTPUT : SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
    for (size_t r = 0; r < count; ++r) {
      // Null when the variable has no semantic. The base is then empty, matches none of the names
      // tested below and leads to a failure.
      const char* sem = spvc_compiler_get_decoration_string(comp, list[r].id, SpvDecorationUserSemantic);
      Io io;
      SplitSemantic(sem ? sem : "", &io.base, &io.index);
      spvc_type t = spvc_compiler_get_type_handle(comp, list[r].type_id);
      if (spvc_type_get_num_array_dimensions(t) || spvc_type_get_columns(t) > 1)
        return fail(std::string("unsupported ") + (dir ? "output " : "input ") + list[r].name);
      io.width = spvc_type_get_vector_size(t);
      io.type = GlType(spvc_type_get_basetype(t), io.width, 1);
      io.var = std::string(dir ? "kt_HlslOut" : "kt_HlslIn") + std::to_string(r);
      if (pixel && dir && io.base != "COLOR" && io.base != "SV_TARGET")
        return fail("unsupported output semantic " + std::string(sem ? sem : list[r].name));
      // This name does not fit the pattern that turns stage variables into plain globals, so a
      // further colour target keeps its `out`.
      if (pixel && dir && io.index > 0) io.var = "kt_HlslColor" + std::to_string(io.index);
      spvc_compiler_set_name(comp, list[r].id, io.var.c_str());
      (dir ? outs : ins).push_back(io);
    }
  }

  const char* glsl = nullptr;
  if (spvc_compiler_compile(comp, &glsl) != SPVC_SUCCESS) return fail("SPIRV-Cross: " + sc.error);
  // Copied because the text belongs to the SPIRV-Cross context, and the edits below change it.
  std::string text = glsl;

  // The layer's wrapper supplies #version and the extension.
  text = EditLines(text, [](const std::string& l) {
    return l.compare(0, 8, "#version") == 0 || l.compare(0, 10, "#extension") == 0 ? std::string() : l;
  });
  // Dropping the #extension line leaves this pair empty, so it can be removed only after the edit
  // above.
  for (size_t at; (at = text.find("#ifdef GL_ARB_shading_language_420pack\n#endif\n")) != std::string::npos;)
    text.erase(at, std::strlen("#ifdef GL_ARB_shading_language_420pack\n#endif\n"));
  // The global block becomes one plain uniform per constant the program reads.
  if (!blockVar.empty()) {
    size_t s = text.find("struct " + blockType);
    size_t e = s == std::string::npos ? s : text.find("};\n", s);
    std::string decl = "uniform " + blockType + " " + blockVar + ";\n";
    size_t u = text.find(decl);
    // The edits depend on the exact form SPIRV-Cross writes. If a piece is missing, it is better
    // to fail than to emit half-edited text.
    if (s == std::string::npos || e == std::string::npos || u == std::string::npos) return fail("SPIRV-Cross: unexpected constant block");
    std::string uniforms;
    for (Member& m : members) {
      std::string gl = m.c.name;
      // A name the generated code uses otherwise, or one of the layer's, gets a name of its own.
      if (HasWord(text, gl.c_str()) || gl.compare(0, 3, "kt_") == 0 || gl.compare(0, 3, "gl_") == 0) gl = "kt_Hlsl_" + m.c.name;
      m.c.glName = gl;
      uniforms += "uniform " + m.declared + " " + gl;
      if (m.c.elements > 1) uniforms += "[" + std::to_string(m.c.elements) + "]";
      uniforms += ";\n";
    }
    // The uniform stands after the struct it uses, so erasing it first leaves the offsets s and e
    // valid for the replacement. The 3 is the length of the struct's closing "};" and newline.
    text.erase(u, decl.size());
    text.replace(s, e + 3 - s, uniforms);
    for (const Member& m : members) {
      std::string from = blockVar + "." + m.c.name;
      std::string o;
      size_t last = 0;
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + from.size())) {
        // The name must end here: when "tint" is being replaced, "kt_HlslConstants.tint2" is left
        // for its own member's turn.
        if (at + from.size() < text.size() && IsIdent(text[at + from.size()])) continue;
        o.append(text, last, at - last);
        o += m.c.glName;
        last = at + from.size();
      }
      o.append(text, last, std::string::npos);
      text = o;
    }
    // Whatever is left would name a variable that has just been removed, for instance the block
    // passed to a function. The type's name contains the variable's, so a leftover of either is
    // caught.
    if (text.find(blockVar) != std::string::npos) return fail("SPIRV-Cross: constant block used as a whole");
  }
  // Stage variables become plain globals; outputs to further colour targets stay outputs.
  text = EditLines(text, [](const std::string& line) {
    // Turns "layout(location = 0) in vec2 kt_HlslIn0;" into "vec2 kt_HlslIn0;". As a plain global
    // it can be assigned by the wrapper, which GLSL forbids for an `in`. Lines that do not match
    // pass unchanged.
    static const std::regex io(
        R"(^(layout\([^)]*\)\s*)?(flat\s+|noperspective\s+|centroid\s+)*(in|out)\s+(\w+)\s+(kt_HlslIn\d+|kt_HlslOut\d+);\s*$)");
    std::smatch m;
    std::string trimmed = line;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) trimmed.pop_back();
    return std::regex_match(trimmed, m, io) ? m[4].str() + " " + m[5].str() + ";\n" : line;
  });
  // SPIRV-Cross's main becomes a function the wrapper calls.
  const std::string mainDecl = "void main()";
  size_t mainAt = text.find(mainDecl);
  if (mainAt == std::string::npos) return fail("SPIRV-Cross: no main");
  text.replace(mainAt, mainDecl.size(), "void kt_HlslMain()");

  std::string wrapper, copyIn, copyOut;
  // Each source is a vec4 or is made into one, so that one swizzle can cut it to the input's
  // width.
  for (const Io& io : ins) {
    std::string from;
    if (pixel) {
      if (io.base == "TEXCOORD" && io.index < 8) from = "kt_TexCoord[" + std::to_string(io.index) + "]";
      else if (io.base == "COLOR" && io.index < 2) from = io.index ? "kt_Specular" : "kt_Diffuse";
    } else {
      if (io.base == "POSITION" && io.index == 0) from = "kt_Position";
      else if (io.base == "NORMAL" && io.index == 0) from = "vec4(kt_Normal, 0.0)";
      else if (io.base == "COLOR" && io.index < 2) from = io.index ? "kt_Color1" : "kt_Color0";
      else if (io.base == "TEXCOORD" && io.index < 8) from = "kt_Tex" + std::to_string(io.index);
      else if (io.base == "PSIZE" && io.index == 0) from = "vec4(kt_PSize)";
      else if (io.base == "TANGENT" && io.index == 0) from = "vec4(kt_Tangent, 0.0)";
      else if (io.base == "BINORMAL" && io.index == 0) from = "vec4(kt_Binormal, 0.0)";
    }
    if (from.empty()) return fail("unsupported input semantic " + io.base + std::to_string(io.index));
    // A two-component TEXCOORD1 of a pixel shader becomes "kt_HlslIn0 = (kt_TexCoord[1]).xy;" if
    // it is the first input. The layer's values are floats and GLSL does not convert them to
    // integers by itself, hence the constructor on the next line for int, uint and bool types.
    std::string v = "(" + from + ")" + Swizzle(io.width);
    if (io.type[0] == 'i' || io.type[0] == 'u' || io.type[0] == 'b') v = io.type + "(" + v + ")";
    copyIn += "  " + io.var + " = " + v + ";\n";
  }
  // The colour returned when the pixel shader writes no first target.
  std::string result = "vec4(0.0, 0.0, 0.0, 1.0)";
  for (const Io& io : outs) {
    // The reverse of the inputs: an integer or boolean output is wrapped in a float constructor,
    // as ivec2 in "vec2(...)", before it is widened to the layer's vec4.
    std::string v = io.type.compare(0, 3, "vec") == 0 || io.type == "float" ? io.var : (io.width > 1 ? "vec" + std::to_string(io.width) : std::string("float")) + "(" + io.var + ")";
    if (pixel) {
      if (io.index == 0) result = Widen(v, io.width);
      continue;  // further targets are outputs of their own
    }
    std::string to;
    if (io.base == "POSITION" || io.base == "SV_POSITION") to = "gl_Position";
    else if (io.base == "COLOR" && io.index < 2) to = io.index ? "kt_Specular" : "kt_Diffuse";
    else if (io.base == "TEXCOORD" && io.index < 8) to = "kt_TexCoord[" + std::to_string(io.index) + "]";
    else if (io.base == "FOG") {
      // Fog and point size are single floats, so only x of a wider output is used. Width 0 stands
      // for a scalar, which must not get a swizzle.
      copyOut += "  kt_Fog = " + io.var + Swizzle(io.width > 1 ? 1 : 0) + ";\n";
      continue;
    } else if (io.base == "PSIZE") {
      copyOut += "  gl_PointSize = " + io.var + Swizzle(io.width > 1 ? 1 : 0) + ";\n";
      continue;
    }
    if (to.empty()) return fail("unsupported output semantic " + io.base + std::to_string(io.index));
    copyOut += "  " + to + " = " + Widen(v, io.width) + ";\n";
  }
  // Colour targets past the first: declared as the layer's further outputs.
  for (const Io& io : outs)
    if (pixel && io.index > 0) {
      const std::string decl = io.type + " " + io.var + ";\n";
      size_t at = text.find(decl);
      if (at != std::string::npos) text.replace(at, decl.size(), "layout(location = " + std::to_string(io.index) + ") out " + decl);
    }
  // Inputs are copied before the translated main runs and outputs after it. The pixel form returns
  // its first colour, while the vertex form writes to the layer's outputs directly.
  if (pixel) wrapper = "vec4 kt_HlslEntry(vec2 kt_t) {\n" + copyIn + "  kt_HlslMain();\n  return " + result + ";\n}\n";
  else wrapper = "void kt_HlslEntry() {\n" + copyIn + "  kt_HlslMain();\n" + copyOut + "}\n";

  // The wrapper goes last because GLSL requires kt_HlslMain and the globals to be declared before
  // they are used.
  out->body = text + wrapper;
  out->entry = "kt_HlslEntry";
  out->constants.clear();
  std::vector<HlslConstant> sorted;
  // Copied only now, since glName is filled in while the block's text is being rewritten.
  for (Member& m : members) sorted.push_back(m.c);
  std::sort(sorted.begin(), sorted.end(), [](const HlslConstant& a, const HlslConstant& b) { return a.index < b.index; });
  std::sort(samplers.begin(), samplers.end(), [](const HlslConstant& a, const HlslConstant& b) { return a.index < b.index; });
  out->constants = sorted;
  // Constants come first and samplers after them, each by register. The two number their registers
  // separately, so an index may occur in both and `set` tells them apart.
  out->constants.insert(out->constants.end(), samplers.begin(), samplers.end());
  return true;
}

}  // namespace ktd3d9
