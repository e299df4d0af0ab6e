// What the d3dx9 files share among themselves.
#pragma once

#include <string>

#include <vector>

#include "platform/d3d9/bridge.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/hlsl.h"

namespace ktd3d9 {
// A buffer holding s and its terminating zero (error texts).
ID3DXBuffer* TextBuffer(const std::string& s);
// A call's failure: `hr`, with `text` in a buffer at *errors when the caller asked for one.
HRESULT FailWith(LPD3DXBUFFER* errors, HRESULT hr, const std::string& text);
// The version a profile names: "ps_2_0", "PS_3_0" -> 2, 3; anything unreadable counts as 3.
int ProfileMajor(const char* profile);
// The device's view of an HLSL program's constants: GL uniforms at the registers D3DX gives them.
std::vector<ShaderUniform> HlslUniforms(const std::vector<HlslConstant>& constants);
}  // namespace ktd3d9
