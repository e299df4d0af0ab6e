// Without any GL: Direct3D cannot be created, and the D3DX calls that need a device refuse with
// a reason instead of crashing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9.h"

TEST(NoGl, Direct3DCreate9RefusesWithoutAGlContext) {
  // The unit label runs SDL's dummy video driver, which has no GL. Without a display SDL does not
  // reach for a session bus either (whose connection would outlive the test).
  unsetenv("DISPLAY");
  EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
  EXPECT_EQ(Direct3DCreate9(31), nullptr) << "another SDK version";
  SDL_Quit();
}

TEST(NoGl, D3DXCallsWithoutADeviceRefuse) {
  const char src[] = "vec4 f(vec2 t) { return vec4(1.0); }\n";
  ID3DXBuffer *code = nullptr, *err = nullptr;
  ID3DXConstantTable* table = nullptr;
  EXPECT_EQ(D3DXCompileShader(src, sizeof src - 1, nullptr, nullptr, "f", "ps_2_0", 0, &code, &err, &table),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(code, nullptr);
  EXPECT_EQ(table, nullptr);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(err->GetBufferPointer())), "no device to compile with");
  err->Release();
  IDirect3DTexture9* t = nullptr;
  EXPECT_EQ(D3DXCreateTexture(nullptr, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXLoadSurfaceFromMemory(nullptr, nullptr, nullptr, src, D3DFMT_L8, 4, nullptr, nullptr, 1, 0),
            D3DERR_INVALIDCALL);
  D3DXVECTOR3 v(3, 0, 4), n;
  D3DXVec3Normalize(&n, &v);
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  D3DXVECTOR3 zero(0, 0, 0);
  D3DXVec3Normalize(&n, &zero);
  EXPECT_EQ(n.x, 0.0f) << "zero stays zero";
}
