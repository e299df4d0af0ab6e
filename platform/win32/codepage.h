// Text conversion between the engine's code page (CP950, Traditional Chinese Big5) and the UTF-8
// that SDL, X11 and FreeType speak. The engine keeps CP950 inside; the layer converts at its edge.
#pragma once

#include <cstddef>
#include <string>

namespace ktwin32 {

// CP950 -> UTF-8. A byte sequence with no Unicode mapping becomes '?'; a lead byte left alone at
// the end is dropped. Safe from any thread; never fails.
std::string Cp950ToUtf8(const char* text, size_t length);
inline std::string Cp950ToUtf8(const std::string& text) { return Cp950ToUtf8(text.data(), text.size()); }

// UTF-8 -> CP950. A character CP950 cannot hold (an emoji, most CJK extensions), or a malformed
// sequence, becomes one '?'. Safe from any thread; never fails.
std::string Utf8ToCp950(const char* text, size_t length);
inline std::string Utf8ToCp950(const std::string& text) { return Utf8ToCp950(text.data(), text.size()); }

}  // namespace ktwin32
