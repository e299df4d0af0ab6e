// What the d3dx9 files share among themselves.
#pragma once

#include <string>

#include "platform/d3dx9/d3dx9.h"

namespace ktd3d9 {
// A buffer holding s and its terminating zero (error texts).
ID3DXBuffer* TextBuffer(const std::string& s);
}  // namespace ktd3d9
