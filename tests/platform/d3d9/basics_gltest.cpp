// Device basics: creation, clearing, a first rectangle, present.
#include "tests/platform/d3d9/fixture.h"

using d3dtest::Gl;
using d3dtest::Hex;

// Checks clears and drawing by reading single back-buffer pixels through At, on the 64 by 32
// device that the fixture supplies as dev and pp.
TEST_F(Gl, DeviceFillsPresentParametersAndClearsTheBackBuffer) {
  EXPECT_EQ(pp.BackBufferWidth, 64u) << "size 0 means the client size, written back";
  EXPECT_EQ(pp.BackBufferHeight, 32u);
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80FF0000, 1.0f, 0), D3D_OK);
  EXPECT_EQ(Hex(At(0, 0)), Hex(0xFFFF0000)) << "X8R8G8B8 reads alpha 1";
  EXPECT_EQ(Hex(At(63, 31)), Hex(0xFFFF0000));
  ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(Gl, ColouredRectangleUnderTheEnginesTwoDSetUp) {
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  Setup2D(64, 32);
  Rect(10, 5, 20, 15, 0xFF00FF00);
  EXPECT_EQ(Hex(At(10, 5)), Hex(0xFF00FF00));
  EXPECT_EQ(Hex(At(19, 14)), Hex(0xFF00FF00));
  // The right edge is exclusive: x from 10 to 20 fills columns 10 to 19, so column 20, like column
  // 9, keeps the clear colour.
  EXPECT_EQ(Hex(At(20, 14)), Hex(0xFF000000));
  EXPECT_EQ(Hex(At(9, 5)), Hex(0xFF000000));
}
