// Display modes on SDL's dummy video driver: the list, the mode in force, and modes refused.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/win32/window.h"
#include "tests/support/LsanDbus.h"

namespace {

// The three DEVMODEA members these tests compare. {0, 0, 0} doubles as "the call was refused",
// since no usable mode has a zero width.
struct Mode {
  DWORD width, height, bits;
};

bool operator==(const Mode& a, const Mode& b) {
  return a.width == b.width && a.height == b.height && a.bits == b.bits;
}

std::ostream& operator<<(std::ostream& o, const Mode& m) {
  return o << m.width << "x" << m.height << "x" << m.bits;
}

// A refused call comes back as {0, 0, 0}, so callers look at the width instead of a separate flag.
// The checks on an accepted call are EXPECTs, which record a failure and still return the mode.
Mode Enum(DWORD modeNum) {
  DEVMODEA dm = {};
  dm.dmSize = sizeof dm;
  if (!EnumDisplaySettingsA(nullptr, modeNum, &dm)) return {0, 0, 0};
  EXPECT_EQ(dm.dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL),
            DWORD(DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL));
  EXPECT_EQ(dm.dmSize, sizeof dm) << "the caller's size is left alone";
  return {dm.dmPelsWidth, dm.dmPelsHeight, dm.dmBitsPerPel};
}

// `fields` says which of the three values count. Callers pass 0 for the others, so
// Change(DM_PELSWIDTH, 800, 0, 0) asks for a new width alone.
LONG Change(DWORD fields, DWORD width, DWORD height, DWORD bits) {
  DEVMODEA dm = {};
  dm.dmSize = 156;
  dm.dmFields = fields;
  dm.dmPelsWidth = width;
  dm.dmPelsHeight = height;
  dm.dmBitsPerPel = bits;
  return ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN);
}

const DWORD kAll = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;

class DisplayModes : public ::testing::Test {
 protected:
  // The mode in force outlives the fixture, so it is put back here even when an ASSERT has ended
  // the test early.
  void TearDown() override { ChangeDisplaySettingsA(nullptr, 0); }
};

TEST_F(DisplayModes, TheListHoldsTheDesktopsModeAndEnds) {
  const Mode desk = Enum(ENUM_REGISTRY_SETTINGS);
  ASSERT_GT(desk.width, 0u);
  EXPECT_EQ(desk.bits, 32u) << "four bytes a pixel, as Windows counts them";
  EXPECT_EQ(Enum(ENUM_CURRENT_SETTINGS), desk) << "no mode changed yet";
  bool listed = false;
  DWORD n = 0;
  // The bound keeps an endless list from hanging the test. After the loop, n is the first index
  // refused, which the checks below use as one past the end.
  for (; n < 1000 && Enum(n).width != 0; ++n) {
    const Mode m = Enum(n);
    EXPECT_GT(m.height, 0u) << "mode " << n;
    listed |= m == desk;
  }
  EXPECT_TRUE(listed) << "the desktop's mode is one of the display's";
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, 1000u) << "the list ends";
  DEVMODEA dm = {};
  EXPECT_FALSE(EnumDisplaySettingsA(nullptr, n, &dm)) << "one past the end";
  EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 0x80000000u, &dm));
  // The two special numbers are DWORD(-1) for the current mode and DWORD(-2) for the registry's,
  // so -3 is the nearest value that is neither of them.
  EXPECT_FALSE(EnumDisplaySettingsA(nullptr, DWORD(-3), &dm));
  EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY2", 0, &dm)) << "display 0 only";
  EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 0, nullptr));
}

TEST_F(DisplayModes, TheModeInForceIsTheScreenUntilTheDesktopsComesBack) {
  const Mode desk = Enum(ENUM_REGISTRY_SETTINGS);
  ASSERT_EQ(Change(kAll, 640, 480, 16), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(Enum(ENUM_CURRENT_SETTINGS), (Mode{640, 480, 16}));
  EXPECT_EQ(Enum(ENUM_REGISTRY_SETTINGS), desk) << "the desktop's own mode stays";
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
  RECT r;
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &r));
  EXPECT_EQ(r.right - r.left, 640);
  EXPECT_EQ(r.bottom - r.top, 480);
  EXPECT_EQ(GetDeviceCaps(GetDC(nullptr), BITSPIXEL), 16);

  // Fields left out keep the mode in force.
  ASSERT_EQ(Change(DM_PELSWIDTH, 800, 0, 0), DISP_CHANGE_SUCCESSFUL);
  // The width is new, while 480 and 16 come from the mode set before. The zeros passed for them
  // must be ignored, not refused as a bad mode.
  EXPECT_EQ(Enum(ENUM_CURRENT_SETTINGS), (Mode{800, 480, 16}));
  ASSERT_EQ(Change(DM_BITSPERPEL, 0, 0, 32), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(Enum(ENUM_CURRENT_SETTINGS), (Mode{800, 480, 32}));

  // A null mode means "back to the desktop's" only with flags 0. With CDS_FULLSCREEN it fails and
  // leaves 800 x 480 x 32 in force.
  EXPECT_EQ(ChangeDisplaySettingsA(nullptr, CDS_FULLSCREEN), DISP_CHANGE_FAILED);
  EXPECT_EQ(Enum(ENUM_CURRENT_SETTINGS), (Mode{800, 480, 32}));
  EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(Enum(ENUM_CURRENT_SETTINGS), desk);
  EXPECT_EQ(DWORD(GetSystemMetrics(SM_CXSCREEN)), desk.width);
  EXPECT_EQ(GetDeviceCaps(GetDC(nullptr), BITSPIXEL), 32);
  EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL) << "twice is harmless";
}

TEST_F(DisplayModes, ABadModeIsRefusedAndChangesNothing) {
  // A known good mode goes in first, so that each refusal below can be seen to leave it untouched.
  ASSERT_EQ(Change(kAll, 800, 600, 32), DISP_CHANGE_SUCCESSFUL);
  const struct {
    const char* why;
    DWORD fields, width, height, bits;
  } cases[] = {
      {"0 x 0", kAll, 0, 0, 32},
      {"no width", kAll, 0, 480, 32},
      {"no height", kAll, 640, 0, 32},
      {"0 bits", kAll, 640, 480, 0},
      {"0 bits alone", DM_BITSPERPEL, 0, 0, 0},
      {"bits no display has", kAll, 640, 480, 7},
      {"bits past 32", kAll, 640, 480, 64},
      {"wider than any display", kAll, 16385, 480, 32},
      {"a negative height as a DWORD", kAll, 640, DWORD(-480), 32},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Change(c.fields, c.width, c.height, c.bits), DISP_CHANGE_BADMODE) << c.why;
    EXPECT_EQ(Enum(ENUM_CURRENT_SETTINGS), (Mode{800, 600, 32})) << c.why;
  }
  // The limit is inclusive: 16384 is taken here in both directions, while 16385 is refused in the
  // table above.
  EXPECT_EQ(Change(kAll, 16384, 16384, 8), DISP_CHANGE_SUCCESSFUL) << "the largest mode taken";
}

}  // namespace
